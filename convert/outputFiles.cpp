/*
 * Writes an output file through a temporary pending file that takes the file's place only on
 * commit. create opens the temporary, text or binary by m_crLf, and ensureCreated repeats it for a
 * path already known. xsputn and overflow feed write and, with m_crLf, turn each '\n' into "\r\n".
 * The first failure's errno stays in m_error, and finish throws it after dropping the temporary.
 */
#include "outputFiles.h"

#include <cerrno>
#include <cstring>

#include "system_error.h"

// The C++ library reports failures as errno does (its files are the C library's), so
// the reasons come from strerror on every system.
std::string PendingFileBuf::reason() const {
    return m_error ? std::strerror(m_error) : std::string();
}

void PendingFileBuf::noteFailure() {
    // Only the first failure is kept; one that left errno at zero counts as EIO, so finish still
    // throws.
    if (!m_error) m_error = errno ? errno : EIO;
}

bool PendingFileBuf::create(const std::string& path) {
    m_path = path;
    m_pending = std::make_unique<platform::PendingFile>(path);
    errno = 0;
    const auto mode = m_crLf ? std::ios::out | std::ios::trunc | std::ios::binary
                             : std::ios::out | std::ios::trunc;
    if (!m_file.open(m_pending->tempPath(), mode)) {
        noteFailure();
        m_pending.reset();
        return false;
    }
    return true;
}

bool PendingFileBuf::ensureCreated() {
    if (m_file.is_open()) return true;
    // After a failure, or before any path is given, writes fail instead of opening again.
    if (m_error || m_path.empty()) return false;
    return create(m_path);
}

bool PendingFileBuf::write(const char* s, std::streamsize n) {
    if (!ensureCreated()) return false;
    errno = 0;
    if (m_file.sputn(s, n) == n) return true;
    noteFailure();
    return false;
}

PendingFileBuf::int_type PendingFileBuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize PendingFileBuf::xsputn(const char* s, std::streamsize n) {
    if (!m_crLf) return write(s, n) ? n : 0;
    std::streamsize done = 0;
    // Example: "ab\ncd" writes "ab", then "\r\n", then "cd" and returns 5; on a failure it returns
    // the characters taken so far.
    while (done < n) {
        std::streamsize run = 0;
        while (done + run < n && s[done + run] != '\n') ++run;
        if (run > 0 && !write(s + done, run)) return done;
        done += run;
        if (done < n) {
            if (!write("\r\n", 2)) return done;
            ++done;
        }
    }
    return n;
}

int PendingFileBuf::sync() {
    if (!m_file.is_open()) return m_error ? -1 : 0;
    errno = 0;
    if (m_file.pubsync() == 0) return 0;
    noteFailure();
    return -1;
}

void PendingFileBuf::finish() {
    if (m_file.is_open()) {
        errno = 0;
        if (!m_file.close()) noteFailure();
    }
    // No pending file means the open failed, so the throw uses EIO when no errno was kept.
    if (m_error || !m_pending) {
        m_pending.reset();  // removes the temporary file
        const int code = m_error ? m_error : EIO;
        throw platform::SystemError("write " + m_path, code, std::strerror(code));
    }
}

void PendingFileBuf::commit() {
    finish();
    // finish throws on any failure, so only a complete file is committed.
    if (!m_pending->committed()) m_pending->commit();
}

void NdbOutputFile::open(const std::string& name) {
    if (m_buf.create(name))
        clear();
    else
        setstate(std::ios::failbit);
}
