/*
 * Utf8Check is a byte-by-byte state machine: a lead byte sets how many continuation bytes must
 * follow and, for some leads, a narrower range for the next one. The state lives in the object
 * between Feed calls, so a sequence can span pieces. Utf8ToPcText decodes only two-byte sequences,
 * which cover Latin-1, and turns any other non-ASCII sequence into '.'.
 */
#include "utf8Text.h"

#include <cstdint>
#include <cstring>

void Utf8Check::FeedByte(unsigned char b) {
    if (pending > 0) {
        if (b < low || b > high) {
            invalid = true;
            pending = 0;
            return;
        }
        --pending;
        // Only the byte right after the lead has a narrowed range; the rest of the sequence takes
        // the full 0x80 to 0xBF.
        low = 0x80;
        high = 0xBF;
        return;
    }
    if (b < 0x80) return;
    nonAscii = true;
    // The first byte fixes the length and, for the forms that could be overlong, a
    // surrogate or beyond U+10FFFF, the range of the second byte.
    if (b >= 0xC2 && b <= 0xDF) {
        pending = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        pending = 2;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        pending = 3;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        invalid = true;
    }
}

void Utf8Check::Feed(const char* p, std::size_t n) {
    // Once invalid, nothing fed later can restore validity, so further bytes are ignored.
    if (invalid) return;
    std::size_t i = 0;
    while (i < n) {
        // Whole words of ASCII at a time: a file is mostly ASCII.
        if (pending == 0) {
            while (n - i >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p + i, 8);
                if (word & 0x8080808080808080ULL) break;
                i += 8;
            }
            if (i == n) break;
        }
        FeedByte(static_cast<unsigned char>(p[i++]));
        if (invalid) return;
    }
}

std::string Utf8ToPcText(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // The length comes from the lead byte alone; the input is taken as valid UTF-8, so
        // continuation bytes are skipped, not checked.
        const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        unsigned cp = 0;
        if (len == 2 && i + 1 < utf8.size())
            cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
        // C3 A9 gives 0xE9 and stays é; C2 85 gives 0x85, a C1 control, and becomes '.'; three-
        // and four-byte sequences leave cp 0 and also give '.'.
        out += (cp >= 0xA0 && cp <= 0xFF) ? static_cast<char>(cp) : '.';
        i += len;
    }
    return out;
}
