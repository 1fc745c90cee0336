// The instrument's side of a serial line as the simulator runs it: bytes from the PC go
// in with the time they arrive, answers come out when they are due.
//
// Times are milliseconds on the driver's clock (real time in vk40sim, simulated time in
// tests). Line rates are modelled: a peer is told the rate the PC's port is set to (0
// when it cannot be seen, taken to match), so that bytes sent at a rate the other side
// does not use arrive garbled, as on a real line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class SimPeer {
  public:
    virtual ~SimPeer() = default;

    // Bytes from the PC arriving at `nowMs`, sent at `pcRate` bit/s.
    virtual void receive(const char* data, std::size_t n, std::uint64_t nowMs, long pcRate) = 0;
    // Up to `max` bytes of output due by `nowMs`, removed from the queue, as read by a PC
    // at `pcRate` bit/s.
    virtual std::string takeOutput(std::uint64_t nowMs, std::size_t max, long pcRate) = 0;
    // When the peer next has something to do; UINT64_MAX when it waits for the PC.
    virtual std::uint64_t nextDueMs() const = 0;
    // What happened since the last call, one event a line (for --trace); empty when
    // nothing did.
    virtual std::string takeTrace() { return {}; }
};
