/*
 * Fills and drains one direction of a multiplexer channel in storage the caller owns, where byte 0
 * always holds the channel number.
 */
#include "pclbuf.h"

#include <algorithm>
#include <cstring>

#include "n_assert.h"

PCLbuffer::PCLbuffer(std::uint8_t* storage, std::uint16_t bufferMax, std::uint8_t channel)
    : buffer(storage), bufferMax(bufferMax), channel(channel) {
    n_assert(bufferMax > 1);
    clear();
}

void PCLbuffer::append(const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (length >= bufferMax) {
            overflow = true;
            return;
        }
        buffer[length++] = bytes[i];
    }
}

void PCLbuffer::take(std::uint8_t* out, std::size_t n, std::size_t& taken) {
    // There are length - 1 message bytes; whatever does not fit in out is dropped by clear().
    taken = std::min<std::size_t>(n, length - 1u);
    if (taken > 0) std::memcpy(out, buffer + 1, taken);
    clear();
}

void PCLbuffer::clear() {
    length = 1;
    buffer[0] = channel;
    overflow = false;
}

void PCLbuffer::setMessageLength(std::uint16_t n) {
    // A longer message would already have been written past the storage.
    n_assert(n < bufferMax);
    // n + 1 counts the channel byte.
    length = static_cast<std::uint16_t>(n + 1);
}

int PCLchannel::write(const std::uint8_t* bytes, std::size_t n) {
    // Checking space first makes the write all or nothing.
    if (output->space() < n) return 0;
    output->append(bytes, n);
    return 1;
}
