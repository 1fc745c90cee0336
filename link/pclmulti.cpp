/*
 * Runs PCLink beneath three channels, each a pair of buffers over fixed storage. A received
 * message is routed by its first byte to that channel's input, and waiting outputs are offered to
 * sendMsg in channel order. Since the link holds one frame in flight, after one output is sent the
 * later channels get kBusy and keep their data for a later slice.
 */
#include "pclmulti.h"

#include "n_assert.h"

// storage, buffers and channels are built in declaration order, so each is constructed from
// members that already exist.
PCLmultiplexer::PCLmultiplexer(platform::Clock& clock)
    : buffers{PCLbuffer(storage[0].data(), kChannelBufferSize, 0),
              PCLbuffer(storage[1].data(), kChannelBufferSize, 0),
              PCLbuffer(storage[2].data(), kChannelBufferSize, 1),
              PCLbuffer(storage[3].data(), kChannelBufferSize, 1),
              PCLbuffer(storage[4].data(), kChannelBufferSize, 2),
              PCLbuffer(storage[5].data(), kChannelBufferSize, 2)},
      channels{PCLchannel(buffers[0], buffers[1]), PCLchannel(buffers[2], buffers[3]),
               PCLchannel(buffers[4], buffers[5])},
      pclink(clock) {}

void PCLmultiplexer::timeSlice() {
    pclink.timesSlice();
    dispatchReceived();
    sendWaiting();
}

void PCLmultiplexer::clearAll() {
    for (PCLbuffer& b : buffers) b.clear();
}

void PCLmultiplexer::dispatchReceived() {
    const std::size_t inbuflen = receiveBuffer.size();
    std::size_t bytesReceived = 0;
    const int result = pclink.receiveMsg(receiveBuffer.data(), inbuflen, bytesReceived);
    if (result != PCLink::kTaken && result != PCLink::kTakenCut) return;
    n_assert(bytesReceived <= inbuflen);
    if (bytesReceived < 1) return;
    const std::uint8_t number = receiveBuffer[0];
    // Messages for channels this side does not have are dropped.
    if (number >= channelCount) return;
    channels[number].in().append(receiveBuffer.data() + 1, bytesReceived - 1);
}

void PCLmultiplexer::sendWaiting() {
    for (PCLchannel& c : channels) {
        PCLbuffer& out = c.out();
        if (out.isEmpty()) continue;
        const int result = pclink.sendMsg(out.data(), out.size());
        // An output too large ever to fit a frame is discarded rather than retried, while kBusy
        // and kNotUp keep it.
        if (result == PCLink::kSent || result == PCLink::kTooLarge) out.clear();
    }
}
