/*
 * Checks LineEmulation, which wraps a SimFarEnd, against an in-memory end moved by a manual clock.
 * Each test builds the line through the fixture's make with a set of options. It puts the PC's
 * bytes into MemoryEnd::fromPc and reads them through the line, or writes answers through the line
 * and inspects what MemoryEnd recorded with each arrival tick. Time passes only through the clock,
 * so pacing, reply delays and byte changes give exact, repeatable results. The last two tests
 * cover seeded random changes and taking the options from a command line.
 */
#include "lineEmulation.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using platform::ManualClock;

// The far end in memory: what the PC has sent waits in `fromPc`; what reaches the PC is
// kept with the time it arrived. Waiting moves the manual clock on.
class MemoryEnd : public SimFarEnd {
  public:
    // The end keeps a reference to the clock it is given, so that clock must outlive it.
    explicit MemoryEnd(ManualClock& clock) : clock(clock) {}
    // Hands out up to n of the waiting bytes in order and removes them, so the next read goes on
    // where this one stopped; it returns 0 once fromPc is empty.
    std::size_t read(char* data, std::size_t n) override {
        const std::size_t k = std::min(n, fromPc.size());
        fromPc.copy(data, k);
        fromPc.erase(0, k);
        return k;
    }
    void write(const std::string& bytes) override {
        // Each byte is stamped with the tick at which the line passed it on, which is what the
        // pacing and delay tests compare.
        for (char c : bytes) toPc.push_back({c, clock.ticks()});
    }
    long pcRate() override { return rate; }
    // The clock moves on only while nothing from the PC waits, so a wait never lets time pass over
    // unread input.
    void wait(unsigned ms) override {
        if (fromPc.empty()) clock.advance(ms);
    }
    std::string name() const override { return "memory"; }

    struct Arrival {
        char byte;
        std::uint32_t at;
    };
    ManualClock& clock;
    std::string fromPc;
    std::vector<Arrival> toPc;
    // The rate the end reports for the PC's side; a test may change it before reading, as the
    // 38400 case does.
    long rate = 9600;
};

struct LineFixture : testing::Test {
    ManualClock clock;
    MemoryEnd* end = nullptr;
    std::unique_ptr<LineEmulation> line;

    // Replaces any earlier line and end; `end` is a raw pointer into the end the line now owns,
    // valid until the next make.
    void make(const LineEmulationOptions& options) {
        auto e = std::make_unique<MemoryEnd>(clock);
        end = e.get();
        line = std::make_unique<LineEmulation>(std::move(e), options, clock);
    }
    // Reads what the line lets through while `ms` of its time pass.
    std::string readFor(unsigned ms) {
        std::string got;
        const std::uint32_t until = clock.ticks() + ms;
        // Compares through a signed difference, so the loop still ends correctly if the 32-bit
        // tick count wraps between now and `until`.
        while (static_cast<std::int32_t>(clock.ticks() - until) < 0) {
            char buf[4096];
            // The read comes before the wait, so bytes already due when the call starts are taken
            // without any time passing.
            got.append(buf, line->read(buf, sizeof buf));
            line->wait(until - clock.ticks());
        }
        return got;
    }
    // Only the bytes, without their arrival ticks.
    std::string reachedPc() const {
        std::string s;
        for (const auto& a : end->toPc) s += a.byte;
        return s;
    }
};

TEST_F(LineFixture, WithoutOptionsBytesPassAtOnce) {
    // Default options switch every effect off.
    make({});
    end->fromPc = "hello";
    char buf[16];
    EXPECT_EQ(line->read(buf, sizeof buf), 5u);
    line->write("answer");
    EXPECT_EQ(reachedPc(), "answer");
    // The clock never moved, so the answer arrived at tick 0.
    EXPECT_EQ(end->toPc.back().at, 0u);
}

TEST_F(LineFixture, AnswersLeaveOneCharacterTimeAfterAnother) {
    LineEmulationOptions o;
    o.pace = true;
    make(o);
    line->write("0123456789");  // at 9600 bit/s a byte takes 1.04 ms
    EXPECT_EQ(reachedPc(), "");
    readFor(5);
    // At 1.04 ms a byte, bytes fall due at 1.04, 2.08, 3.13 and 4.17 ms and the fifth not before
    // 5.21 ms, so four pass within 5 ms.
    EXPECT_EQ(reachedPc(), "0123");
    readFor(20);
    EXPECT_EQ(reachedPc(), "0123456789");
    EXPECT_EQ(end->toPc[0].at, 2u);  // due at 1.04 ms, seen at the next millisecond
    // The tenth byte falls due at 10.42 ms and is seen at tick 11.
    EXPECT_EQ(end->toPc[9].at, 11u);
    EXPECT_EQ(line->outputPending(), 0u);
}

TEST_F(LineFixture, AnswersWaitForTheReplyDelay) {
    LineEmulationOptions o;
    o.replyDelayMs = 50;
    make(o);
    line->write("N>");
    readFor(49);
    EXPECT_EQ(reachedPc(), "");
    // After 49 ms the 50 ms delay has not run out, so both bytes are still held.
    EXPECT_EQ(line->outputPending(), 2u);
    readFor(2);
    EXPECT_EQ(reachedPc(), "N>");
    // The delay counts from the write at tick 0, so the first byte arrives at tick 50.
    EXPECT_EQ(end->toPc[0].at, 50u);
}

TEST_F(LineFixture, ThePcsBytesArriveNoFasterThanTheLineCarriesThem) {
    LineEmulationOptions o;
    o.pace = true;
    make(o);
    end->rate = 38400;  // 3.84 bytes a millisecond
    end->fromPc = std::string(5000, 'x');
    const std::string got = readFor(1000);
    // At 10 bits a byte, 38400 bit/s gives 3840 bytes in 1000 ms; the lower bound leaves room for
    // the start.
    EXPECT_GE(got.size(), 3800u);
    EXPECT_LE(got.size(), 3840u + 80u);  // one burst of 20 ms at most on top
    // What the line held back still waits in the end, so no byte was lost or read twice.
    EXPECT_EQ(end->fromPc.size(), 5000u - got.size());
}

TEST_F(LineFixture, SpoilsTheBytesAtTheGivenPositions) {
    // Positions count from 0 at the stream's start, or from just after countFrom once that text
    // has passed. Value -1 turns 'd' at position 3 into 'e'; drop {2, 3} removes c, d and e; drop
    // {9, 5} runs past the end, so only 'j' goes.
    struct Case {
        const char* name;
        std::vector<LineEmulationOptions::Change> changes;
        std::vector<LineEmulationOptions::Drop> drops;
        const char* countFrom;
        const char* expected;
    } cases[] = {
        {"flip",
         {{3, -1}},
         {},
         "",
         "abc"
         "e"
         "efghij"},
        {"set", {{0, 'Z'}, {9, 'Y'}}, {}, "", "ZbcdefghiY"},
        {"drop", {}, {{2, 3}}, "", "abfghij"},
        {"drop the last", {}, {{9, 5}}, "", "abcdefghi"},
        {"counted from a text", {{0, '!'}}, {{2, 1}}, "cd", "abcd!fhij"},
        {"text never sent", {{0, '!'}}, {}, "zz", "abcdefghij"},
    };
    // In the "counted from a text" case 'e' follows "cd", so it is position 0 and becomes '!', and
    // the drop at position 2 removes 'g', giving "abcd!fhij".
    for (const Case& c : cases) {
        LineEmulationOptions o;
        o.changes = c.changes;
        o.drops = c.drops;
        o.countFrom = c.countFrom;
        // A fresh line for each case, so its positions start from 0 again.
        make(o);
        end->fromPc = "abcdefghij";
        std::string got;
        // Read in small pieces: positions count across reads.
        char buf[3];
        // Ten reads of three bytes cover the ten bytes; the later reads return 0.
        for (int i = 0; i < 10; ++i) got.append(buf, line->read(buf, sizeof buf));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// What passes each way with a rate of random changes and a seed: the bytes as they
// arrived, from a stream of 20000 bytes of every value.
struct RandomChanges {
    std::string fromPc, toPc;
    // The changes the line itself reports each way, set against the bytes that really differ.
    std::uint64_t countedFromPc, countedToPc;
};

// Runs 20000 bytes through the line both ways with only random changes on. It reads until the line
// gives nothing more and writes in 1000-byte pieces; without pacing every written byte reaches the
// end at once.
RandomChanges changedAtRandom(double rate, std::uint64_t seed) {
    ManualClock clock;
    auto e = std::make_unique<MemoryEnd>(clock);
    MemoryEnd* end = e.get();
    LineEmulationOptions o;
    o.changeRate = rate;
    o.changeSeed = seed;
    LineEmulation line(std::move(e), o, clock);
    std::string sent;
    // 7 and 256 share no factor, so i * 7 cycles through all 256 byte values.
    for (int i = 0; i < 20000; ++i) sent.push_back(static_cast<char>(i * 7));
    end->fromPc = sent;
    RandomChanges r;
    char buf[1000];
    // Stops at the first read that returns 0, once the end's bytes are all taken.
    for (std::size_t n; (n = line.read(buf, sizeof buf)) > 0;) r.fromPc.append(buf, n);
    for (std::size_t at = 0; at < sent.size(); at += 1000) line.write(sent.substr(at, 1000));
    for (const auto& a : end->toPc) r.toPc += a.byte;
    r.countedFromPc = line.randomChangesFromPc();
    r.countedToPc = line.randomChangesToPc();
    return r;
}

// Counts the positions where the strings differ over the length of a; b must be at least as long.
std::uint64_t differences(const std::string& a, const std::string& b) {
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

TEST(LineRandomChanges, BothWaysAtTheRateAndRepeatableBySeed) {
    std::string sent;
    for (int i = 0; i < 20000; ++i) sent.push_back(static_cast<char>(i * 7));
    const RandomChanges r = changedAtRandom(0.01, 1);
    ASSERT_EQ(r.fromPc.size(), sent.size()) << "changed, never lost";
    ASSERT_EQ(r.toPc.size(), sent.size());
    // 200 expected each way; the standard deviation is 14.
    EXPECT_EQ(differences(r.fromPc, sent), r.countedFromPc);
    EXPECT_EQ(differences(r.toPc, sent), r.countedToPc);
    for (std::uint64_t n : {r.countedFromPc, r.countedToPc}) {
        EXPECT_GT(n, 140u);
        // The bounds lie about four standard deviations either side of 200.
        EXPECT_LT(n, 260u);
    }
    // The same seed repeats every change, and another seed gives a different stream.
    const RandomChanges again = changedAtRandom(0.01, 1);
    EXPECT_EQ(again.fromPc, r.fromPc);
    EXPECT_EQ(again.toPc, r.toPc);
    const RandomChanges other = changedAtRandom(0.01, 2);
    EXPECT_NE(other.fromPc, r.fromPc);

    // At rate 1 every byte that reaches the PC is changed.
    EXPECT_EQ(differences(changedAtRandom(1, 3).toPc, sent), sent.size()) << "every byte";
    // At rate 0 nothing changes either way.
    const RandomChanges none = changedAtRandom(0, 1);
    EXPECT_EQ(none.fromPc, sent);
    EXPECT_EQ(none.toPc, sent);
}

TEST(LineOptions, TakenFromTheCommandLine) {
    // The program name is skipped by starting at 1, and --trace is not a line option, so eight
    // options give seven taken.
    const char* argv[] = {"vk40sim",       "--pace",      "--reply-delay", "15",
                          "--change-byte", "120",         "--change-byte", "7=3a",
                          "--drop-bytes",  "300:4",       "--drop-bytes",  "9",
                          "--count-from",  "zl 8000:0\r", "--trace"};
    const int argc = sizeof argv / sizeof argv[0];
    LineEmulationOptions o;
    int taken = 0;
    for (int i = 1; i < argc; ++i)
        if (takeLineOption(argc, const_cast<char**>(argv), i, o)) ++taken;
    EXPECT_EQ(taken, 7);
    EXPECT_TRUE(o.pace);
    EXPECT_EQ(o.replyDelayMs, 15u);
    ASSERT_EQ(o.changes.size(), 2u);
    EXPECT_EQ(o.changes[0].position, 120u);
    // -1 when --change-byte gives only a position.
    EXPECT_EQ(o.changes[0].value, -1);
    EXPECT_EQ(o.changes[1].position, 7u);
    // The text after = is read as hex, so 3a gives 0x3A.
    EXPECT_EQ(o.changes[1].value, 0x3A);
    ASSERT_EQ(o.drops.size(), 2u);
    EXPECT_EQ(o.drops[0].position, 300u);
    EXPECT_EQ(o.drops[0].count, 4u);
    // A drop with no ":count" drops one byte.
    EXPECT_EQ(o.drops[1].count, 1u);
    EXPECT_EQ(o.countFrom, "zl 8000:0\r");
    EXPECT_TRUE(o.active());

    const char* noisy[] = {"vk40sim", "--change-rate", "0.01", "--change-seed", "42"};
    LineEmulationOptions n;
    for (int i = 1; i < 5; ++i) EXPECT_TRUE(takeLineOption(5, const_cast<char**>(noisy), i, n));
    EXPECT_EQ(n.changeRate, 0.01);
    EXPECT_EQ(n.changeSeed, 42u);
    EXPECT_TRUE(n.active());

    // Each line must throw: a value above a byte, a negative position, a count that is not a
    // number, a missing value, trailing text, a rate outside 0 to 1 or written as a percent, and a
    // seed that is not a number.
    for (std::vector<const char*> bad : {std::vector<const char*>{"x", "--change-byte", "1=100"},
                                         {"x", "--change-byte", "-1"},
                                         {"x", "--drop-bytes", "5:x"},
                                         {"x", "--reply-delay"},
                                         {"x", "--reply-delay", "1s"},
                                         {"x", "--change-rate", "1.5"},
                                         {"x", "--change-rate", "1%"},
                                         {"x", "--change-rate", "-0.1"},
                                         {"x", "--change-seed", "x"}}) {
        int i = 1;
        EXPECT_THROW(
            takeLineOption(static_cast<int>(bad.size()), const_cast<char**>(bad.data()), i, o),
            std::invalid_argument)
            << bad[1];
    }
    // Options with nothing set are not active.
    EXPECT_FALSE(LineEmulationOptions{}.active());
}

}  // namespace
