#include "xfer32run.h"

#include <memory>
#include <new>
#include <optional>
#include <ostream>

#include "console.h"
#include "dbxfer.h"
#include "dbxferPC.h"
#include "dlxfer.h"
#include "dlxferpc.h"
#include "hostlink.h"
#include "loggerpc.h"
#include "pcldiag.h"
#include "pclmulti.h"
#include "strprintf.h"
#include "xfer32args.h"
#include "xfer32report.h"

namespace {

constexpr int kVersionMajor = 2;
constexpr int kVersionMinor = 10;
constexpr int kEscape = 27;
// A log file named with -i or -b that cannot be loaded.
constexpr int kFileErrorExit = 2;
// The run ended with work left undone: stopped (Esc) while a transfer was under way, so
// that what it carried is not whole anywhere, or the connection to the instrument was lost
// and the user ended the wait for it.
constexpr int kCutOffExit = 3;
// While the port is gone: how long the keyboard is waited on between tries to open it.
constexpr std::uint32_t kReopenEveryMs = 1000;
// Windows announces a function key with 0 and a cursor or editing key with 0xE0, each
// followed by the key's code.
constexpr int kFunctionKeyPrefix = 0;
constexpr int kExtendedKeyPrefix = 0xE0;

int pressAnyKey(Xfer32Env& env, int result) {
    env.out << "Press any key to exit..." << std::flush;
    env.console.waitForKey();
    env.out << "\n";
    return result;
}

int usage(Xfer32Env& env) {
    printXfer32Usage(env.out);
    return pressAnyKey(env, 0);
}

// Everything the program works with, set up once; nothing is allocated per message.
class LinkProgram {
  public:
    LinkProgram(Xfer32Env& env, const Xfer32Options& options);
    // The loop until the link ends; throws what the host link throws.
    void run();
    bool stopRequested() const { return stop; }
    // After a stop: says which transfer the stop broke off, if any; true when one was.
    bool reportCutOff();
    // Whether the run ended while it waited for a lost port to come back.
    bool endedOnLostLine() const { return lostEnd; }
    // Loads the log file named on the command line; false after the reason and "Load
    // Error".
    bool loadLog(const Xfer32Options& options);

  private:
    void listFiles();
    void readKeys();
    bool waitForPort(const std::string& reason);
    void dropTransfers();
    void showState();
    void showVersion();
    void showDiagnostics();
    void showFlightLog();
    void showFlightLogSaved();
    void offerFileList();
    void showDatabase();
    void showDatabaseStart();
    void showDatabaseSaved();
    void showDatabaseDone();
    std::string offeredFile(std::uint16_t index) const;

    Xfer32Env& env;
    std::ostream& out;
    const bool debug;
    const std::string logPath;
    PCLmultiplexer mux;
    // The flight log and the database each have a buffer of their own: the instrument may
    // offer its log while it asks for a file, and a log arriving in the buffer an upload
    // sends its points from would change the points on their way.
    std::vector<std::uint8_t> logBuffer;
    std::vector<std::uint8_t> dbBuffer;
    loggerFilePC log;
    PC_DLxferFuncs logStore;
    DataLogTransfer logTransfer;
    PC_DBxferFuncs dbStore;
    DBxfer dbTransfer;
    DiagnosticChannel diag;
    NDBfileList files;
    std::optional<HostLink> host;

    bool stop = false;
    bool lostEnd = false;
    bool versionShown = false;
    bool wantsHeaderV1 = false;
    bool listSent = false;
    bool nmeaWarned = false;
    unsigned lastLogProgress = 0;
    int lastDbProgress = 0;
    // What has been said already: the direction of the transfer under way, and the count
    // of files saved.
    DataLogTransfer::StateT shownLogDirection = DataLogTransfer::IDLE;
    DBxfer::StateT shownDbDirection = DBxfer::kIdle;
    unsigned shownLogFiles = 0;
    unsigned shownDbFiles = 0;
};

LinkProgram::LinkProgram(Xfer32Env& env, const Xfer32Options& options)
    : env(env),
      out(env.out),
      debug(options.debug),
      logPath(options.logPath),
      mux(env.clock),
      logBuffer(kDatabaseBufferSize),
      dbBuffer(kDatabaseBufferSize),
      log(logBuffer.data(), logBuffer.size()),
      logTransfer(mux.channel(1), log, logStore, [this] { mux.timeSlice(); }),
      dbStore(dbBuffer.data(), dbBuffer.size(), env.out),
      dbTransfer(mux.channel(2), dbStore, env.out),
      diag(mux.channel(0)) {
    listFiles();
    if (!options.devicePath.empty()) env.port.nameDevice(options.devicePath);
    const std::int32_t portIndex = options.devicePath.empty() ? options.portIndex : 0;
    host.emplace(
        env.port, mux,
        [this] {
            logTransfer.timeSlice();
            diag.timeSlice();
            dbTransfer.timeSlice();
        },
        portIndex, env.clock, out, debug);
}

void LinkProgram::listFiles() {
    out << strprintf("XFER32: %d NDB files found in current directory\n", int(files.m_cnt));
    for (int i = 0; i < files.m_cnt; ++i)
        if (debug) out << "file: PC:" << files.m_PClist[i] << ", NAV:" << files.name(i) << "\n";
    dbStore.setFileList(files.m_PClist, files.m_cnt);
}

bool LinkProgram::loadLog(const Xfer32Options& options) {
    if (options.logPath.empty()) return true;
    try {
        log.read(options.logPath, options.logBinary, env.err);
    } catch (const LogFileError& e) {
        out << "XFER32: " << e.what() << "\n"
            << "Load Error\n";
        return false;
    }
    printLogHeader(out, log.header());
    out << "  IGC filename for flight #1 = " << log.igcFileName(1) << "\n";
    return true;
}

void LinkProgram::run() {
    const bool keyboard = env.console.hasKeyboard();
    // The search of the first port takes a while: say what is going on before it.
    if (host->port() < 0) showState();
    for (;;) {
        readKeys();
        if (!host->timeSlice(stop)) break;
        const std::string lost = env.port.lineLost();
        // A port that fails while the search tries it is only one that did not answer.
        if (!lost.empty() && host->port() >= 0 && !waitForPort(lost)) {
            lostEnd = true;
            break;
        }
        showState();
        showVersion();
        showDiagnostics();
        showFlightLog();
        offerFileList();
        showDatabase();
        const std::uint32_t wait = host->idleWaitMs();
        if (wait > 0) {
            out.flush();
            env.port.waitForInput(wait, keyboard);
        }
    }
    out.flush();
}

// The port hung up or went away (the instrument's cable or a USB adapter pulled out):
// said once, then the port is tried again by its name every second or so, the keyboard
// waited on meanwhile, until it opens or the user stops. False when the user stopped.
bool LinkProgram::waitForPort(const std::string& reason) {
    const std::int32_t index = host->port();
    const std::string label = env.port.portLabel(index);
    dropTransfers();
    host->portLost();
    // Windows' texts end with a full stop of their own.
    const bool stopped = !reason.empty() && reason.back() == '.';
    out << "XFER32: Lost the connection to the VK40 on " << label << ": " << reason
        << (stopped ? "\n" : ".\n") << "XFER32: Waiting for " << label
        << " to come back (reconnect the cable or the USB adapter; Esc ends)...\n"
        << std::flush;
    const bool keyboard = env.console.hasKeyboard();
    for (;;) {
        readKeys();
        if (stop) {
            out << "XFER32: The connection to the VK40 was lost; nothing more was "
                   "transferred.\n";
            return false;
        }
        if (env.port.open(index, HostLink::kLinkRate)) break;
        env.port.waitForInput(kReopenEveryMs, keyboard);
    }
    out << "XFER32: " << label << " is back: connecting to the VK40 again.\n";
    host->portBack();
    return true;
}

// A transfer cut off by the lost line is given up on this side: a log or database being
// received is dropped unsaved, and the instrument starts anew what it still wants.
void LinkProgram::dropTransfers() {
    if (logTransfer.state() != DataLogTransfer::IDLE)
        out << "XFER32: The flight log transfer was cut off; nothing of it was saved.\n";
    if (dbTransfer.state() != DBxfer::kIdle)
        out << "XFER32: The database transfer was cut off; nothing of it was saved.\n";
    logTransfer.reset();
    dbTransfer.reset();
    shownLogDirection = DataLogTransfer::IDLE;
    shownDbDirection = DBxfer::kIdle;
    lastLogProgress = 0;
    lastDbProgress = 0;
    listSent = false;
}

void LinkProgram::readKeys() {
    if (!env.console.keyPressed()) return;
    if (xfer32StopKey(env.console.readKey(), env.console)) stop = true;
}

void LinkProgram::showState() {
    const char* text = host->stateChangeText();
    if (text == nullptr) return;
    out << "=== Link State: " << text << " ===\n";
    // The instrument hears the greeting and the start sentence only as an NMEA port: worth
    // saying while it is being looked for, not once it has been found.
    const HostLink::StateT state = host->currentState();
    if (!nmeaWarned && (state == HostLink::kSearching || state == HostLink::kTryingToConnect))
        out << "XFER32: ** Warning **  GPS option must be selected with GPS mode 'NMEA' !\n"
            << "XFER32: ** Warning **  NMEA baud rate must be set to 4800 or 19200 !\n";
    nmeaWarned = true;
}

void LinkProgram::showVersion() {
    const DiagVersionRecordT& v = diag.instrumentVersion();
    if (versionShown || !v.isValid()) return;
    versionShown = true;
    out << strprintf("VK40 Version %d.%02d", v.majorVersion, v.minorVersion);
    if (v.experimentalRelease != 0)
        out << strprintf(" (experimental release %d)", v.experimentalRelease);
    out << strprintf("\nVK40 serial #%d (sensor-module serial #%u)\n", int(v.instrumentSerial),
                     unsigned(v.sensorSerial));
    out << "Language selected = " << (v.isGerman() ? "German" : "English") << "\n";
    if (v.majorVersion == 2 && v.minorVersion < 4) {
        out << "Note: You should upgrade your VK40 software for the moving map !\n";
        wantsHeaderV1 = true;
    }
}

void LinkProgram::showDiagnostics() {
    char text[DiagnosticChannel::kReceiveSize + 1];
    std::size_t length = 0;
    if (diag.takePrintf(text, sizeof text, length) && debug) out << text;
}

void LinkProgram::showFlightLog() {
    const DataLogTransfer::StateT direction = logTransfer.direction();
    if (direction != shownLogDirection && direction != DataLogTransfer::IDLE)
        out << flightLogStartLine(direction, logPath) << "\n";
    shownLogDirection = direction;
    if (logTransfer.state() == DataLogTransfer::FINISHED) {
        showFlightLogSaved();
        // A fin that comes after the transfer was reported (the instrument's own, sent
        // again) ends nothing that was shown started: nothing more to say.
        if (direction != DataLogTransfer::IDLE)
            out << flightLogFinishedLine(logTransfer.reportText()) << "\n";
        logTransfer.reset();
        shownLogDirection = DataLogTransfer::IDLE;
        lastLogProgress = 0;
        return;
    }
    // Progress belongs to a transfer under way; after its end it would repeat the last
    // figure of the transfer already reported finished.
    const unsigned progress =
        direction == DataLogTransfer::IDLE ? lastLogProgress : logTransfer.progress();
    if (progress != lastLogProgress) {
        out << "Flight Log Transfer %" << progress << " Complete..\n";
        lastLogProgress = progress;
    }
    showFlightLogSaved();
}

void LinkProgram::showFlightLogSaved() {
    if (logStore.filesSaved() == shownLogFiles) return;
    shownLogFiles = logStore.filesSaved();
    out << flightLogSavedLine(logStore.lastFlightNumber(), logStore.lastFileShown()) << "\n";
}

void LinkProgram::offerFileList() {
    if (!host->linkActive()) {
        listSent = false;
        return;
    }
    if (listSent || dbTransfer.state() != DBxfer::kIdle || !dbTransfer.sendFileList(files)) return;
    listSent = true;
    if (debug) out << "HostLink: NDB file list sent to VK40...\n";
}

void LinkProgram::showDatabase() {
    // Software before 2.04 takes the 96-byte header and no map data, in every transfer
    // of the run (a transfer's reset forgets it).
    if (wantsHeaderV1 && dbTransfer.state() == DBxfer::kIdle) dbTransfer.setUseHeaderV1(true);
    showDatabaseStart();
    if (dbTransfer.state() == DBxfer::kDone) {
        showDatabaseSaved();
        showDatabaseDone();
        return;
    }
    const int progress = dbTransfer.progress();
    if (progress > 0 && progress != lastDbProgress) {
        out << "Database Transfer %" << progress << " Complete..\n";
        lastDbProgress = progress;
    }
    showDatabaseSaved();
}

void LinkProgram::showDatabaseSaved() {
    if (dbStore.filesSaved() == shownDbFiles) return;
    shownDbFiles = dbStore.filesSaved();
    out << databaseSavedLine(dbStore.lastSaved()) << "\n";
}

void LinkProgram::showDatabaseStart() {
    const DBxfer::StateT direction = dbTransfer.direction();
    if (direction != shownDbDirection && direction != DBxfer::kIdle)
        out << databaseStartLine(direction, offeredFile(dbTransfer.requestedIndex()),
                                 dbTransfer.requestedIndex())
            << "\n";
    shownDbDirection = direction;
}

void LinkProgram::showDatabaseDone() {
    const DBxferFinInfoT& fin = dbTransfer.finInfo();
    const std::string text(fin.textView());
    out << "Database Transfer completed: code=" << int(fin.code)
        << ", text=" << (text.empty() ? "(none)" : text) << "\n"
        << completionMeaning(fin.code, dbTransfer.direction(),
                             offeredFile(dbTransfer.requestedIndex()))
        << "\n";
    dbTransfer.reset();
    shownDbDirection = DBxfer::kIdle;
    lastDbProgress = 0;
}

bool LinkProgram::reportCutOff() {
    bool cut = false;
    if (logTransfer.direction() != DataLogTransfer::IDLE &&
        logTransfer.state() != DataLogTransfer::FINISHED) {
        out << (logTransfer.direction() == DataLogTransfer::RECEIVING
                    ? "XFER32: Stopped while a flight log was coming in: it was not saved.\n"
                    : "XFER32: Stopped while the flight log was being sent: the VK40 may not "
                      "have it.\n");
        cut = true;
    }
    if (dbTransfer.direction() != DBxfer::kIdle && dbTransfer.state() != DBxfer::kDone) {
        out << (dbTransfer.direction() == DBxfer::kReceiving
                    ? "XFER32: Stopped while the VK40's database was coming in: it was not "
                      "saved.\n"
                    : "XFER32: Stopped while " + offeredFile(dbTransfer.requestedIndex()) +
                          " was being sent: the VK40 may not have it whole.\n");
        cut = true;
    }
    return cut;
}

// The file of the list the instrument was offered, by its index there; "" for none.
std::string LinkProgram::offeredFile(std::uint16_t index) const {
    return index < files.m_cnt ? files.m_PClist[index] : std::string();
}

int runSession(const std::vector<std::string>& args, Xfer32Env& env) {
    Xfer32Options options;
    if (!parseXfer32Args(args, options, env.out)) return usage(env);
    std::unique_ptr<LinkProgram> program;
    try {
        program = std::make_unique<LinkProgram>(env, options);
        if (!program->loadLog(options)) return kFileErrorExit;
        program->run();
        const bool cutOff = program->endedOnLostLine() ||
                            (program->stopRequested() && program->reportCutOff());
        return cutOff ? kCutOffExit : 0;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const HostLinkError& e) {
        env.out << "Fatal error: " << e.what() << "\n";
    } catch (...) {
        env.out << "Unknown exception, program terminated\n";
    }
    const bool stopped = program && program->stopRequested();
    program.reset();
    if (stopped) return -1;
    return pressAnyKey(env, -1);
}

}  // namespace

int runXfer32(const std::vector<std::string>& args, Xfer32Env& env) {
    env.out << strprintf("XFER32: Version %d.%d\n", kVersionMajor, kVersionMinor)
            << "XFER32: Copyright (C) RAVO. All rights reserved.\n";
    if (xfer32AsksHelp(args)) return usage(env);
    if (xfer32AsksFullHelp(args)) {
        printXfer32Usage(env.out);
        return 0;
    }
    env.out << "XFER32: To stop this program, press the 'Esc' key\n"
            << "XFER32: For help, start this program by typing:     XFER32 -?\n";
    try {
        return runSession(args, env);
    } catch (const std::bad_alloc&) {
        env.out << "XFER32: Out of memory, Program Terminated !\n";
        return 0;
    }
}

bool xfer32StopKey(int key, Xfer32Console& console) {
    auto next = [&] { return console.keyPressed() ? console.readKey() : platform::kNoKey; };
    if (key == kFunctionKeyPrefix) {
        next();
        return true;
    }
    if (key == kExtendedKeyPrefix) {
        next();
        return false;
    }
    if (key == 'S' || key == 's') return true;
    if (key != kEscape) return false;
    // A terminal sends a function or cursor key as Esc and "O" or "[" and more.
    const int introducer = next();
    if (introducer == 'O') {
        const int k = next();
        return k >= 'P' && k <= 'S';
    }
    if (introducer != '[') return true;
    int code = 0;
    for (int k = next(); k != platform::kNoKey; k = next()) {
        if (k >= '0' && k <= '9') {
            code = code * 10 + (k - '0');
        } else {
            // "~" ends F5 and beyond (codes 15..24); letters end cursor keys.
            return k == '~' && code >= 11 && code <= 24;
        }
    }
    return false;
}

void printLogHeader(std::ostream& out, const loggerFile_header& h) {
    if (h.magicNumber == 0) {
        out << "loggerFile_header: not set\n";
        return;
    }
    static const char* const kFixTypes[] = {"Basic", "Engineering", "Compass"};
    out << "loggerFile_header:\n"
        << "  magicNumber = " << h.magicNumber << "\n"
        << "  versionNumber = " << h.versionNumber << "\n"
        << "  fix type = " << (h.fixType < 3 ? kFixTypes[h.fixType] : "unknown") << "\n"
        << "  number of fixes = " << h.numberOfFixes << "\n"
        << "  number of events = " << h.numberOfEvents << "\n"
        << "  fix storage length = " << h.fixesLength << "\n"
        << "  event storage length = " << h.eventsLength << "\n";
    if (h.numberOfFixes > 0)
        out << "  average bytes per fix = "
            << static_cast<double>(h.fixesLength) / static_cast<double>(h.numberOfFixes) << "\n";
    out << "  === external header info ===\n"
        << "  manufacturer Id = " << headerText(h.manufacturerId) << "\n"
        << "  serial number = " << h.serialNumber << "\n"
        << "  model name = " << headerText(h.modelName) << "\n"
        << "  datum = " << h.datum << "\n"
        << "  start date = " << h.startDate << "\n"
        << "  pilot = " << headerText(h.pilot) << "\n"
        << "  glider type = " << headerText(h.gliderType) << "\n"
        << "  competition ID = " << headerText(h.competitionID) << "\n"
        << "  initial pressure = " << h.initialPressure << "\n";
    bool signedLog = false;
    for (std::uint8_t b : h.securityCode) signedLog = signedLog || b != 0;
    if (!signedLog) return;
    out << "  security code: ";
    for (std::uint8_t b : h.securityCode) out << strprintf("%02X", b);
    out << "\n";
}
