// The security digest of an IGC file and its security record.
//
// IGC_MD5_digest is the sink that computes the digest over the lines as the IGC writer
// emits them (see outputIGC_base.h). Which lines count, by their first characters:
//   empty, "G..."                    not digested
//   "HF..."                          digested; any other H line is not
//   "LQRV..."                        digested; any other L line is not
//   any other first character        digested
// A digested line contributes its characters, then one byte holding its length. The
// length is taken as an 8-bit value both for that byte and for the number of characters
// fed: that is how the instrument computes it, and real lines stay below 100 characters.
// An extension code "GGH" in an I record is fed as "ggH", the instrument's own form of it:
// files carry the upper-case code, the instrument signs the lower-case one, and a file in
// either form validates.
// The digest is plain MD5 over these contributions; no key or secret goes into it.
//
// The security record is "G" and the 16 digest bytes as 32 upper-case hexadecimal digits.
// A file validates when the first 15 bytes of the digest equal the hexadecimal pairs at
// the start of its signature text (the texts after the "G" of its G records, joined);
// the 16th byte is not compared.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "md5hash.h"
#include "outputIGC_base.h"

using IGCdigestT = Md5Hash::Result;

class IGC_MD5_digest : public outputIGC_base {
  public:
    // Starts a new computation; true.
    bool open() override;
    // Finishes the computation and keeps its result (see digest()); true.
    bool close() override;
    // Feeds the line according to the line rule; true.
    bool writeLine(const char* text) override;
    // The digest takes lines only: false.
    bool writeBytes(const void* bytes, std::size_t n) override;

    // The result of the last close(); all zero before the first.
    const IGCdigestT& digest() const { return result_; }

  private:
    Md5Hash md5_;
    IGCdigestT result_{};
};

// The security record line for a digest: "G" and 32 upper-case hexadecimal digits.
std::string igcSecurityRecord(std::span<const std::uint8_t, 16> digest);

// Whether the signature text (the G record texts joined, without their "G") carries the
// first 15 bytes of the digest, in upper- or lower-case hexadecimal.
bool igcSignatureMatches(std::string_view signatureText, const IGCdigestT& digest);
