/*
 * Reads single keys from a POSIX terminal. The first key call saves the terminal's settings, turns
 * off line input and echo, and installs an atexit hook and signal handlers that put them back;
 * s_raw tells whether the change is in force. Keys are found with poll on standard input and read
 * a byte at a time.
 */
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "console.h"

namespace platform {

namespace {

termios s_saved;
// Read inside the signal handler, hence a volatile sig_atomic_t.
volatile sig_atomic_t s_raw = 0;
constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction s_before[4];

// After restoring, a plain handler that was there before takes the signal; otherwise the default
// action is set and the signal raised again, so the process still ends.
extern "C" void restoreOnSignal(int signal) {
    if (s_raw) tcsetattr(STDIN_FILENO, TCSANOW, &s_saved);
    for (int i = 0; i < 4; ++i) {
        const struct sigaction& before = s_before[i];
        // A handler installed before (temporary files removed) goes on from here.
        if (kRestoreSignals[i] == signal && !(before.sa_flags & SA_SIGINFO) &&
            before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN)
            return before.sa_handler(signal);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installRestorers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::atexit(restoreConsole);
    // A program with handlers of its own keeps them: they run after the terminal is
    // restored. Ignored signals stay ignored.
    for (int i = 0; i < 4; ++i) {
        struct sigaction current;
        if (sigaction(kRestoreSignals[i], nullptr, &current) != 0) continue;
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
        s_before[i] = current;
        std::signal(kRestoreSignals[i], restoreOnSignal);
    }
}

bool enterKeyMode() {
    if (s_raw) return true;
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &s_saved) != 0) return false;
    termios keys = s_saved;
    keys.c_lflag &= ~(ICANON | ECHO);
    // read waits for one byte, with no timer.
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    installRestorers();
    if (tcsetattr(STDIN_FILENO, TCSANOW, &keys) != 0) return false;
    s_raw = 1;
    return true;
}

bool waitInput(int timeoutMs) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // POLLHUP counts as input, so at end of input read returns nothing and kNoKey follows.
    return poll(&p, 1, timeoutMs) > 0 && (p.revents & (POLLIN | POLLHUP)) != 0;
}

int readOne() {
    unsigned char c;
    return read(STDIN_FILENO, &c, 1) == 1 ? c : kNoKey;
}

}  // namespace

bool stdinIsTerminal() {
    return isatty(STDIN_FILENO) != 0;
}

bool keyPressed() {
    return enterKeyMode() && waitInput(0);
}

int readKey() {
    return keyPressed() ? readOne() : kNoKey;
}

int waitForKey() {
    std::fflush(stdout);
    if (!enterKeyMode()) return kNoKey;
    for (;;) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        int n = poll(&p, 1, -1);
        if (n > 0) return readOne();
        // An interrupting signal only restarts the wait.
        if (n < 0 && errno != EINTR) return kNoKey;
    }
}

void restoreConsole() {
    if (!s_raw) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &s_saved);
    s_raw = 0;
}

}  // namespace platform
