/*
 * Simulates a glider step by step and stores each step in the log as a fix of the chosen type,
 * keeping its B record text as well. A private generator drives every random choice, so one seed
 * yields one flight everywhere. Every 120 fixes choosePhase picks tow, glide or thermal. Each step
 * advances time, heading, position and altitude, and fillFix copies that state into the fields the
 * fix's class has.
 */
#include "flightGenerator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// A generator of our own: the standard distributions may differ between libraries.
class Dice {
  public:
    explicit Dice(std::uint32_t seed) : state(seed * 2654435761u + 1) {}
    // Advances a linear congruential step modulo 2^32 and drops the low 8 bits, the least random
    // of such a generator; the result covers lo..hi inclusive, so roll(1, 4) gives one of 4
    // values.
    int roll(int lo, int hi) {
        state = state * 1664525u + 1013904223u;
        return lo + static_cast<int>((state >> 8) % static_cast<std::uint32_t>(hi - lo + 1));
    }

  private:
    std::uint32_t state;
};

struct Glider {
    // The position uses the fix's unit: 48.1 degrees × 60000 = 2,886,000 thousandths of a minute.
    double lat = 48.1 * 60000;  // thousandths of a minute
    double lon = 11.3 * 60000;
    double altitude = 520;  // metres
    int heading = 90;       // degrees
    int speed = 0;          // km/h over ground
    int turn = 0;           // degrees per second, 0 in a glide
    double climb = 0;       // m/s
};

int wrap360(int degrees) {
    return ((degrees % 360) + 360) % 360;
}

// One phase a while: the tow, a thermal (circling and climbing) or a glide.
void choosePhase(Glider& g, Dice& dice, std::size_t i) {
    // Phases change only at multiples of 120, so fixes 0 and 120 both fall in the tow: straight
    // flight, climbing 3 m/s at 120 km/h.
    if (i < 150) {
        g.turn = 0, g.climb = 3, g.speed = 120;
    } else if (dice.roll(0, 2) == 0) {
        g.turn = 0, g.climb = -1.2, g.speed = dice.roll(90, 170);
    } else {
        g.turn = dice.roll(0, 1) ? 12 : -12, g.climb = dice.roll(5, 35) / 10.0,
        g.speed = dice.roll(70, 100);
    }
}

void fillFix(loggerBasicFix& fix, const Glider& g, std::int32_t utc, Dice& dice) {
    fix.UTCseconds = utc;
    fix.lat_TofM = static_cast<std::int32_t>(std::lround(g.lat));
    fix.long_TofM = static_cast<std::int32_t>(std::lround(g.lon));
    fix.valid = dice.roll(0, 200) != 0;
    // Pressure altitude is clamped to the range the log stores; GPS altitude sits about 35 m above
    // it, give or take 3 m.
    fix.Palt_M = static_cast<std::int16_t>(std::clamp(std::lround(g.altitude), -499L, 7692L));
    fix.Galt_M = static_cast<std::int16_t>(std::lround(g.altitude) + 35 + dice.roll(-3, 3));
    if (auto* e = dynamic_cast<loggerEngineeringFix*>(&fix)) {
        e->g_H = static_cast<std::int16_t>((g.turn ? 140 : 100) + dice.roll(-8, 8));
        e->tas_kph = static_cast<std::int16_t>(g.speed + dice.roll(-4, 4));
        e->trackSpeed_kph = static_cast<std::int16_t>(g.speed + dice.roll(-15, 15));
        e->trackDirectionTrue = static_cast<std::int16_t>(g.heading);
    }
    if (auto* c = dynamic_cast<loggerCompassEngineeringFix*>(&fix)) {
        c->compassTrueHeading = static_cast<std::int16_t>(wrap360(g.heading + dice.roll(-5, 5)));
        c->compassPitchUp = static_cast<std::int8_t>(dice.roll(-6, 6));
        // The roll follows the turn's sign: a positive turn gives -40, a negative one 40, and a
        // glide 0.
        c->compassRollLeft = static_cast<std::int8_t>(g.turn > 0 ? -40 : g.turn < 0 ? 40 : 0);
    }
}

}  // namespace

std::vector<std::string> generateFlight(loggerFilePC& log, std::uint8_t fixType, std::size_t count,
                                        std::uint32_t seed) {
    log.reset();
    if (!log.setFixType(fixType)) throw std::runtime_error("no such fix type");
    Dice dice(seed);
    Glider g;
    loggerFixSet set;
    loggerBasicFix& fix = set.of(fixType);
    std::vector<std::string> records;
    // Times start at 09:30:00 UTC, which is 34200 seconds.
    std::int32_t utc = 9 * 3600 + 30 * 60;
    // A minute of latitude is 1852 m, so a thousandth is 1.852 m; longitude is scaled further by
    // cos(48.1°).
    const double metresPerThousandth = 1.852;
    const double pi = std::acos(-1.0);
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 120 == 0) choosePhase(g, dice, i);
        // Mostly every 2 s; now and then a pause that needs the full form.
        const int dt = dice.roll(0, 150) == 0 ? dice.roll(17, 60) : dice.roll(1, 4);
        utc += dt;
        g.heading = wrap360(g.heading + g.turn * dt);
        const double metres = g.speed / 3.6 * dt;
        g.lat += metres * std::cos(g.heading * pi / 180) / metresPerThousandth;
        g.lon += metres * std::sin(g.heading * pi / 180) / metresPerThousandth /
                 std::cos(48.1 * pi / 180);
        g.altitude = std::clamp(g.altitude + g.climb * dt + dice.roll(-2, 2), 300.0, 3000.0);
        fillFix(fix, g, utc, dice);
        if (!log.addFix(fix)) throw std::runtime_error("the flight does not fit the log buffer");
        records.emplace_back();
        fix.formatBRecord(records.back());
        // A release event comes at fix 150, the end of the tow; pilot events come at fixes 500,
        // 1500, 2500 and so on, one second after the fix.
        if (i == 150)
            log.addEvent(static_cast<std::uint32_t>(utc), eventTypeOfCode("STA"), "release");
        if (i % 1000 == 500)
            log.addEvent(static_cast<std::uint32_t>(utc + 1), eventTypeOfCode("PEV"),
                         "pilot event");
    }
    return records;
}
