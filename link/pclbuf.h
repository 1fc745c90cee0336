// Message buffers of the channel multiplexer: one direction of one channel.
//
// Byte 0 of the storage always holds the channel number and `length` counts it, so an
// empty buffer has length 1 and a full one is a ready-made multiplexer message. The
// storage belongs to the caller and must outlive the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

class PCLbuffer {
  public:
    // bufferMax must be above 1 (room for the channel byte and a message byte).
    PCLbuffer(std::uint8_t* storage, std::uint16_t bufferMax, std::uint8_t channel);

    // Stores bytes while there is room; the first byte that does not fit sets overflow
    // and ends the call.
    void append(const std::uint8_t* bytes, std::size_t n);
    // Copies up to n message bytes to out, then empties the buffer, also of the bytes
    // that did not fit out.
    void take(std::uint8_t* out, std::size_t n, std::size_t& taken);
    void clear();

    std::uint16_t space() const { return static_cast<std::uint16_t>(bufferMax - length); }
    bool isEmpty() const { return length < 2; }
    // Where a producer writes a message in place; it then calls setMessageLength.
    std::uint8_t* writePointer() { return buffer + length; }
    void setMessageLength(std::uint16_t n);

    const std::uint8_t* data() const { return buffer; }
    std::uint16_t size() const { return length; }
    std::uint16_t capacity() const { return bufferMax; }
    bool overflowed() const { return overflow; }
    std::uint8_t channelNumber() const { return channel; }

  private:
    std::uint8_t* buffer;
    std::uint16_t bufferMax;
    std::uint16_t length = 1;
    bool overflow = false;
    std::uint8_t channel;
};

// Input (from the instrument) and output (to the instrument) of one channel.
class PCLchannel {
  public:
    PCLchannel(PCLbuffer& input, PCLbuffer& output) : input(&input), output(&output) {}

    void read(std::uint8_t* out, std::size_t n, std::size_t& taken) { input->take(out, n, taken); }
    // Queues a whole message or nothing: 1 when stored, 0 when it does not fit.
    int write(const std::uint8_t* bytes, std::size_t n);

    PCLbuffer& in() { return *input; }
    PCLbuffer& out() { return *output; }

  private:
    PCLbuffer* input;
    PCLbuffer* output;
};
