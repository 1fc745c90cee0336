/*
 * Wraps a far end so it behaves like a real serial line, and optionally a faulty one. Answers
 * queue with the time they may start, and pump sends those that are due; with pacing it releases
 * only as many bytes as the rate allows since the line was last free. When pacing, bytes from the
 * PC are rationed by an input credit. They are then dropped or changed at the positions the
 * options name, counted from the first byte or after countFrom, and finally changed at random, as
 * are answers. Time is the clock's wrapping tick count, summed into a running millisecond total.
 */
#include "lineEmulation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace {

// 10 bit times a byte: start bit, 8 data bits, one stop bit. A second stop bit is not
// worth telling apart here.
constexpr double kBitsPerByte = 10.0;
// The line carries a burst of at most this long's worth of the PC's bytes at once.
constexpr double kInputBurstMs = 20.0;

// strtoull would quietly negate a leading minus, so "-1" is refused explicitly, along with empty
// text and trailing characters.
std::uint64_t readNumber(const std::string& option, const std::string& text, int base = 10) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, base);
    if (text.empty() || text[0] == '-' || *end != '\0')
        throw std::invalid_argument(option + ": cannot read '" + text + "'");
    return value;
}

}  // namespace

const char* const kLineEmulationUsage =
    "    --pace               pace both directions at the line rate (10 bit times a\n"
    "                         byte)\n"
    "    --reply-delay MS     hold each answer back MS milliseconds before it starts\n"
    "    --change-byte P[=XX] change byte P of what the PC sends (0 is the first) to\n"
    "                         the hexadecimal value XX (default: its lowest bit\n"
    "                         flipped); may be given more than once\n"
    "    --drop-bytes P[:N]   drop N bytes (default 1) from byte P of what the PC\n"
    "                         sends; may be given more than once\n"
    "    --count-from TEXT    count P from the byte after the first TEXT the PC sends\n"
    "    --change-rate R      change each byte, both ways, with the probability R\n"
    "                         (0..1, for example 0.01) to another value at random\n"
    "    --change-seed N      seed of those random changes (default 1)\n";

// Unknown options return false so another parser can try them. --pace takes no value; the others
// consume the next argument by moving i, and a missing or bad value throws std::invalid_argument.
bool takeLineOption(int argc, char** argv, int& i, LineEmulationOptions& options) {
    const std::string option = argv[i];
    if (option == "--pace") {
        options.pace = true;
        return true;
    }
    const bool known = option == "--reply-delay" || option == "--change-byte" ||
                       option == "--drop-bytes" || option == "--count-from" ||
                       option == "--change-rate" || option == "--change-seed";
    if (!known) return false;
    if (i + 1 >= argc) throw std::invalid_argument(option + ": value missing");
    const std::string value = argv[++i];
    if (option == "--reply-delay") {
        options.replyDelayMs = static_cast<unsigned>(readNumber(option, value));
    } else if (option == "--change-byte") {
        const auto eq = value.find('=');
        // A value of -1 means flip the lowest bit: "12" flips bit 0 of byte 12, while "12=ff" sets
        // byte 12 to 0xFF.
        LineEmulationOptions::Change change{readNumber(option, value.substr(0, eq)), -1};
        if (eq != std::string::npos) {
            const std::uint64_t byte = readNumber(option, value.substr(eq + 1), 16);
            if (byte > 0xFF) throw std::invalid_argument(option + ": not a byte: " + value);
            change.value = static_cast<int>(byte);
        }
        options.changes.push_back(change);
    } else if (option == "--drop-bytes") {
        const auto colon = value.find(':');
        // "100:3" drops bytes 100, 101 and 102; "100" drops only byte 100.
        options.drops.push_back(
            {readNumber(option, value.substr(0, colon)),
             colon == std::string::npos ? 1 : readNumber(option, value.substr(colon + 1))});
    } else if (option == "--change-rate") {
        char* end = nullptr;
        const double rate = std::strtod(value.c_str(), &end);
        // The negated range test also refuses NaN, for which both comparisons are false.
        if (value.empty() || *end != '\0' || !(rate >= 0 && rate <= 1))
            throw std::invalid_argument(option + ": not a rate from 0 to 1: '" + value + "'");
        options.changeRate = rate;
    } else if (option == "--change-seed") {
        options.changeSeed = readNumber(option, value);
    } else {
        options.countFrom = value;
    }
    return true;
}

LineEmulation::LineEmulation(std::unique_ptr<SimFarEnd> inner, const LineEmulationOptions& options,
                             platform::Clock& clock, std::FILE* trace)
    : inner(std::move(inner)),
      opt(options),
      clock(clock),
      trace(trace),
      lastTick(clock.ticks()),
      counting(options.countFrom.empty()),
      rng(options.changeSeed) {}

// Unsigned subtraction gives the right step even across the wrap: going from 0xFFFFFFF0 to 0x10
// adds 32 ms.
double LineEmulation::nowMs() {
    // The tick count wraps after 49.7 days; its differences do not.
    const std::uint32_t tick = clock.ticks();
    elapsedMs += static_cast<std::uint32_t>(tick - lastTick);
    lastTick = tick;
    return elapsedMs;
}

// The time of one byte, from the PC's rate when the far end shows it, else from the default rate;
// at 9600 bit/s, 10 × 1000 / 9600 ≈ 1.04 ms.
double LineEmulation::charMs() {
    const long rate = inner->pcRate();
    return kBitsPerByte * 1000.0 / static_cast<double>(rate > 0 ? rate : opt.defaultRate);
}

std::size_t LineEmulation::outputPending() const {
    std::size_t n = 0;
    for (const Answer& a : answers) n += a.bytes.size();
    return n;
}

// The credit counts the PC's bytes the line has carried but that are not yet read. It grows by one
// per byte time and is capped at a 20 ms burst, though never below one byte, so very slow rates
// still pass a byte; at 9600 bit/s the cap is about 19 bytes.
void LineEmulation::refreshCredit() {
    const double now = nowMs();
    const double c = charMs();
    inputCredit = std::min(std::max(1.0, kInputBurstMs / c), inputCredit + (now - creditAtMs) / c);
    creditAtMs = now;
}

// Due answers go out first. With pacing, only whole credits may be read, and the far end is not
// read at all when none are left. Bytes taken spend credit, then get the positional faults and the
// random changes before being copied out.
std::size_t LineEmulation::read(char* data, std::size_t n) {
    pump();
    std::size_t want = n;
    if (opt.pace) {
        refreshCredit();
        want = std::min(n, static_cast<std::size_t>(inputCredit));
        if (want == 0) return 0;
    }
    std::string bytes(want, '\0');
    bytes.resize(inner->read(bytes.data(), want));
    if (opt.pace) inputCredit -= static_cast<double>(bytes.size());
    spoil(bytes);
    changedFromPc += changeAtRandom(bytes, "from the PC");
    std::copy(bytes.begin(), bytes.end(), data);
    return bytes.size();
}

// An answer may start replyDelayMs after now; empty answers take no queue slot.
void LineEmulation::write(const std::string& bytes) {
    if (bytes.empty()) return;
    answers.push_back({nowMs() + opt.replyDelayMs, bytes});
    pump();
}

// Without pacing, every answer whose time has come goes out at once. With pacing, an answer starts
// once it is ready and the line is free, and as many whole byte times as fit before now are sent:
// starting at 100 ms at 1.04 ms a byte, now = 105.5 ms sends 5 bytes. lineFreeMs then marks where
// the last byte ends, so the next answer cannot overlap it.
void LineEmulation::pump() {
    if (answers.empty()) return;
    const double now = nowMs();
    std::string out;
    if (!opt.pace) {
        while (!answers.empty() && answers.front().readyMs <= now) {
            out += answers.front().bytes;
            answers.pop_front();
        }
    } else {
        const double c = charMs();
        while (!answers.empty()) {
            Answer& a = answers.front();
            const double start = std::max(lineFreeMs, a.readyMs);
            // Not even one byte has finished yet, and the later answers wait behind this one.
            if (start + c > now) break;
            const std::size_t k =
                std::min(a.bytes.size(), static_cast<std::size_t>((now - start) / c));
            out.append(a.bytes, 0, k);
            a.bytes.erase(0, k);
            lineFreeMs = start + static_cast<double>(k) * c;
            // A partly sent answer stays at the front for the next pump.
            if (!a.bytes.empty()) break;
            answers.pop_front();
        }
    }
    if (out.empty()) return;
    // Random changes hit the bytes only as they leave, so they never alter the pacing.
    changedToPc += changeAtRandom(out, "to the PC");
    inner->write(out);
}

// Waits at most ms, but wakes when the next answer's first byte is due to be finished, so pump
// sends it on time.
void LineEmulation::wait(unsigned ms) {
    pump();
    const double now = nowMs();
    double until = now + ms;
    if (!answers.empty()) {
        const double next =
            std::max(lineFreeMs, answers.front().readyMs) + (opt.pace ? charMs() : 0.0);
        until = std::min(until, next);
    }
    unsigned w = until > now ? static_cast<unsigned>(std::ceil(until - now)) : 0;
    if (opt.pace) {
        refreshCredit();
        if (inputCredit < 1.0) {
            // Whatever the PC has sent waits in its queue until the line has carried it:
            // sleep instead of waiting on the far end, which would answer at once.
            const double toCredit = (1.0 - inputCredit) * charMs();
            // At least 1 ms, so a caller's loop cannot spin, and at most until the next answer or
            // the next whole credit.
            w = std::max(1u, std::min(w, static_cast<unsigned>(std::ceil(toCredit))));
            clock.sleep(w);
            pump();
            return;
        }
    }
    if (w > 0) inner->wait(w);
    pump();
}

// Each byte is changed with probability changeRate by XOR with a mask from rng, and the count of
// changed bytes is returned. Both directions draw from the one rng, so the changes depend on the
// order of the traffic.
std::uint64_t LineEmulation::changeAtRandom(std::string& bytes, const char* way) {
    if (opt.changeRate <= 0) return 0;
    std::uint64_t n = 0;
    for (char& c : bytes) {
        if (rng.unit() >= opt.changeRate) continue;
        const char to = static_cast<char>(c ^ rng.otherByteMask());
        if (trace)
            std::fprintf(trace, "vk40sim: changed a byte %s from %02X to %02X\n", way,
                         static_cast<unsigned char>(c), static_cast<unsigned char>(to));
        c = to;
        ++n;
    }
    return n;
}

// A sliding window of the last countFrom.size() bytes: with countFrom "AT", the bytes 'x', 'A',
// 'T' match on 'T'.
bool LineEmulation::countingStarted(char c) {
    recent.push_back(c);
    if (recent.size() > opt.countFrom.size()) recent.erase(0, recent.size() - opt.countFrom.size());
    return recent == opt.countFrom;
}

// Before counting starts, bytes pass untouched, including the one that completes countFrom. After
// that, each byte takes the next position even when dropped, so positions count what the PC sent.
// A byte in any drop range is removed. Otherwise every change at its position applies in turn, so
// two flips of one byte cancel.
void LineEmulation::spoil(std::string& bytes) {
    std::string kept;
    kept.reserve(bytes.size());
    for (char c : bytes) {
        if (!counting) {
            counting = countingStarted(c);
            kept.push_back(c);
            continue;
        }
        const std::uint64_t position = received++;
        const bool dropped = std::any_of(opt.drops.begin(), opt.drops.end(), [&](const auto& d) {
            return position >= d.position && position - d.position < d.count;
        });
        if (dropped) {
            if (trace)
                std::fprintf(trace, "vk40sim: dropped byte %llu (%02X)\n",
                             static_cast<unsigned long long>(position),
                             static_cast<unsigned char>(c));
            continue;
        }
        for (const auto& change : opt.changes) {
            if (change.position != position) continue;
            const char to = static_cast<char>(change.value < 0 ? c ^ 1 : change.value);
            if (trace)
                std::fprintf(trace, "vk40sim: changed byte %llu from %02X to %02X\n",
                             static_cast<unsigned long long>(position),
                             static_cast<unsigned char>(c), static_cast<unsigned char>(to));
            c = to;
        }
        kept.push_back(c);
    }
    bytes.swap(kept);
}
