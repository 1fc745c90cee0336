#include <conio.h>
#include <windows.h>

#include <cstdio>

#include "console.h"

namespace platform {

// _kbhit and _getch read the console itself, even when standard input is redirected:
// without a console on standard input there are no keys.
bool stdinIsTerminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool keyPressed() {
    return stdinIsTerminal() && _kbhit() != 0;
}

int readKey() {
    return keyPressed() ? _getch() : kNoKey;
}

int waitForKey() {
    std::fflush(stdout);
    return stdinIsTerminal() ? _getch() : kNoKey;
}

void restoreConsole() {}

}  // namespace platform
