// xfer32: the link program (see xfer32run.h). Exit code 0 when the link ends, 2 when the
// log file to load cannot be, -1 when no port can be used; assertion failures end it
// with 1.
#include <iostream>
#include <string>
#include <vector>

#include "PCLportPC.h"
#include "clock.h"
#include "console.h"
#include "xfer32run.h"

namespace {

class ScreenKeys : public Xfer32Console {
  public:
    bool hasKeyboard() override { return platform::stdinIsTerminal(); }
    bool keyPressed() override { return platform::keyPressed(); }
    int readKey() override { return platform::readKey(); }
    void waitForKey() override { platform::waitForKey(); }
};

}  // namespace

int main(int argc, char** argv) {
    platform::Clock& clock = platform::systemClock();
    PCLportPC port(clock, std::cout);
    ScreenKeys keys;
    Xfer32Env env{port, keys, clock, std::cout, std::cerr};
    const int result = runXfer32(std::vector<std::string>(argv + 1, argv + argc), env);
    std::cout.flush();
    return result;
}
