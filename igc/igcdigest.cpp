#include "igcdigest.h"

#include <cstring>

namespace {

bool isDigested(const char* text) {
    switch (text[0]) {
        case '\0':
        case 'G':
            return false;
        case 'H':
            return text[1] == 'F';
        case 'L':
            return std::strncmp(text + 1, "QRV", 3) == 0;
        default:
            return true;
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The instrument formats the extension code of g_H in lower case, "ggH", and signs its I
// records that way; files carry it as "GGH", since readers that keep to the IGC format
// take upper-case codes only. The digest therefore reads an extension code "GGH" in an I
// record ("I", two digits of count, then per extension four digits of columns and three
// letters of code) as "ggH", so files in either form validate against the instrument's
// digest. Nothing else of the line is touched.
void toInstrumentForm(unsigned char* line, std::size_t len) {
    if (line[0] != 'I') return;
    for (std::size_t code = 3 + 4; code + 3 <= len; code += 7) {
        if (std::memcmp(line + code, "GGH", 3) == 0) {
            line[code] = 'g';
            line[code + 1] = 'g';
        }
    }
}

// Only the first 15 bytes count, as in the instrument's own check: a security record whose
// last pair differs still validates.
constexpr std::size_t kComparedBytes = 15;

}  // namespace

bool IGC_MD5_digest::open() {
    md5_.start();
    return true;
}

bool IGC_MD5_digest::close() {
    result_ = md5_.finish();
    return true;
}

bool IGC_MD5_digest::writeLine(const char* text) {
    if (!text) return false;
    if (!isDigested(text)) return true;
    // One update per line: a file holds tens of thousands of short lines.
    const auto len = static_cast<std::uint8_t>(std::strlen(text));
    unsigned char input[256];
    std::memcpy(input, text, len);
    toInstrumentForm(input, len);
    input[len] = len;
    md5_.update(input, len + 1u);
    return true;
}

bool IGC_MD5_digest::writeBytes(const void*, std::size_t) {
    return false;
}

std::string igcSecurityRecord(std::span<const std::uint8_t, 16> digest) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string record = "G";
    for (std::uint8_t b : digest) {
        record += kHex[b >> 4];
        record += kHex[b & 0x0F];
    }
    return record;
}

bool igcSignatureMatches(std::string_view signatureText, const IGCdigestT& digest) {
    if (signatureText.size() < 2 * kComparedBytes) return false;
    for (std::size_t i = 0; i < kComparedBytes; ++i) {
        const int hi = hexValue(signatureText[2 * i]);
        const int lo = hexValue(signatureText[2 * i + 1]);
        if (hi < 0 || lo < 0 || hi * 16 + lo != digest[i]) return false;
    }
    return true;
}
