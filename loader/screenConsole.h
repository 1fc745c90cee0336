// The program's screen and keyboard: text to standard output, Escape from the console.
#pragma once

#include "loaderio.h"

class ScreenConsole : public LoaderConsole {
  public:
    void print(std::string_view text) override;
    // Escape presses, not counting the Escape that begins a cursor or function key.
    int readEscapes() override;
    void waitKey() override;
    bool hasKeyboard() override;
};
