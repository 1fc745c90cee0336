// The simulated instrument's flight logs: the generated flight, the signed log it offers,
// and the logs it receives, against the PC's side of channel 1.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dlxferpc.h"
#include "flightGenerator.h"
#include "flightLogOptions.h"
#include "simFlightLog.h"
#include "vali.h"

namespace fs = std::filesystem;

namespace {

// Returns the whole file as bytes, with no line-ending translation.
std::string readFile(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

class Scratch {
  public:
    // Creates a fresh folder, named by the steady clock's tick count, and makes it the current
    // directory, so the tests' relative file names land inside it.
    Scratch() : old(fs::current_path()) {
        dir = fs::temp_directory_path() /
              ("simFlightLog_" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    // Restores the old directory before removing this one; the error_code form keeps a failed
    // removal from throwing out of the destructor.
    ~Scratch() {
        fs::current_path(old);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

  private:
    fs::path old, dir;
};

// Channel 1 of both sides, messages passed across as the multiplexer would.
struct Channels {
    // Four zeroed 601-byte arrays back the in and out buffers of both sides.
    std::array<std::uint8_t, 601> s[4]{};
    PCLbuffer simIn{s[0].data(), 601, 1}, simOut{s[1].data(), 601, 1};
    PCLbuffer pcIn{s[2].data(), 601, 1}, pcOut{s[3].data(), 601, 1};
    PCLchannel sim{simIn, simOut}, pc{pcIn, pcOut};

    // Moves everything in `from` except its first byte to the end of `to`, then empties `from`; an
    // empty buffer is left alone.
    static void pass(PCLbuffer& from, PCLbuffer& to) {
        if (from.isEmpty()) return;
        to.append(from.data() + 1, from.size() - 1u);
        from.clear();
    }
};

struct PcSide {
    // Members are built in declaration order, so the channels and the zeroed buffer exist before
    // log and xfer are given them.
    PcSide()
        : buffer(new std::uint8_t[loggerFile::kLogBufferSize]()),
          log(buffer.get(), loggerFile::kLogBufferSize),
          xfer(channels.pc, log, store) {}
    Channels channels;
    std::unique_ptr<std::uint8_t[]> buffer;
    loggerFilePC log;
    PC_DLxferFuncs store;
    DataLogTransfer xfer;
};

// Each round runs one sim slice, carries its output to the PC, runs one PC slice and carries the
// reply back. A finished PC transfer is reset so it can serve the next one. The 200000-round cap
// turns a stalled exchange into a failed assertion instead of a hang.
void run(SimFlightLog& sim, PcSide& pc, int transfers) {
    for (int i = 0; i < 200000 && sim.transfersDone() < transfers; ++i) {
        sim.timeSlice(true);
        Channels::pass(pc.channels.simOut, pc.channels.pcIn);
        if (pc.xfer.timeSlice() == DataLogTransfer::FINISHED) pc.xfer.reset();
        Channels::pass(pc.channels.pcOut, pc.channels.simIn);
    }
    ASSERT_EQ(sim.transfersDone(), transfers);
}

std::vector<std::string> bRecordsOf(const std::string& igc) {
    std::vector<std::string> out;
    std::istringstream in(igc);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == 'B') out.push_back(line.substr(0, line.size() - 1));
    return out;
}

TEST(generateFlight, FixesOfEachTypeReadBackAsGenerated) {
    std::vector<std::uint8_t> buffer(loggerFile::kLogBufferSize);
    loggerFilePC log(buffer.data(), buffer.size());
    // Each of the three fix types is generated, read back and compared record by record.
    for (std::uint8_t type : {kBasicFix, kEngineeringFix, kCompassFix}) {
        SCOPED_TRACE(int(type));
        const std::vector<std::string> records = generateFlight(log, type, 5000);
        ASSERT_EQ(records.size(), 5000u);
        EXPECT_EQ(log.fixType(), type);
        EXPECT_EQ(log.checkStorage(), "");
        loggerFixReader reader(log);
        std::string line;
        std::size_t full = 0, i = 0;  // bytes beyond the delta forms
        for (; const loggerBasicFix* f = reader.next(); ++i) {
            f->formatBRecord(line);
            ASSERT_EQ(line, records[i]) << i;
        }
        EXPECT_EQ(i, records.size());
        // Both forms occur.
        full = log.fixesLength() - 5000 * (type == kBasicFix         ? 5
                                           : type == kEngineeringFix ? 8
                                                                     : 12);
        EXPECT_GE(full, 90u);
        EXPECT_GE(log.numberOfEvents(), 5u);
        // Generating again into the same log must give the same records, so generation repeats
        // exactly.
        EXPECT_EQ(generateFlight(log, type, 5000), records);
    }
}

TEST(SimFlightLog, OffersASignedLogThePCWritesAsItsFixes) {
    Scratch scratch;
    PcSide pc;
    SimFlightLog::Options o;
    o.generateType = kCompassFix;
    o.generateFixes = 3000;
    o.saveFixes = "fixes.txt";
    SimFlightLog sim(pc.channels.sim, o);
    // A log waiting to be offered keeps the sim busy until the transfer is done.
    EXPECT_FALSE(sim.idle());
    run(sim, pc, 1);
    EXPECT_TRUE(sim.idle());
    EXPECT_EQ(pc.store.lastFileName(), "37FQ0421.IGC");
    EXPECT_NO_THROW(validateIGCFile("37FQ0421.IGC"));
    const std::string fixes = readFile("fixes.txt");
    // B records are compared as text, so the fixes saved by the sim and the IGC written by the PC
    // must agree on every fix.
    EXPECT_EQ(bRecordsOf(readFile("37FQ0421.IGC")), bRecordsOf(fixes));
    EXPECT_EQ(bRecordsOf(fixes).size(), 3000u);
    const std::string events = sim.takeEvents();
    EXPECT_NE(events.find("offering its flight log: fix type 2, 3000 fixes"), std::string::npos);
    EXPECT_NE(events.find("flight log transfer finished (ok): Flight Log is saved as file"),
              std::string::npos);
}

// The instrument offers a log loaded from an IGC file, then asks for the PC's log and
// keeps it.
TEST(SimFlightLog, LoadsOffersAndReceives) {
    Scratch scratch;
    {
        PcSide maker;
        SimFlightLog::Options o;
        o.generateType = kEngineeringFix;
        o.generateFixes = 800;
        SimFlightLog sim(maker.channels.sim, o);
        run(sim, maker, 1);
    }
    // Renamed so that the name the PC writes to later is a new file that can be compared with this
    // one.
    fs::rename("37FQ0421.IGC", "flight.IGC");
    PcSide pc;
    // The PC side holds this same log, so it has one to send when the sim asks.
    ASSERT_TRUE(pc.log.load("flight.IGC", false));
    SimFlightLog::Options o;
    o.loadIgc = "flight.IGC";
    o.saveFixes = "fixes.txt";
    o.requestLog = true;
    o.saveIgc = "received.IGC";
    o.saveBinary = "received.bin";
    SimFlightLog sim(pc.channels.sim, o);
    // Two transfers: the sim's offer of the loaded log and its request for the PC's log.
    run(sim, pc, 2);
    EXPECT_TRUE(sim.idle());
    // Offered from the file and written again by the PC: the same file.
    EXPECT_EQ(readFile("37FQ0421.IGC"), readFile("flight.IGC"));
    EXPECT_EQ(bRecordsOf(readFile("fixes.txt")), bRecordsOf(readFile("flight.IGC")));
    // The PC's log (the one it received) back on the instrument.
    EXPECT_EQ(readFile("received.IGC"), readFile("flight.IGC"));
    std::vector<std::uint8_t> buffer(loggerFile::kLogBufferSize);
    loggerFilePC back(buffer.data(), buffer.size());
    ASSERT_TRUE(back.load("received.bin", true));
    EXPECT_EQ(back.numberOfFixes(), 800u);
    const std::string events = sim.takeEvents();
    EXPECT_NE(events.find("asking the PC for its flight log"), std::string::npos);
    EXPECT_NE(events.find("flight log received: fix type 1, 800 fixes"), std::string::npos);
}

// Each file that gives no log to offer is named with what is wrong, in words of the
// program (no names of the loader's classes).
TEST(SimFlightLog, FilesThatCannotBeLoaded) {
    Scratch scratch;
    Channels c;
    // Holds text that is neither an IGC file nor long enough to be read as a binary log.
    std::ofstream("AREA.NDB", std::ios::binary) << "V TORVEKNAV4\r\nP \"HOME\"\r\n";
    const struct {
        const char* igc;
        const char* binary;
        std::string message;
    } cases[] = {
        {"missing.IGC", "", "Can't open IGC file missing.IGC: "},
        {"AREA.NDB", "", "AREA.NDB holds no flight log: it is not an IGC file"},
        {"", "AREA.NDB", "AREA.NDB holds no flight log: the file is too short"},
    };
    // Each failure must come from the constructor and read as one line in the program's words: no
    // "logger" and no newline.
    for (const auto& k : cases) {
        SimFlightLog::Options o;
        o.loadIgc = k.igc;
        o.loadBinary = k.binary;
        try {
            SimFlightLog log(c.sim, o);
            ADD_FAILURE() << k.message << ": loaded";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_TRUE(what.starts_with(k.message)) << what;
            EXPECT_EQ(what.find("logger"), std::string::npos) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
    // With no options nothing is loaded or generated, so a time slice must put nothing on the
    // channel.
    SimFlightLog::Options none;
    SimFlightLog idle(c.sim, none);
    EXPECT_TRUE(idle.idle());
    idle.timeSlice(true);
    EXPECT_TRUE(c.simOut.isEmpty());
}

}  // namespace

namespace {

// args is owned by value, so the char pointers into its strings stay valid for the whole loop.
// Values such as "f.txt" are not options, so each call must move i past a value it consumed; the
// first refusal stops parsing.
bool parse(std::vector<std::string> args, SimFlightLog::Options& o) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    for (int i = 0; i < int(argv.size()); ++i)
        if (!parseFlightLogOption(int(argv.size()), argv.data(), i, o)) return false;
    return true;
}

TEST(flightLogOptions, ReadsEveryOptionAndRefusesBadValues) {
    SimFlightLog::Options o;
    ASSERT_TRUE(
        parse({"--log-generate", "engineering:4000", "--log-fixes", "f.txt", "--log-request",
               "--log-save-igc", "r.IGC", "--log-save-binary", "r.bin", "--log-chunk", "64"},
              o));
    EXPECT_EQ(o.generateType, kEngineeringFix);
    EXPECT_EQ(o.generateFixes, 4000u);
    EXPECT_EQ(o.saveFixes, "f.txt");
    EXPECT_TRUE(o.requestLog);
    EXPECT_EQ(o.saveIgc, "r.IGC");
    EXPECT_EQ(o.saveBinary, "r.bin");
    EXPECT_EQ(o.chunkSize, 64u);
    // The same Options is parsed again; the load fields must be set without clearing the earlier
    // ones being needed.
    ASSERT_TRUE(parse({"--log-igc", "a.IGC", "--log-binary", "b.bin"}, o));
    EXPECT_EQ(o.loadIgc, "a.IGC");
    EXPECT_EQ(o.loadBinary, "b.bin");
    // Refused: an unknown fix type, a count of 0, a missing count, a chunk of 599, a chunk that is
    // not a number, a missing value, an unknown option and an option from another group.
    for (const auto& bad : std::vector<std::vector<std::string>>{{"--log-generate", "glider:10"},
                                                                 {"--log-generate", "basic:0"},
                                                                 {"--log-generate", "basic"},
                                                                 {"--log-chunk", "599"},
                                                                 {"--log-chunk", "x"},
                                                                 {"--log-igc"},
                                                                 {"--log-other", "x"},
                                                                 {"--link"}}) {
        SimFlightLog::Options p;
        EXPECT_FALSE(parse(bad, p)) << bad[0];
    }
}

}  // namespace
