/*
 * Turns UTF-8 text into the instrument's single-byte codes, and into upper-case ASCII name
 * letters. Both public functions read the input one code point at a time with nextCodePoint and
 * stop once the output has reached `width`. toDeviceText tries deviceCode first, turns tab and
 * line ends into blanks, and otherwise records the source bytes in `replaced` and appends
 * asciiSpelling. asciiNameLetters maps the device's umlauts to their base letters itself, spells
 * everything else through asciiSpelling, and keeps only letters and digits.
 */
#include "deviceText.h"

#include <cstdint>

namespace waypoints {
namespace {

// The next code point of `s` at `i`, which moves past it; an invalid sequence gives one
// byte as U+FFFD.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    // A stray continuation byte (0x80 to 0xBF) as a lead byte gives -1 and so U+FFFD.
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (more < 0) return 0xFFFD;
    // Keeps the lead byte's payload bits. For "é" (C3 A9), more is 1, c is 0xC3 & 0x1F = 3, and
    // then (3 << 6) | 0x29 = 0xE9.
    char32_t c = b & (0x3F >> more);
    std::size_t j = i;
    for (; more > 0; --more, ++j) {
        // On a bad or cut-off sequence, `i` has moved past the lead byte only, so the following
        // byte is read again as the start of its own character.
        if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
    }
    i = j;
    return c;
}

// Latin-1 letters U+00C0 to U+00FF without their accents; "" for the umlauts and the
// a-ring the device has.
const char* const kLatin1Letters[64] = {
    "A", "A", "A", "A", "",  "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I",  "I",
    "D", "N", "O", "O", "O", "O", "",   "x", "O", "U", "U", "U", "",  "Y", "Th", "ss",
    "a", "a", "a", "a", "",  "",  "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "",   "/", "o", "u", "u", "u", "",  "y", "th", "y",
};

// Latin Extended-A, U+0100 to U+017F, one base letter each (the ligatures apart).
constexpr std::string_view kExtendedA =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOo"
    "OoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

// The device code of a character the device has, or 0.
char deviceCode(char32_t c) {
    // The double quote lies inside the printable range, so it must be caught before the range
    // test.
    if (c == '"') return '\'';
    if (c >= 0x20 && c <= 0x7E) return static_cast<char>(c);
    switch (c) {
        case U'ä':
        case U'Ä':
            return '\xC0';
        case U'ö':
        case U'Ö':
            return '\xBA';
        case U'ü':
        case U'Ü':
            return '\xBB';
        case U'å':
            return '\xC1';
        default:
            return 0;
    }
}

// An ASCII spelling of a character the device does not have.
std::string_view asciiSpelling(char32_t c) {
    if (c >= 0xC0 && c <= 0xFF) return kLatin1Letters[c - 0xC0];
    // The ligatures are tested before the Extended-A string, which holds one letter for each code
    // point.
    if (c == U'Œ') return "OE";
    if (c == U'œ') return "oe";
    if (c == U'Ĳ') return "IJ";
    if (c == U'ĳ') return "ij";
    if (c >= 0x100 && c < 0x100 + kExtendedA.size()) return kExtendedA.substr(c - 0x100, 1);
    switch (c) {
        case 0xA0:
        case 0x2009:
        case 0x202F:
            return " ";
        case 0xB4:
        case 0x2018:
        case 0x2019:
        case 0x201C:
        case 0x201D:
        case 0x201E:
            return "'";
        case 0x2010:
        case 0x2011:
        case 0x2013:
        case 0x2014:
            return "-";
        case 0x2026:
            return "...";
        default:
            return "?";
    }
}

}  // namespace

std::string toDeviceText(std::string_view utf8, std::size_t width,
                         std::set<std::string>& replaced) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size() && out.size() < width;) {
        const std::size_t start = i;
        const char32_t c = nextCodePoint(utf8, i);
        // U+0000 also gets code 0 here, so it is recorded and spelled as "?".
        if (const char code = deviceCode(c)) {
            out += code;
            continue;
        }
        // These lie below 0x20, so deviceCode rejects them; they become blanks and are not listed
        // as replaced.
        if (c == '\t' || c == '\n' || c == '\r') {
            out += ' ';
            continue;
        }
        // The source bytes, so an invalid sequence records its single lead byte.
        replaced.insert(std::string(utf8.substr(start, i - start)));
        out += asciiSpelling(c);
    }
    if (out.size() > width) out.resize(width);
    return out;
}

std::string asciiNameLetters(std::string_view utf8, std::size_t width) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size() && out.size() < width;) {
        const char32_t c = nextCodePoint(utf8, i);
        const char one = c < 0x80 ? static_cast<char>(c) : 0;
        std::string_view spelled;
        // Needed because the Latin-1 table gives "" for these device letters. For example,
        // "Zürich" gives ZURICH.
        switch (c) {
            case U'ä':
            case U'Ä':
            case U'å':
                spelled = "A";
                break;
            case U'ö':
            case U'Ö':
                spelled = "O";
                break;
            case U'ü':
            case U'Ü':
                spelled = "U";
                break;
            default:
                spelled = one ? std::string_view(&one, 1) : asciiSpelling(c);
        }
        for (char ch : spelled) {
            // Upper-casing comes before the filter, so "ß" keeps both letters as "SS", while
            // blanks and punctuation are dropped.
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
            if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) out += ch;
        }
    }
    if (out.size() > width) out.resize(width);
    return out;
}

}  // namespace waypoints
