// Little-endian integer fields for records stored in files or sent on a wire.
//
// Each type holds its value as bytes in little-endian order, has alignment 1 and
// converts implicitly to and from its native integer, so a packed record built from
// them has the same byte image on every host and compiler (MinGW included).
// Default construction leaves the bytes uninitialised, as for a plain integer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

template <typename T>
class le_int {
    static_assert(std::is_integral_v<T>, "le_int holds integers only");
    using U = std::make_unsigned_t<T>;

  public:
    le_int() = default;
    constexpr le_int(T v) noexcept { set(v); }  // NOLINT: implicit by design

    constexpr operator T() const noexcept { return get(); }  // NOLINT
    constexpr le_int& operator=(T v) noexcept {
        set(v);
        return *this;
    }
    constexpr le_int& operator+=(T v) noexcept { return *this = static_cast<T>(get() + v); }
    constexpr le_int& operator-=(T v) noexcept { return *this = static_cast<T>(get() - v); }

    constexpr T get() const noexcept {
        U u = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) u = static_cast<U>(u | (U(b[i]) << (8 * i)));
        return static_cast<T>(u);
    }
    constexpr void set(T v) noexcept {
        U u = static_cast<U>(v);
        for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<std::uint8_t>(u >> (8 * i));
    }

  private:
    std::uint8_t b[sizeof(T)];
};

using le16 = le_int<std::uint16_t>;
using le32 = le_int<std::uint32_t>;
using le64 = le_int<std::uint64_t>;
using les16 = le_int<std::int16_t>;
using les32 = le_int<std::int32_t>;
using les64 = le_int<std::int64_t>;

static_assert(sizeof(le16) == 2 && alignof(le16) == 1);
static_assert(sizeof(le32) == 4 && alignof(le32) == 1);
static_assert(sizeof(les16) == 2 && alignof(les16) == 1);
static_assert(sizeof(les32) == 4 && alignof(les32) == 1);
static_assert(sizeof(le64) == 8 && alignof(le64) == 1);
static_assert(std::is_trivially_copyable_v<le32>);
