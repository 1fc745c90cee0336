// The navigation databases the erase must spare, as the loader sees them through the
// monitor's display command: the first bytes of each database site, read before the
// erase and again after it. A site that held data before and reads otherwise after has
// been erased (the flash reads FF once erased); a site that was empty before tells
// nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Where the instrument keeps its two database sites: site 1 at D000:0000, where the
// flash past the software begins, and site 2 at E000:0000.
inline constexpr std::array<unsigned, 2> kDatabaseSegments = {0xD000, 0xE000};

// The display command for the 8 bytes at offset 8 of a site, the form the monitor shows
// as "d ffff:8" does: "d d000:8\r". A database begins with its description, blank-padded
// text: these bytes are never FF in a stored one.
std::string siteDisplayCommand(unsigned segment);

// The 8 bytes of the monitor's reply to siteDisplayCommand(segment), echo included
// ("d d000:8\r\nD000:0008 -20 20 ..."); false when the reply does not read so.
bool readSiteRow(const std::string& reply, unsigned segment, std::array<std::uint8_t, 8>& bytes);

struct SiteBytes {
    bool read = false;  // false: the site could not be read
    std::array<std::uint8_t, 8> bytes{};

    bool blank() const;
    std::string text() const;  // "20 20 41 ..."
};

// Each site's bytes, in the order of kDatabaseSegments.
using DatabaseSnapshot = std::vector<SiteBytes>;

// The sites that held data before and read otherwise after (both read), by their index
// in kDatabaseSegments.
std::vector<std::size_t> sitesLost(const DatabaseSnapshot& before, const DatabaseSnapshot& after);
