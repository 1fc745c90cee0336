// Key presses on the console, read at once and without echo (no Enter needed).
//
// When standard input is not a terminal (a script, a pipe, a test run) there are no
// keys: keyPressed() is false and readKey() and waitForKey() return kNoKey at once, so
// that "Press any key" never hangs a script.
//
// Key codes: the character of the key (Esc is 27). Function and cursor keys come as
// several codes: on Windows a prefix 0 or 0xE0 and then the key's code; on POSIX the
// terminal's escape sequence, which begins with 27.
//
// POSIX: the first call switches the terminal to reading keys one by one without echo
// (Ctrl-C still interrupts); the settings are given back by restoreConsole(), at exit,
// and when the program is ended by SIGINT, SIGTERM, SIGHUP or SIGQUIT.
#pragma once

namespace platform {

constexpr int kNoKey = -1;

bool stdinIsTerminal();
bool keyPressed();
// The next key without waiting, or kNoKey.
int readKey();
// Flushes standard output, then waits for a key and returns it.
int waitForKey();
// POSIX: gives the terminal its settings back (the next key call changes them again).
// Windows: does nothing.
void restoreConsole();

}  // namespace platform
