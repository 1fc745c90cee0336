// MD5 as published in RFC 1321, from the platform's own implementation.
//
// One computation at a time, always running: construction and start() begin a new one,
// update() feeds bytes, finish() returns the 16-byte result and begins the next. The
// implementation is chosen by the build (OpenSSL's EVP interface, or Windows CNG); every
// failure of the platform's service throws std::runtime_error naming the call that failed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

class Md5Hash {
  public:
    using Result = std::array<std::uint8_t, 16>;

    Md5Hash();
    ~Md5Hash();
    Md5Hash(const Md5Hash&) = delete;
    Md5Hash& operator=(const Md5Hash&) = delete;

    void start();
    void update(const void* data, std::size_t n);
    Result finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};
