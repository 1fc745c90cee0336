// One run of an airspace conversion on fuzz input: the format's reader fills a site and
// the site is translated into map data, as RunConversion does, with memory streams in
// place of the files and the screen.
//
// The home point and the clip distance would come from the command line; an input may
// give them on a first line "#@ <home point> [<clip km>]" (TNP) or "*@ ..." (OpenAir),
// which the reader takes for a comment ("#@ 50:12.400 N 010:48.600 E 150"). Without
// one the sample area's home point is used, without clipping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>

#include "LLSpoint.h"
#include "coordint.h"
#include "mapBuild.h"
#include "mapOutput.h"
#include "mapdata.h"

namespace fuzz {

// Everything a conversion leaves behind in the process goes back to how a new process
// starts, so that an input found by the fuzzer does the same when replayed alone.
inline void resetConversionState() {
    NavLatLongPoint::SetParseFormat(Standard);
    site_setOrigin(NavLatLongPoint(17994402, 4189902));
    LongitudeScaleFactor = getLongitudeScaleFactor(17994402);
    PF_MapDataAccessor::SetBlobAddress(nullptr, 0);
    // The corridor debug file is written into the working folder: never while fuzzing.
    g_enableASPolygonOutput = false;
    g_polygonOutput = nullptr;
}

inline void readHomeLine(const std::string& text, MapOutputContext& context) {
    context.mapReferencePoint = NavLatLongPoint(18074400, 3891600);  // 50:12.400 N 010:48.600 E
    context.clipKM = 0;
    if (text.compare(0, 2, "#@") != 0 && text.compare(0, 2, "*@") != 0) return;
    std::istringstream line(text.substr(2, text.find('\n')));
    NavLatLongPoint home;
    try {
        NavLatLongPoint::SetParseFormat(Standard);
        line >> home;
    } catch (...) {
        return;
    }
    context.mapReferencePoint = home;
    int clip = 0;
    if (line >> clip) context.clipKM = clip;
}

// Reader: constructed from (istream&, AirSpaceSite&), or with a trace stream after
// them; with Process() and errReport. A reader with a trace writes it, and the site
// is listed, as the Linux openairconv does on the screen.
template <class Reader>
void runConversion(const std::uint8_t* data, std::size_t size) {
    resetConversionState();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ostringstream ndb, diag;
    MapOutputContext context;
    readHomeLine(text, context);
    context.ndbDat = &ndb;
    context.diagOut = &diag;
    context.programName = "fuzz";
    context.inputFileName = "input";

    std::istringstream in(text);
    AirSpaceSite site(context);
    constexpr bool traced =
        std::is_constructible_v<Reader, std::istream&, AirSpaceSite&, std::ostream*>;
    std::ostringstream trace;
    std::optional<Reader> reader;
    if constexpr (traced)
        reader.emplace(in, site, &trace);
    else
        reader.emplace(in, site);
    Reader& parser = *reader;
    // What the programs catch and report as a fatal error; anything else escapes and
    // counts as a finding: the program could only call it an abnormal end.
    try {
        parser.Process();
        diag << parser.errReport << "\n";
        if constexpr (traced) trace << site;
        site.OutputNDB();
    } catch (const std::exception&) {
    } catch (const char*) {
    } catch (const std::string&) {
    }
}

}  // namespace fuzz
