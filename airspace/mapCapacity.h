// Whether a map data image and the points of its NDB file fit a site of the instrument
// together, in the words of the conversion report. The rule itself is siteCapacity's,
// which the check program applies to the joined file: the two must never disagree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The points that go into the database beside the map data.
struct DatabasePoints {
    int count = 1;         // the point records of the NDB file; 1 without one
    std::string fileName;  // the NDB file as the user named it; empty: none named
};

// The largest clip distances, in km, at which the map data fits each site beside the
// points; 0 where no distance does.
struct ClipHint {
    int site1 = 0;
    int site2 = 0;
};

// The figure of the report line "from 600 to N (site 1) or from 900 to M (site 2).":
// the points left beside mapBytes of map data, never negative and never above the
// site's nominal 600 or 900.
int reportedPointsLeft(int siteNumber, std::uint32_t mapBytes);

// How the map data and the points fit: 1 (site 1), 2 (site 2 only) or 0 (neither).
int siteOfDatabase(const DatabasePoints& points, std::uint32_t mapBytes);

// The largest clip distance in [1, mostKM] for which fits(km) holds, taking that a
// smaller clip box never holds more than a larger one; 0 when not even 1 km fits.
int largestFittingClip(int mostKM, const std::function<bool(int)>& fits);

// The one report line on map data that does not fit site 1 beside the points: a
// "Warning: " when site 2 holds both, a "Serious Error: " when neither does. Names the
// points left, the bytes and the NDB file, and the clip distances of the hint. Empty
// when site 1 holds both.
std::string capacityText(const DatabasePoints& points, std::uint32_t mapBytes,
                         const ClipHint& hint);

// The sentence that suggests a clip distance, for the site 1 distance where there is
// one, else for site 2; e.g. "-C 120 makes the map fit site 1 beside the 600 points of
// big.ndb." With site2Too, a larger site 2 distance is added: " (-C 300: site 2)".
std::string clipHintText(const DatabasePoints& points, const ClipHint& hint, bool site2Too);
