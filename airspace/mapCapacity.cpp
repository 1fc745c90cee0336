/*
 * Turns siteCapacity's rule on map data and NDB points into the conversion report's figures and
 * sentences. siteOfDatabase picks the case and capacityText words it: nothing when site 1 holds
 * both, a warning when only site 2 does, a serious error otherwise. clipHintText and the serious
 * error share hintSentence, so the clip suggestion reads the same in both. largestFittingClip
 * searches for the clip distances a caller would put in a ClipHint, probing them through the
 * caller's predicate.
 */
#include "mapCapacity.h"

#include <algorithm>

#include "siteCapacity.h"

namespace {

// The nominal point counts of the report's "from 600 to ... or from 900 to ..." line.
const int kReportedSite1Points = 600;
const int kReportedSite2Points = 900;

std::string pointsText(int n) {
    return std::to_string(n) + (n == 1 ? " point" : " points");
}

// "the 600 points of big.ndb", or "1 point (no -P NDB file given)".
std::string pointsPhrase(const DatabasePoints& points) {
    // Without a -P file the count is still the 1 point a database needs, so the phrase says why
    // there is one.
    if (points.fileName.empty()) return pointsText(points.count) + " (no -P NDB file given)";
    return "the " + pointsText(points.count) + " of " + points.fileName;
}

std::string clipOption(int km) {
    return "-C " + std::to_string(km);
}

}  // namespace

int reportedPointsLeft(int siteNumber, std::uint32_t mapBytes) {
    const int nominal = siteNumber == 1 ? kReportedSite1Points : kReportedSite2Points;
    // Caps the capacity at the report's nominal figure, e.g. 1200 points left in site 2 is
    // reported as 900.
    return std::min(nominal, siteCapacity::pointsLeft(siteNumber, mapBytes));
}

int siteOfDatabase(const DatabasePoints& points, std::uint32_t mapBytes) {
    return siteCapacity::siteThatHolds(points.count, mapBytes);
}

int largestFittingClip(int mostKM, const std::function<bool(int)>& fits) {
    // A negative mostKM becomes 0, so the loop is skipped and 0 is returned without calling fits.
    int lo = 0, hi = std::max(mostKM, 0);
    while (lo < hi) {
        // mid rounds up so that lo = mid always moves lo forward: with lo 0 and hi 1, mid is 1;
        // rounding down would give 0 and loop forever.
        const int mid = lo + (hi - lo + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

namespace {

// The hint for the points named by `beside` ("the 600 points of big.ndb", "them").
std::string hintSentence(const std::string& beside, const ClipHint& hint, bool site2Too) {
    if (hint.site1 > 0) {
        std::string text = clipOption(hint.site1) + " makes the map fit site 1 beside " + beside;
        // The site 2 distance is added only when it clips less than the site 1 distance.
        if (site2Too && hint.site2 > hint.site1)
            text += " (" + clipOption(hint.site2) + ": site 2)";
        return text + ".";
    }
    if (hint.site2 > 0)
        return clipOption(hint.site2) + " makes the map fit site 2 beside " + beside + ".";
    return "No clip distance makes the map fit a site beside " + beside + ".";
}

}  // namespace

std::string clipHintText(const DatabasePoints& points, const ClipHint& hint, bool site2Too) {
    return hintSentence(pointsPhrase(points), hint, site2Too);
}

std::string capacityText(const DatabasePoints& points, std::uint32_t mapBytes,
                         const ClipHint& hint) {
    switch (siteOfDatabase(points, mapBytes)) {
        case 1:
            return "";
        case 2: {
            std::string text =
                "Warning: site 1 holds only " + pointsText(siteCapacity::pointsLeft(1, mapBytes)) +
                " beside this map data; site 2 holds it with " + pointsPhrase(points) + ". ";
            if (hint.site1 > 0)
                return text + clipOption(hint.site1) + " makes the map fit site 1 beside them.";
            return text + "No clip distance makes the map fit site 1 beside them.";
        }
        default:
            break;
    }
    // Too many points fail whatever the map data, so no clip distance is offered.
    if (points.count > siteCapacity::kMaxPoints)
        return "Serious Error: " + pointsPhrase(points) + " are more than the " +
               std::to_string(siteCapacity::kMaxPoints) + " a database holds.";
    return "Serious Error: this map data (" + std::to_string(mapBytes) + " bytes) and " +
           pointsPhrase(points) + " need " +
           std::to_string(siteCapacity::databaseBytes(points.count, mapBytes)) +
           " bytes, more than the " + std::to_string(siteCapacity::siteBytes(2)) + " of site 2. " +
           hintSentence("them", hint, true);
}
