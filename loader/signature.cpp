/*
 * Builds the signature as three Intel HEX records: an extended segment address, one data record
 * holding the signature text, and the end record. These records can be sent as they are, or read
 * back as a HexImage with signature content.
 */
#include "signature.h"

#include <sstream>

#include "intelhex.h"

// segment * 16 + offset is the linear address where the text lands; the image's reserved range
// must match it and the text's length without its NUL.
static_assert(HexImage::kSignatureStart == kSignatureSegment * 16 + kSignatureOffset &&
                  HexImage::kSignatureEnd == HexImage::kSignatureStart + sizeof kSignatureText - 1,
              "the image is kept out of where the signature goes");

std::array<std::string, 3> signatureRecords() {
    // The segment goes high byte first, as an extended segment record carries it.
    const unsigned char segment[2] = {kSignatureSegment >> 8, kSignatureSegment & 0xFF};
    return {makeHexRecord(0, kHexExtendedSegment, segment, 2),
            makeHexRecord(kSignatureOffset, kHexData,
                          reinterpret_cast<const unsigned char*>(kSignatureText),
                          sizeof(kSignatureText) - 1),
            kHexEndRecord};
}

HexImage signatureImage() {
    std::istringstream text;
    std::string lines;
    // Each record is ended with CR LF, as in a HEX file, before being parsed.
    for (const std::string& record : signatureRecords()) lines += record + "\r\n";
    text.str(lines);
    return HexImage::read(text, HexImage::Content::kSignature);
}
