// xfer32, the link program: started in the folder of the user's NDB files, it finds the
// instrument, keeps the link, serves uploads, downloads and flight logs, and reports
// progress on standard output until the user presses Esc (or "S", or a function key) or
// the instrument stops the link.
//
// Between turns of its loop the program waits on the port and the keyboard together, at
// most until the link's next timer falls due, so an idle link costs next to no
// processor time while answers still come at once.
//
// A port that hangs up or goes away is said once ("Lost the connection to the VK40 on
// ..."), a transfer under way is dropped unsaved, and the program waits on the keyboard,
// trying the port again by its name about once a second; once it opens, the link is
// taken up again from "Trying to Connect".
//
// Exit codes: 0 when the link ends or after the usage text; 2 when the log file named
// with -i or -b cannot be loaded (one line says why, then "Load Error"); 3 when the
// connection was lost and the user ended the wait for it; -1 when no port can be used
// (after "Press any key to exit...").
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "PCLport.h"
#include "clock.h"
#include "loggerFix.h"

// The console as the link program uses it; the program gives the real one, tests a
// scripted one.
class Xfer32Console {
  public:
    virtual ~Xfer32Console() = default;
    // Whether key presses can come at all (standard input is a terminal).
    virtual bool hasKeyboard() = 0;
    virtual bool keyPressed() = 0;
    // The next key without waiting; platform::kNoKey when none.
    virtual int readKey() = 0;
    // "Press any key to exit...": returns at once without a keyboard.
    virtual void waitForKey() = 0;
};

struct Xfer32Env {
    PCLhostPort& port;
    Xfer32Console& console;
    platform::Clock& clock;
    std::ostream& out;  // standard output
    std::ostream& err;  // standard error: what the log loader says about a file
};

int runXfer32(const std::vector<std::string>& args, Xfer32Env& env);

// "loggerFile_header:" and a line per field, as the program shows a loaded log.
void printLogHeader(std::ostream& out, const loggerFile_header& header);

// Whether a key press (with the codes that follow it, read from `console`) asks the
// program to stop: Esc, "S", "s", or a function key (Windows: prefix 0; a terminal:
// Esc "O" P..S or Esc "[" n "~"). Cursor and other keys do not.
bool xfer32StopKey(int key, Xfer32Console& console);
