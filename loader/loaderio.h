// What the firmware loader needs of its surroundings besides the serial line and the
// clock (platform::Clock): the console, text out and key presses in. The program gives
// the screen; tests give a captured console.
#pragma once

#include <string>
#include <string_view>

#include "strprintf.h"

class LoaderConsole {
  public:
    virtual ~LoaderConsole() = default;
    // Writes text to the screen as it stands.
    virtual void print(std::string_view text) = 0;
    // Reads every pending key press; returns how many of them were Escape. Never waits.
    virtual int readEscapes() = 0;
    // "Press any key to exit...": waits for a key; returns at once when there is no
    // keyboard (standard input is not a terminal).
    virtual void waitKey() = 0;
    // Whether anyone can press a key: false when standard input is not a terminal, so
    // that waits that only a key could end are bounded.
    virtual bool hasKeyboard() = 0;
};
