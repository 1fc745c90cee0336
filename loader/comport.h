// The loader's serial line on a real COM port (the platform's serial device), and the
// program's console and clock.
#pragma once

#include <memory>

#include "loaderio.h"
#include "serialline.h"

// Opens COM<portIndex + 1> with DTR and RTS held off; null when the device cannot be
// opened (missing, in use, refused).
std::unique_ptr<SerialLine> openComPort(int portIndex);

// The program's screen and keyboard: text to standard output, Escape from the console.
class ScreenConsole : public LoaderConsole {
  public:
    void print(std::string_view text) override;
    int readEscapes() override;
    void waitKey() override;
};

// The platform's system clock, its tick count counted on in 64 bits.
class SystemLoaderClock : public LoaderClock {
  public:
    SystemLoaderClock();
    std::uint64_t nowMs() override;
    void sleepMs(unsigned ms) override;

  private:
    std::uint32_t last;
    std::uint64_t elapsed = 0;
};
