// Small builders for flight log tests: fixes of each type, a log on its own buffer, a
// sink that keeps the lines it is given.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "logger.h"
#include "loggerpc.h"
#include "outputIGC_base.h"

namespace logtest {

// 12:00:04 UTC at 50°12.400' N 10°48.600' E, 523 m pressure and 561 m GNSS altitude.
inline loggerBasicFix basicFix(std::int32_t utc = 43204, std::int32_t lat = 3012400,
                               std::int32_t lon = 648600, std::int16_t palt = 523,
                               std::int16_t galt = 561, bool valid = true) {
    loggerBasicFix f;
    f.UTCseconds = utc;
    f.lat_TofM = lat;
    f.long_TofM = lon;
    f.Palt_M = palt;
    f.Galt_M = galt;
    f.valid = valid;
    return f;
}

inline loggerEngineeringFix engineeringFix(const loggerBasicFix& b, std::int16_t gH = 100,
                                           std::int16_t tas = 95, std::int16_t speed = 102,
                                           std::int16_t track = 271) {
    loggerEngineeringFix f;
    static_cast<loggerBasicFix&>(f) = b;
    f.g_H = gH;
    f.tas_kph = tas;
    f.trackSpeed_kph = speed;
    f.trackDirectionTrue = track;
    return f;
}

inline loggerCompassEngineeringFix compassFix(const loggerEngineeringFix& e,
                                              std::int16_t heading = 265, std::int8_t pitch = -3,
                                              std::int8_t roll = 12) {
    loggerCompassEngineeringFix f;
    static_cast<loggerEngineeringFix&>(f) = e;
    f.compassTrueHeading = heading;
    f.compassPitchUp = pitch;
    f.compassRollLeft = roll;
    return f;
}

// Serial 42, 15 July 2023, Anna Smith in an LS8 "AS": the file name is 37FQ0421.IGC.
inline void describeFlight(loggerFilePC& log, std::uint32_t initialPressure = 101324) {
    log.header().serialNumber = 42;
    log.header().startDate = 150723;
    setHeaderText(log.header().pilot, "Anna Smith");
    setHeaderText(log.header().gliderType, "LS8");
    setHeaderText(log.header().competitionID, "AS");
    log.header().initialPressure = initialPressure;
}

// A loggerFilePC on a buffer it owns, reset to the header defaults.
struct OwnedLog {
    explicit OwnedLog(std::size_t size = loggerFile::kLogBufferSize)
        : buffer(new std::uint8_t[size]()), log(buffer.get(), size) {
        log.reset();
    }
    std::unique_ptr<std::uint8_t[]> buffer;
    loggerFilePC log;
};

// Keeps every line; refuses the line numbered refuseAt (1-based) when set.
class LineSink : public outputIGC_base {
  public:
    bool open() override {
        opened = true;
        return openResult;
    }
    bool close() override {
        closed = true;
        return true;
    }
    bool writeLine(const char* text) override {
        if (refuseAt != 0 && lines.size() + 1 == refuseAt) return false;
        lines.emplace_back(text);
        return true;
    }
    void endOfRecords() override { endAt = lines.size(); }
    bool writeBytes(const void*, std::size_t) override { return false; }

    std::vector<std::string> lines;
    std::size_t endAt = 0;
    std::size_t refuseAt = 0;
    bool openResult = true;
    bool opened = false;
    bool closed = false;
};

// Every fix of a log, as read back from its storage.
template <typename Fix>
std::vector<Fix> readFixes(const loggerFile& log) {
    std::vector<Fix> out;
    loggerFixReader reader(log);
    while (const loggerBasicFix* f = reader.next()) out.push_back(dynamic_cast<const Fix&>(*f));
    return out;
}

template <typename Fix>
void expectSameFixes(const std::vector<Fix>& got, const std::vector<Fix>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i].sameAs(want[i])) << "fix " << i;
}

// A flight of fixes 1..40 s apart that wander, climb and sink enough to need both forms;
// every value fits its stored bits and its B record column.
template <typename Fix>
std::vector<Fix> randomFlight(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<Fix> fixes;
    Fix f;
    f.UTCseconds = 30000;
    f.lat_TofM = 2900000;
    f.long_TofM = -600000;
    for (std::size_t i = 0; i < n; ++i) {
        f.UTCseconds += pick(0, 9) == 0 ? pick(17, 40) : pick(1, 16);
        f.lat_TofM += pick(-300, 300);
        f.long_TofM += pick(-300, 300);
        f.valid = pick(0, 20) != 0;
        f.Palt_M = static_cast<std::int16_t>(std::clamp(f.Palt_M + pick(-140, 140), -499, 7692));
        f.Galt_M = static_cast<std::int16_t>(std::clamp(f.Galt_M + pick(-140, 140), -400, 9000));
        if constexpr (std::is_base_of_v<loggerEngineeringFix, Fix>) {
            f.g_H = static_cast<std::int16_t>(std::clamp(f.g_H + pick(-40, 40), -999, 999));
            f.tas_kph = static_cast<std::int16_t>(std::clamp(f.tas_kph + pick(-20, 20), 0, 511));
            f.trackSpeed_kph =
                static_cast<std::int16_t>(std::clamp(f.trackSpeed_kph + pick(-40, 40), 0, 511));
            f.trackDirectionTrue = static_cast<std::int16_t>(pick(0, 359));
        }
        if constexpr (std::is_same_v<loggerCompassEngineeringFix, Fix>) {
            f.compassTrueHeading = static_cast<std::int16_t>(pick(0, 359));
            f.compassPitchUp = static_cast<std::int8_t>(pick(-90, 90));
            f.compassRollLeft = static_cast<std::int8_t>(pick(-90, 90));
        }
        fixes.push_back(f);
    }
    return fixes;
}

// A fresh folder made the current directory for the life of the object.
class ScratchFolder {
  public:
    ScratchFolder() : old(std::filesystem::current_path()) {
        static std::atomic<int> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir = std::filesystem::temp_directory_path() /
              ("logger_test_" + std::to_string(stamp) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    ~ScratchFolder() {
        std::filesystem::current_path(old);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    const std::filesystem::path& path() const { return dir; }

  private:
    std::filesystem::path old;
    std::filesystem::path dir;
};

inline std::string readFile(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
}

}  // namespace logtest
