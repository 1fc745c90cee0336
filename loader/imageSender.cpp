#include "imageSender.h"

#include <algorithm>

#include "replyReader.h"

namespace {

constexpr const char* kPrefix = "VK40LOAD:  ";
// After a refused record, the monitor is put out of its load mode by a line that is no
// record; at its prompt the line is merely not understood. The command after it reads
// a word and changes nothing: once its answer is in, the monitor has dealt with all
// that came before.
constexpr const char* kKick = ":::::::::::::::\r\r";
constexpr const char* kMarkCommand = "iw fff4\r";
constexpr const char* kMarkAnswer = "FFF4:";
// A command's echo comes within this time; a monitor that does not echo costs it once a
// chunk.
constexpr unsigned kEchoMs = 500;
// The reply to an end record may come this long after the chunk's last byte has left.
constexpr unsigned kReplyMs = 3000;

std::string segmentRecordText(unsigned segment) {
    const unsigned char value[2] = {static_cast<unsigned char>(segment >> 8),
                                    static_cast<unsigned char>(segment)};
    return makeHexRecord(0, kHexExtendedSegment, value, 2);
}

}  // namespace

bool sendRecord(serial& port, const std::string& record, bool paced) {
    const bool isEnd = record == kHexEndRecord;
    if (!paced || isEnd) {
        port << record;
    } else {
        const std::size_t head = record.size() < 9 ? record.size() : 9;
        port << record.substr(0, head);
        for (std::size_t i = head; i < record.size(); i += 2) {
            port << record[i];
            if (i + 1 < record.size()) {
                port << record[i + 1];
                port << '\0';
                if (port.InputCharsReady() > 0) break;
            }
        }
    }
    port << '\r';
    return isEnd || port.InputCharsReady() > 0;
}

ImageSender::ImageSender(serial& port, LoaderConsole& console, platform::Clock& clock,
                         std::function<bool()> escapePressed)
    : port(port), console(console), clock(clock), escapePressed(std::move(escapePressed)) {}

bool ImageSender::enterMode(const std::string& command, std::string& said) {
    port.FlushInput();
    port << command;
    // The monitor echoes the line it takes: "zl 8000:0\r\n".
    const std::string echo = command + "\n";
    ReplyReader reader(port, clock);
    said = reader.until(
        [&](const std::string& text) {
            return endsWithPrompt(text) ||
                   (text.size() >= echo.size() &&
                    text.compare(text.size() - echo.size(), echo.size(), echo) == 0);
        },
        kEchoMs + port.CharTimesMs(static_cast<long>(echo.size())));
    // Only the command as sent, on a line of its own, puts the monitor where the records
    // belong: one the line changed may have put it in another mode or segment, and the
    // chunk goes again once the monitor is back at its prompt.
    if (said.size() < echo.size() ||
        said.compare(said.size() - echo.size(), echo.size(), echo) != 0)
        return false;
    const std::size_t before = said.size() - echo.size();
    return before == 0 || said[before - 1] == '\n' || said[before - 1] == '>';
}

bool ImageSender::backToPrompt(unsigned timeoutMs) {
    port.PurgeOutput();
    port << std::string(kKick) << std::string(kMarkCommand);
    ReplyReader reader(port, clock);
    // What is still on its way to the monitor has to come through first: up to a
    // transmit queue of records, each answered at the prompt.
    if (timeoutMs == 0) timeoutMs = kReplyMs + port.LineTimeMs(static_cast<long>(kChunkChars) * 2);
    auto answered = [](const std::string& text) {
        return endsWithPrompt(text) && text.find(kMarkAnswer) != std::string::npos;
    };
    return answered(reader.until(answered, timeoutMs));
}

void ImageSender::progress(std::size_t chars) {
    if (step <= 0) return;
    sent += static_cast<long>(chars);
    if (sent > mark) {
        // After a message the stars go on on a line of their own.
        say(lineOpen ? "*" : std::string(kPrefix) + "*");
        lineOpen = true;
        mark += step;
    }
}

void ImageSender::endLine() {
    if (lineOpen) say("\n");
    lineOpen = false;
}

ImageSender::Outcome ImageSender::sendChunk(const HexImage& image, const Chunk& chunk,
                                            const std::string& command, bool paced,
                                            std::string& said) {
    if (!enterMode(command, said)) return Outcome::kSpoke;
    ReplyReader reader(port, clock, escapePressed);
    const auto& records = image.records();
    std::size_t chars = 0;
    // The monitor is at the load command's segment: it must be told the one in force.
    if (records[chunk.first].type != kHexExtendedSegment) {
        const std::string segment = segmentRecordText(image.segmentBefore(chunk.first));
        chars += segment.size() + 1;
        if (sendRecord(port, segment, paced)) {
            said = reader.untilPrompt(kReplyMs);
            return Outcome::kSpoke;
        }
    }
    for (std::size_t i = chunk.first; i < chunk.end; ++i) {
        if (escapePressed && escapePressed()) throw LoadFailure("User (you) aborted load !");
        chars += records[i].text.size() + 1;
        if (i >= furthest) {
            progress(records[i].text.size() + 2);
            furthest = i + 1;
        }
        if (sendRecord(port, records[i].text, paced)) {
            said = reader.untilPrompt(kReplyMs);
            return Outcome::kSpoke;
        }
    }
    if (chunk.end == records.size() && furthest == records.size()) {
        progress(std::string(kHexEndRecord).size() + 2);
        ++furthest;
    }
    sendRecord(port, kHexEndRecord, paced);
    // The whole chunk may still be on its way: the reply can only follow it.
    said =
        reader.untilPrompt(kReplyMs + port.LineTimeMs(static_cast<long>(chars) * (paced ? 4 : 2)));
    if (said.empty()) return Outcome::kNoReply;
    return replyReportsSuccess(said) ? Outcome::kConfirmed : Outcome::kNotSuccess;
}

bool ImageSender::send(const HexImage& image, const std::string& command, bool paced,
                       long fileSize) {
    const bool shown = fileSize > 0;
    if (shown) say(std::string(kPrefix) + std::string(60, '.') + "\r" + kPrefix);
    lineOpen = shown;
    step = fileSize / 60;
    mark = step;
    sent = 0;
    furthest = 0;

    const auto& records = image.records();
    std::string said;
    for (std::size_t first = 0; first < records.size();) {
        Chunk chunk{first, first};
        for (std::size_t chars = 0;
             chunk.end < records.size() && (chunk.end == first || chars < kChunkChars); ++chunk.end)
            chars += records[chunk.end].text.size() + 1;
        for (int attempt = 1;; ++attempt) {
            const Outcome outcome = sendChunk(image, chunk, command, paced, said);
            if (outcome == Outcome::kConfirmed) break;
            endLine();
            if (outcome == Outcome::kNoReply) {
                say(std::string(kPrefix) + "No Response from VK40:\n");
            } else {
                say(std::string(kPrefix) + "Response from VK40:...\n" + said + "\n");
                if (outcome == Outcome::kNotSuccess)
                    say(std::string(kPrefix) + "Expected FLASHNOTE response missing.\n");
            }
            backToPrompt();
            const int line = records[chunk.first].line;
            if (attempt == 2) {
                say(strprintf("VK40LOAD:  The VK40 refused the records from line %d on twice.\n",
                              line));
                return false;
            }
            say(strprintf("VK40LOAD:  Sending again from line %d\n", line));
        }
        first = chunk.end;
    }
    endLine();
    if (shown) say(std::string(kPrefix) + "Response from VK40:...\n" + said + "\n");
    return true;
}
