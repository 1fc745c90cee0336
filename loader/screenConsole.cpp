/*
 * Prints to standard output and flushes after each print, so that partial lines show at once; keys
 * come through the platform console functions.
 */
#include "screenConsole.h"

#include <cstdio>

#include "console.h"

namespace {

constexpr int kEscape = 27;

}  // namespace

void ScreenConsole::print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int ScreenConsole::readEscapes() {
    int escapes = 0;
    while (platform::keyPressed()) {
        const int key = platform::readKey();
        if (key == platform::kNoKey) break;
        if (key != kEscape) continue;
        // A cursor or function key comes as Escape, "[" or "O" and more: not a stop.
        const int next = platform::keyPressed() ? platform::readKey() : platform::kNoKey;
        if (next == '[' || next == 'O') {
            while (platform::keyPressed()) {
                const int k = platform::readKey();
                // The sequence ends at its final byte in '@'..'~': Escape, "[", "A" stops at "A".
                if (k == platform::kNoKey || (k >= '@' && k <= '~')) break;
            }
            continue;
        }
        ++escapes;
        // Two Escapes in a row count as two presses; the second is used up here and never starts a
        // sequence of its own.
        if (next == kEscape) ++escapes;
    }
    return escapes;
}

void ScreenConsole::waitKey() {
    platform::waitForKey();
}

bool ScreenConsole::hasKeyboard() {
    return platform::stdinIsTerminal();
}
