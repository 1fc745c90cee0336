// The diagnostics channel (channel 0): version records and diagnostic texts.
//
// A message is one kind byte and its body:
//   0  DiagPrintfMessage      zero-terminated text, at most 599 bytes with the terminator
//   1  DiagMessageBoxMessage  129 bytes: zero-terminated text of at most 128 characters
//   2  DiagVersionMessage     the 11-byte version record
// The PC sends its own version record once per run and keeps the instrument's latest
// record and text. Texts from the line are not trusted to be terminated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "le_types.h"
#include "pclbuf.h"

enum DiagnosticKindT : std::uint8_t {
    kDiagPrintf = 0,
    kDiagMessageBox = 1,
    kDiagVersion = 2,
};

#pragma pack(push, 1)
struct DiagVersionRecordT {
    // Bit 0: record valid; bits 1-3: language (1 German, anything else English).
    std::uint8_t flags;
    // Not interpreted on the PC side.
    std::uint8_t reserved;
    std::uint8_t majorVersion;
    std::uint8_t minorVersion;
    // 0 for a regular release.
    std::uint8_t experimentalRelease;
    les16 instrumentSerial;
    le32 sensorSerial;

    bool isValid() const { return (flags & 0x01) != 0; }
    std::uint8_t language() const { return static_cast<std::uint8_t>((flags >> 1) & 0x07); }
    bool isGerman() const { return language() == kLanguageGerman; }
    void setValid(bool valid) {
        flags = static_cast<std::uint8_t>((flags & ~0x01) | (valid ? 0x01 : 0));
    }
    void setLanguage(std::uint8_t lang) {
        flags = static_cast<std::uint8_t>((flags & ~0x0E) | ((lang & 0x07) << 1));
    }

    static constexpr std::uint8_t kLanguageGerman = 1;
};

struct DiagVersionMessage {
    std::uint8_t kind;
    DiagVersionRecordT version;
};

struct DiagPrintfMessage {
    std::uint8_t kind;
    char text[599];
};

struct DiagMessageBoxMessage {
    std::uint8_t kind;
    char text[129];
};
#pragma pack(pop)

static_assert(sizeof(DiagVersionRecordT) == 11);
static_assert(sizeof(DiagVersionMessage) == 12);
static_assert(sizeof(DiagPrintfMessage) == 600);
static_assert(sizeof(DiagMessageBoxMessage) == 130);

// The version this program reports to the instrument.
DiagVersionRecordT pcVersionRecord();

class DiagnosticChannel {
  public:
    static constexpr std::size_t kReceiveSize = 600;

    explicit DiagnosticChannel(PCLchannel& channel);
    // A side that reports another version than the PC's (the instrument).
    DiagnosticChannel(PCLchannel& channel, const DiagVersionRecordT& ownVersion);

    // Sends the PC's version once, then takes what channel 0 received.
    void timeSlice();

    bool hasPrintf() const { return printfPending; }
    bool hasMessageBox() const { return messageBoxPending; }
    // Copies the pending text, cut at its terminator and at size - 1 bytes, always
    // terminated (size > 0), and clears it. False when none was pending.
    bool takePrintf(char* out, std::size_t size, std::size_t& length);
    bool takeMessageBox(char* out, std::size_t size, std::size_t& length);
    // A text arrived while the previous one was still pending.
    bool overrun() const { return textOverrun; }
    void clearOverrun() { textOverrun = false; }

    const DiagVersionRecordT& instrumentVersion() const { return theirVersion; }
    // True once a version message has arrived, whether or not it is marked valid.
    bool instrumentVersionReceived() const { return versionReceived; }

    // Queue a text on the channel when its output is empty; false otherwise. Texts are
    // cut to 598 and 128 characters.
    bool sendPrintf(std::string_view text);
    bool sendMessageBox(std::string_view text);

  private:
    bool hand(char* out, std::size_t size, std::size_t& length);

    bool versionSent = false;
    DiagVersionRecordT ourVersion;
    DiagVersionRecordT theirVersion{};
    bool versionReceived = false;
    bool printfPending = false;
    bool messageBoxPending = false;
    // The pending text, kept apart from the receive buffer that later messages reuse.
    std::array<char, kReceiveSize> text{};
    std::size_t textLength = 0;
    bool textOverrun = false;
    std::array<std::uint8_t, kReceiveSize> receiveBuffer{};
    PCLchannel* channel;
};
