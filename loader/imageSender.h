// One pass of a checked image to the monitor, loading it ("zl 8000:0") or comparing it
// ("zc"), such that no record can be lost on the way.
//
// The monitor takes records without a word and speaks only when something is wrong, or
// at the end record. Records that arrive while it complains land at its prompt and are
// lost, and the PC can be thousands of bytes ahead of it (transmit queues, adapters).
// Silence therefore confirms nothing: the image goes in chunks of about kChunkChars
// characters, each begun with the pass's command and the segment record in force and
// closed by an end record, whose reply must report success before the next chunk goes.
// When the monitor speaks during a chunk, or its reply to the end record is not a
// success, what it said is shown, what was not sent yet is discarded, the monitor is
// brought back to its prompt and the chunk goes again from its start. A chunk refused
// twice ends the pass.
#pragma once

#include <functional>
#include <string>

#include "clock.h"
#include "hexImage.h"
#include "loaderio.h"
#include "serial32.h"

// Sends one record and a CR; true when it was the end record or the monitor has said
// something. Paced: a NUL after each data byte, and stop at monitor output.
bool sendRecord(serial& port, const std::string& record, bool paced);

class ImageSender {
  public:
    static constexpr std::size_t kChunkChars = 16384;

    ImageSender(serial& port, LoaderConsole& console, platform::Clock& clock,
                std::function<bool()> escapePressed);

    // Sends the image with the monitor in the mode `command` ("zl 8000:0\r", "zc\r")
    // puts it in, paced or not, with the progress line of `fileSize` characters. True
    // when every chunk was confirmed; the monitor's reply to the last end record has been
    // printed then. With a fileSize of 0 neither the progress line nor that reply is
    // shown, only what went wrong. Throws LoadFailure on Escape.
    bool send(const HexImage& image, const std::string& command, bool paced, long fileSize);

    // Puts the monitor in the mode of `command`: sends it and takes its echo. False,
    // with what it said, when the echo was not the command as sent or a prompt came back
    // (the command was not taken, or was taken changed).
    bool enterMode(const std::string& command, std::string& said);
    // Discards what was not sent yet, ends a record cut short and the load or compare
    // mode, and waits until the monitor has had its say: up to timeoutMs, by default as
    // long as a transmit queue full of records may take. True when it answered.
    bool backToPrompt(unsigned timeoutMs = 0);

  private:
    enum class Outcome { kConfirmed, kSpoke, kNoReply, kNotSuccess };
    struct Chunk {
        std::size_t first, end;  // records [first, end)
    };

    Outcome sendChunk(const HexImage& image, const Chunk& chunk, const std::string& command,
                      bool paced, std::string& said);
    void progress(std::size_t chars);
    // Ends the line of the progress stars, if one is open.
    void endLine();
    void say(const std::string& text) { console.print(text); }

    serial& port;
    LoaderConsole& console;
    platform::Clock& clock;
    std::function<bool()> escapePressed;
    // The progress line: characters sent so far (the first time round), and the next mark.
    long sent = 0, mark = 0, step = 0;
    std::size_t furthest = 0;
    bool lineOpen = false;
};
