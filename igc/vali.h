// Validation of an IGC file against its security record, and sigchk32's command line.
//
// The file is read as lines (LF or CR LF; at most kIgcMaxLine characters each), every line
// goes to an IGC_MD5_digest, the texts after the "G" of the G records are joined into the
// signature text (at most kIgcMaxSignature characters), and the digest is compared with it
// (igcSignatureMatches). Failures are thrown as IgcCheckFailure.
//
// Only a file that claims to come from a VK40 can fail as a mismatch, which reads as
// tampering: one whose A record (its first line) names our manufacturer code, or, as the
// bare example files of the digest have it, one without an A record whose G records
// begin with a digest. Every other file is not signed by a VK40 (IgcNotSigned): a log
// of another maker's recorder, an empty file, a file of another format.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "igcdigest.h"

inline constexpr std::size_t kIgcMaxLine = 99;
inline constexpr std::size_t kIgcMaxSignature = 99;

inline constexpr const char* kSignatureMismatch = "Signature Mismatch";
inline constexpr const char* kFileReadError = "File Read Error";
inline constexpr const char* kNotSignedByVK40 = "not signed by a VK40";
// The IGC manufacturer code that the VK40 writes into its A records ("AQRV00042...").
inline constexpr const char* kVK40MakerCode = "QRV";

// A file that does not validate. what() is the verdict (kSignatureMismatch or
// kFileReadError); detail() says why in the cases where the verdict alone would puzzle
// the reader (a line too long, a zero byte, an empty file), and is empty otherwise.
class IgcCheckFailure : public std::runtime_error {
  public:
    explicit IgcCheckFailure(const char* verdict, std::string detail = {})
        : std::runtime_error(verdict), detail_(std::move(detail)) {}
    const std::string& detail() const { return detail_; }

  private:
    std::string detail_;
};

// The file could not be opened or read; the verdict is kFileReadError, reason() the
// system's words ("No such file or directory").
class IgcOpenFailure : public IgcCheckFailure {
  public:
    IgcOpenFailure(std::string path, std::string reason)
        : IgcCheckFailure(kFileReadError), path_(std::move(path)), reason_(std::move(reason)) {}
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

  private:
    std::string path_;
    std::string reason_;
};

// The file carries no VK40 security record; the verdict is kNotSignedByVK40, detail()
// why: "the file is empty", "its A record names another maker: LXV", "no A record and no
// G record", "line 2 is longer than 99 characters".
class IgcNotSigned : public IgcCheckFailure {
  public:
    explicit IgcNotSigned(std::string detail)
        : IgcCheckFailure(kNotSignedByVK40, std::move(detail)) {}
};

// Checks the bytes of one IGC file, given in pieces of any size.
class IGCsignatureCheck {
  public:
    IGCsignatureCheck();
    // Throws IgcCheckFailure (kSignatureMismatch) at a line longer than kIgcMaxLine, a line
    // holding a zero byte, or G records longer than kIgcMaxSignature together: the rest
    // of such a file could not be covered by the digest. Throws IgcNotSigned instead when
    // the file does not claim to be a VK40's (at once for an A record of another maker).
    void feed(const char* data, std::size_t n);
    // Takes a last line without line end and compares; throws IgcCheckFailure
    // (kSignatureMismatch) when the file does not validate, IgcNotSigned when it carries
    // no VK40 security record.
    void finish();

  private:
    void takeLine();
    // Whether the first line claims the file for a VK40; throws IgcNotSigned for an A
    // record of another maker. `len` may be the start of a longer line.
    void takeFirstLine(const char* line, std::size_t len);
    // A fault that leaves part of the file outside the digest.
    [[noreturn]] void fault(const std::string& what) const;

    IGC_MD5_digest digest_;
    // One more than a line may hold, for the CR before its LF.
    char line_[kIgcMaxLine + 2];
    std::size_t lineLen_ = 0;
    std::size_t lineNumber_ = 0;
    std::string signature_;
    bool sawBytes_ = false;
    bool sawGRecord_ = false;
    bool vk40ARecord_ = false;  // the first line is an A record of kVK40MakerCode
};

// Checks the named file; throws IgcOpenFailure when it cannot be opened or read (a
// directory included), and as IGCsignatureCheck.
void validateIGCFile(const std::string& path);

// sigchk32's command line, read argument by argument (option letters in either case).
struct SigchkCommandLine {
    enum ActionT {
        kHelp,           // "--help" or "-h": the usage text, exit code 0
        kHelpAtOnce,     // no arguments, or a "?" as first or second character of the first
        kUsage,          // "-?" later, or no file named
        kUnknownOption,  // badOption names it
        kCheck,
    };
    ActionT action = kCheck;
    std::string fileName;  // the last argument that is not an option
    std::string badOption;
    bool debug = false;  // "-z"; changes nothing
};

SigchkCommandLine parseSigchkCommandLine(const std::vector<std::string>& args);
