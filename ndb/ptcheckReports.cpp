// The optional reports of the check program: the canonical text of the database, the
// duplicate-text warnings, the batch line file and the point list file.
#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>

#include "LLSpoint.h"
#include "ndbFormat.h"
#include "ndbParse.h"
#include "outputFile.h"
#include "ptcheckText.h"
#include "safeSort.h"
#include "siteCapacity.h"
#include "strserv.h"

namespace {

constexpr int kNameLength = NAVdbPoint::kShortNameLength;

void PrintPoint(const NAVdbPoint& p, std::ostream& out) {
    char text[kNdbTextBufferSize];
    FormatPoint(p, text, sizeof text);
    out << text;
}

// The index of the point that wins against all points with the T attribute; the search
// starts from the first point whatever its attributes.
template <typename Better>
int ExtremeTurnpoint(const ParseDBfile& db, Better better) {
    int best = 0;
    for (int i = 1; i < db.site.pointCount; ++i)
        if ((db.Points()[i].attributeFlags & NAVdbPoint::kAttrT) &&
            better(db.Points()[i], db.Points()[best]))
            best = i;
    return best;
}

// A name and the same name without its leading digits: "001ABC " and "ABC    ".
struct NameEntry {
    NAVcustomChar_T full[kNameLength];
    NAVcustomChar_T text[kNameLength];
};
NameEntry pNameLst[ParseDBfile_base::kMaxPoints];

// Characters that cmd.exe reads as operators or expands inside a batch file, even
// between double quotes: a file name with one of them could run further commands.
bool UnsafeInBatchLine(const std::string& name) {
    for (unsigned char c : name)
        if (c < 0x20 || std::strchr("&|<>^%\"!", c)) return true;
    return false;
}

// Characters that would split the name into several arguments.
bool NeedsQuotes(const std::string& name) {
    return name.find_first_of(" \t,;=()") != name.npos;
}

}  // namespace

void PrintTrialOutput(const ParseDBfile& db, std::ostream& out) {
    char text[kNdbTextBufferSize];
    out << "\n! Trial Output...\n";
    FormatVersionLine(text, sizeof text);
    out << text << "\n";
    FormatHeader(db.site, text, sizeof text);
    out << text << "! end header\n\n";
    for (int i = 0; i < db.site.pointCount; ++i) {
        PrintPoint(db.Points()[i], out);
        out << "\n";
    }
    if (db.site.pointCount == 0) return;

    const int extremes[] = {
        ExtremeTurnpoint(db, [](const NAVdbPoint& a,
                                const NAVdbPoint& b) { return a.longitudeLLS > b.longitudeLLS; }),
        ExtremeTurnpoint(db, [](const NAVdbPoint& a,
                                const NAVdbPoint& b) { return a.longitudeLLS < b.longitudeLLS; }),
        ExtremeTurnpoint(db, [](const NAVdbPoint& a,
                                const NAVdbPoint& b) { return a.latitudeLLS > b.latitudeLLS; }),
        ExtremeTurnpoint(db, [](const NAVdbPoint& a,
                                const NAVdbPoint& b) { return a.latitudeLLS < b.latitudeLLS; }),
    };
    const char* titles[] = {"! eastern:  ", "! western:  ", "! northern  ", "! southern  "};
    for (int k = 0; k < 4; ++k) {
        out << "\n" << titles[k] << "\n";
        PrintPoint(db.Points()[extremes[k]], out);
        out << "\n";
    }
}

int PrintDuplicateTextWarnings(const ParseDBfile& db, std::ostream& out) {
    const int n = db.site.pointCount;
    for (int i = 0; i < n; ++i) {
        NameEntry& e = pNameLst[i];
        std::memcpy(e.full, db.Points()[i].shortName, kNameLength);
        int skip = 0;
        while (skip < kNameLength && e.full[skip] >= '0' && e.full[skip] <= '9') ++skip;
        std::memset(e.text, ' ', kNameLength);
        std::memcpy(e.text, e.full + skip, std::size_t(kNameLength - skip));
    }
    // Equal texts are ordered by the full names, so the warnings come out the same way
    // every time.
    SafeHeapSort(pNameLst, std::size_t(n), [](const NameEntry& a, const NameEntry& b) {
        const int byText = compareNAVname(a.text, b.text, kNameLength);
        return byText < 0 || (byText == 0 && compareNAVname(a.full, b.full, kNameLength) < 0);
    });
    int warnings = 0;
    for (int i = 1; i < n; ++i) {
        const NameEntry& a = pNameLst[i - 1];
        const NameEntry& b = pNameLst[i];
        if (compareNAVname(a.full, b.full, kNameLength) != 0 &&
            compareNAVname(a.text, b.text, kNameLength) == 0) {
            ++warnings;
            Printf(out,
                   "WARNING: Points %7.7s and %7.7s have duplicate text portions of name "
                   "(following numbers)!\n",
                   a.full, b.full);
        }
    }
    return warnings;
}

bool WriteBatchLine(const ParseDBfile& db, const char* ndbFileName, std::ostream& out) {
    std::string name = ndbFileName;
    name.resize(name.size() > 4 ? name.size() - 4 : 0);
    name += ".sua";
    if (UnsafeInBatchLine(name)) {
        Printf(out,
               "ptchk32: CHK.bat not written: the file name %s holds a character that the batch "
               "file would treat as a command (one of & | < > ^ %% \" ! or a control character)\n",
               ndbFileName);
        return false;
    }
    const int home = db.FindPoint(db.site.homeName);
    if (home < 0) {
        Printf(out, "ptchk32: CHK.bat not written: the home point '%7.7s' is not defined\n",
               db.site.homeName);
        return false;
    }
    // Text mode: a batch file has the line ends of the system that runs it.
    OutputFile bat("CHK.bat", std::ios::openmode{});
    if (!bat.problem().empty()) {
        Printf(out, "ptchk32: file CHK.bat could not be opened: %s\n", bat.problem().c_str());
        return false;
    }
    if (NeedsQuotes(name)) name = "\"" + name + "\"";
    const NAVdbPoint& p = db.Points()[home];
    const CdecomposeLLS lat(p.latitudeLLS, true), lon(p.longitudeLLS, false);
    Printf(bat.stream(), "tnpconv32 %s \"%d:%02d.%03d %c %d:%02d.%03d %c \"\n", name.c_str(),
           lat.Degrees(), lat.Minutes(), lat.ThousandthsOfMin(), lat.Nesw(), lon.Degrees(),
           lon.Minutes(), lon.ThousandthsOfMin(), lon.Nesw());
    if (!bat.commit()) {
        Printf(out, "ptchk32: file CHK.bat could not be written: %s\n", bat.problem().c_str());
        return false;
    }
    return true;
}

namespace {

// The rounded degrees, minutes and thousandths of the batch line, as decimal degrees.
double DecimalDegrees(const CdecomposeLLS& a) {
    return a.Degrees() + (a.Minutes() + a.ThousandthsOfMin() / 1000.0) / 60.0;
}

std::string StxCode(std::uint8_t flags) {
    std::string code;
    const bool a = flags & NAVdbPoint::kAttrA, l = flags & NAVdbPoint::kAttrL;
    if (a && l) code += 'A';
    if (l && !a) code += 'L';
    if (flags & NAVdbPoint::kAttrT) code += 'T';
    if (flags & NAVdbPoint::kAttrS) code += 'S';
    if (flags & NAVdbPoint::kAttrF) code += 'F';
    return code;
}

}  // namespace

bool WritePointList(const ParseDBfile& db, std::ostream& out) {
    OutputFile file("TMP.STX", std::ios::openmode{});
    if (!file.problem().empty()) {
        Printf(out, "ptchk32: file TMP.STX could not be opened: %s\n", file.problem().c_str());
        return false;
    }
    std::ostream& stx = file.stream();
    stx << "NAM\tCOD\tLatitude [decimal degrees]\tNorth/South\tLongitude [decimal "
           "degrees]\tEast/West\tDES\n"
           "* Limited STX extract to help with NDB duplicates/sorting/clarified names\n";
    for (int i = 0; i < db.site.pointCount; ++i) {
        const NAVdbPoint& p = db.Points()[i];
        const CdecomposeLLS lat(p.latitudeLLS, true), lon(p.longitudeLLS, false);
        char description[NAVdbPoint::kDescriptionLength + 1] = {};
        std::memcpy(description, p.longDescription, NAVdbPoint::kDescriptionLength);
        Printf(stx, "%7.7s\t%s\t%f\t%c\t%f\t%c\t%s\n", p.shortName,
               StxCode(p.attributeFlags).c_str(), DecimalDegrees(lat), lat.Nesw(),
               DecimalDegrees(lon), lon.Nesw(), description);
    }
    if (!file.commit()) {
        Printf(out, "ptchk32: file TMP.STX could not be written: %s\n", file.problem().c_str());
        return false;
    }
    return true;
}

namespace {

// "66,704": the way the site sizes are written in the notes.
std::string Grouped(std::uint64_t n) {
    std::string digits = std::to_string(n);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(std::size_t(at), ",");
    return digits;
}

}  // namespace

SiteCheck PrintSiteCapacity(const char* fileName, int points, std::uint64_t mapBytes, bool atLeast,
                            std::ostream& out) {
    using namespace siteCapacity;
    // Beyond the largest site the exact figure no longer matters; it only has to stay over.
    const std::uint32_t map = std::uint32_t(std::min<std::uint64_t>(mapBytes, 4 * kSite2Bytes));
    const std::string atLeastText = atLeast ? "at least " : "";
    const std::string total = atLeastText + Grouped(databaseBytes(points, map));
    SiteCheck check;
    switch (siteThatHolds(points, map)) {
        case 1:
            break;
        case 2:
            ++check.warnings;
            Printf(out,
                   "WARNING: Points and map data take %s bytes, %s more than site 1 holds: they "
                   "fit site 2 only\n",
                   total.c_str(), Grouped(bytesOver(1, points, map)).c_str());
            break;
        default:
            ++check.errors;
            Printf(out,
                   "Error %s: points and map data take %s bytes and fit neither site: %s%s bytes "
                   "over site 2, %s over site 1\n",
                   fileName, total.c_str(), atLeastText.c_str(),
                   Grouped(bytesOver(2, points, map)).c_str(),
                   Grouped(bytesOver(1, points, map)).c_str());
    }
    return check;
}
