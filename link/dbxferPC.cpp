/*
 * Serves the PC's side of the database transfer. NDBfileList gathers a directory's NDB files under
 * names cut short for the instrument. PC_DBxferFuncs sends and stores databases. To send,
 * GetHeader parses the chosen file into the caller's buffer; after that, GetPoint and GetMapData
 * read from that buffer, but only while the last parse succeeded. To receive, SetHeader picks the
 * first free UpdateNN.NDB name and writes a text header into a pending temporary file. SetPoints
 * then appends each point as a text line, and Keep or Finish either commits that file under its
 * name or drops it.
 */
#include "dbxferPC.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "files.h"
#include "ndbFormat.h"
#include "ndbParse.h"
#include "strprintf.h"

namespace {

// With the system's own separator, so that names given back read as the user's own.
std::string inDirectory(const std::string& directory, const std::string& name) {
    // An empty directory gives back the bare name, which is then taken relative to the current
    // directory.
    return directory.empty() ? name : (std::filesystem::path(directory) / name).string();
}

// A file of the current directory named as such ("./Update01.NDB"), so that the user
// sees where it went.
std::string shownPath(const std::string& directory, const std::string& name) {
    return inDirectory(directory.empty() ? "." : directory, name);
}

}  // namespace

NDBfileList::NDBfileList(const std::string& directory) {
    clear();
    // The first pattern is searched fully before the second, so every ".NDB" file comes before any
    // "NDB.TXT" file; entries beyond kMaxFiles are dropped by add.
    for (const char* pattern : {"*.NDB", "*NDB.TXT"})
        for (const platform::FileInfo& f : platform::findFiles(inDirectory(directory, pattern)))
            add(directory, f.name);
}

void NDBfileList::add(const std::string& directory, const std::string& fileName) {
    const int i = m_cnt;
    // A full list skips the file without any error.
    if (i >= kMaxFiles) return;
    // The name is cut at the first '.' and then to at most kNameSize - 1 characters:
    // "SWITZERLAND2020NDB.TXT" first becomes "SWITZERLAND2020NDB", then "SWITZERLAND".
    const std::string navName = fileName.substr(0, fileName.find('.')).substr(0, kNameSize - 1);
    std::memcpy(names[i], navName.data(), navName.size());
    // The full path sits at the same index as the short name, so an index asked for leads back to
    // the file to open.
    m_PClist[static_cast<std::size_t>(i)] = inDirectory(directory, fileName);
    m_cnt = static_cast<std::uint16_t>(i + 1);
}

PC_DBxferFuncs::PC_DBxferFuncs(std::uint8_t* buffer, std::size_t bufferSize, std::ostream& out,
                               const std::string& directory)
    : pointBuffer(buffer), bufferSize(bufferSize), out(out), directory(directory) {
    header.Init();
}

// A database still being received is abandoned: its file is closed before it is removed.
PC_DBxferFuncs::~PC_DBxferFuncs() {
    closeOutput();
}

void PC_DBxferFuncs::setFileList(const std::array<std::string, NAVfileList::kMaxFiles>& pcList,
                                 int count) {
    // Only a pointer is kept; count, not the array size, bounds the indices GetHeader accepts.
    m_PClist = &pcList;
    listCount = count;
}

const NAVdbHeader* PC_DBxferFuncs::GetHeader(std::uint16_t fileIndex, DBxferFinInfoT& fin) {
    // Cleared first, so a failed request also stops GetPoint and GetMapData from reading an older
    // parse.
    validSiteParsed = false;
    if (m_PClist == nullptr || fileIndex >= listCount) {
        fin.set(kFinFileError, strprintf("File #%u was asked for, but only %d NDB files were "
                                         "offered",
                                         unsigned(fileIndex), m_PClist ? listCount : 0));
        return nullptr;
    }
    const std::string& name = (*m_PClist)[fileIndex];
    out << "Try to read NDB file " << name << "\n";
    // The parser's records sit in the buffer: header apart, points, then the map data.
    try {
        ParseDBfile parsed(name.c_str(), pointBuffer, bufferSize, true);
        // A parse that finds errors without throwing is refused as well.
        if (parsed.errorCount > 0) {
            fin.set(kFinFileError, "\nNDB file error !\nCheck with PTCHK !");
            return nullptr;
        }
        // The site header is copied, because the returned pointer must outlive the local parser.
        header = parsed.site;
    } catch (const ParseException& e) {
        fin.set(kFinFileError, e.Text());
        return nullptr;
    }
    validSiteParsed = true;
    out << "...NDB file read OK\n";
    return &header;
}

const NAVdbPoint* PC_DBxferFuncs::GetPoint(std::uint16_t index) {
    if (!validSiteParsed || index >= header.pointCount) return nullptr;
    // Points lie back to back from the buffer's start: point 3 begins 3 * kNAVdbPointBytes bytes
    // in.
    return reinterpret_cast<const NAVdbPoint*>(pointBuffer + std::size_t(kNAVdbPointBytes) * index);
}

const std::uint8_t* PC_DBxferFuncs::GetMapData() {
    if (!validSiteParsed || header.mapDataLength == 0) return nullptr;
    // The map data begins right after the last point.
    return pointBuffer + std::size_t(kNAVdbPointBytes) * header.pointCount;
}

bool PC_DBxferFuncs::SetHeader(const NAVdbHeader& header, DBxferFinInfoT& fin) {
    // A database too big for the buffer is refused before any name is chosen or any file is
    // opened.
    if (!databaseFits(header, bufferSize, fin)) return false;
    // Any update still open from an earlier header is dropped, so a repeated header starts a fresh
    // file.
    closeOutput();
    outputName.clear();
    // Names are tried from Update01 upward: with Update01 and Update02 present, Update03.NDB is
    // taken, and an existing file is never overwritten.
    for (int n = 1; n <= kMaxUpdateFiles && outputName.empty(); ++n) {
        const std::string name = strprintf("Update%02d.NDB", n);
        if (!platform::fileInfo(inDirectory(directory, name))) outputName = name;
    }
    if (outputName.empty()) {
        fin.set(kFinStoreFailed, "Update01.NDB to Update97.NDB all exist: none is overwritten");
        return false;
    }
    // Kept so that Keep can record the point and map byte counts.
    received = header;
    pending = std::make_unique<platform::PendingFile>(inDirectory(directory, outputName));
    // Binary, with CR LF written out: the file is the same whichever system wrote it.
    olf.open(pending->tempPath(), std::ios::out | std::ios::binary | std::ios::trunc);
    char text[kNdbTextBufferSize];
    // Each step runs only if every step before it succeeded; a format call returning 0 or less
    // counts as a failure.
    bool ok = olf.is_open() && writeText("! Points updated on VK40 are listed below:\n");
    ok = ok && FormatVersionLine(text, sizeof text) > 0 && writeText(text) && writeText("\n");
    ok = ok && FormatHeader(header, text, sizeof text) > 0 && writeText(text);
    ok = ok && writeText("! end header\n!\n");
    if (!ok) {
        fin.set(kFinStoreFailed, "Can't write " + outputName);
        closeOutput();
        return false;
    }
    return true;
}

bool PC_DBxferFuncs::SetPoints(const NAVdbPoint* points, int n) {
    // Points that arrive without an accepted header are refused.
    if (!olf.is_open()) return false;
    char text[kNdbTextBufferSize];
    for (int i = 0; i < n; ++i) {
        FormatPoint(points[i], text, sizeof text);
        if (!writeText(text) || !writeText("\n")) return false;
    }
    // A full disk must show here, where the transfer can still say so.
    return static_cast<bool>(olf.flush());
}

bool PC_DBxferFuncs::SetMapData(const std::uint8_t*, int) {
    return true;
}

void PC_DBxferFuncs::Finish(bool deleteFile) {
    // Whatever Keep reports is discarded here; closeOutput then drops anything left uncommitted.
    if (!deleteFile) {
        DBxferFinInfoT fin;
        Keep(fin);
    }
    closeOutput();
}

bool PC_DBxferFuncs::Keep(DBxferFinInfoT& fin) {
    // With nothing pending, either no header was accepted or the file was already kept.
    if (!pending) return false;
    olf.close();
    // Closing flushes the stream, so a late write failure or any earlier one shows here, and the
    // file is dropped.
    if (!olf) {
        fin.set(kFinStoreFailed, "Can't write " + outputName);
        closeOutput();
        return false;
    }
    try {
        pending->commit();
    } catch (const platform::SystemError& e) {
        fin.set(kFinStoreFailed, "Can't save " + outputName + ": " + e.osText());
        closeOutput();
        return false;
    }
    // Releasing the committed file leaves nothing for a later closeOutput to remove.
    pending.reset();
    ++savedCount;
    saved.path = shownPath(directory, outputName);
    saved.points = received.pointCount;
    saved.mapBytes = received.mapDataLength;
    return true;
}

// Drops an update file that was not kept: its temporary name goes with it.
void PC_DBxferFuncs::closeOutput() {
    if (olf.is_open()) olf.close();
    // The fail bits are reset, so the next open starts with a good stream.
    olf.clear();
    pending.reset();
}

bool PC_DBxferFuncs::writeText(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        // Every LF gets a CR in front: "A\nB" goes out as A, CR, LF, B.
        if (*p == '\n') olf.put('\r');
        olf.put(*p);
    }
    // The state is read once after the whole string, so any failed put fails the call.
    return static_cast<bool>(olf);
}
