#include "igctip.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace infotip {

const char kFileError[] = "File Error";

namespace {

const char kGreeting[] = " - Lucky RAVO VK40 pilot!";
constexpr std::string_view kGreetingMark = "RAVO VK-40";
constexpr std::string_view kMakerCode = "QRV";

// A header value is kept up to this many bytes. The tip shows at most kTipMaxUnits
// UTF-16 units, which take at most three bytes each, so what is dropped never shows.
constexpr std::size_t kValueKeep = 4096;
static_assert(kValueKeep >= 3 * kTipMaxUnits);

constexpr std::size_t kChunk = 4096;

// Walks the file byte by byte instead of holding whole lines, so that a line of any
// length (or a binary file without line feeds) costs no more than kValueKeep bytes.
class HeaderScanner {
  public:
    explicit HeaderScanner(IgcTipValuesT& values) : values(values) {}

    // false once the rest of the file does not matter
    bool feed(const char* bytes, std::size_t size) {
        const char* end = bytes + size;
        while (bytes < end && !stopped) {
            if (lineSettled()) {
                const void* lf = std::memchr(bytes, '\n', end - bytes);
                if (!lf) break;
                pendingCR = false;
                endLine();
                bytes = static_cast<const char*>(lf) + 1;
            } else {
                take(*bytes++);
            }
        }
        return !stopped;
    }

    void endOfData() {
        if (stopped) return;
        if (pendingCR) {
            pendingCR = false;
            lineByte('\r');
        }
        if (length > 0) endLine();
    }

  private:
    // Whether the rest of the current line can be skipped: fixes, other records, and
    // lines whose tip value or greeting is already decided.
    bool lineSettled() const {
        if (length == 0) return false;
        if (head[0] == 'H')
            return length >= 5 && ((colonSeen && value.size() >= kValueKeep) ||
                                   !isTipType(std::string_view(&head[2], 3)));
        if (head[0] == 'A')
            return length >= 4 &&
                   (std::string_view(&head[1], 3) != kMakerCode || (markFound && length >= 10));
        return true;
    }

    static bool isTipType(std::string_view type) {
        return type == "CID" || type == "GID" || type == "PLT" || type == "DTE";
    }

    // CR LF ends a line like LF; a CR anywhere else is an ordinary byte.
    void take(char c) {
        if (pendingCR) {
            pendingCR = false;
            if (c == '\n') {
                endLine();
                return;
            }
            lineByte('\r');
            if (stopped) return;
        }
        if (c == '\r')
            pendingCR = true;
        else if (c == '\n')
            endLine();
        else
            lineByte(c);
    }

    void lineByte(char c) {
        if (length == 0 && c == 'B') {  // the first fix: the header is over
            stopped = true;
            return;
        }
        if (length < head.size()) head[length] = c;
        if (head[0] == 'H')
            valueByte(c);
        else if (head[0] == 'A')
            markByte(c);
        ++length;
    }

    // The value is the text after the first ':' or, on a line without one, the text
    // from the sixth character on ("HFPLTPILOT:Jane Roe", "HFDTE150798").
    void valueByte(char c) {
        if (c == ':' && !colonSeen) {
            colonSeen = true;
            value.clear();
        } else if ((colonSeen || length >= 5) && value.size() < kValueKeep) {
            value.push_back(c);
        }
    }

    // The greeting mark has no prefix that is also its suffix, so a mismatch can
    // restart the match at the current byte.
    void markByte(char c) {
        if (markFound) return;
        if (c == kGreetingMark[markMatched])
            ++markMatched;
        else
            markMatched = c == kGreetingMark[0] ? 1 : 0;
        markFound = markMatched == kGreetingMark.size();
    }

    void endLine() {
        if (head[0] == 'H' && length >= 5) headerRecord(std::string_view(&head[2], 3));
        if (head[0] == 'A' && length >= 10 && std::string_view(&head[1], 3) == kMakerCode &&
            markFound) {
            values.greeting = kGreeting;
            values.anyRecordFound = true;
        }
        if (pilotFound && competitionIdFound && dateFound) stopped = true;
        length = 0;
        head.fill('\0');
        value.clear();
        colonSeen = false;
        markMatched = 0;
        markFound = false;
    }

    void headerRecord(std::string_view type) {
        // The values are shown as C strings: a NUL in the file ends them.
        std::string text = value.substr(0, value.find('\0'));
        values.anyRecordFound |= isTipType(type);
        if (type == "CID") {
            values.competitionId = std::move(text);
            competitionIdFound = true;
        } else if (type == "GID") {
            values.gliderId = std::move(text);
        } else if (type == "PLT") {
            values.pilot = std::move(text);
            pilotFound = true;
        } else if (type == "DTE") {
            values.dateText = dateFromValue(text);
            dateFound = true;
        }
    }

    // "150798" or "150798,01": day, month and two-digit year.
    static std::string dateFromValue(std::string_view text) {
        int day = twoCharNumber(text, 0);
        int month = twoCharNumber(text, 2);
        int year = twoCharNumber(text, 4);
        year += year < 95 ? 2000 : 1900;
        return formatIgcDate(day, month, year);
    }

    // The decimal number in two characters of a value, read as atoi would: leading
    // white space, a sign, digits up to the first other character; 0 without digits.
    static int twoCharNumber(std::string_view text, std::size_t at) {
        std::string_view field = at < text.size() ? text.substr(at, 2) : std::string_view();
        std::size_t i = 0;
        while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
        bool negative = false;
        if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
        int number = 0;
        for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
            number = number * 10 + (field[i] - '0');
        return negative ? -number : number;
    }

    IgcTipValuesT& values;
    bool stopped = false;
    bool pendingCR = false;
    bool pilotFound = false;
    bool competitionIdFound = false;
    bool dateFound = false;

    std::uint64_t length = 0;  // bytes of the current line so far
    std::array<char, 5> head{};
    std::string value;
    bool colonSeen = false;
    std::size_t markMatched = 0;
    bool markFound = false;
};

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
long long daysFromCivil(long long y, int m, int d) {
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(long long z, long long& y, int& m, int& d) {
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

long long floorDiv(long long a, long long b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// One UTF-8 sequence at `at`: its code point and length, or length 0 when invalid.
std::size_t decodeUtf8(std::string_view s, std::size_t at, char32_t& cp) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(at);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() - at < len) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

StdioByteSource::StdioByteSource(const char* path) : file(std::fopen(path, "rb")) {
    // Some systems open a directory for reading and fail only on the first read.
    if (file) {
        int c = std::fgetc(file);
        if (c == EOF && std::ferror(file)) {
            std::fclose(file);
            file = nullptr;
        } else if (c != EOF) {
            std::ungetc(c, file);
        }
    }
}

StdioByteSource::~StdioByteSource() {
    if (file) std::fclose(file);
}

std::size_t StdioByteSource::read(char* buffer, std::size_t size) {
    return file ? std::fread(buffer, 1, size, file) : 0;
}

IgcTipValuesT readIgcTipValues(ByteSource& source) {
    IgcTipValuesT values;
    HeaderScanner scanner(values);
    std::array<char, kChunk> chunk;
    for (;;) {
        std::size_t got = source.read(chunk.data(), chunk.size());
        if (got == 0) break;
        if (!scanner.feed(chunk.data(), got)) return values;
    }
    scanner.endOfData();
    return values;
}

IgcTipValuesT unreadableFileTipValues() {
    IgcTipValuesT values;
    values.pilot = kFileError;
    return values;
}

std::string formatIgcDate(int day, int month, int year) {
    static const char* const kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
    static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
    long long monthIndex = static_cast<long long>(month) - 1;
    long long y = year + floorDiv(monthIndex, 12);
    int m = static_cast<int>(monthIndex - floorDiv(monthIndex, 12) * 12) + 1;
    long long days = daysFromCivil(y, m, 1) + day - 1;
    int d;
    civilFromDays(days, y, m, d);
    long long weekday = days + 4 - floorDiv(days + 4, 7) * 7;  // 1970-01-01 was a Thursday
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d-%s-%lld", kWeekdays[weekday], d, kMonths[m - 1], y);
    return text;
}

std::string formatIgcTip(const IgcTipValuesT& values) {
    std::string identifier = values.competitionId;
    if (identifier.empty())
        identifier = values.gliderId;
    else if (identifier.size() < 3)
        identifier.resize(3, ' ');
    return identifier + "  " + values.pilot + "  " + values.dateText + values.greeting;
}

std::u16string widenTip(std::string_view tip, std::size_t maxUnits) {
    std::u16string wide;
    for (std::size_t at = 0; at < tip.size() && wide.size() < maxUnits;) {
        char32_t cp;
        std::size_t len = decodeUtf8(tip, at, cp);
        if (len == 0) {
            wide.clear();
            break;
        }
        std::size_t units = cp >= 0x10000 ? 2 : 1;
        if (wide.size() + units > maxUnits) return wide;
        if (units == 2) {
            cp -= 0x10000;
            wide.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            wide.push_back(static_cast<char16_t>(cp));
        }
        at += len;
        if (at == tip.size() || wide.size() == maxUnits) return wide;
    }
    // Not UTF-8: the bytes are taken as Latin-1, which is what they most likely are.
    for (std::size_t i = 0; i < tip.size() && wide.size() < maxUnits; ++i)
        wide.push_back(static_cast<unsigned char>(tip[i]));
    return wide;
}

}  // namespace infotip
