/*
 * Creates and drives a pseudo-terminal pair. The constructor opens the master, unlocks it, finds
 * and opens the slave and makes it raw; a failure at any step closes what was opened and rethrows.
 * The other methods work on the non-blocking master only and retry on EINTR: readFor combines
 * waitReadable with read, and write waits with poll for room.
 */
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "pty.h"

namespace platform {

PtyPair::PtyPair() {
    // O_NONBLOCK makes read and write answer EAGAIN instead of waiting.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0) throw systemError("posix_openpt");
    try {
        if (grantpt(master_) != 0 || unlockpt(master_) != 0) throw systemError("unlockpt");
        char name[128];
        if (ptsname_r(master_, name, sizeof name) != 0) throw systemError("ptsname");
        slavePath_ = name;
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) throw systemError("open " + slavePath_);
        termios t;
        if (tcgetattr(slave_, &t) != 0) throw systemError("tcgetattr " + slavePath_);
        cfmakeraw(&t);
        if (tcsetattr(slave_, TCSANOW, &t) != 0) throw systemError("tcsetattr " + slavePath_);
    } catch (...) {
        // slave_ is still -1 when the failure came before the slave was opened.
        if (slave_ >= 0) ::close(slave_);
        ::close(master_);
        throw;
    }
}

PtyPair::~PtyPair() {
    ::close(slave_);
    ::close(master_);
}

size_t PtyPair::read(void* buffer, size_t maxBytes) {
    for (;;) {
        ssize_t n = ::read(master_, buffer, maxBytes);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        throw systemError("read " + slavePath_ + " master");
    }
}

bool PtyPair::waitReadable(int timeoutMs) {
    pollfd p{master_, POLLIN, 0};
    for (;;) {
        int n = poll(&p, 1, timeoutMs);
        // A time-out gives 0 and false; readiness without POLLIN, such as a hang-up alone, is
        // false too.
        if (n >= 0) return n > 0 && (p.revents & POLLIN) != 0;
        if (errno != EINTR) throw systemError("poll " + slavePath_ + " master");
    }
}

std::string PtyPair::readFor(size_t count, int timeoutMs) {
    std::string bytes;
    char buffer[512];
    // Each wait gets the full timeoutMs again, so a slow trickle of bytes can go on past it.
    while (bytes.size() < count && waitReadable(timeoutMs)) {
        size_t want = count - bytes.size();
        // With count 1000 the first read takes at most 512 bytes, a later one the remaining 488.
        size_t n = read(buffer, want < sizeof buffer ? want : sizeof buffer);
        bytes.append(buffer, n);
    }
    return bytes;
}

void PtyPair::write(const void* bytes, size_t count) {
    const char* p = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t n = ::write(master_, p, count);
        if (n > 0) {
            p += n;
            count -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            throw systemError("write " + slavePath_ + " master");
        // Nothing was taken: wait without limit for room, then try again.
        pollfd out{master_, POLLOUT, 0};
        if (poll(&out, 1, -1) < 0 && errno != EINTR)
            throw systemError("poll " + slavePath_ + " master");
    }
}

}  // namespace platform
