/*
 * Decides whether a file's bytes can be text and turns them into UTF-8. isUtf8 feeds the whole
 * buffer to a Utf8Check. appendWindows1252 maps each byte through ASCII, the 32-entry table or
 * Latin-1, then encodes the result with appendUtf8. requireText refuses UTF-16, NUL bytes and
 * dense control characters before a reader parses the file. Its errors carry a 1-based line found
 * by counting line feeds before the offending byte.
 */
#include "textEncoding.h"

#include <algorithm>

#include "utf8Text.h"
#include "waypoint.h"

namespace waypoints {

const char* const kWindows1252Note = "the text is not UTF-8: read as Windows-1252";

namespace {

// Windows-1252 from 0x80 to 0x9F; the rest of the upper half is Latin-1.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

// Tab, line feed, form feed, carriage return and the end-of-file mark (SUB) of old
// DOS editors are text; other control characters are not.
bool isTextControl(unsigned char b) {
    return b == '\t' || b == '\n' || b == '\f' || b == '\r' || b == 0x1A;
}

// Counts the line feeds before the offset, so a byte on the first line gives 1; the offset must
// not exceed the size.
std::size_t lineOf(std::string_view bytes, std::size_t offset) {
    return 1 + static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + offset, '\n'));
}

}  // namespace

bool isUtf8(std::string_view bytes) {
    Utf8Check check;
    check.Feed(bytes.data(), bytes.size());
    return check.Valid();
}

std::string shortened(std::string_view utf8, std::size_t limit) {
    if (utf8.size() <= limit) return std::string(utf8);
    // Backs off over UTF-8 continuation bytes (10xxxxxx) so the cut lands at the start of a
    // character. For example, "abé" (a, b, 0xC3, 0xA9) with limit 3 finds 0xA9 at index 3, moves
    // the cut to 2 and gives "ab...".
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
    return std::string(utf8.substr(0, cut)) + "...";
}

void appendUtf8(std::string& out, char32_t c) {
    // The byte count follows the code point's range. For example, U+00E9 is below 0x800, so it
    // becomes the two bytes 0xC3 0xA9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendWindows1252(std::string& out, std::string_view bytes) {
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // Bytes below 0x80 are copied as they are, 0x80 to 0x9F go through the table, and 0xA0 and
        // above are their own code point.
        if (b < 0x80)
            out += ch;
        else if (b < 0xA0)
            appendUtf8(out, kHighControls[b - 0x80]);
        else
            appendUtf8(out, b);
    }
}

std::string_view withoutByteOrderMark(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return bytes;
}

void requireText(std::string_view bytes, const char* kind) {
    const std::string notKind = std::string("not a ") + kind + " file: ";
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")
        throw WaypointFileError(notKind + "it is UTF-16 text; save it as UTF-8", 0);
    // A NUL anywhere in the file refuses it, not only in the head that the control count looks at.
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) {
        const std::size_t line = lineOf(bytes, nul);
        throw WaypointFileError(
            "line " + std::to_string(line) + ": " + notKind + "it holds binary data (a NUL byte)",
            line);
    }
    // A stray control character in a description is no reason to refuse a file; many
    // of them in its first part are.
    const std::string_view head = bytes.substr(0, 65536);
    // The limit grows with the head. A full 65536-byte head needs more than 4 + 2048 = 2052 such
    // bytes to be refused, while a 100-byte file tolerates 4 + 3 = 7.
    std::size_t controls = 0, first = 0;
    for (std::size_t i = 0; i < head.size(); ++i) {
        const auto b = static_cast<unsigned char>(head[i]);
        if ((b < 0x20 || b == 0x7F) && !isTextControl(b)) {
            // first keeps the offset of the first such byte, so the error names the line where the
            // binary data begins.
            if (controls++ == 0) first = i;
        }
    }
    if (controls > 4 + head.size() / 32) {
        const std::size_t line = lineOf(bytes, first);
        throw WaypointFileError("line " + std::to_string(line) + ": " + notKind +
                                    "it holds binary data (control characters)",
                                line);
    }
}

}  // namespace waypoints
