/*
 * Keeps three byte images, each laid out as header, points, then map data. outgoing is built from
 * an NDB file and is what the transfer sends; incoming is assembled while a database arrives; held
 * is the last one that arrived complete. The send callbacks capture the header in GetHeader, and
 * GetPoint and GetMapData take their counts from that copy. On receive, SetHeader starts incoming,
 * SetPoints and SetMapData append to it, and Finish moves it into held, which writeNdb and
 * writeImage render.
 */
#include "simDatabase.h"

#include <cstring>
#include <stdexcept>

#include "mapdata.h"
#include "ndbFormat.h"
#include "ndbParse.h"
#include "simFiles.h"

namespace {

// Puts a CR before each LF, so "a\nb\n" becomes "a\r\nb\r\n".
void appendCrLf(std::string& out, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') out += '\r';
        out += *p;
    }
}

}  // namespace

void SimDatabase::load(const std::string& ndbFile) {
    checkSimFiles({{"NDB", ndbFile, false, "database"}});
    // The parser fills the buffer from past the header region; the header is copied in afterwards
    // and the vector is trimmed to the bytes used.
    std::vector<std::uint8_t> buffer(kDatabaseBufferSize);
    try {
        ParseDBfile parsed(ndbFile.c_str(), buffer.data() + kNAVdbHeaderBytes,
                           buffer.size() - kNAVdbHeaderBytes, true);
        if (parsed.errorCount > 0)
            throw std::runtime_error("Can't use NDB file " + ndbFile + ": line " +
                                     std::to_string(parsed.errors[0].lineNumber) + ": " +
                                     parsed.errors[0].text);
        std::memcpy(buffer.data(), &parsed.site, sizeof parsed.site);
        buffer.resize(parsed.site.TotalBytesUsed());
    } catch (const ParseException& e) {
        throw std::runtime_error("Can't use NDB file " + ndbFile + ": " + e.Text());
    }
    // Reached only on success, so a failed load leaves the previous outgoing database in place.
    outgoing = std::move(buffer);
}

namespace {

NAVdbHeader headerOf(const std::vector<std::uint8_t>& image) {
    NAVdbHeader h;
    h.Init();
    // An image too short for a header, such as the empty one before any load or receive, yields
    // the Init() defaults.
    if (image.size() >= sizeof h) std::memcpy(&h, image.data(), sizeof h);
    return h;
}

}  // namespace

NAVdbHeader SimDatabase::outgoingHeader() const {
    return headerOf(outgoing);
}

NAVdbHeader SimDatabase::header() const {
    return headerOf(held);
}

bool SimDatabase::takeReceived() {
    const bool r = received;
    received = false;
    return r;
}

void SimDatabase::writeNdb(const std::string& path) const {
    const NAVdbHeader h = header();
    char text[kNdbTextBufferSize];
    std::string out;
    FormatVersionLine(text, sizeof text);
    appendCrLf(out, text);
    FormatHeader(h, text, sizeof text);
    appendCrLf(out, text);
    // Point i starts at kNAVdbHeaderBytes + i × kNAVdbPointBytes; the map data follows the last
    // point.
    for (unsigned i = 0; i < h.pointCount; ++i) {
        NAVdbPoint p;
        std::memcpy(&p, held.data() + kNAVdbHeaderBytes + std::size_t(kNAVdbPointBytes) * i,
                    sizeof p);
        FormatPoint(p, text, sizeof text);
        appendCrLf(out, text);
    }
    if (h.mapDataLength != 0) {
        const std::size_t mapStart =
            kNAVdbHeaderBytes + std::size_t(kNAVdbPointBytes) * h.pointCount;
        appendCrLf(out, MapDataLines(held.data() + mapStart, h.mapDataLength).c_str());
    }
    writeSimFile("NDB", path, out);
}

void SimDatabase::writeImage(const std::string& path) const {
    writeSimFile("image", path, std::string(held.begin(), held.end()));
}

const NAVdbHeader* SimDatabase::GetHeader(std::uint16_t, DBxferFinInfoT& fin) {
    if (!hasOutgoing()) {
        fin.set(kFinFileError, "No database to send");
        return nullptr;
    }
    // GetPoint and GetMapData take the point count and map length from this copy.
    sending = outgoingHeader();
    return &sending;
}

const NAVdbPoint* SimDatabase::GetPoint(std::uint16_t index) {
    if (!hasOutgoing() || index >= sending.pointCount) return nullptr;
    return reinterpret_cast<const NAVdbPoint*>(outgoing.data() + kNAVdbHeaderBytes +
                                               std::size_t(kNAVdbPointBytes) * index);
}

const std::uint8_t* SimDatabase::GetMapData() {
    if (!hasOutgoing() || sending.mapDataLength == 0) return nullptr;
    return outgoing.data() + kNAVdbHeaderBytes + std::size_t(kNAVdbPointBytes) * sending.pointCount;
}

bool SimDatabase::SetHeader(const NAVdbHeader& h, DBxferFinInfoT& fin) {
    if (!databaseFits(h, kDatabaseBufferSize, fin)) return false;
    // A new header discards any partial receive and restarts the image with the header's bytes.
    incoming.clear();
    incoming.reserve(h.TotalBytesUsed());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&h);
    incoming.insert(incoming.end(), bytes, bytes + sizeof h);
    return true;
}

bool SimDatabase::SetPoints(const NAVdbPoint* points, int n) {
    // Points that arrive before a header has been accepted are refused.
    if (incoming.empty()) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(points);
    incoming.insert(incoming.end(), bytes, bytes + std::size_t(kNAVdbPointBytes) * n);
    return true;
}

bool SimDatabase::SetMapData(const std::uint8_t* bytes, int n) {
    if (incoming.empty()) return false;
    incoming.insert(incoming.end(), bytes, bytes + n);
    return true;
}

void SimDatabase::Finish(bool deleteFile) {
    // A deleted or empty receive leaves held as it was. Otherwise the swap puts the old held image
    // into incoming, where clear drops it, and takeReceived reports the new one once.
    if (!deleteFile && !incoming.empty()) {
        held.swap(incoming);
        received = true;
    }
    incoming.clear();
}
