// flash32: loads an Intel HEX firmware image into the VK40's flash memory through its
// built-in monitor. Exit code 0 success or usage text, 1 the image file cannot be opened,
// -1 the load failed, Escape was pressed or the fixed port cannot be opened.
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "clock.h"
#include "comport.h"
#include "files.h"
#include "flash32run.h"
#include "screenConsole.h"
#include "serial.h"

namespace {

// ctime()'s text of the file's creation time, with its line end.
std::string createdText(const std::string& path) {
    const auto info = platform::fileInfo(path);
    const std::time_t t = info ? static_cast<std::time_t>(info->created) : 0;
    const char* text = std::ctime(&t);
    return text ? text : "\n";
}

}  // namespace

int main(int argc, char** argv) {
    try {
        ScreenConsole console;
        SerialServices serial{console, platform::systemClock(), openComPort};
        Flash32Services services{serial, createdText, platform::SerialDevice::portLabel,
                                 platform::serialDeviceExample()};
        return runFlash32(std::vector<std::string>(argv + 1, argv + argc), services);
    } catch (const std::exception& e) {
        std::printf("VK40LOAD:  Fatal error: %s\n", e.what());
        return -1;
    } catch (...) {
        std::printf("VK40LOAD:  Unknown exception, program terminated\n");
        return -1;
    }
}
