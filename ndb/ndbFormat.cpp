#include "ndbFormat.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "custutil.h"

namespace {

// snprintf in pieces: keeps the total length needed, writes only what fits.
class TextOut {
  public:
    TextOut(char* buf, std::size_t size) : buf_(buf), size_(size) {
        if (size_ > 0) buf_[0] = '\0';
    }
    [[gnu::format(printf, 2, 3)]] void Print(const char* format, ...) {
        va_list args;
        va_start(args, format);
        const bool fits = std::size_t(used_) < size_;
        const int n =
            std::vsnprintf(fits ? buf_ + used_ : nullptr, fits ? size_ - used_ : 0, format, args);
        va_end(args);
        if (n > 0) used_ += n;
    }
    int Length() const { return used_; }

  private:
    char* buf_;
    std::size_t size_;
    int used_ = 0;
};

// The description in PC characters; a device character without a PC form ends it.
struct PcDescription {
    explicit PcDescription(const NAVcustomChar_T (&description)[80]) {
        cu_cvtStringNAVtoIBMPC(text, description, sizeof description);
        text[80] = '\0';
    }
    char text[81];
};

// Five 16-character slices of the description, boxed in comment lines.
void PrintBox(TextOut& out, const char* firstLine, const char* d) {
    out.Print("%s\n", firstLine);
    for (int i = 0; i < 80; i += 16) out.Print("!  |%16.16s|\n", d + i);
    out.Print("!  +================+\n");
}

// Degrees, minutes, thousandths of a minute and hemisphere, all cut off (not rounded).
void PrintAngle(TextOut& out, std::int32_t value, char plus, char minus) {
    const std::int64_t v = std::llabs(std::int64_t(value));
    const std::int64_t degrees = v / 360000;
    out.Print("%d:%02d.%03d%c,", int(degrees), int(v / 6000 - degrees * 60), int(v % 6000 / 6),
              value < 0 ? minus : plus);
}

}  // namespace

int FormatVersionLine(char* buf, std::size_t size) {
    TextOut out(buf, size);
    out.Print("V TORVEKNAV4\n");
    return out.Length();
}

int FormatHeader(const NAVdbHeader_v1& header, char* buf, std::size_t size) {
    TextOut out(buf, size);
    const PcDescription description(header.longDescription);
    PrintBox(out, "!  + - - - -- - - - +", description.text);
    out.Print("!\nH \"%80.80s\", \\\n  ", description.text);
    if (header.timezoneIsUnknown()) {
        out.Print("Timezone U, ");
    } else {
        // The sign goes with the hours, so half an hour west still shows it: -0:30.
        const int offset = header.timezoneOffsetMinutes;
        out.Print("Timezone %s%d:%02d, ", offset < 0 ? "-" : "", std::abs(offset) / 60,
                  std::abs(offset) % 60);
    }
    if (header.variationIsUnknown())
        out.Print("Magvar U, ");
    else
        out.Print("Magvar %4.1f, ", header.magVarDegTenths / 10.0);
    if (header.homeIsUnknown())
        out.Print("Home U, \n");
    else
        out.Print("Home \"%7.7s\"\n", header.homeName);
    return out.Length();
}

int FormatPoint(const NAVdbPoint& point, char* buf, std::size_t size) {
    TextOut out(buf, size);
    const PcDescription description(point.longDescription);
    PrintBox(out, "!  | - - - -- - - - |", description.text);
    out.Print("P \"%7.7s\",", point.shortName);
    PrintAngle(out, point.latitudeLLS, 'N', 'S');
    PrintAngle(out, point.longitudeLLS, 'E', 'W');
    if (point.ElevationIsUnknown())
        out.Print("U,");
    else
        out.Print("%dM,", int(point.elevationMeters));
    static const char kLetters[] = "ALTSFM";  // in bit order, A = 0x01
    for (int bit = 0; bit < 6; ++bit)
        if (point.attributeFlags & (1u << bit)) out.Print("%c", kLetters[bit]);
    out.Print(",%5.5s, \\\n  \"%80.80s\"\n", point.ICAO, description.text);
    return out.Length();
}
