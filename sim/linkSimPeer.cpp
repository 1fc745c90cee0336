/*
 * Runs a LinkPeer instrument over two byte queues for vk40sim, on a manual clock moved forward to
 * the driver's time. receive() queues the PC's bytes as they arrive, or as 0xFF when the PC's rate
 * differs from the port's, and then runs the instrument. takeOutput() runs it up to the given time
 * and hands back what it sent. Each byte it sent carries the rate set by the port's last open(),
 * and it reads as 0xFF when a PC at another rate takes it.
 */
#include "linkSimPeer.h"

#include <algorithm>

bool LinkSimPeer::QueuePort::open(std::int32_t, std::uint32_t baud) {
    rate = baud;
    return true;
}

bool LinkSimPeer::QueuePort::send(const std::uint8_t* bytes, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) out.emplace_back(bytes[i], rate);
    return true;
}

bool LinkSimPeer::QueuePort::getByte(std::uint8_t& byte) {
    if (in.empty()) return false;
    byte = in.front();
    in.pop_front();
    return true;
}

std::uint32_t LinkSimPeer::QueuePort::read(std::uint8_t* buffer, std::uint32_t count) {
    std::uint32_t n = 0;
    while (n < count && getByte(buffer[n])) ++n;
    return n;
}

LinkSimPeer::LinkSimPeer(const LinkPeer::Options& options)
    : clock(0, platform::wallClockSeconds()), peer(port, clock, options) {}

void LinkSimPeer::runTo(std::uint64_t nowMs) {
    // The clock only moves forward: an earlier nowMs leaves both the clock and `now` as they are,
    // and the step is cut to 32 bits for advance().
    if (nowMs > now) clock.advance(static_cast<std::uint32_t>(nowMs - now));
    now = std::max(now, nowMs);
    // One frame a slice: take what has come while it keeps coming.
    peer.timeSlice();
    // At most 64 more slices a call, so a steady stream cannot keep the driver here. Bytes still
    // queued wait for the next call, which nextDueMs() asks for within 5 ms while in link mode.
    for (int i = 0; i < 64 && !port.in.empty(); ++i) peer.timeSlice();
}

void LinkSimPeer::receive(const char* data, std::size_t n, std::uint64_t nowMs, long pcRate) {
    const bool garbled = pcRate != 0 && static_cast<std::uint32_t>(pcRate) != port.rate;
    for (std::size_t i = 0; i < n; ++i)
        port.in.push_back(garbled ? 0xFF : static_cast<std::uint8_t>(data[i]));
    runTo(nowMs);
}

std::string LinkSimPeer::takeOutput(std::uint64_t nowMs, std::size_t max, long pcRate) {
    runTo(nowMs);
    std::string text;
    while (!port.out.empty() && text.size() < max) {
        const auto [byte, rate] = port.out.front();
        port.out.pop_front();
        const bool garbled = pcRate != 0 && static_cast<std::uint32_t>(pcRate) != rate;
        text += static_cast<char>(garbled ? 0xFF : byte);
    }
    return text;
}

std::uint64_t LinkSimPeer::nextDueMs() const {
    // The link's timers want a look every few milliseconds; the NMEA port only when the
    // PC sends something.
    if (!port.out.empty()) return now;
    return peer.inLinkMode() ? now + 5 : UINT64_MAX;
}
