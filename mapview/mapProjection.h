// Map units of an image to geographic positions and back, through the site coordinates
// of the toolkit with the image's home point as origin.
#pragma once

#include "LLSpoint.h"
#include "mapOutline.h"

struct LonLat {
    double lon;  // degrees, east positive
    double lat;  // degrees, north positive
};

// Sets the program-wide site origin (coordint.h) to `home` when constructed: one
// projection is in use at a time.
class MapProjection {
  public:
    explicit MapProjection(const NavLatLongPoint& home);

    // The position a map point stands for, in degrees to 1/100 arc-second. Latitudes are
    // kept within +-90 degrees; longitudes are not wrapped at +-180.
    LonLat ToLonLat(const MapPointD& p) const;
    // A position in map units, not rounded to the unit.
    MapPointD ToMap(const NavLatLongPoint& p) const;

    const NavLatLongPoint& Home() const { return m_home; }

  private:
    NavLatLongPoint m_home;
};

// Map units per km: a map unit is 4096 cm.
constexpr double kMapUnitsPerKm = 100000.0 / 4096.0;
