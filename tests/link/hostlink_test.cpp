/*
 * Tests HostLink, which searches serial ports for an instrument, starts a link over the one that
 * answers, and keeps it running. Each test builds a fresh HostLink over a FakeComPorts and a
 * FakeInstrument, and all of them share one ManualClock and one PCLmultiplexer. The fixture drives
 * the code the way the program's loop does: call timeSlice, collect stateChangeText, then wait for
 * idleWaitMs. The manual clock moves only during those waits. The checks read the port event log,
 * the instrument's heard list, the text written to `out`, and the multiplexer's link state.
 */
#include "hostlink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>

#include "hostlinkWorld.h"

using ::testing::ElementsAre;
using namespace linktest;

namespace {

// The expected texts end in a NUL byte that is part of the string. The size checks pin that byte
// down: the greeting is 47 visible characters plus the NUL, which makes 48.
TEST(HostLinkTexts, WakeTextsByteForByte) {
    EXPECT_EQ(HostLink::greeting(),
              std::string("$$$PRVO,Hello,Are You There*02123456789abcdef01") + '\0');
    EXPECT_EQ(HostLink::greeting().size(), 48u);
    EXPECT_EQ(HostLink::startSentence(),
              std::string("$$$$$PRVO,PCLink,Start*680123456789abcdef01") + '\0');
    EXPECT_EQ(HostLink::startSentence().size(), 44u);
    EXPECT_EQ(HostLink::stopTrailer(), std::string("0123456789abcdef") + '\0');
    EXPECT_EQ(HostLink::stopTrailer().size(), 17u);
}

// Each expected sum is two uppercase hex digits, as in 1B. The empty body must give 00.
TEST(HostLinkTexts, NmeaChecksums) {
    struct Case {
        const char* body;
        const char* sum;
    };
    for (const Case& c : {Case{"PRVO,Hello,Are You There", "02"}, Case{"PRVO,PCLink,Start", "68"},
                          Case{"PRVO,Hello There", "1B"}, Case{"", "00"},
                          Case{"GPGLL,4916.45,N,12311.12,W,225444,A,", "1D"}})
        EXPECT_EQ(nmeaChecksum(c.body), c.sum) << c.body;
}

// Only indexes 0 to 3 have their own text, and 4 and 200 both fall back to the invalid text.
TEST(HostLinkTexts, StateTexts) {
    EXPECT_STREQ(HostLink::stateText(0), "Searching");
    EXPECT_STREQ(HostLink::stateText(1), "Trying to Connect");
    EXPECT_STREQ(HostLink::stateText(2), "Link is Active");
    EXPECT_STREQ(HostLink::stateText(3), "Link is Disconnected");
    EXPECT_STREQ(HostLink::stateText(4), "Invalid Link State");
    EXPECT_STREQ(HostLink::stateText(200), "Invalid Link State");
}

// The clock and the multiplexer are fixture members, so they outlive every HostLink, FakeComPorts
// and FakeInstrument that make() replaces.
class HostLinkTest : public ::testing::Test {
  protected:
    // Host goes first. The old HostLink holds a reference to *ports, and destroying it still sends
    // on that port, so replacing ports or the instrument first would leave it with a dangling
    // reference.
    void make(std::int32_t portIndex, std::uint32_t nmeaRate = 19200, bool debug = false) {
        host.reset();
        instrument = std::make_unique<FakeInstrument>(clock, nmeaRate);
        ports = std::make_unique<FakeComPorts>(clock, instrument.get());
        // The service callback only counts turns, which lets tests see how often the channel
        // services ran.
        host = std::make_unique<HostLink>(
            *ports, mux, [this] { ++serviceTurns; }, portIndex, clock, out, debug);
    }

    // Turns of the program's loop, with its waits, until `done` or `limitMs` have passed;
    // the state texts are collected.
    bool runUntil(const std::function<bool()>& done, std::uint64_t limitMs,
                  bool stopRequested = false) {
        // The limit is measured on the manual clock, not in loop turns.
        const std::uint64_t end = clock.elapsedMs() + limitMs;
        // Time moves only in the waits: a loop that never waits would run for ever.
        for (long turns = 0; clock.elapsedMs() < end; ++turns) {
            // The turn cap is 100 per simulated millisecond plus 1000. Only a loop whose waits
            // never advance the clock reaches it.
            if (turns > 100 * static_cast<long>(limitMs) + 1000) {
                ADD_FAILURE() << "the loop does not wait";
                return false;
            }
            // False means the host link has ended, so the loop stops without waiting.
            const bool going = host->timeSlice(stopRequested);
            // stateChangeText reports each state change once and then returns null, so every
            // change is collected exactly once.
            if (const char* text = host->stateChangeText()) texts.push_back(text);
            if (done()) return true;
            if (!going) return false;
            // This wait is the only place the clock advances.
            ports->waitForInput(host->idleWaitMs(), false);
        }
        return false;
    }
    bool runToActive() {
        return runUntil([&] { return host->linkActive(); }, 60000);
    }

    ManualClock clock;
    PCLmultiplexer mux{clock};
    std::unique_ptr<FakeInstrument> instrument;
    std::unique_ptr<FakeComPorts> ports;
    std::ostringstream out;
    int serviceTurns = 0;
    std::unique_ptr<HostLink> host;
    std::vector<std::string> texts;
};

// Slot 0 is left missing, slot 1 is silent and slot 2 holds the instrument. Each timeSlice
// searches one port, first at 4800 and then at 19200, so three calls reach COM3 at 19200.
TEST_F(HostLinkTest, SearchFindsTheInstrumentOnTheThirdPortAtItsSecondRate) {
    make(-1, 19200);
    ports->slots[1].kind = FakeComPorts::kSilent;
    ports->slots[2].kind = FakeComPorts::kInstrument;

    // The initial state is reported once, and the second read gives null.
    EXPECT_STREQ(host->stateChangeText(), "Searching");
    EXPECT_EQ(host->stateChangeText(), nullptr);
    // COM1 is missing, COM2 answers nothing at either rate.
    EXPECT_TRUE(host->timeSlice(false));
    EXPECT_EQ(host->stateChangeText(), nullptr);
    EXPECT_TRUE(host->timeSlice(false));
    EXPECT_EQ(host->currentState(), HostLink::kSearching);
    EXPECT_TRUE(host->timeSlice(false));
    EXPECT_EQ(host->currentState(), HostLink::kTryingToConnect);
    EXPECT_STREQ(host->stateChangeText(), "Trying to Connect");
    EXPECT_EQ(host->port(), 2);
    EXPECT_EQ(host->nmeaRate(), 19200u);
    const std::string search =
        "Searching COM1: cannot be opened\n"
        "Searching COM2 at 4800 bit/s: no answer\n"
        "Searching COM2 at 19200 bit/s: no answer\n"
        "Searching COM3 at 4800 bit/s: no answer\n"
        "Searching COM3 at 19200 bit/s: the VK40 answered\n"
        "Found VK40 connected to COM3.\n";
    // COM1 never opened, so it has no events below. The found port is the only one not closed
    // after its greeting.
    EXPECT_EQ(out.str(), search);

    const std::string greeting =
        "$$$PRVO,Hello,Are You There*02123456789abcdef01" + std::string(1, '\0');
    EXPECT_THAT(ports->events,
                ElementsAre("open COM2 4800", "send COM2 4800: " + greeting, "close",
                            "open COM2 19200", "send COM2 19200: " + greeting, "close",
                            "open COM3 4800", "send COM3 4800: " + greeting, "close",
                            "open COM3 19200", "send COM3 19200: " + greeting));
    // The greeting at 4800 reached the instrument as noise.
    EXPECT_THAT(instrument->heard, ElementsAre("greeting 19200"));
    // Each silent try waits 750 ms for a first byte.
    EXPECT_GE(clock.elapsedMs(), 3u * 750);

    // The instrument hears the start only at 19200, the rate at which the search found it.
    ASSERT_TRUE(runToActive());
    EXPECT_THAT(instrument->heard, ElementsAre("greeting 19200", "start 19200"));
    EXPECT_EQ(out.str(), search + "VK40 PClink is active on COM3.\n");
    EXPECT_THAT(texts, ElementsAre("Link is Active"));
}

// Slot 0 answers at both rates with text that lacks the expected reply. Calls 1 to 4 cover COM1 to
// COM4, and the fifth call finds the instrument on COM5 at 4800.
TEST_F(HostLinkTest, AnAnswerWithoutHelloThereIsNotTheInstrument) {
    make(-1, 4800, true);
    ports->slots[0].kind = FakeComPorts::kAnswers;
    ports->slots[0].answer = "$GPRMC,\x1b[2J,garbage\r\n";
    ports->slots[4].kind = FakeComPorts::kInstrument;
    for (int call = 0; call < 4; ++call) {
        EXPECT_TRUE(host->timeSlice(false));
        EXPECT_EQ(host->currentState(), HostLink::kSearching);
    }
    EXPECT_TRUE(host->timeSlice(false));
    EXPECT_EQ(host->currentState(), HostLink::kTryingToConnect);
    EXPECT_EQ(host->nmeaRate(), 4800u);
    // Bytes a terminal would act on are not passed to it.
    EXPECT_EQ(out.str(),
              "Searching COM1 at 4800 bit/s: an answer, but not from a VK40\n"
              "HostLink::FindNAV: COM1 response: $GPRMC,.[2J,garbage..\n"
              "Searching COM1 at 19200 bit/s: an answer, but not from a VK40\n"
              "HostLink::FindNAV: COM1 response: $GPRMC,.[2J,garbage..\n"
              "Searching COM2: cannot be opened\n"
              "Searching COM3: cannot be opened\n"
              "Searching COM4: cannot be opened\n"
              "Searching COM5 at 4800 bit/s: the VK40 answered\n"
              "Found VK40 connected to COM5.\n");
    ASSERT_TRUE(runToActive());
    EXPECT_THAT(instrument->heard, ElementsAre("greeting 4800", "start 4800"));
}

// A single timeSlice covers both rates of COM1. With debug on, each silent try is followed by its
// own line naming the port.
TEST_F(HostLinkTest, DebugNamesASilentPort) {
    make(-1, 19200, true);
    ports->slots[0].kind = FakeComPorts::kSilent;
    ports->slots[1].kind = FakeComPorts::kInstrument;
    host->timeSlice(false);
    EXPECT_EQ(out.str(),
              "Searching COM1 at 4800 bit/s: no answer\n"
              "HostLink::FindNAV: no response on COM1\n"
              "Searching COM1 at 19200 bit/s: no answer\n"
              "HostLink::FindNAV: no response on COM1\n");
}

// With every slot missing, kSearchPorts - 1 calls return true. The call that reaches the last port
// throws instead of wrapping around.
TEST_F(HostLinkTest, NoPortAtAllEndsTheSearch) {
    make(-1);
    for (int call = 1; call < HostLink::kSearchPorts; ++call) EXPECT_TRUE(host->timeSlice(false));
    try {
        host->timeSlice(false);
        FAIL() << "no error";
    } catch (const HostLinkError& e) {
        EXPECT_STREQ(e.what(), "No available COM ports located in this computer");
    }
}

// COM8 is the only port that opens, so the search keeps wrapping around. Three rounds take 3 *
// kSearchPorts calls and open COM8 three times.
TEST_F(HostLinkTest, PortsThatOpenButNeverAnswerAreSearchedAgain) {
    make(-1);
    ports->slots[7].kind = FakeComPorts::kSilent;
    for (int call = 0; call < 3 * HostLink::kSearchPorts; ++call)
        EXPECT_TRUE(host->timeSlice(false));
    EXPECT_EQ(host->currentState(), HostLink::kSearching);
    EXPECT_EQ(std::count(ports->events.begin(), ports->events.end(), "open COM8 4800"), 3);
    // Every round says what it tries; the ports that are not there are named in the first.
    std::string expected;
    for (int p = 1; p < HostLink::kSearchPorts; ++p)
        expected += "Searching COM" + std::to_string(p) + ": cannot be opened\n";
    for (int round = 0; round < 3; ++round)
        expected +=
            "Searching COM8 at 4800 bit/s: no answer\nSearching COM8 at 19200 bit/s: no answer\n";
    EXPECT_EQ(out.str(), expected);
}

// Index 3 is COM4, so indexes count from 0. An empty failure reason leaves the message bare, and
// any other reason is appended after ": ".
TEST_F(HostLinkTest, NamedPortThatCannotOpenSaysWhy) {
    for (const std::string& why :
         {std::string(), std::string("COM4 (/dev/ttyUSB3): no such device")}) {
        make(3);
        ports->failure = why;
        try {
            host->timeSlice(false);
            FAIL() << "no error";
        } catch (const HostLinkError& e) {
            EXPECT_EQ(std::string(e.what()), why.empty() ? "Can't open COM port specified"
                                                         : "Can't open COM port specified: " + why);
        }
    }
}

// The rate of a named port's instrument is not known: the start sentences take turns.
TEST_F(HostLinkTest, NamedPortSendsTheStartSentenceAt19200And4800InTurn) {
    // A named port skips the search entirely. The first call opens COM2 at 19200, prints nothing
    // and moves straight to TryingToConnect.
    make(1, 4800);
    ports->slots[1].kind = FakeComPorts::kInstrument;
    EXPECT_TRUE(host->timeSlice(false));
    EXPECT_EQ(host->currentState(), HostLink::kTryingToConnect);
    EXPECT_THAT(ports->events, ElementsAre("open COM2 19200"));
    EXPECT_EQ(out.str(), "");
    ASSERT_TRUE(runToActive());
    const std::string start = "$$$$$PRVO,PCLink,Start*680123456789abcdef01" + std::string(1, '\0');
    std::vector<std::string> starts;
    for (const std::string& e : ports->events)
        if (e.find("send") == 0) starts.push_back(e);
    // The instrument runs at 4800, so it hears only the second start sentence.
    EXPECT_THAT(starts, ElementsAre("send COM2 19200: " + start, "send COM2 4800: " + start));
    EXPECT_THAT(instrument->heard, ElementsAre("start 4800"));
    EXPECT_EQ(out.str(), "VK40 PClink is active on COM2.\n");
}

// Port 0 is silent, so start sentences go on being sent for the whole 30 s.
TEST_F(HostLinkTest, StartSentencesAreAtLeastFourSecondsApart) {
    make(0, 4800);
    ports->slots[0].kind = FakeComPorts::kSilent;  // nothing ever answers
    std::vector<std::int64_t> sentAt;
    std::size_t seen = 0;
    runUntil(
        [&] {
            // The predicate never ends the run. It only scans the events added since the last turn
            // and stamps each send with whole seconds of the clock.
            for (; seen < ports->events.size(); ++seen)
                if (ports->events[seen].find("send") == 0) sentAt.push_back(clock.seconds());
            return false;
        },
        30000);
    // In 30 s at least five sends are expected, and since times are whole seconds, each gap must
    // come out as 4 or 5.
    ASSERT_GE(sentAt.size(), 5u);
    for (std::size_t i = 1; i < sentAt.size(); ++i) {
        EXPECT_GE(sentAt[i] - sentAt[i - 1], 4);
        EXPECT_LE(sentAt[i] - sentAt[i - 1], 5);
    }
    // Each sentence: reopen at the NMEA rate and back at the link rate, a second's pause each.
    EXPECT_THAT(std::vector<std::string>(ports->events.begin(), ports->events.begin() + 6),
                ElementsAre("open COM1 19200", "close", "open COM1 19200", ports->events[3],
                            "close", "open COM1 19200"));
}

// The multiplexer lasts across make() calls, so its link is stopped first to begin every round
// from LinkDown.
TEST_F(HostLinkTest, StopInEveryStateSendsTheTrailerAndEndsOnTheSameCall) {
    const std::string trailer = "0123456789abcdef" + std::string(1, '\0');
    for (HostLink::StateT at :
         {HostLink::kSearching, HostLink::kTryingToConnect, HostLink::kLinkActive}) {
        SCOPED_TRACE(at);
        mux.link().stopLink();
        make(-1);
        ports->slots[0].kind = FakeComPorts::kInstrument;
        // One turn with the instrument on COM1 is enough to reach TryingToConnect.
        if (at != HostLink::kSearching) host->timeSlice(false);
        if (at == HostLink::kLinkActive) {
            ASSERT_TRUE(runToActive());
        }
        ports->sent.clear();
        EXPECT_FALSE(host->timeSlice(true));
        EXPECT_EQ(host->currentState(), HostLink::kLinkDisconnected);
        EXPECT_EQ(mux.link().linkState(), LinkDown);
        const std::vector<Frame> frames = decodeAll(ports->sent);
        // An active link sends a StopLink control frame and then the 17-byte trailer. In
        // TryingToConnect only the trailer is sent, and while searching no port is open, so
        // nothing is sent.
        if (at == HostLink::kLinkActive) {
            EXPECT_THAT(frames, ElementsAre(ctl(ControlMsg_StopLink)));
            EXPECT_EQ(std::string(ports->sent.end() - 17, ports->sent.end()), trailer);
        } else if (at == HostLink::kTryingToConnect) {
            EXPECT_EQ(std::string(ports->sent.begin(), ports->sent.end()), trailer);
        } else {
            EXPECT_TRUE(ports->sent.empty()) << "no port is open while searching";
        }
        // A second request changes nothing.
        ports->sent.clear();
        // Once disconnected, further stop requests return false and send nothing.
        EXPECT_FALSE(host->timeSlice(true));
        EXPECT_TRUE(ports->sent.empty());
    }
}

// Over 60 s, keep-alives about once a second give more than 60 service turns. Fewer than 12 turns
// and 12 waits per second show the loop sleeps between timers instead of spinning.
TEST_F(HostLinkTest, ActiveLinkRunsTheChannelServicesAndSleepsBetweenTimers) {
    make(0);
    ports->slots[0].kind = FakeComPorts::kInstrument;
    ASSERT_TRUE(runToActive());
    serviceTurns = 0;
    ports->waits = 0;
    runUntil([] { return false; }, 60000);
    EXPECT_TRUE(host->linkActive());
    // A keep-alive and its answer about once a second, a few turns around each, asleep
    // in between.
    EXPECT_GT(serviceTurns, 60);
    EXPECT_LT(serviceTurns, 60 * 12);
    EXPECT_LT(ports->waits, 60u * 12);
}

// Over 2000 turns, the wait never runs past the multiplexer's next timer or past kMaxIdleWaitMs.
TEST_F(HostLinkTest, IdleWaitNeverPassesTheNextTimer) {
    make(0);
    ports->slots[0].kind = FakeComPorts::kInstrument;
    ASSERT_TRUE(runToActive());
    for (int turn = 0; turn < 2000; ++turn) {
        host->timeSlice(false);
        const std::uint32_t wait = host->idleWaitMs();
        EXPECT_LE(wait, mux.link().msUntilTimer());
        EXPECT_LE(wait, HostLink::kMaxIdleWaitMs);
        ports->waitForInput(wait, false);
    }
    // Something queued for the instrument is sent on the next turn, without a wait.
    const std::uint8_t message[] = {2, 6};
    // Output queued on channel 2 must bring the next wait down to 0.
    mux.channel(2).out().append(message, sizeof message);
    host->timeSlice(false);
    EXPECT_EQ(host->idleWaitMs(), 0u);
}

// Either kind of instrument comes back: one that starts the link itself, and one that
// only answers the PC's start, which the PC must send again by itself.
TEST_F(HostLinkTest, TwentySecondsOfSilenceRestartTheLink) {
    // (The multiplexer, and with it the count of starts the instrument sent, lasts the test.)
    for (const bool instrumentStarts : {false, true}) {
        SCOPED_TRACE(instrumentStarts ? "the instrument starts the link"
                                      : "the instrument only answers the PC's start");
        // Each round rebuilds the host and the instrument but keeps the multiplexer, so the texts
        // are cleared to compare only this round's changes.
        make(-1, 4800);
        texts.clear();
        instrument->startsLink = instrumentStarts;
        ports->slots[0].kind = FakeComPorts::kInstrument;
        ASSERT_TRUE(runToActive());
        instrument->cut = true;
        const std::uint64_t cutAt = clock.elapsedMs();
        // Cutting the instrument off must drop the link after at least 20 s of silence and no more
        // than 21.1 s.
        ASSERT_TRUE(runUntil([&] { return !host->linkActive(); }, 30000));
        EXPECT_EQ(host->currentState(), HostLink::kTryingToConnect);
        EXPECT_GE(clock.elapsedMs() - cutAt, 20000u);
        EXPECT_LE(clock.elapsedMs() - cutAt, 21100u);
        // An instrument that starts the link is waited for, so that it resumes; for one
        // that never did, the PC starts afresh as at the first start, its start every 2 s.
        const PCLlinkStateT waiting = instrumentStarts ? LinkDown : LinkStarting;
        EXPECT_EQ(mux.link().linkState(), waiting);
        // While the link is down, the service callback must not run at all.
        const int turnsBefore = serviceTurns;
        runUntil([] { return false; }, 30000);
        EXPECT_EQ(serviceTurns, turnsBefore) << "no channel service runs without the link";
        EXPECT_EQ(mux.link().linkState(), waiting);
        instrument->cut = false;
        ASSERT_TRUE(runToActive());
        // Each round reports its first connection and its restart, so four texts are expected.
        EXPECT_THAT(texts, ElementsAre("Trying to Connect", "Link is Active", "Trying to Connect",
                                       "Link is Active"));
        EXPECT_EQ(instrument->heard.back(), "start 4800");
        // Both sides count afresh: the instrument's first frame is taken, whatever its
        // number.
        ASSERT_TRUE(runUntil([&] { return instrument->link().linkState() == LinkUp; }, 5000));
        const std::uint8_t message[] = {2, 6};
        instrument->multiplexer().channel(2).out().append(message, sizeof message);
        ASSERT_TRUE(runUntil([&] { return !mux.channel(2).in().isEmpty(); }, 5000));
    }
}

// The test puts input on channel 1 before the stop, so that it can check this leftover input is
// discarded when the host link ends.
TEST_F(HostLinkTest, InstrumentStoppingTheLinkEndsIt) {
    make(0);
    ports->slots[0].kind = FakeComPorts::kInstrument;
    ASSERT_TRUE(runToActive());
    const std::uint8_t leftOver[] = {1, 2, 3};
    mux.channel(1).in().append(leftOver, sizeof leftOver);
    // The PC's side may be up a moment before the instrument's.
    ASSERT_TRUE(runUntil([&] { return instrument->link().linkState() == LinkUp; }, 5000));
    instrument->stopLink();
    ports->advance(5);
    // One turn reads the stop, the next ends the host link.
    EXPECT_TRUE(host->timeSlice(false));
    EXPECT_TRUE(host->timeSlice(false));
    // The second turn after the stop ends the host link.
    EXPECT_EQ(host->currentState(), HostLink::kLinkDisconnected);
    EXPECT_STREQ(host->stateChangeText(), "Link is Disconnected");
    EXPECT_TRUE(mux.channel(1).in().isEmpty());
    // After the disconnect, timeSlice returns false even without a stop request.
    EXPECT_FALSE(host->timeSlice(false));
}

// Destroying an active HostLink sends StopLink, closes the port and leaves the multiplexer's link
// down.
TEST_F(HostLinkTest, EndingTheHostLinkStopsTheLinkAndClosesThePort) {
    make(0);
    ports->slots[0].kind = FakeComPorts::kInstrument;
    ASSERT_TRUE(runToActive());
    ports->sent.clear();
    host.reset();
    EXPECT_THAT(decodeAll(ports->sent), ElementsAre(ctl(ControlMsg_StopLink)));
    EXPECT_FALSE(ports->isOpen());
    EXPECT_EQ(mux.link().linkState(), LinkDown);
}

}  // namespace
