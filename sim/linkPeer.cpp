/*
 * Plays the instrument's end of the PC link on one serial port. In NMEA mode, timeSlice() gathers
 * sentences byte by byte, answers the greeting, and switches to link mode on the start sentence.
 * In link mode, linkSlice() drives the multiplexer: channel 0 carries diagnostics, 1 flight logs
 * and 2 database transfers. It then runs, in order, the transfers the options ask for: request a
 * file, offer the database, stop the link. TapPort wraps the port so that bytes the link reads
 * also pass through nmeaByte(), and a start sentence is still seen mid-link. Text on each step
 * piles up in events until takeEvents() hands it over.
 */
#include "linkPeer.h"

#include <cstring>
#include <exception>

#include "strprintf.h"

namespace {

constexpr std::size_t kMaxSentence = 82;  // NMEA 0183's longest sentence

DiagVersionRecordT versionRecord(const LinkPeer::Options& o) {
    DiagVersionRecordT v{};
    v.setValid(true);
    v.setLanguage(o.german ? DiagVersionRecordT::kLanguageGerman : 0);
    v.majorVersion = o.majorVersion;
    v.minorVersion = o.minorVersion;
    v.experimentalRelease = o.experimentalRelease;
    v.instrumentSerial = o.serialNumber;
    v.sensorSerial = o.sensorSerial;
    return v;
}

// XOR of every byte between '$' and '*'. sentence() prints it as two uppercase hex digits.
unsigned nmeaChecksum(const std::string& body) {
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    return sum;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Software before 2.04 knows only the 96-byte header and no map data.
bool knowsOnlyHeaderV1(const LinkPeer::Options& o) {
    // Only major version 2 is checked: 2.00 to 2.03 match, 1.x and 3.x do not.
    return o.majorVersion == 2 && o.minorVersion < 4;
}

}  // namespace

LinkPeer::LinkPeer(PCLport& port, platform::Clock& clock, const Options& options)
    : port(port),
      tap(port, *this),
      opt(options),
      rate(options.nmeaRate),
      mux(clock),
      logs(mux.channel(1), options.flightLog),
      xfer(mux.channel(2), db, xferMessages),
      modeTimer(clock, kSilenceMs),
      stopTimer(clock, kStopDelayMs),
      silenceTimer(clock, options.silentSeconds * 1000) {
    if (!opt.sendNdb.empty()) db.load(opt.sendNdb);
    link().setResetOnPeerStart(true);
    // A negative firstSequence leaves the link's own first sequence number alone.
    if (opt.firstSequence >= 0)
        link().setFirstSendSequence(static_cast<std::uint8_t>(opt.firstSequence));
    // Opens the port at the NMEA rate; link mode reopens it at kLinkRate.
    setRate(opt.nmeaRate);
}

// Each byte read through the tap also goes to the sentence reader, so a start sentence sent while
// the link is up is found.
bool LinkPeer::TapPort::getByte(std::uint8_t& byte) {
    if (!port.getByte(byte)) return false;
    peer.nmeaByte(byte);
    return true;
}

// Stops at the first byte the port lacks, so it may return fewer than count, or 0.
std::uint32_t LinkPeer::TapPort::read(std::uint8_t* buffer, std::uint32_t count) {
    std::uint32_t n = 0;
    while (n < count && getByte(buffer[n])) ++n;
    return n;
}

void LinkPeer::setRate(std::uint32_t baud) {
    rate = baud;
    port.open(0, baud);
}

std::string LinkPeer::takeEvents() {
    std::string e;
    // The swap hands back all text since the last call and leaves events empty.
    e.swap(events);
    return e;
}

void LinkPeer::event(const std::string& text) {
    events += text;
    events += '\n';
}

void LinkPeer::timeSlice() {
    if (fallsSilent()) return;
    if (linkMode) return linkSlice();
    std::uint8_t c;
    while (!linkMode && port.getByte(c)) nmeaByte(c);
}

// A sentence ends with its two checksum characters: the PC sends its sentences without
// a line end, followed by padding.
void LinkPeer::nmeaByte(std::uint8_t c) {
    // A '$' always starts over, dropping any partial sentence.
    if (c == '$') {
        nmeaText = "$";
        return;
    }
    if (nmeaText.empty()) return;
    nmeaText += static_cast<char>(c);
    // 82 characters without a checksum: the text is dropped and the reader waits for the next '$'.
    if (nmeaText.size() > kMaxSentence) return nmeaText.clear();
    const std::size_t n = nmeaText.size();
    // For "$AB*5F", n is 6: nmeaText[3] is '*', the body substr(1, 2) is "AB", and the digits sit
    // at 4 and 5.
    if (n < 4 || nmeaText[n - 3] != '*') return;
    const std::string body = nmeaText.substr(1, n - 4);
    const int hi = hexDigit(nmeaText[n - 2]), lo = hexDigit(nmeaText[n - 1]);
    nmeaText.clear();
    // A bad digit or a wrong checksum drops the sentence without a word.
    if (hi >= 0 && lo >= 0 && unsigned(hi * 16 + lo) == nmeaChecksum(body)) sentence(body);
}

void LinkPeer::sentence(const std::string& body) {
    if (body == "PRVO,Hello,Are You There") {
        const std::string answer = "PRVO,Hello There";
        const std::string reply = strprintf("$%s*%02X\r\n", answer.c_str(), nmeaChecksum(answer));
        port.send(reinterpret_cast<const std::uint8_t*>(reply.data()),
                  static_cast<std::uint32_t>(reply.size()));
        event(strprintf("greeting answered at %u bit/s", unsigned(rate)));
    } else if (body == "PRVO,PCLink,Start") {
        // In link mode the sentence is found while the link reads the line: acted on
        // once the link's slice is over.
        if (linkMode)
            restartWanted = true;
        else
            enterLinkMode();
    }
}

void LinkPeer::enterLinkMode() {
    linkMode = true;
    setRate(kLinkRate);
    linkWasUp = false;
    // With linkWasUp false, linkSlice() leaves link mode once modeTimer expires if the link never
    // comes up.
    modeTimer.restart();
    startLink();
    event(strprintf("start sentence: link mode at %u bit/s, %s", unsigned(kLinkRate),
                    link().linkState() == LinkStarting ? "starting the link"
                                                       : "waiting for the PC to start the link"));
}

void LinkPeer::startLink() {
    // With an exchange under way the instrument resumes it: a PC that comes back after the
    // line failed waits for this start, and finds the exchange where it was, frames
    // included. Otherwise the link starts afresh, and the session goes on from there.
    const bool underWay =
        everStarted && (xfer.state() != DBxfer::kIdle || !logs.idle() || !allSent());
    // Only an instrument that starts links resumes. One that waits for the PC listens afresh, and
    // resumeSession() then clears what was in flight.
    if (underWay && opt.startsLink) {
        link().resumeLink(tap);
        return;
    }
    if (opt.startsLink)
        link().startLink(tap);
    else
        link().listen(tap);
    // The first start opens the session; later starts keep it, through resumeSession().
    if (!everStarted) {
        everStarted = true;
        newSession();
    } else {
        resumeSession();
    }
}

void LinkPeer::leaveLinkMode(const char* why) {
    if (link().linkState() != LinkDown) link().stopLink();
    linkMode = false;
    setRate(opt.nmeaRate);
    // Otherwise a partial sentence from link-mode bytes would run on into the first NMEA bytes.
    nmeaText.clear();
    event(strprintf("%s: NMEA mode at %u bit/s", why, unsigned(opt.nmeaRate)));
}

void LinkPeer::newSession() {
    // Noting the count now makes linkSlice() react only to starts by the PC after this point.
    peerStartsSeen = link().peerStarts();
    mux.clearAll();
    xfer.reset();
    logs.newSession();
    diag.emplace(mux.channel(0), versionRecord(opt));
    textSent = false;
    haveList = false;
    requested = offered = stopping = false;
}

// An instrument that stops answering for a while (its firmware busy, a cable moved): it
// neither hears nor sends, once, after the frames the options say.
bool LinkPeer::fallsSilent() {
    // Happens at most once per run, since silenceDone stays set.
    if (opt.silentSeconds == 0 || silenceDone) return false;
    if (!silent) {
        if (!linkMode || link().statistics().framesSent < opt.silentAfterFrames) return false;
        silent = true;
        silenceTimer.restart();
        event(strprintf("silent for %u s", unsigned(opt.silentSeconds)));
    }
    // Draining the port keeps bytes sent during the silence from being read after it.
    std::uint8_t discarded;
    while (port.getByte(discarded)) {
    }
    if (!silenceTimer.expired()) return true;
    silent = false;
    silenceDone = true;
    event("answering again");
    return false;
}

void LinkPeer::resumeSession() {
    peerStartsSeen = link().peerStarts();
    // Half-received input from before the restart is dropped on every channel.
    for (std::uint8_t c = 0; c < PCLmultiplexer::kChannelCount; ++c) mux.channel(c).in().clear();
    // A broken transfer is reset. Clearing requested or offered lets nextTransfer() make it again,
    // and dbReset is owed to tell the PC.
    if (xfer.state() != DBxfer::kIdle) {
        if (xfer.direction() == DBxfer::kReceiving)
            requested = false;
        else
            offered = false;
        xfer.reset();
        dbReset.owed = true;
        event("database transfer broken off by the link's restart: made again");
    }
    if (logs.resumeSession()) logAbort.owed = true;
    for (Notice* n : {&dbReset, &logAbort}) {
        if (!n->owed) continue;
        // What the transfer left in the output goes; so may the notice, with the frames.
        mux.channel(n->channel).out().clear();
        // Output was just cleared, so deliver() must write the notice again.
        n->written = false;
    }
}

// Two steps, only while the link is up. First the one type byte is written once the channel's
// output is empty. Then, once the output has drained and the link is readyToSend, the notice is no
// longer owed.
void LinkPeer::deliver(Notice& n) {
    if (!n.owed || link().linkState() != LinkUp) return;
    PCLchannel& channel = mux.channel(n.channel);
    if (!n.written) {
        if (channel.out().isEmpty()) n.written = channel.write(&n.type, 1) == 1;
        return;
    }
    if (channel.out().isEmpty() && link().readyToSend()) n.owed = false;
}

void LinkPeer::linkSlice() {
    mux.timeSlice();
    // Set by sentence() while mux.timeSlice() read the line through the tap; handled here, after
    // the slice.
    if (restartWanted) {
        restartWanted = false;
        // The PC lost the link and asks for it again.
        if (link().linkState() != LinkStarting) {
            if (link().linkState() == LinkUp) link().dropLink();
            startLink();
            event("start sentence in link mode: starting the link again");
        }
    }
    // The count moves when the PC started the link on its own.
    if (link().peerStarts() != peerStartsSeen) {
        event("the PC started the link: the session goes on");
        resumeSession();
    }
    const PCLlinkStateT state = link().linkState();
    deliver(logAbort);
    // Logs may send only while the link is up and no abort notice is still owed.
    logs.timeSlice(state == LinkUp && !logAbort.owed);
    events += logs.takeEvents();
    diag->timeSlice();
    if (state == LinkUp && !linkWasUp) {
        linkWasUp = true;
        stopTimer.restart();
        event("link up");
    }
    if (linkWasUp && state == LinkDown) return leaveLinkMode("the PC stopped the link");
    if (!linkWasUp && modeTimer.expired()) return leaveLinkMode("no link in 20 s");
    // Silence from the PC ends link mode only once everything is sent, so pending output keeps the
    // link.
    if (linkWasUp && link().receiveSilenceExpired() && allSent())
        return leaveLinkMode("20 s without a frame from the PC");
    if (state != LinkUp) return;
    // Tried again each slice until sendPrintf() accepts the text.
    if (!textSent) textSent = diag->sendPrintf(opt.diagnosticText);

    deliver(dbReset);
    // Taken before the transfer's slice, to catch the slice in which a list arrives.
    const bool hadList = xfer.hasPeerList();
    const DBxfer::StateT xferState = xfer.timeSlice();
    if (!xferMessages.str().empty()) {
        events += xferMessages.str();
        xferMessages.str("");
    }
    if (!hadList && xfer.hasPeerList()) {
        // The transfer forgets that a list came at its next reset; the instrument keeps it.
        haveList = true;
        const NAVfileList& list = xfer.receivedList();
        std::string names;
        // m_cnt is capped at kMaxFiles when reading names.
        for (int i = 0; i < list.m_cnt && i < NAVfileList::kMaxFiles; ++i)
            names += (i ? ", " : ": ") + std::string(list.name(i));
        event(strprintf("file list of %u files", unsigned(list.m_cnt)) + names);
    }
    if (xferState == DBxfer::kDone) transferDone();
    nextTransfer();
}

void LinkPeer::transferDone() {
    lastFin = xfer.finInfo();
    ++completed;
    const std::string text(lastFin.textView());
    event(strprintf("transfer completed: code=%d, text=%s", lastFin.code,
                    text.empty() ? "(none)" : text.c_str()));
    if (db.takeReceived()) {
        const NAVdbHeader h = db.header();
        event(strprintf("database received: %u points, %u map bytes", unsigned(h.pointCount),
                        unsigned(h.mapDataLength)));
        for (const std::string* path : {&opt.saveNdb, &opt.saveImage}) {
            if (path->empty()) continue;
            // A failed write becomes an event rather than an exception, so the other file is still
            // tried.
            try {
                if (path == &opt.saveNdb)
                    db.writeNdb(*path);
                else
                    db.writeImage(*path);
                event("written to " + *path);
            } catch (const std::exception& e) {
                event(e.what());
            }
        }
    }
    // Reset after each completed transfer so the next one can begin.
    xfer.reset();
}

void LinkPeer::nextTransfer() {
    // One transfer at a time. None starts while stopping, or while a reset notice is still owed.
    if (xfer.state() != DBxfer::kIdle || stopping || dbReset.owed) return;
    if (opt.requestFile >= 0 && !requested) {
        const auto index = static_cast<std::uint16_t>(opt.requestFile);
        // Waits for the PC's list. An index past the list gives an empty name, and the request is
        // made anyway.
        if (!haveList) return;
        const std::string name(xfer.receivedList().name(index));
        if (xfer.requestFile(index)) {
            requested = true;
            event(strprintf("asking for file #%u", unsigned(index)) +
                  (name.empty() ? " (not in the list)" : " (" + name + ")"));
        }
        // Returns even when requestFile() refused, so it is retried next slice and no offer begins
        // before the request.
        return;
    }
    if (!opt.sendNdb.empty() && !offered) {
        if (knowsOnlyHeaderV1(opt)) xfer.setUseHeaderV1(true);
        if (xfer.offerDatabase()) {
            offered = true;
            const NAVdbHeader h = db.outgoingHeader();
            event(strprintf("sending its database: %u points, %u map bytes%s",
                            unsigned(h.pointCount), unsigned(h.mapDataLength),
                            knowsOnlyHeaderV1(opt) ? " (96-byte header, no map data)" : ""));
        }
        return;
    }
    if (!opt.stopLink) return;
    // The stop timer restarts while anything remains, so the link stops only after kStopDelayMs of
    // everything idle.
    if (!allSent() || !textSent || !logs.idle()) {
        stopTimer.restart();
        return;
    }
    if (!stopTimer.expired()) return;
    // Stays set until newSession(), blocking any further transfer.
    stopping = true;
    leaveLinkMode("stopping the link");
}

// True only when every channel's output is empty and the link reports readyToSend.
bool LinkPeer::allSent() {
    for (std::uint8_t c = 0; c < PCLmultiplexer::kChannelCount; ++c)
        if (!mux.channel(c).out().isEmpty()) return false;
    return link().readyToSend();
}
