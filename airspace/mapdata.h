// The instrument's map data image: one block of at most 65536 bytes holding a
// 90-byte header, an array of 32-byte airspace summaries and the shape records.
// All records are packed little-endian; no field is a C++ bit-field.
//
// Images from outside (NDB files) are trusted only after blob_AOK() has checked
// them against the number of bytes actually present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "custchar.h"
#include "le_types.h"
#include "mapTypes.h"

#pragma pack(push, 1)

struct MapLatLongPointBASE {
    les32 latitude;   // 1/100 arc-second, north positive
    les32 longitude;  // 1/100 arc-second, east positive
};

struct NAVmapHeaderT {
    static constexpr std::uint16_t kMagicNumber = 0xDEAD;
    static constexpr std::uint8_t kChecksumSeed = 227;
    static constexpr std::uint32_t kMaxImageBytes = 65536;

    le16 magicNumber;
    std::uint8_t checkSum;
    std::uint8_t unused_1;
    le32 aggregateLength;  // header, summaries and shapes
    MapLatLongPointBASE mapHomePoint;
    le16 ASarrayOffset;
    le16 AScnt;
    le32 shapeArrayOffset;
    char airspaceFileComment[66];

    // All 90 bytes zero except the magic number.
    NAVmapHeaderT();

    // 227 XOR every byte from the start of the header up to aggregateLength, but
    // never beyond `bytesPresent` bytes (this header being the first of them).
    std::uint8_t blockChecksum(std::size_t bytesPresent) const;
    // Stores the checksum byte that makes blockChecksum() 0.
    void setCheckSum(std::size_t bytesPresent);
    // The image starting at this header, of which `bytesPresent` bytes are
    // readable, is sound: see ::blob_AOK.
    bool blob_AOK(std::size_t bytesPresent) const;
};
static_assert(sizeof(NAVmapHeaderT) == 90);

// One airspace: its name, limits, map box and where its shape records are.
// Byte 31 holds the type in bits 0-6 and nonClosedAirspace in bit 7.
struct AirSpaceSummary {
    static constexpr std::size_t kNameLength = 12;

    NAVcustomChar_T name[kNameLength];  // 0-terminated only when shorter
    MapAltitudeT floor;
    MapAltitudeT ceiling;
    Map_XY_BoundingBox boundingBox;
    le16 shapeStorageHandle;  // first shape record, counted from shapeArrayOffset
    std::uint8_t shapeCnt;
    std::uint8_t typeAndFlags;

    AirSpaceSummary();  // all 32 bytes zero

    AirspaceTypeT type() const { return static_cast<AirspaceTypeT>(typeAndFlags & 0x7F); }
    void setType(AirspaceTypeT t) {
        typeAndFlags = static_cast<std::uint8_t>((typeAndFlags & 0x80) | (t & 0x7F));
    }
    bool nonClosedAirspace() const { return (typeAndFlags & 0x80) != 0; }
    void setNonClosedAirspace(bool on) {
        typeAndFlags = static_cast<std::uint8_t>((typeAndFlags & 0x7F) | (on ? 0x80 : 0));
    }
};
static_assert(sizeof(AirSpaceSummary) == 32);

// The word that starts every shape record: bits 0-11 the record's length in bytes
// (this word included), bits 12-15 its type. Records are built in place in the
// image (placement new at any address: everything here has alignment 1).
struct BaseShapeStorage {
    enum BaseShapeType : std::uint8_t { Unknown = 0, Polygon = 1, ConicSpline = 2 };
    static constexpr std::uint16_t MaxBytesLength = 4095;

    le16 lengthAndType;

    BaseShapeStorage(std::uint16_t bytesLength, BaseShapeType type)
        : lengthAndType(static_cast<std::uint16_t>((bytesLength & 0x0FFF) | (type << 12))) {}

    BaseShapeType GetType() const { return static_cast<BaseShapeType>(lengthAndType >> 12); }
    std::uint16_t GetLength() const { return lengthAndType & 0x0FFF; }
};
static_assert(sizeof(BaseShapeStorage) == 2);

// A polygon record: the header word and n points of 4 bytes. Only the first point
// is a member; the others follow it in the image and are reached through
// GetPoint/SetPoint, which the caller keeps within the record.
struct PolygonStorage : BaseShapeStorage {
    MapXYpointBASE firstPoint;

    explicit PolygonStorage(std::uint16_t n)
        : BaseShapeStorage(sizeRequired(n), Polygon), firstPoint{0, 0} {}

    static constexpr std::uint16_t sizeRequired(std::uint16_t n) {
        return static_cast<std::uint16_t>(2 + 4 * n);
    }
    static constexpr std::uint16_t MaxAllowedPoints() { return 1023; }
    std::uint16_t PointCount() const { return (GetLength() - 2) / 4; }

    MapXYpointBASE GetPoint(std::size_t i) const;
    void SetPoint(std::size_t i, const MapXYpointBASE& p);
};
static_assert(sizeof(PolygonStorage) == 6);
static_assert(PolygonStorage::sizeRequired(PolygonStorage::MaxAllowedPoints()) <=
              BaseShapeStorage::MaxBytesLength);

// A conic record: a circular arc of at most 90 degrees from start to finish whose
// end tangents meet at arcControl. Always 14 bytes (header word 0x200E).
struct ConicSplineStorage : BaseShapeStorage {
    MapXYpointBASE start;
    MapXYpointBASE finish;
    MapXYpointBASE arcControl;

    ConicSplineStorage(const MapXYpointBASE& s, const MapXYpointBASE& f, const MapXYpointBASE& c)
        : BaseShapeStorage(sizeof(ConicSplineStorage), ConicSpline),
          start(s),
          finish(f),
          arcControl(c) {}
};
static_assert(sizeof(ConicSplineStorage) == 14);

#pragma pack(pop)

// Message text thrown when an airspace would need more shape records than the
// 8-bit shapeCnt can count.
extern const char* const kTooManyShapesText;

// Counts one more shape record of an airspace, throwing kTooManyShapesText
// rather than letting the count wrap.
void countShapeRecord(std::uint8_t& shapeCnt);

// Checks an image of which `bytesPresent` bytes are readable at `image`: the magic
// number, a length between 90 bytes and both `bytesPresent` and 65536, a zero
// checksum, a summary array and shape area inside the length, and for every
// summary, shape records of at least 2 bytes (conics 14) that lie wholly inside
// the length. Reads nothing beyond the first min(bytesPresent, aggregateLength)
// bytes. A null image is not sound.
bool blob_AOK(const void* image, std::size_t bytesPresent);

// What makes such an image unsound, as a fixed text for the user ("the map data fails
// its checksum"), or nullptr when blob_AOK() accepts it.
const char* MapImageProblem(const void* image, std::size_t bytesPresent);

// `n` bytes of a map data image as NDB "A" lines: each line starts with a line end and
// "A ", then up to 20 values each followed by a comma; a line end follows the last.
// (An image of 3 bytes AD DE 03 gives "\nA 173,222,3,\n".)
std::string MapDataLines(const std::uint8_t* image, std::size_t n);

// Walks the shape records of one summary, never leaving the first `limit` bytes
// of the image. next() yields each record in turn and returns false at the end or
// when a record does not fit (then failed() is true).
class ShapeRecordCursor {
  public:
    ShapeRecordCursor(const std::uint8_t* image, std::size_t limit, std::uint32_t shapeArrayOffset,
                      const AirSpaceSummary& summary);
    bool next(const BaseShapeStorage*& record);
    bool failed() const { return m_failed; }

  private:
    const std::uint8_t* m_image;
    std::size_t m_limit;
    std::size_t m_pos;
    unsigned m_left;
    bool m_failed = false;
};

// The process-wide current image: the converters point it at the image they
// build, the check program at an image that passed blob_AOK(). Readers bound
// every access by bytesPresent().
class PF_MapDataAccessor {
  public:
    // A null pointer, or fewer bytes than a header, means no map data.
    static void SetBlobAddress(void* image, std::size_t bytesPresent);
    static NAVmapHeaderT* GetMapHdr() { return pMapHdr; }
    static bool airspaceDataAvailable() { return pMapHdr != nullptr; }
    static std::size_t bytesPresent() { return s_bytesPresent; }
    // The following need an image (airspaceDataAvailable()).
    static std::uint16_t airSpaceSummaryCnt() { return pMapHdr->AScnt; }
    static std::uint8_t* airSpaceSummaryBytes() { return imageBytes() + pMapHdr->ASarrayOffset; }
    static std::uint8_t* shapeBytes() { return imageBytes() + pMapHdr->shapeArrayOffset; }
    // The bytes that may be read: aggregateLength, but never more than present.
    static std::size_t readableBytes();

  private:
    static std::uint8_t* imageBytes() { return reinterpret_cast<std::uint8_t*>(pMapHdr); }

    static NAVmapHeaderT* pMapHdr;
    static std::size_t s_bytesPresent;
};
