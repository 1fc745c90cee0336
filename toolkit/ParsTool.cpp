#include "ParsTool.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "LLSpoint.h"
#include "n_assert.h"

void UppercaseString(std::string& s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void TrimStringSpace(std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) {
        s.clear();
        return;
    }
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, first);
}

bool ContainedAndEaten(std::string& in, const std::string& target) {
    n_assert(target.length());
    const auto pos = in.find(target);
    if (pos == std::string::npos) return false;
    in.erase(pos, target.length());
    return true;
}

namespace {

[[noreturn]] void fail(const std::string& message) {
    throw std::invalid_argument(message);
}

bool isBlank(int c) {
    return c != EOF && std::isspace(static_cast<unsigned char>(c));
}

// The next non-blank character, or false at end of input.
bool extractNonBlank(std::istream& ins, char& c) {
    ins >> std::ws;
    return static_cast<bool>(ins.get(c));
}

}  // namespace

void EatCharacter(std::istream& ins, char c_wanted, bool optional) {
    const bool wasGood = ins.good();
    char c = 0;
    if (extractNonBlank(ins, c)) {
        if (c == c_wanted) return;
        if (optional) {
            ins.unget();
            return;
        }
    } else if (optional) {
        // Nothing left is not an error here; only the end-of-file state remains, so
        // that the caller's next read sees the end and not a failure.
        if (wasGood) ins.clear(ins.rdstate() & ~std::ios::failbit);
        return;
    }
    fail(std::string("Expecting '") + c_wanted + "'");
}

std::string GetString(std::istream& ins, const std::string& delimiters) {
    std::string token;
    ins >> std::ws;
    for (;;) {
        const int next = ins.peek();
        if (next == EOF || delimiters.find(static_cast<char>(next)) != std::string::npos) break;
        ins.get();
        if (!isBlank(next)) token += static_cast<char>(next);
    }
    return token;
}

void EatString(std::istream& ins, const std::string& s_wanted, const std::string& delimiters) {
    const std::string token = GetString(ins, delimiters);
    if (token != s_wanted) fail("Expecting '" + s_wanted + "', but found '" + token + "'");
}

namespace {

constexpr long long kPerDegree = 360000;
constexpr long long kPerMinute = 6000;
constexpr long long kPerSecond = 100;

bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

// toupper of the C locale, which is the only one the programs run in.
char upper(int c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

[[noreturn]] void failOutOfRange(const char* field, const std::string& value) {
    fail(std::string(field) + " out of range (" + value + ")");
}

// The magnitude bound keeps every sum far inside 32 bits whatever a file holds; a
// negative count within the bound passes, as it always has in the Standard format.
void checkDegrees(long long degrees, int maxDegrees) {
    if (degrees >= maxDegrees || degrees <= -maxDegrees)
        failOutOfRange("Degrees", std::to_string(degrees));
}

void checkMinutes(long long minutes) {
    if (minutes < 0 || minutes > 59) failOutOfRange("Minutes", std::to_string(minutes));
}

void checkSeconds(long long seconds) {
    if (seconds < 0 || seconds > 59) failOutOfRange("Seconds", std::to_string(seconds));
}

// The Standard reader takes its characters from a stream or from a TextCursor.
class StreamInput {
  public:
    explicit StreamInput(std::istream& ins) : is(ins) {}
    int Peek() { return is.peek(); }
    int Get() { return is.get(); }
    void SkipBlanks() { is >> std::ws; }

  private:
    std::istream& is;
};

// An int as an input stream reads one: blanks, an optional sign, digits; none, or one
// beyond the range of int, is not found.
template <class In>
int readInt(In& in, const char* notFound) {
    in.SkipBlanks();
    int c = in.Peek();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        in.Get();
        c = in.Peek();
    }
    if (!isDigit(c)) fail(notFound);
    long long v = 0;
    do {
        in.Get();
        v = v * 10 + (c - '0');
        if (v > 2147483648LL) v = 2147483649LL;  // beyond int either way; stop growing
        c = in.Peek();
    } while (isDigit(c));
    if (negative) v = -v;
    if (v > 2147483647LL || v < -2147483648LL) fail(notFound);
    return static_cast<int>(v);
}

template <class In>
bool nextNonBlank(In& in, int& c) {
    in.SkipBlanks();
    c = in.Get();
    return c != EOF;
}

template <class In>
int latLongSign(In& in, char plusTag, char minusTag) {
    int c = 0;
    if (nextNonBlank(in, c)) {
        c = upper(c);
        if (c == plusTag) return 1;
        if (c == minusTag) return -1;
    }
    fail(std::string("Expecting '") + plusTag + "' or '" + minusTag + "'");
}

// The units that the digits after the point of "deg:min." add: the fraction of a minute,
// truncated, not rounded (".009" gives 53 units because 0.009 * 6000 falls just below 54
// in double precision). False when there are no digits. Read by hand rather than as a
// floating-point number so that a hemisphere letter written right after them
// ("038.317E") is not taken for an exponent.
bool fractionOfMinuteUnits(const char* digits, std::size_t n, long long& units) {
    char text[40] = "0.";
    n = std::min(n, sizeof text - 2);  // far beyond double's digits
    std::memcpy(text + 2, digits, n);
    double fraction = 0;
    const auto [end, ec] = std::from_chars(text, text + 2 + n, fraction);
    if (n == 0 || ec != std::errc() || end != text + 2 + n) return false;
    units = static_cast<int>(fraction * static_cast<double>(kPerMinute));
    return true;
}

template <class In>
long long readFractionOfMinute(In& in) {
    char digits[40];
    std::size_t n = 0;
    while (isDigit(in.Peek())) {
        const int c = in.Get();
        if (n < sizeof digits) digits[n++] = static_cast<char>(c);
    }
    long long units = 0;
    if (!fractionOfMinuteUnits(digits, n, units)) fail("'Fraction of Minutes' not found");
    return units;
}

// Seconds after "deg:min:", whole or with decimals ("57.79"), in hundredths: the first
// two decimals are exact in the unit, further ones are dropped (truncated, as the
// fraction of a minute is).
template <class In>
long long readSeconds(In& in) {
    const int seconds = readInt(in, "'Seconds' not found");
    if (in.Peek() != '.') {
        checkSeconds(seconds);
        return seconds * kPerSecond;
    }
    in.Get();
    std::string decimals;
    while (isDigit(in.Peek())) decimals += static_cast<char>(in.Get());
    if (decimals.empty()) fail("'Seconds' not found");
    if (seconds < 0 || seconds > 59)
        failOutOfRange("Seconds", std::to_string(seconds) + "." + decimals);
    long long hundredths = (decimals[0] - '0') * 10;
    if (decimals.size() > 1) hundredths += decimals[1] - '0';
    return seconds * kPerSecond + hundredths;
}

// 49:59.067 N, 52:51:41 N, 41:49:57.79 N
template <class In>
long long parseStandard(In& in, char plusTag, char minusTag, int maxDegrees) {
    const int degrees = readInt(in, "'Degrees' not found");
    checkDegrees(degrees, maxDegrees);
    long long value = degrees * kPerDegree;

    int c = 0;
    if (!nextNonBlank(in, c) || c != ':') fail("Expected ':'");
    const int minutes = readInt(in, "'Minutes' not found");
    checkMinutes(minutes);
    value += minutes * kPerMinute;

    if (!nextNonBlank(in, c)) c = 0;
    if (c == ':') {
        value += readSeconds(in);
    } else if (c == '.') {
        value += readFractionOfMinute(in);
    } else {
        fail("Expected ':' or '.' after deg:min");
    }
    return value * latLongSign(in, plusTag, minusTag);
}

// A number of 1 to maxDigits digits at p, not followed by another digit; p moves past it.
inline bool shortNumber(const char*& p, const char* e, int maxDigits, int& v) {
    const char* q = p;
    const char* const stop = e - q > maxDigits ? q + maxDigits : e;
    int n = 0;
    while (q != stop && static_cast<unsigned>(*q - '0') < 10u) n = n * 10 + (*q++ - '0');
    if (q == p || (q != e && static_cast<unsigned>(*q - '0') < 10u)) return false;
    p = q;
    v = n;
    return true;
}

// The fields of "52:51:41", "49:59.067" or "41:49:57.79" at p, which moves past them:
// degrees, minutes, and the seconds or fraction of a minute in units. False for any other
// form; the values are not checked.
bool readAngleFields(const char*& p, const char* e, int& degrees, int& minutes, long long& units) {
    int seconds = 0;
    if (!shortNumber(p, e, 3, degrees) || p == e || *p++ != ':') return false;
    if (!shortNumber(p, e, 2, minutes) || p == e) return false;
    if (*p == ':') {
        ++p;
        if (!shortNumber(p, e, 2, seconds)) return false;
        units = seconds * kPerSecond;
        if (p != e && *p == '.') {
            const char* decimals = ++p;
            while (p != e && isDigit(*p)) ++p;
            if (p == decimals) return false;
            units += (decimals[0] - '0') * 10 + (p - decimals > 1 ? decimals[1] - '0' : 0);
        }
        return true;
    }
    if (*p != '.') return false;
    const char* digits = ++p;
    while (p != e && isDigit(*p)) ++p;
    return fractionOfMinuteUnits(digits, static_cast<std::size_t>(p - digits), units);
}

// "52:51:41 N" or "002:14:35 W" at the cursor, blanks before and between allowed: the
// form of nearly every point of the published files, read eight characters at a time.
// False for anything else (also a value out of range), and the cursor has not moved.
bool readWholeSecondsAngle(TextCursor& in, char plusTag, char minusTag, int maxDegrees,
                           NAVLatLongT& value) {
    const char* p = in.Position();
    const char* const e = in.End();
    while (p != e && *p == ' ') ++p;
    // "DD:MM:SS" lies in the eight characters from here, or from the next one after a
    // third degree digit; a letter must follow.
    if (e - p < 9) return false;
    int hundreds = 0;
    if (p[2] != ':') {
        if (e - p < 10 || !isDigit(p[0])) return false;
        hundreds = p[0] - '0';
        ++p;
    }
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    // Bytes in memory order from the lowest: digits where "00:00:00" has them, colons
    // where it has them. Each byte of t is then the digit's value, or 0 at a colon.
    const std::uint64_t t = w ^ 0x30303A30303A3030ULL;
    if ((t & 0xF0F0FFF0F0FFF0F0ULL) | ((t + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL))
        return false;
    // Byte i becomes ten times digit i plus digit i + 1: the pairs at bytes 0, 3 and 6.
    const std::uint64_t pairs = t * 10 + (t >> 8);
    const int degrees = hundreds * 100 + static_cast<int>(pairs & 0xFF);
    const int minutes = static_cast<int>((pairs >> 24) & 0xFF);
    const int seconds = static_cast<int>((pairs >> 48) & 0xFF);
    p += 8;
    // A further digit or a decimal point is another form.
    if (degrees >= maxDegrees || minutes > 59 || seconds > 59 ||
        (p != e && (isDigit(*p) || *p == '.')))
        return false;
    while (p != e && *p == ' ') ++p;
    if (p == e) return false;
    const char letter = upper(static_cast<unsigned char>(*p++));
    if (letter != plusTag && letter != minusTag) return false;
    const auto magnitude = static_cast<NAVLatLongT>(degrees * kPerDegree + minutes * kPerMinute +
                                                    seconds * kPerSecond);
    value = letter == plusTag ? magnitude : -magnitude;
    in.MoveTo(p);
    return true;
}

// "52:51:41 N", "49:59.067 N", "41:49:57.79 N" as files mostly write them, read straight
// from the characters: the OpenAir reader reads every point of a file. Whatever else
// (blanks inside, a sign, a long number, a value out of range, an error) is left to
// parseStandard, which gives the same value or the message; false then, and the cursor
// has not moved.
bool parseStandardQuickly(TextCursor& in, char plusTag, char minusTag, int maxDegrees,
                          long long& value) {
    const char* p = in.Position();
    const char* const e = in.End();
    while (p != e && *p == ' ') ++p;
    int degrees = 0, minutes = 0;
    long long units = 0;
    // Units of seconds or of a fraction of a minute stay below a minute's when in range.
    if (!readAngleFields(p, e, degrees, minutes, units) || degrees >= maxDegrees || minutes > 59 ||
        units >= kPerMinute)
        return false;
    while (p != e && *p == ' ') ++p;
    if (p == e) return false;
    const char letter = upper(static_cast<unsigned char>(*p++));
    if (letter != plusTag && letter != minusTag) return false;
    value = (degrees * kPerDegree + minutes * kPerMinute + units) * (letter == plusTag ? 1 : -1);
    in.MoveTo(p);
    return true;
}

// N495959, E0113819
long long parseTimNP(std::istream& ins, char plusTag, char minusTag, int maxDegrees) {
    const int sign = LatLongSign(ins, plusTag, minusTag);
    // A missing number reads as 0; an overlong one as the largest value, which then
    // fails the degree check.
    long long v = 0;
    ins >> v;
    const long long degrees = v / 10000;
    checkDegrees(degrees, maxDegrees);
    const long long r = v - degrees * 10000;
    const long long minutes = r / 100;
    checkMinutes(minutes);
    const long long seconds = r % 100;
    checkSeconds(seconds);
    return sign * (degrees * kPerDegree + minutes * kPerMinute + seconds * kPerSecond);
}

// -2:14:35
long long parseStrePla(std::istream& ins, int maxDegrees) {
    // The sign is taken from the text, so that "-0:14:35" is west of the meridian too.
    ins >> std::ws;
    const bool minusWritten = ins.peek() == '-';
    StreamInput in(ins);
    long long degrees = readInt(in, "'Degrees' not found");
    checkDegrees(degrees, maxDegrees);
    const int sign = (minusWritten || degrees < 0) ? -1 : 1;
    if (degrees < 0) degrees = -degrees;

    EatCharacter(ins, ':', false);
    const int minutes = readInt(in, "'Minutes' not found");
    checkMinutes(minutes);
    EatCharacter(ins, ':', false);
    const int seconds = readInt(in, "'Seconds' not found");
    checkSeconds(seconds);
    return (degrees * kPerDegree + minutes * kPerMinute + seconds * kPerSecond) * sign;
}

}  // namespace

int LatLongSign(std::istream& ins, char plusTag, char minusTag) {
    StreamInput in(ins);
    return latLongSign(in, plusTag, minusTag);
}

std::istream& ParseLatLong(std::istream& ins, NAVLatLongT& ll, const char plusTag,
                           const char minusTag, const int maxDegrees,
                           const LatLongParseFormatT parseFormat) {
    ll = 0;
    ins.flags(std::ios::dec | std::ios::skipws);
    long long value = 0;
    switch (parseFormat) {
        case Standard: {
            StreamInput in(ins);
            value = parseStandard(in, plusTag, minusTag, maxDegrees);
            break;
        }
        case TimNP:
            value = parseTimNP(ins, plusTag, minusTag, maxDegrees);
            break;
        case StrePla:
            value = parseStrePla(ins, maxDegrees);
            break;
        default:
            fail("Unknown lat/long parsing format");
    }
    // Only a degree limit far beyond any caller's (90, 180) could leave 32 bits.
    if (value > INT32_MAX || value < INT32_MIN)
        failOutOfRange("Degrees", std::to_string(value / kPerDegree));
    ll = static_cast<NAVLatLongT>(value);
    return ins;
}

namespace {

// "00" to "99".
const char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* putTwoDigits(char* p, unsigned v) {
    std::memcpy(p, kTwoDigits + 2 * v, 2);
    return p + 2;
}

// "000" to "999", each in four bytes.
struct ThreeDigitTable {
    char text[1000][4];
    constexpr ThreeDigitTable() : text{} {
        for (int v = 0; v < 1000; ++v) {
            text[v][0] = static_cast<char>('0' + v / 100);
            text[v][1] = static_cast<char>('0' + v / 10 % 10);
            text[v][2] = static_cast<char>('0' + v % 10);
        }
    }
};
constexpr ThreeDigitTable kThreeDigits;

// Three digits of v (below 1000) at p, copied as one word of four bytes: the fourth is
// left for the character that follows, which the caller writes next.
char* putThreeDigitsThenOne(char* p, unsigned v) {
    std::memcpy(p, kThreeDigits.text[v], 4);
    return p + 3;
}

}  // namespace

char* PutLatLongText(char* p, NAVLatLongT ll, char plusTag, char minusTag, int maxDegrees) {
    char letter = plusTag;
    // Unsigned, so that the most negative value can be negated.
    std::uint32_t a = static_cast<std::uint32_t>(ll);
    if (ll < 0) {
        letter = minusTag;
        a = 0u - a;
    }
    // Counted in thousandths of a minute (a sixth of a unit, truncated) from the start,
    // the minutes and their thousandths come from one number below 60000.
    const std::uint32_t thousandthsInAll = a / 6;
    const std::uint32_t degrees = thousandthsInAll / 60000;
    const std::uint32_t inDegree = thousandthsInAll - degrees * 60000;
    const std::uint32_t minutes = inDegree / 1000;
    const std::uint32_t thousandths = inDegree - minutes * 1000;
    if (degrees >= 1000) {
        p = putTwoDigits(p, degrees / 100);
        p = putTwoDigits(p, degrees % 100);
    } else if (degrees >= 100 || maxDegrees > 100) {
        p = putThreeDigitsThenOne(p, degrees);
    } else {
        p = putTwoDigits(p, degrees);
    }
    *p++ = ':';
    p = putTwoDigits(p, minutes);
    *p++ = '.';
    p = putThreeDigitsThenOne(p, thousandths);
    *p++ = ' ';
    *p++ = letter;
    return p;
}

void AppendLatLongText(std::string& out, NAVLatLongT ll, char plusTag, char minusTag,
                       int maxDegrees) {
    char text[kMaxLatLongText];
    const char* const end = PutLatLongText(text, ll, plusTag, minusTag, maxDegrees);
    out.append(text, static_cast<std::size_t>(end - text));
}

std::string LatLongText(NAVLatLongT ll, char plusTag, char minusTag, int maxDegrees) {
    std::string text;
    AppendLatLongText(text, ll, plusTag, minusTag, maxDegrees);
    return text;
}

namespace {

// v as "%g" writes it, when v is a decimal of at most two places below 10000 (a radius
// or a width as files give them: "3.00", "4.7", "0.05"): the general conversion costs
// some hundred times more. Such a decimal D has at most six significant digits, and v,
// the double nearest to it, lies far closer to D than half a step in the sixth digit,
// so that rounding v to six digits gives D itself. False for any other v.
bool putTwoPlaceNumber(char*& p, double v) {
    if (!(std::fabs(v) < 10000)) return false;  // NaN fails too
    const double hundredths = std::nearbyint(v * 100);
    // Whether D = hundredths / 100 reads back as v: the division is rounded correctly.
    if (hundredths / 100 != v) return false;
    auto m = static_cast<std::int32_t>(hundredths);
    if (std::signbit(v)) *p++ = '-';  // "-0" as "%g" writes it
    if (m < 0) m = -m;
    p = std::to_chars(p, p + 8, m / 100).ptr;
    const int places = m % 100;
    if (places != 0) {
        *p++ = '.';
        *p++ = static_cast<char>('0' + places / 10);
        if (places % 10 != 0) *p++ = static_cast<char>('0' + places % 10);
    }
    return true;
}

}  // namespace

void AppendNumberText(std::string& out, double v) {
    char text[32];
    char* p = text;
    if (!putTwoPlaceNumber(p, v))
        p = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6).ptr;
    out.append(text, static_cast<std::size_t>(p - text));
}

// ---- Text cursor -----------------------------------------------------------------

void EatCharacter(TextCursor& in, char c_wanted, bool optional) {
    if (in.TakeAfterBlanks(c_wanted)) return;
    if (!optional) fail(std::string("Expecting '") + c_wanted + "'");
}

int LatLongSign(TextCursor& in, char plusTag, char minusTag) {
    return latLongSign(in, plusTag, minusTag);
}

namespace {

// Every form ParseStandardLatLong reads. Kept out of line: the caller's quick road then
// does without saving the registers that this one needs.
[[gnu::noinline]] NAVLatLongT parseStandardLatLongInGeneral(TextCursor& in, char plusTag,
                                                            char minusTag, int maxDegrees) {
    long long value = 0;
    if (parseStandardQuickly(in, plusTag, minusTag, maxDegrees, value))
        return static_cast<NAVLatLongT>(value);
    value = parseStandard(in, plusTag, minusTag, maxDegrees);
    if (value > INT32_MAX || value < INT32_MIN)
        failOutOfRange("Degrees", std::to_string(value / kPerDegree));
    return static_cast<NAVLatLongT>(value);
}

}  // namespace

NAVLatLongT ParseStandardLatLong(TextCursor& in, char plusTag, char minusTag, int maxDegrees) {
    NAVLatLongT value = 0;
    if (readWholeSecondsAngle(in, plusTag, minusTag, maxDegrees, value)) return value;
    return parseStandardLatLongInGeneral(in, plusTag, minusTag, maxDegrees);
}

bool ReadDouble(TextCursor& in, double& value) {
    in.SkipBlanks();
    char text[64];
    std::size_t n = 0;
    auto take = [&] {
        const int c = in.Get();
        if (n < sizeof text) text[n++] = static_cast<char>(c);
    };
    bool negative = false;
    if (in.Peek() == '+' || in.Peek() == '-') negative = in.Get() == '-';
    bool digits = false;
    while (isDigit(in.Peek())) {
        take();
        digits = true;
    }
    if (in.Peek() == '.') {
        take();
        while (isDigit(in.Peek())) {
            take();
            digits = true;
        }
    }
    if (!digits) return false;
    if (in.Peek() == 'e' || in.Peek() == 'E') {
        // An exponent counts only with its digits ("1e5"); "1e" is the number 1.
        TextCursor probe = in;
        probe.Get();
        if (probe.Peek() == '+' || probe.Peek() == '-') probe.Get();
        if (isDigit(probe.Peek())) {
            take();
            if (in.Peek() == '+' || in.Peek() == '-') take();
            while (isDigit(in.Peek())) take();
        }
    }
    if (n >= sizeof text) return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(text, text + n, v);
    if (ec != std::errc() || end != text + n) return false;
    value = negative ? -v : v;
    return true;
}

void latLongTest() {
    std::cout << "=== latLongTest(): Test basic lat/long/point parsing/conversion ===\n";
    try {
        LatitudeT lat;
        LongitudeT lon;
        std::istringstream latText("004:12:34 N");
        std::istringstream lonText("164:12:34 E");
        latText >> lat;
        lonText >> lon;
        std::cout << "Streamed latitude output: " << static_cast<NAVLatLongT>(lat) << ' ' << lat
                  << '\n';
        std::cout << "Streamed longitude output: " << static_cast<NAVLatLongT>(lon) << ' ' << lon
                  << '\n';
        std::cout << "Streamed point output: " << NavLatLongPoint(lat, lon) << '\n';
        std::cout << "(NAVLatLongT)123: " << static_cast<NAVLatLongT>(LatitudeT(123)) << '\n';
    } catch (const char* pErr) {
        std::cout << "const char * pErr: " << pErr << "\nlatLongTest failed!\n";
    } catch (const std::string& errString) {
        std::cout << "errString: " << errString << "\nlatLongTest failed!\n";
    } catch (...) {
        std::cout << "Ooops\nlatLongTest failed!\n";
    }
    std::cout << "=== End of latLongTest(): Test basic lat/long/point parsing/conversion ===\n";
}

void ErrorReport::Add(const ParseError* pPE) {
    Add(std::unique_ptr<const ParseError>(pPE));
}

void ErrorReport::Add(std::unique_ptr<const ParseError> pPE) {
    n_assert(pPE != nullptr);
    if (pPE->kind == kErr_Warning && totalErrorCnt >= maxErrors - 1) return;
    if (++totalErrorCnt > maxErrors) throw std::overflow_error("Too Many Errors !");
    switch (pPE->kind) {
        case kErr_Fatal:
            ++fatalErrorCnt;
            break;
        case kErr_Serious:
            ++seriousErrorCnt;
            break;
        case kErr_Warning:
            ++warningCnt;
            break;
    }
    errorList.push_back(std::move(pPE));
}

namespace {
const char* label(KindOfErrorT kind) {
    switch (kind) {
        case kErr_Fatal:
            return "Fatal Error";
        case kErr_Serious:
            return "Serious Error";
        case kErr_Warning:
            break;
    }
    return "Warning";
}
}  // namespace

std::ostream& operator<<(std::ostream& os, const ErrorReport& er) {
    if (er.totalErrorCnt == 0) return os << "No Syntax Errors or Warnings\n";
    os << "Fatal Errors: " << er.fatalErrorCnt << '\n';
    os << "Serious Errors: " << er.seriousErrorCnt;
    if (er.seriousErrorCnt != 0) os << " (GENERATED OUTPUT IS INCOMPLETE!!)";
    os << '\n';
    os << "Warnings: " << er.warningCnt << '\n';
    for (const auto& pe : er.errorList) {
        os << label(pe->kind) << " <" << pe->errorText << ">\n";
        os << "  at line[" << pe->lineNumber << "]: " << pe->bogusLine << '\n';
    }
    return os;
}
