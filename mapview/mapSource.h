// The files that carry map data, told apart by their content: an NDB file, the output
// of a conversion program (comments and "A" lines), a database image written by
// ptchk32 -f, or a bare map data image.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A file without map data that can be shown; the message says why, for the user, and
// starts with the file name.
class MapSourceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class MapSourceKind { kNdbFile, kConverterOutput, kDatabaseImage, kMapImage };

struct MapSource {
    MapSourceKind kind = MapSourceKind::kMapImage;
    std::vector<std::uint8_t> image;  // passed blob_AOK; its home point lies on the earth
    int clipKm = 0;                   // the clip distance the text states; 0: none stated
    std::vector<std::string> notes;   // problems of the file that left its map data sound
};

// The map data in `bytes`, the content of the file `name`. Throws MapSourceError.
MapSource ReadMapSource(const std::string& bytes, const std::string& name);

// The clip distance of the last clip sentence of a conversion report in `text`; 0 when
// there is none.
int ClipDistanceStated(const std::string& text);
