// Channel multiplexer over the PC link: three logical channels share the one data
// frame that may be outstanding. Every frame's payload starts with its channel number:
// 0 diagnostics, 1 flight logs, 2 database.
//
// The multiplexer owns the link and every buffer of the link path (six 601-byte channel
// buffers, a 601-byte receive buffer, the link's frame buffers), all set up at
// construction; nothing is allocated afterwards.
#pragma once

#include <array>
#include <cstdint>

#include "pclbuf.h"
#include "pclink.h"

class PCLmultiplexer {
  public:
    static constexpr std::uint8_t kChannelCount = 3;
    static constexpr std::uint16_t kChannelBufferSize = 601;
    static constexpr std::uint16_t kReceiveBufferSize = 601;

    explicit PCLmultiplexer(platform::Clock& clock);
    PCLmultiplexer(const PCLmultiplexer&) = delete;
    PCLmultiplexer& operator=(const PCLmultiplexer&) = delete;

    // Runs the link, hands at most one received message to its channel's input, and
    // sends the first waiting output (lowest channel first) when the link is free.
    void timeSlice();
    void clearAll();

    PCLchannel& channel(std::uint8_t n) { return channels[n]; }
    PCLink& link() { return pclink; }

  private:
    void dispatchReceived();
    void sendWaiting();

    std::array<std::array<std::uint8_t, kChannelBufferSize>, 2 * kChannelCount> storage{};
    std::array<PCLbuffer, 2 * kChannelCount> buffers;
    std::uint8_t channelCount = kChannelCount;
    std::array<PCLchannel, kChannelCount> channels;
    PCLink pclink;
    std::array<std::uint8_t, kReceiveBufferSize> receiveBuffer{};
};
