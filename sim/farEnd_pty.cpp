/*
 * Far end on a pseudo-terminal pair: the simulator reads and writes through the pair, while the PC
 * program opens the slave path. The PC's bit rate is read back from the slave's termios settings.
 */
#include <termios.h>

#include "farEnd.h"
#include "pty.h"

namespace {

// Maps a termios speed constant to its bit rate. A speed missing from the table, or unreadable
// settings, gives 0, which means the rate is not visible.
long rateOf(speed_t speed) {
    static const struct {
        speed_t code;
        long rate;
    } kRates[] = {{B1200, 1200},   {B2400, 2400},   {B4800, 4800},   {B9600, 9600},
                  {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};
    for (const auto& r : kRates)
        if (r.code == speed) return r.rate;
    return 0;
}

class PtyFarEnd : public SimFarEnd {
  public:
    std::size_t read(char* data, std::size_t n) override { return pty.read(data, n); }
    void write(const std::string& bytes) override { pty.write(bytes); }
    // The pair shares the line settings the program made on its end.
    long pcRate() override {
        termios t{};
        if (tcgetattr(pty.slaveFd(), &t) != 0) return 0;
        return rateOf(cfgetospeed(&t));
    }
    void wait(unsigned ms) override { pty.waitReadable(static_cast<int>(ms)); }
    std::string name() const override { return pty.slavePath(); }

  private:
    platform::PtyPair pty;
};

}  // namespace

std::unique_ptr<SimFarEnd> openPtyFarEnd() {
    return std::make_unique<PtyFarEnd>();
}
