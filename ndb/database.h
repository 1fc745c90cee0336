// The instrument's navigation database records.
//
// These are the byte images the instrument keeps in its database memory: they are
// written as they stand into the check program's binary dump and travel unchanged on
// the PC link. Packed, little-endian, no padding; sizes 96, 100 and 103 bytes.
// Text fields hold device characters (custchar.h), padded with blanks and not
// NUL-terminated.
#pragma once

#include <cstdint>

#include "custchar.h"
#include "le_types.h"

#pragma pack(push, 1)

struct NAVdbHeader_v1 {
    static constexpr int kDescriptionLength = 80;
    static constexpr int kHomeNameLength = 7;

    // Bits of `flags`; bits 4-7 are unused and kept 0.
    static constexpr std::uint8_t kTimezoneIsUnknown = 0x01;
    static constexpr std::uint8_t kVariationIsUnknown = 0x02;
    static constexpr std::uint8_t kHomeIsUnknown = 0x04;
    static constexpr std::uint8_t kDipIsUnknown = 0x08;

    NAVcustomChar_T longDescription[kDescriptionLength];
    std::uint8_t flags;
    les16 timezoneOffsetMinutes;
    les16 magVarDegTenths;  // tenths of a degree, east positive
    le16 dipTenths;         // never set from an NDB file
    NAVcustomChar_T homeName[kHomeNameLength];
    le16 pointCount;

    bool timezoneIsUnknown() const { return (flags & kTimezoneIsUnknown) != 0; }
    bool variationIsUnknown() const { return (flags & kVariationIsUnknown) != 0; }
    bool homeIsUnknown() const { return (flags & kHomeIsUnknown) != 0; }
    bool dipIsUnknown() const { return (flags & kDipIsUnknown) != 0; }
    void setTimezoneIsUnknown(bool on) { setFlag(kTimezoneIsUnknown, on); }
    void setVariationIsUnknown(bool on) { setFlag(kVariationIsUnknown, on); }
    void setHomeIsUnknown(bool on) { setFlag(kHomeIsUnknown, on); }
    void setDipIsUnknown(bool on) { setFlag(kDipIsUnknown, on); }

  private:
    void setFlag(std::uint8_t bit, bool on) {
        flags = static_cast<std::uint8_t>(on ? (flags | bit) : (flags & ~bit));
    }
};

struct NAVdbHeader : NAVdbHeader_v1 {
    le32 mapDataLength;  // bytes of map data after the points; 0: none

    // Blank description and home name, all four values unknown, numbers and counts 0.
    void Init();
    // The 96 bytes of `v1`, and no map data.
    void Init(const NAVdbHeader_v1& v1);
    void Init2() { mapDataLength = 0; }
    // Header, points and map data as the instrument stores them.
    std::uint32_t TotalBytesUsed() const;
};

struct NAVdbPoint {
    static constexpr int kShortNameLength = 7;
    static constexpr int kDescriptionLength = 80;
    static constexpr int kICAOLength = 5;

    // Bits of `attributeFlags`, one per attribute letter of the NDB text.
    static constexpr std::uint8_t kAttrA = 0x01;
    static constexpr std::uint8_t kAttrL = 0x02;  // landable
    static constexpr std::uint8_t kAttrT = 0x04;
    static constexpr std::uint8_t kAttrS = 0x08;
    static constexpr std::uint8_t kAttrF = 0x10;
    static constexpr std::uint8_t kAttrM = 0x20;

    std::uint8_t attributeFlags;
    NAVcustomChar_T shortName[kShortNameLength];
    les32 latitudeLLS;      // 1/100 arc-second, north positive
    les32 longitudeLLS;     // 1/100 arc-second, east positive
    les16 elevationMeters;  // 0: unknown (sea level is stored as 1)
    NAVcustomChar_T longDescription[kDescriptionLength];
    char ICAO[kICAOLength];  // A-Z and 0-9, zero bytes after a shorter identifier

    // Blank name and description, position 0, unknown elevation, no attributes, no ICAO.
    void Init();
    bool ElevationIsUnknown() const { return elevationMeters == 0; }
    void SetElevationUnknown() { elevationMeters = 0; }
    bool IsLandable() const { return (attributeFlags & kAttrL) != 0; }
};

#pragma pack(pop)

static_assert(sizeof(NAVdbHeader_v1) == 96);
static_assert(sizeof(NAVdbHeader) == 100);
static_assert(sizeof(NAVdbPoint) == 103);
static_assert(alignof(NAVdbHeader) == 1 && alignof(NAVdbPoint) == 1);

constexpr int kNAVdbHeaderBytes = sizeof(NAVdbHeader);
constexpr int kNAVdbPointBytes = sizeof(NAVdbPoint);
