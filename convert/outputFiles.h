// The files a conversion writes. Each is written under a temporary name beside it
// (platform::PendingFile) and takes its own name only when the run has succeeded, so
// that a failed or stopped run leaves the old file byte for byte.
#pragma once

#include <fstream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "files.h"

// Output into the temporary file of a PendingFile, keeping the system's reason for the
// first failure. Buffers nothing itself; the file buffer does.
class PendingFileBuf : public std::streambuf {
  public:
    // crLf: a binary file in which every '\n' is written as "\r\n"; otherwise a text
    // file with the platform's line ends.
    explicit PendingFileBuf(bool crLf) : m_crLf(crLf) {}

    // Creates the temporary file for `path` now; false when the system refuses
    // (reason() then says why).
    bool create(const std::string& path);
    // Creates it with the first character written instead: a run that writes nothing
    // leaves an old file alone.
    void createOnFirstWrite(const std::string& path) { m_path = path; }

    bool created() const { return m_file.is_open(); }
    // Whether the file was created, or creating it failed.
    bool touched() const { return m_pending != nullptr || m_error != 0; }
    const std::string& path() const { return m_path; }
    // The system's words for the first failure; empty while all went well.
    std::string reason() const;

    // Closes the temporary file. Throws platform::SystemError naming the file when a
    // write or the close failed; the temporary file is then removed.
    void finish();
    // finish(), then gives the temporary file the file's name, replacing an old file.
    // Throws platform::SystemError naming the file when that fails; the old file then
    // stays as it was.
    void commit();

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

  private:
    bool ensureCreated();
    bool write(const char* s, std::streamsize n);
    void noteFailure();

    const bool m_crLf;
    std::string m_path;
    std::unique_ptr<platform::PendingFile> m_pending;
    std::filebuf m_file;
    int m_error = 0;  // errno of the first failure
};

// The NDB text output. Its lines end in CR LF whichever system wrote it: the text is
// appended to NDB files, which the instrument's users keep and edit on Windows, and
// the NDB reader takes either line end. Every '\n' written becomes "\r\n".
class NdbOutputFile : public std::ostream {
  public:
    NdbOutputFile() : std::ostream(&m_buf), m_buf(true) {}
    // Creates the temporary file beside `name`; `name` itself is not touched until
    // commit(). On failure the stream is left failed and reason() says why.
    void open(const std::string& name);
    bool is_open() const { return m_buf.created(); }
    std::string reason() const { return m_buf.reason(); }
    // See PendingFileBuf.
    void finish() { m_buf.finish(); }
    void commit() { m_buf.commit(); }

  private:
    PendingFileBuf m_buf;
};

// A text file created by the first character written to it, e.g. the corridor polygon
// file "airspace_polygons.txt", which only airways write to.
class LazyTextFile : public std::ostream {
  public:
    explicit LazyTextFile(const std::string& name) : std::ostream(&m_buf), m_buf(false) {
        m_buf.createOnFirstWrite(name);
    }
    const std::string& path() const { return m_buf.path(); }
    // The same as PendingFileBuf's when anything was written; else nothing.
    void finish() {
        if (m_buf.touched()) m_buf.finish();
    }
    void commit() {
        if (m_buf.touched()) m_buf.commit();
    }

  private:
    PendingFileBuf m_buf;
};
