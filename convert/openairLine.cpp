#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "openairReader.h"

namespace {

// toupper of the C locale, which is the only one the programs run in.
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The capital letters a text holds, as bits: the altitude reader looks for some thirty
// words in every limit of a file, and most of them cannot be there.
class Initials {
  public:
    explicit Initials(const std::string& text) {
        for (char c : text)
            if (c >= 'A' && c <= 'Z') bits |= 1u << (c - 'A');
    }
    // False when the word's first letter is not in the text.
    bool MayHold(std::string_view word) const { return bits & (1u << (word[0] - 'A')); }

  private:
    unsigned bits = 0;
};

// Cuts out the first occurrence of the word (ContainedAndEaten, without building a
// string for the word).
bool eatWord(std::string& text, std::string_view word) {
    const std::string::size_type pos = text.find(word.data(), 0, word.size());
    if (pos == std::string::npos) return false;
    text.erase(pos, word.size());
    return true;
}

// Cuts out the first of the words found, in the order given.
bool eatFirstOf(std::string& text, const Initials& initials,
                std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (initials.MayHold(w) && eatWord(text, w)) return true;
    return false;
}

// The digits at the start of the text (after blanks); none gives 0. A height beyond the
// 16-bit field is kept at its largest value rather than wrapped to a low one.
std::uint16_t leadingNumber(const std::string& text) {
    std::string::size_type pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    long value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        value = std::min(value * 10 + (text[pos] - '0'), 65535L);
    return static_cast<std::uint16_t>(value);
}

const std::size_t kBlockBytes = 16384;
// After the bytes read, a block holds a word of NULs: the search for the end of a line
// stops there at the latest, without counting down to the end of the block.
const std::size_t kStopBytes = 8;

// The first LF or CR in [b, e), or e.
const char* lineEnd(const char* b, const char* e) {
    const void* lf = std::memchr(b, '\n', static_cast<std::size_t>(e - b));
    const char* stop = lf ? static_cast<const char*>(lf) : e;
    const void* cr = std::memchr(b, '\r', static_cast<std::size_t>(stop - b));
    return cr ? static_cast<const char*>(cr) : stop;
}

// The first byte from p on that is below 17 (the line ends and every control character
// a line may turn into a blank) or above 127; the NULs after a block's bytes stop the
// search. A line of plain text has none but its line end: one pass over its bytes, a
// word at a time, finds where it ends and that it needs no further look.
const char* firstUnusualByte(const char* p) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighBits = 0x8080808080808080ULL;
    for (;; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        // The lowest byte marked is the first unusual one: a byte above 16 and below 128
        // leaves its high bit clear after the subtraction and borrows nothing.
        const std::uint64_t marks = ((word - kOnes * 17) | word) & kHighBits;
        if (marks) return p + std::countr_zero(marks) / 8;
    }
}

// The characters a line reads as blanks: NUL, tab, LF, CR and DLE.
bool readsAsBlank(char c) {
    return c == 0 || c == 9 || c == 10 || c == 13 || c == 16;
}

// Whether [p, e) holds a byte of 0 to 16, a word at a time: such bytes are rare.
bool hasControlCharacter(const char* p, const char* e) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighBits = 0x8080808080808080ULL;
    for (; e - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        // Some byte below 17 (exact as a yes or no).
        if ((word - kOnes * 17) & ~word & kHighBits) return true;
    }
    for (; p != e; ++p)
        if (static_cast<unsigned char>(*p) <= 16) return true;
    return false;
}

// [b, e) without the blanks at either end.
void trimBlanks(const char*& b, const char*& e) {
    while (b != e && *b == ' ') ++b;
    while (e != b && e[-1] == ' ') --e;
}

}  // namespace

// ---- Line reader -------------------------------------------------------------------

bool OaLine::Refill() {
    std::streambuf* sb = fileIS.rdbuf();
    if (!sb) return false;
    // The current line may lie in the block: it must outlive the block's contents.
    Detach();
    block.resize(kBlockBytes + kStopBytes);
    const std::streamsize got = sb->sgetn(block.data(), static_cast<std::streamsize>(kBlockBytes));
    pos = 0;
    end = got > 0 ? static_cast<std::size_t>(got) : 0;
    std::memset(block.data() + end, 0, kStopBytes);
    return end > 0;
}

bool OaLine::InBlock(const char* p) const {
    return !block.empty() && p >= block.data() && p <= block.data() + block.size();
}

void OaLine::Detach() {
    if (!InBlock(inputLine.data())) return;
    const std::size_t bodyOffset = static_cast<std::size_t>(body.data() - inputLine.data());
    const bool bodyInLine = InBlock(body.data()) && bodyOffset <= inputLine.size();
    text.assign(inputLine.data(), inputLine.size());
    inputLine = text;
    if (bodyInLine) body = inputLine.substr(bodyOffset, body.size());
}

inline bool OaLine::ReadPhysicalLine(const char*& b, const char*& e, bool& plain) {
    tooLong = false;
    plain = false;
    if (pos == end && !Refill()) return false;
    // A CR that ended the last block's last line may have its LF here.
    if (lfMayFollow && block[pos] == '\n' && ++pos == end && !Refill()) return false;
    lfMayFollow = false;
    const char* const start = block.data() + pos;
    const char* const blockEnd = block.data() + end;
    const char* const unusual = firstUnusualByte(start);
    if (unusual != blockEnd && (*unusual == '\n' || *unusual == '\r') &&
        unusual - start <= kMaxOaLineLength) {
        // Plain text up to its line end, read where it lies: what nearly every line is.
        utf8.FeedAscii(start, static_cast<std::size_t>(unusual - start));
        plain = true;
        pos += static_cast<std::size_t>(unusual - start);
        EndLine(*unusual);
        b = start;
        e = unusual;
        return true;
    }
    ReadOtherLine(b, e);
    return true;
}

void OaLine::ReadOtherLine(const char*& b, const char*& e) {
    const char* const start = block.data() + pos;
    const char* const blockEnd = block.data() + end;
    const char* stop = lineEnd(start, blockEnd);
    const auto n = static_cast<std::size_t>(stop - start);
    if (stop != blockEnd && n <= static_cast<std::size_t>(kMaxOaLineLength)) {
        // The whole line is in the block: it is read where it lies.
        utf8.Feed(start, n);
        pos += n;
        EndLine(*stop);
        b = start;
        e = stop;
        return;
    }
    scratch.clear();
    for (;;) {
        const char* const from = block.data() + pos;
        const char* const to = lineEnd(from, block.data() + end);
        const auto count = static_cast<std::size_t>(to - from);
        utf8.Feed(from, count);
        const std::size_t room = static_cast<std::size_t>(kMaxOaLineLength) - scratch.size();
        scratch.append(from, std::min(count, room));
        if (count > room) tooLong = true;
        pos += count;
        if (pos < end) {
            EndLine(*to);
            break;
        }
        if (!Refill()) break;  // the last line has no line end
    }
    b = scratch.data();
    e = b + scratch.size();
}

// Steps over the line end at pos, LF, CR or CR LF: old Macintosh files end their lines
// with CR alone.
void OaLine::EndLine(char lineEndChar) {
    ++pos;
    if (lineEndChar != '\r') return;
    if (pos < end) {
        if (block[pos] == '\n') ++pos;
    } else {
        lfMayFollow = true;
    }
}

// The line [b, e) becomes the current one. One in scratch moves to text (scratch takes
// the old line's room); one in the block stays there until the block is refilled.
inline void OaLine::Keep(const char*& b, const char*& e) {
    if (b >= scratch.data() && b <= scratch.data() + scratch.size()) {
        const std::size_t offset = static_cast<std::size_t>(b - scratch.data());
        const std::size_t length = static_cast<std::size_t>(e - b);
        text.swap(scratch);
        b = text.data() + offset;
        e = b + length;
    }
    inputLine = std::string_view(b, static_cast<std::size_t>(e - b));
}

void OaLine::ReadNextLine(int& linesRead) {
    for (;;) {
        eof = false;
        const char* b = nullptr;
        const char* e = nullptr;
        bool plain = false;  // no character but the line end below 17 or above 127
        if (!ReadPhysicalLine(b, e, plain)) {
            eof = true;
            inputLine = {};
            if (pTrace) *pTrace << "EOF \n";
            return;
        }
        ++linesRead;
        if (!plain && hasControlCharacter(b, e)) {
            if (b != scratch.data()) {
                scratch.assign(b, e);
                b = scratch.data();
                e = b + scratch.size();
            }
            for (char& c : scratch)
                if (readsAsBlank(c)) c = ' ';
        }
        trimBlanks(b, e);
        const bool comment = b != e && *b == '*';
        if (tooLong && !comment) {
            Keep(b, e);
            command = {};
            body = {};
            return;
        }
        if (b == e || comment) continue;
        Keep(b, e);
        // The first word, in capitals as it is looked for: no longer than its line, which
        // is at most kMaxOaLineLength characters here, the size of commandText.
        const char* wordEnd = b;
        char* c = commandText;
        while (wordEnd != e && *wordEnd != ' ' && *wordEnd != '\v' && *wordEnd != '\f')
            *c++ = upper(*wordEnd++);
        command = std::string_view(commandText, static_cast<std::size_t>(c - commandText));
        const char* bodyStart = wordEnd;
        trimBlanks(bodyStart, e);
        body = std::string_view(bodyStart, static_cast<std::size_t>(e - bodyStart));
        return;
    }
}

// ---- Altitudes and classes -----------------------------------------------------------

namespace {

// Whether the text at pos is `word` (capitals), in any case.
bool wordAt(std::string_view text, std::size_t pos, std::string_view word) {
    if (text.size() - pos < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (upper(text[pos + i]) != word[i]) return false;
    return true;
}

std::size_t skipSpaces(std::string_view text, std::size_t pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    return pos;
}

// The forms that nearly every limit of a file is written in ("SFC", "GND", "FL65",
// "FL 95", "5000", "5000 MSL", "1000ft AGL", "4500 FT AMSL"), read without the word
// search of OaAltitude, which gives the same for them; false for any other form.
bool readCommonAltitude(std::string_view t, MapAltitudeT& alt) {
    if (t.size() == 3 && (wordAt(t, 0, "SFC") || wordAt(t, 0, "GND"))) {
        alt.altUnits = MapAltitudeT::AGL;
        return true;
    }
    const bool flightLevel = wordAt(t, 0, "FL");
    std::size_t pos = flightLevel ? skipSpaces(t, 2) : 0;
    const std::size_t digits = pos;
    long value = 0;
    for (; pos < t.size() && t[pos] >= '0' && t[pos] <= '9'; ++pos)
        value = std::min(value * 10 + (t[pos] - '0'), 65535L);
    if (pos == digits) return false;
    alt.altitude = static_cast<std::uint16_t>(value);
    if (flightLevel) {
        alt.altUnits = MapAltitudeT::FL;
        return pos == t.size();
    }
    pos = skipSpaces(t, pos);
    if (wordAt(t, pos, "FT")) pos = skipSpaces(t, pos + 2);
    const std::string_view reference = t.substr(pos);
    if (reference.empty() || (reference.size() == 3 && wordAt(reference, 0, "MSL")) ||
        (reference.size() == 4 && wordAt(reference, 0, "AMSL"))) {
        alt.altUnits = MapAltitudeT::MSL;
        return true;
    }
    alt.altUnits = MapAltitudeT::AGL;
    return reference.size() == 3 && wordAt(reference, 0, "AGL");
}

}  // namespace

MapAltitudeT OaAltitude(std::string_view bodyText) {
    MapAltitudeT common;
    if (readCommonAltitude(bodyText, common)) return common;
    std::string t(bodyText);
    for (char& c : t) c = upper(c);
    const Initials initials(t);  // what is cut out later only makes it hold fewer
    MapAltitudeT alt;

    // "GND" alone is the surface; "1000ft GND" and "1500FT ASFC" are heights above it.
    const bool hasNumber = t.find_first_of("0123456789") != std::string::npos;
    if (!hasNumber && eatFirstOf(t, initials, {"SFC", "SURFACE", "GND", "GROUND"})) {
        alt.altUnits = MapAltitudeT::AGL;
        return alt;
    }
    if (eatFirstOf(t, initials, {"UNLIMITED", "UNLIM", "UNLTD", "UNL"})) {
        alt.altUnits = MapAltitudeT::UNLIMITED;
        return alt;
    }
    // A flight level stays one whatever reference follows it ("FL195 AMSL"); otherwise
    // the last reference found wins.
    const bool flightLevel = eatFirstOf(t, initials, {"FL"});
    if (flightLevel) alt.altUnits = MapAltitudeT::FL;
    if (eatFirstOf(t, initials, {"AMSL", "MSL", "STD", "ALT", "ASL"}) && !flightLevel)
        alt.altUnits = MapAltitudeT::MSL;
    if (eatFirstOf(t, initials, {"AGL", "ASFC", "SFC", "SURFACE", "GND", "GROUND"}) && !flightLevel)
        alt.altUnits = MapAltitudeT::AGL;

    for (std::string_view feet : {"FEET", "FT.", "FT", "F.", "F"})
        if (initials.MayHold(feet)) eatWord(t, feet);
    if (eatFirstOf(t, initials, {"METERS", "METER", "METRES", "M.", "M"})) alt.u.setMeters(true);

    alt.altitude = leadingNumber(t);
    if (alt.altUnits == MapAltitudeT::notSpecified) alt.altUnits = MapAltitudeT::MSL;
    return alt;
}

namespace {

// Whether the text is `word` (capitals), in any case.
bool isWord(std::string_view text, std::string_view word) {
    return text.size() == word.size() && wordAt(text, 0, word);
}

}  // namespace

AirspaceTypeT OaAirspaceType(std::string_view bodyText) {
    static const struct {
        std::string_view keyword;
        AirspaceTypeT type;
    } kTable[] = {
        {"R", R_restricted}, {"Q", Q_danger},
        {"P", P_prohibited}, {"A", Class_A},
        {"B", Class_B},      {"C", Class_C},
        {"D", Class_D},      {"GP", GP_glider_prohibited},
        {"CTR", CTR_CTR},    {"W", W_Wave_Window},
    };
    for (const auto& e : kTable)
        if (isWord(bodyText, e.keyword)) return e.type;
    return BadKeyword;
}

AirspaceTypeT OaExtendedType(std::string_view bodyText) {
    const AirspaceTypeT type = OaAirspaceType(bodyText);
    if (type != BadKeyword) return type;
    static const struct {
        std::string_view keyword;
        AirspaceTypeT type;
    } kNames[] = {
        {"RESTRICTED", R_restricted},
        {"DANGER", Q_danger},
        {"PROHIBITED", P_prohibited},
        {"MOA", MOA},
    };
    for (const auto& e : kNames)
        if (isWord(bodyText, e.keyword)) return e.type;
    return BadKeyword;
}

// ---- Trace -------------------------------------------------------------------------

TraceBuffer::TraceBuffer(std::ostream& target_)
    : target(target_), block(std::make_unique<char[]>(kBlockBytes)) {}

void TraceBuffer::PutPoint(const NavLatLongPoint& pt) {
    if (kMostPointText > kBlockBytes - used) Flush();
    used = static_cast<std::size_t>(Copy(block.get() + used, pt) - block.get());
}

char* TraceBuffer::Copy(char* p, const NavLatLongPoint& pt) {
    p = PutLatLongText(p, pt.latitude.ll, 'N', 'S', LatitudeT::maxDegrees);
    *p++ = ' ';
    return PutLatLongText(p, pt.longitude.ll, 'E', 'W', LongitudeT::maxDegrees);
}

void TraceBuffer::Flush() {
    if (used == 0) return;
    target.write(block.get(), static_cast<std::streamsize>(used));
    used = 0;
}

TraceBuffer::int_type TraceBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    Put(std::string_view(&ch, 1));
    return c;
}

std::streamsize TraceBuffer::xsputn(const char* s, std::streamsize n) {
    Put(std::string_view(s, static_cast<std::size_t>(n)));
    return n;
}

int TraceBuffer::sync() {
    Flush();
    target.flush();
    return 0;
}
