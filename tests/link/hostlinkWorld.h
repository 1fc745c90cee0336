// The PC's COM ports and an instrument behind one of them, on a manual clock, for the host
// link's tests.
//
// Each of the eight ports is missing (open fails), silent, a device that answers every
// greeting with a fixed text, or the instrument. Bytes sent at one rate and read at
// another arrive as 0xFF, as on a real line. The instrument answers the greeting at its
// NMEA rate with "$PRVO,Hello There*1B" CR LF, and on the start sentence at that rate
// switches to 19200 bit/s and starts its link (or waits for the PC's start); 20 s without a good
// frame take it back to NMEA mode. Time moves only inside the port's waits (read with a time-out,
// waitForInput, the reopen pause) and by advance(); the instrument runs on every millisecond of it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "PCLport.h"
#include "clock.h"
#include "fakes.h"
#include "pclmulti.h"

namespace linktest {

struct RatedByte {
    std::uint8_t byte;
    std::uint32_t rate;
};

// What a byte sent at `sentAt` reads as on a receiver at `readAt`.
inline std::uint8_t heardAs(const RatedByte& b, std::uint32_t readAt) {
    return b.rate == readAt ? b.byte : 0xFF;
}

class FakeInstrument {
  public:
    // The instrument's end of its serial port: the link's bytes go out at 19200.
    class Port : public PCLport {
      public:
        explicit Port(FakeInstrument& owner) : owner(owner) {}
        bool open(std::int32_t, std::uint32_t) override { return true; }
        bool isOpen() override { return true; }
        void printStatus() override {}
        void printLineErrors() override {}
        bool sendByte(std::uint8_t byte) override { return send(&byte, 1); }
        bool send(const std::uint8_t* bytes, std::uint32_t count) override {
            for (std::uint32_t i = 0; i < count; ++i) owner.emit(bytes[i]);
            return true;
        }
        void purgeReceive() override { owner.fromPc.clear(); }
        void purgeTransmit() override {}
        bool getByte(std::uint8_t& byte) override { return owner.takeLinkByte(byte); }
        std::uint32_t read(std::uint8_t* buffer, std::uint32_t count) override {
            std::uint32_t n = 0;
            while (n < count && getByte(buffer[n])) ++n;
            return n;
        }
        void close() override {}

      private:
        FakeInstrument& owner;
    };

    FakeInstrument(platform::ManualClock& clock, std::uint32_t nmeaRate)
        : clock(clock),
          nmeaRate(nmeaRate),
          rate(nmeaRate),
          port(*this),
          mux(clock),
          silence(clock, 20000) {}

    // One turn of the instrument's firmware.
    void slice() {
        if (!linkMode) return readSentences();
        mux.timeSlice();
        if (mux.link().linkState() == LinkUp) {
            if (services) {
                services();
            } else {
                // Whatever comes is taken and forgotten.
                for (std::uint8_t c = 0; c < PCLmultiplexer::kChannelCount; ++c)
                    mux.channel(c).in().clear();
            }
        }
        // Back to NMEA mode when the PC stops the link, and after 20 s without a good frame
        // (or without the link coming up).
        const bool silent = silence.expired() && mux.link().receiveSilenceExpired();
        if (mux.link().linkState() == LinkUp) wasUp = true;
        const bool stopped = wasUp && mux.link().linkState() == LinkDown;
        if (stopped || silent) leaveLinkMode();
    }
    void stopLink() { mux.link().stopLink(); }

    bool inLinkMode() const { return linkMode; }
    PCLink& link() { return mux.link(); }
    PCLmultiplexer& multiplexer() { return mux; }
    // Each sentence heard, with the rate it came at: "greeting 19200", "start 4800".
    std::vector<std::string> heard;
    // Runs the instrument's channel services while the link is up (default: what comes
    // is dropped).
    std::function<void()> services;
    // While set, the cable is pulled: nothing gets through either way.
    bool cut = false;
    // False: in link mode the instrument waits for the PC's start and only answers it.
    bool startsLink = true;

    std::deque<RatedByte> fromPc;  // sent by the PC, not yet read here
    std::deque<RatedByte> toPc;    // sent here, not yet read by the PC

  private:
    void emit(std::uint8_t byte) {
        if (!cut) toPc.push_back({byte, rate});
    }
    bool takeLinkByte(std::uint8_t& byte) {
        if (fromPc.empty()) return false;
        const RatedByte b = fromPc.front();
        fromPc.pop_front();
        byte = heardAs(b, rate);
        sentence.push_back(static_cast<char>(byte));
        if (sentence.size() > 200) sentence.erase(0, 100);
        return true;
    }
    void readSentences() {
        std::uint8_t byte;
        while (takeLinkByte(byte)) {
        }
        const auto hello = sentence.find("$PRVO,Hello,Are You There*02");
        const auto start = sentence.find("$PRVO,PCLink,Start*68");
        if (hello != std::string::npos) {
            heard.push_back("greeting " + std::to_string(rate));
            for (char c : std::string("$PRVO,Hello There*1B\r\n"))
                emit(static_cast<std::uint8_t>(c));
            sentence.clear();
        } else if (start != std::string::npos) {
            heard.push_back("start " + std::to_string(rate));
            sentence.clear();
            linkMode = true;
            rate = 19200;
            silence.restart();
            if (startsLink)
                mux.link().startLink(port);
            else
                mux.link().listen(port);
        }
    }
    void leaveLinkMode() {
        mux.link().stopLink();
        linkMode = false;
        wasUp = false;
        rate = nmeaRate;
        sentence.clear();
    }

    platform::ManualClock& clock;
    std::uint32_t nmeaRate;
    std::uint32_t rate;
    Port port;
    PCLmultiplexer mux;
    IntervalTimer silence;  // link mode that never came up
    bool linkMode = false;
    bool wasUp = false;  // the link came up in this spell of link mode
    std::string sentence;
};

class FakeComPorts : public PCLhostPort {
  public:
    enum Kind { kMissing, kSilent, kAnswers, kInstrument };
    struct Slot {
        Kind kind = kMissing;
        std::string answer;  // kAnswers: sent on every greeting
    };

    FakeComPorts(platform::ManualClock& clock, FakeInstrument* instrument = nullptr)
        : clock(clock), instrument(instrument) {}

    std::array<Slot, 8> slots;
    // "open COM3 4800", "close", "send COM3 4800: <bytes as text>", "purge"
    std::vector<std::string> events;
    std::string failure;  // openFailure() of the next failed open

    bool open(std::int32_t index, std::uint32_t baud) override {
        opened = false;
        if (index < 0 || index >= 8 || slots[index].kind == kMissing) {
            held = -1;
            return false;
        }
        if (index == held) {
            advance(1000);
        } else {
            // Another device: what the last one received goes with it.
            toPc.clear();
        }
        held = index;
        rate = baud;
        opened = true;
        events.push_back("open " + portLabel(index) + " " + std::to_string(baud));
        return true;
    }
    bool isOpen() override { return opened; }
    void printStatus() override {}
    void printLineErrors() override {}
    bool sendByte(std::uint8_t byte) override { return send(&byte, 1); }
    bool send(const std::uint8_t* bytes, std::uint32_t count) override {
        if (!opened) return false;
        sent.insert(sent.end(), bytes, bytes + count);
        std::string text(reinterpret_cast<const char*>(bytes), count);
        if (text.find("PRVO") != std::string::npos || text.find("0123456789abcdef") == 0)
            events.push_back("send " + portLabel(held) + " " + std::to_string(rate) + ": " + text);
        const Slot& slot = slots[held];
        if (slot.kind == kAnswers && text.find("Are You There") != std::string::npos)
            for (char c : slot.answer) toPc.push_back({static_cast<std::uint8_t>(c), rate});
        if (slot.kind == kInstrument && !instrument->cut)
            for (std::uint32_t i = 0; i < count; ++i)
                instrument->fromPc.push_back({bytes[i], rate});
        return true;
    }
    void purgeReceive() override {
        if (opened) queue().clear();
    }
    void purgeTransmit() override {}
    bool getByte(std::uint8_t& byte) override {
        if (!opened || queue().empty()) return false;
        byte = heardAs(queue().front(), rate);
        queue().pop_front();
        return true;
    }
    std::uint32_t read(std::uint8_t* buffer, std::uint32_t count) override {
        std::uint32_t n = 0;
        while (n < count && getByte(buffer[n])) ++n;
        return n;
    }
    void close() override {
        if (opened) events.push_back("close");
        opened = false;
    }
    void waitForTXcomplete() override { runInstrument(); }
    std::uint32_t read(std::uint8_t* buffer, std::uint32_t count,
                       std::uint32_t timeoutMs) override {
        std::uint32_t n = 0;
        while (n < count) {
            std::uint32_t waited = 0;
            while (!getByte(buffer[n])) {
                if (waited >= timeoutMs) return n;
                advance(1);
                ++waited;
            }
            ++n;
        }
        return n;
    }
    bool waitForInput(std::uint32_t timeoutMs, bool) override {
        ++waits;
        for (std::uint32_t waited = 0;; ++waited) {
            runInstrument();
            if (opened && !queue().empty()) return true;
            if (waited >= timeoutMs) return false;
            clock.advance(1);
        }
    }
    std::string openFailure() const override { return failure; }
    void nameDevice(const std::string& path) override { device = path; }
    std::string portLabel(std::int32_t portIndex) const override {
        return device.empty() ? PCLhostPort::portLabel(portIndex) : device;
    }

    // Moves time on, the instrument running every millisecond.
    void advance(std::uint32_t ms) {
        for (std::uint32_t i = 0; i < ms; ++i) {
            clock.advance(1);
            runInstrument();
        }
    }
    void runInstrument() {
        if (instrument != nullptr) {
            instrument->slice();
            // The instrument's bytes reach the PC while its port's device is held.
            const bool heard = held >= 0 && slots[held].kind == kInstrument;
            while (!instrument->toPc.empty()) {
                if (heard) toPc.push_back(instrument->toPc.front());
                instrument->toPc.pop_front();
            }
        }
    }
    // Every byte the PC sent, on any port.
    Bytes sent;
    unsigned waits = 0;
    std::string device;  // nameDevice()

  private:
    std::deque<RatedByte>& queue() { return toPc; }

    platform::ManualClock& clock;
    FakeInstrument* instrument;
    std::int32_t held = -1;
    std::uint32_t rate = 0;
    bool opened = false;
    // What the devices sent towards the PC; the port only ever has one device open.
    std::deque<RatedByte> toPc;
};

}  // namespace linktest
