// Reading what the monitor says: until its prompt, or until the line goes quiet, with a
// time-out, waiting on the port (never for a fixed time, never spinning).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "clock.h"
#include "serial32.h"

// A step of the load went wrong; what() is the reason printed after "because: ".
class LoadFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The monitor ends each prompt with CR, LF, "N" and ">".
bool endsWithPrompt(const std::string& text);

// The texts the monitor's replies are judged by: "FLASHNOTE", "AOK", "Max", "tries",
// "reqd".
bool replyReportsSuccess(const std::string& reply);

class ReplyReader {
  public:
    // The most of a reply that is kept: a monitor that goes on talking keeps only the
    // end of what it said.
    static constexpr std::size_t kMaxReply = 4096;

    // With escapePressed, Escape ends a wait: it throws LoadFailure("User (you) aborted
    // load !").
    ReplyReader(serial& port, platform::Clock& clock,
                std::function<bool()> escapePressed = nullptr);

    // Reads until `done` says yes of the text read so far (asked at every character) or
    // timeoutMs have passed.
    std::string until(const std::function<bool(const std::string&)>& done, unsigned timeoutMs);
    // Reads until the text ends with the prompt or timeoutMs have passed.
    std::string untilPrompt(unsigned timeoutMs) { return until(endsWithPrompt, timeoutMs); }
    // Reads until nothing has come for quietMs, or maxMs have passed.
    std::string untilQuiet(unsigned quietMs, unsigned maxMs);

  private:
    // Takes what has arrived, stopping where `done` says yes; true when something came.
    bool take(std::string& text, const std::function<bool(const std::string&)>& done);
    // Waits for input at most ms, a slice at a time so that Escape is seen.
    void wait(unsigned ms);

    serial& port;
    platform::Clock& clock;
    std::function<bool()> escapePressed;
};
