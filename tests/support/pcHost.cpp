/*
 * Builds the PC side on one multiplexer, with diagnostics on channel 0, flight logs on channel 1
 * and database transfer on channel 2. step() drives them in a fixed order and records each
 * finished transfer before resetting it.
 */
#include "pcHost.h"

namespace memline {

PcHost::PcHost(platform::Clock& clock, const std::string& directory, std::ostream& out)
    : mux(clock),
      diag(mux.channel(0)),
      buffer(kDatabaseBufferSize),
      files(directory),
      funcs(buffer.data(), buffer.size(), out, directory),
      xfer(mux.channel(2), funcs, out),
      logStorage(loggerFile::kLogBufferSize),
      log(logStorage.data(), logStorage.size()),
      logFuncs(directory.empty() ? directory : directory + "/"),
      logs(mux.channel(1), log, logFuncs, [this] { mux.timeSlice(); }) {
    funcs.setFileList(files.m_PClist, files.m_cnt);
}

void PcHost::start(PCLport& port) {
    mux.link().startLink(port);
}

void PcHost::step() {
    mux.timeSlice();
    diag.timeSlice();
    if (logs.timeSlice() == DataLogTransfer::FINISHED) {
        logTransfers.push_back({logs.succeeded(), logs.reportText()});
        logs.reset();
    }
    // The state is taken here, before the version check and the file-list offer, so a kDone
    // returned by this slice is still recorded and reset at the end of the same turn.
    const DBxfer::StateT state = xfer.timeSlice();
    const DiagVersionRecordT& version = diag.instrumentVersion();
    if (!versionSeen && version.isValid()) {
        versionSeen = true;
        if (version.majorVersion == 2 && version.minorVersion < 4) xfer.setUseHeaderV1(true);
    }
    char text[600];
    std::size_t length = 0;
    if (diag.takePrintf(text, sizeof text, length)) texts.emplace_back(text, length);
    // listSent drops back whenever the link is down, so the list is offered again after the next
    // link-up, and only while the transfer is idle.
    if (mux.link().linkState() != LinkUp) {
        listSent = false;
    } else if (!listSent && xfer.state() == DBxfer::kIdle && xfer.sendFileList(files)) {
        listSent = true;
    }
    if (state == DBxfer::kDone) {
        completions.push_back(xfer.finInfo());
        xfer.reset();
    }
}

}  // namespace memline
