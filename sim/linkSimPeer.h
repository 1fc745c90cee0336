// The link peer as vk40sim runs it: a SimPeer whose bytes pass through queues, on a clock
// set from the driver's time. The PC's rate is compared with the instrument's, both ways:
// bytes sent at a rate the other side does not use arrive as noise.
#pragma once

#include <deque>
#include <string>

#include "PCLport.h"
#include "clock.h"
#include "linkPeer.h"
#include "simPeer.h"

class LinkSimPeer : public SimPeer {
  public:
    // Throws std::runtime_error as LinkPeer does.
    explicit LinkSimPeer(const LinkPeer::Options& options);

    void receive(const char* data, std::size_t n, std::uint64_t nowMs, long pcRate) override;
    std::string takeOutput(std::uint64_t nowMs, std::size_t max, long pcRate) override;
    std::uint64_t nextDueMs() const override;
    std::string takeTrace() override { return peer.takeEvents(); }

    LinkPeer& instrument() { return peer; }

  private:
    // The instrument's port: what the PC sent waits in `in`, what the instrument sends
    // waits in `out` with the rate it was sent at.
    class QueuePort : public PCLport {
      public:
        bool open(std::int32_t, std::uint32_t baud) override;
        bool isOpen() override { return true; }
        void printStatus() override {}
        void printLineErrors() override {}
        bool sendByte(std::uint8_t byte) override { return send(&byte, 1); }
        bool send(const std::uint8_t* bytes, std::uint32_t count) override;
        void purgeReceive() override { in.clear(); }
        void purgeTransmit() override { out.clear(); }
        bool getByte(std::uint8_t& byte) override;
        std::uint32_t read(std::uint8_t* buffer, std::uint32_t count) override;
        void close() override {}

        std::uint32_t rate = 0;
        std::deque<std::uint8_t> in;
        std::deque<std::pair<std::uint8_t, std::uint32_t>> out;
    };

    void runTo(std::uint64_t nowMs);

    platform::ManualClock clock;
    QueuePort port;
    LinkPeer peer;
    std::uint64_t now = 0;
};
