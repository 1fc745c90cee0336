/*
 * Builds the monitor's display command for a database site, parses its echoed reply into the eight
 * bytes shown, and compares two snapshots to find the sites whose stored bytes changed.
 */
#include "databaseCheck.h"

#include <algorithm>
#include <cstdio>

#include "strprintf.h"

std::string siteDisplayCommand(unsigned segment) {
    return strprintf("d %04x:8\r", segment);
}

bool readSiteRow(const std::string& reply, unsigned segment, std::array<std::uint8_t, 8>& bytes) {
    // The monitor echoes the line, its CR followed by an LF.
    const std::string echo = siteDisplayCommand(segment) + "\n";
    // The reply must begin with the exact echo, CR and LF included, before anything after it is
    // parsed.
    if (reply.compare(0, echo.size(), echo) != 0) return false;
    unsigned shownSegment = 0, shownOffset = 0, v[8] = {};
    const int got = std::sscanf(
        reply.c_str() + echo.size(), "%4x:%4x -%2x %2x %2x %2x %2x %2x %2x %2x", &shownSegment,
        &shownOffset, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    // All ten fields must parse, and the address shown must be the one asked for.
    if (got != 10 || shownSegment != segment || shownOffset != 8) return false;
    for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(v[i]);
    return true;
}

bool SiteBytes::blank() const {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

std::string SiteBytes::text() const {
    std::string t;
    for (std::uint8_t b : bytes) t += strprintf(t.empty() ? "%02X" : " %02X", b);
    return t;
}

std::vector<std::size_t> sitesLost(const DatabaseSnapshot& before, const DatabaseSnapshot& after) {
    std::vector<std::size_t> lost;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        const SiteBytes &b = before[i], &a = after[i];
        // A site blank before, or unread on either side, is skipped; sites past the shorter
        // snapshot are not compared.
        if (b.read && a.read && !b.blank() && a.bytes != b.bytes) lost.push_back(i);
    }
    return lost;
}
