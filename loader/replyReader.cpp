/*
 * Reads the monitor's replies from the port. take drains whatever bytes have already arrived, and
 * until and untilQuiet alternate take with a blocking wait on the port, measuring elapsed time on
 * the clock. When an Escape test is given, wait checks it before each wait and limits each wait to
 * 100 ms.
 */
#include "replyReader.h"

#include <algorithm>

namespace {

// Escape is looked at this often while a wait goes on.
constexpr unsigned kEscapeSliceMs = 100;

}  // namespace

bool endsWithPrompt(const std::string& text) {
    return text.size() >= 4 && text.compare(text.size() - 4, 4, "\r\nN>") == 0;
}

bool replyReportsSuccess(const std::string& reply) {
    for (const char* word : {"FLASHNOTE", "AOK", "Max", "tries", "reqd"})
        if (reply.find(word) != std::string::npos) return true;
    return false;
}

ReplyReader::ReplyReader(serial& port, platform::Clock& clock, std::function<bool()> escapePressed)
    : port(port), clock(clock), escapePressed(std::move(escapePressed)) {}

bool ReplyReader::take(std::string& text, const std::function<bool(const std::string&)>& done) {
    bool got = false;
    // done is asked before each read, so reading stops at the exact character that satisfied it
    // and later bytes stay queued for the next read.
    for (int c; !(done && done(text)) && (c = port.ReadChar()) >= 0; got = true) {
        // At 4096 bytes the first 2048 are dropped before the next byte is added, so the text
        // never exceeds 4096 and keeps its newest part.
        if (text.size() == kMaxReply) text.erase(0, kMaxReply / 2);
        text.push_back(static_cast<char>(c));
    }
    return got;
}

void ReplyReader::wait(unsigned ms) {
    if (escapePressed && escapePressed()) throw LoadFailure("User (you) aborted load !");
    port.WaitForInput(escapePressed ? std::min(ms, kEscapeSliceMs) : ms);
}

std::string ReplyReader::until(const std::function<bool(const std::string&)>& done,
                               unsigned timeoutMs) {
    std::string text;
    const std::uint32_t start = clock.ticks();
    for (;;) {
        take(text, done);
        if (done(text)) return text;
        // Unsigned subtraction gives the right elapsed time even when the tick count wraps around.
        const std::uint32_t spent = clock.ticks() - start;
        if (spent >= timeoutMs) return text;
        // Waits only for the time left: with a 1000 ms time-out and 350 ms spent, at most 650 ms,
        // or 100 ms when Escape is being watched.
        wait(timeoutMs - spent);
    }
}

std::string ReplyReader::untilQuiet(unsigned quietMs, unsigned maxMs) {
    std::string text;
    const std::uint32_t start = clock.ticks();
    std::uint32_t last = start;
    for (;;) {
        if (take(text, nullptr)) last = clock.ticks();
        const std::uint32_t now = clock.ticks();
        const std::uint32_t quiet = now - last, spent = now - start;
        if (quiet >= quietMs || spent >= maxMs) return text;
        wait(std::min(quietMs - quiet, maxMs - spent));
    }
}
