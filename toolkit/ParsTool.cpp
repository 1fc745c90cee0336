#include "ParsTool.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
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

int LatLongSign(std::istream& ins, char plusTag, char minusTag) {
    char c = 0;
    if (extractNonBlank(ins, c)) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (c == plusTag) return 1;
        if (c == minusTag) return -1;
    }
    fail(std::string("Expecting '") + plusTag + "' or '" + minusTag + "'");
}

namespace {

constexpr long long kPerDegree = 360000;
constexpr long long kPerMinute = 6000;
constexpr long long kPerSecond = 100;

// The magnitude bound keeps every sum far inside 32 bits whatever a file holds; a
// negative count within the bound passes, as it always has in the Standard format.
void checkDegrees(long long degrees, int maxDegrees) {
    if (degrees >= maxDegrees || degrees <= -maxDegrees) fail("'Degrees' out of range");
}

void checkMinutes(long long minutes) {
    if (minutes < 0 || minutes > 59) fail("'Minutes' out of range");
}

void checkSeconds(long long seconds) {
    if (seconds < 0 || seconds > 59) fail("'Seconds' out of range");
}

int readInt(std::istream& ins, const char* notFound) {
    int v = 0;
    if (!(ins >> v)) fail(notFound);
    return v;
}

// The digits after the point, as a fraction of a minute. Read by hand rather than as a
// floating-point number so that a hemisphere letter written right after them
// ("038.317E") is not taken for an exponent.
double readFraction(std::istream& ins) {
    std::string digits = "0.";
    while (ins.peek() != EOF && std::isdigit(ins.peek())) digits += static_cast<char>(ins.get());
    double fraction = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), fraction);
    if (digits.size() == 2 || ec != std::errc() || end != digits.data() + digits.size())
        fail("'Fraction of Minutes' not found");
    return fraction;
}

// 49:59.067 N, 52:51:41 N
long long parseStandard(std::istream& ins, char plusTag, char minusTag, int maxDegrees) {
    const int degrees = readInt(ins, "'Degrees' not found");
    checkDegrees(degrees, maxDegrees);
    long long value = degrees * kPerDegree;

    char c = 0;
    if (!extractNonBlank(ins, c) || c != ':') fail("Expected ':'");
    const int minutes = readInt(ins, "'Minutes' not found");
    checkMinutes(minutes);
    value += minutes * kPerMinute;

    if (!extractNonBlank(ins, c)) c = 0;
    if (c == ':') {
        const int seconds = readInt(ins, "'Seconds' not found");
        checkSeconds(seconds);
        value += seconds * kPerSecond;
    } else if (c == '.') {
        // Truncated, not rounded: ".009" gives 53 units because 0.009 * 6000 falls just
        // below 54 in double precision.
        value += static_cast<int>(readFraction(ins) * static_cast<double>(kPerMinute));
    } else {
        fail("Expected ':' or '.' after deg:min");
    }
    return value * LatLongSign(ins, plusTag, minusTag);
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
    long long degrees = readInt(ins, "'Degrees' not found");
    checkDegrees(degrees, maxDegrees);
    const int sign = (minusWritten || degrees < 0) ? -1 : 1;
    if (degrees < 0) degrees = -degrees;

    EatCharacter(ins, ':', false);
    const int minutes = readInt(ins, "'Minutes' not found");
    checkMinutes(minutes);
    EatCharacter(ins, ':', false);
    const int seconds = readInt(ins, "'Seconds' not found");
    checkSeconds(seconds);
    return (degrees * kPerDegree + minutes * kPerMinute + seconds * kPerSecond) * sign;
}

}  // namespace

std::istream& ParseLatLong(std::istream& ins, NAVLatLongT& ll, const char plusTag,
                           const char minusTag, const int maxDegrees,
                           const LatLongParseFormatT parseFormat) {
    ll = 0;
    ins.flags(std::ios::dec | std::ios::skipws);
    long long value = 0;
    switch (parseFormat) {
        case Standard:
            value = parseStandard(ins, plusTag, minusTag, maxDegrees);
            break;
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
    if (value > INT32_MAX || value < INT32_MIN) fail("'Degrees' out of range");
    ll = static_cast<NAVLatLongT>(value);
    return ins;
}

std::string LatLongText(NAVLatLongT ll, char plusTag, char minusTag, int maxDegrees) {
    char letter = plusTag;
    long long a = ll;  // wide, so that the most negative value can be negated
    if (a < 0) {
        letter = minusTag;
        a = -a;
    }
    const int degrees = static_cast<int>(a / kPerDegree);
    const int r = static_cast<int>(a % kPerDegree);
    const int minutes = static_cast<int>(r / kPerMinute);
    const int thousandths = static_cast<int>((r - minutes * kPerMinute) / 6);  // truncated
    char text[40];
    std::snprintf(text, sizeof text, maxDegrees > 100 ? "%03d:%02d.%03d %c" : "%02d:%02d.%03d %c",
                  degrees, minutes, thousandths, letter);
    return text;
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
