/*
 * Runs the diagnostics channel. timeSlice sends the PC's version once, then takes one received
 * message into version or text state, which the take methods hand out and clear. Outgoing texts
 * are queued only into an empty output buffer, so one message at a time is in flight.
 */
#include "pcldiag.h"

#include <algorithm>
#include <cstring>

DiagVersionRecordT pcVersionRecord() {
    DiagVersionRecordT v{};
    v.setValid(true);
    v.setLanguage(0);
    v.majorVersion = 2;
    v.minorVersion = 10;
    v.instrumentSerial = 0;
    v.sensorSerial = 0;
    return v;
}

DiagnosticChannel::DiagnosticChannel(PCLchannel& channel)
    : DiagnosticChannel(channel, pcVersionRecord()) {}

DiagnosticChannel::DiagnosticChannel(PCLchannel& channel, const DiagVersionRecordT& ownVersion)
    : ourVersion(ownVersion), channel(&channel) {}

void DiagnosticChannel::timeSlice() {
    // If the write is refused, versionSent stays false and the next slice tries again.
    if (!versionSent && channel->out().isEmpty()) {
        DiagVersionMessage message{};
        message.kind = kDiagVersion;
        message.version = ourVersion;
        versionSent =
            channel->write(reinterpret_cast<const std::uint8_t*>(&message), sizeof message) == 1;
    }
    std::size_t got = 0;
    // take empties the input buffer, so each slice handles at most one message.
    channel->read(receiveBuffer.data(), receiveBuffer.size(), got);
    if (got == 0) return;
    switch (receiveBuffer[0]) {
        case kDiagVersion:
            // A short record would leave stale bytes in the fields that are missing.
            if (got < sizeof(DiagVersionMessage)) return;
            std::memcpy(&theirVersion, receiveBuffer.data() + 1, sizeof theirVersion);
            versionReceived = true;
            break;
        case kDiagPrintf:
        case kDiagMessageBox:
            // A new text replaces a pending one; overrun records that one was lost.
            if (printfPending || messageBoxPending) textOverrun = true;
            printfPending = receiveBuffer[0] == kDiagPrintf;
            messageBoxPending = !printfPending;
            // got is at most 600, so textLength is at most 599 and fits text.
            textLength = got - 1;
            std::memcpy(text.data(), receiveBuffer.data() + 1, textLength);
            break;
        default:
            break;
    }
}

bool DiagnosticChannel::hand(char* out, std::size_t size, std::size_t& length) {
    length = 0;
    if (size == 0) return true;
    // The copy stops at the first zero byte or at textLength, so an unterminated text stays within
    // what arrived.
    const char* end = static_cast<const char*>(std::memchr(text.data(), 0, textLength));
    const std::size_t textEnd = end ? static_cast<std::size_t>(end - text.data()) : textLength;
    length = std::min(textEnd, size - 1);
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
    return true;
}

bool DiagnosticChannel::takePrintf(char* out, std::size_t size, std::size_t& length) {
    length = 0;
    if (!printfPending) return false;
    printfPending = false;
    return hand(out, size, length);
}

bool DiagnosticChannel::takeMessageBox(char* out, std::size_t size, std::size_t& length) {
    length = 0;
    if (!messageBoxPending) return false;
    messageBoxPending = false;
    return hand(out, size, length);
}

bool DiagnosticChannel::sendPrintf(std::string_view s) {
    if (!channel->out().isEmpty()) return false;
    DiagPrintfMessage message{};
    message.kind = kDiagPrintf;
    // The message is zeroed and n is at most 598, so byte n is always the terminator.
    const std::size_t n = std::min(s.size(), sizeof message.text - 1);
    std::memcpy(message.text, s.data(), n);
    // Only the text and its terminator go out.
    return channel->write(reinterpret_cast<const std::uint8_t*>(&message), 1 + n + 1) == 1;
}

bool DiagnosticChannel::sendMessageBox(std::string_view s) {
    if (!channel->out().isEmpty()) return false;
    DiagMessageBoxMessage message{};
    message.kind = kDiagMessageBox;
    const std::size_t n = std::min(s.size(), sizeof message.text - 1);
    std::memcpy(message.text, s.data(), n);
    // A message box always goes out at its full 130 bytes, zero padded.
    return channel->write(reinterpret_cast<const std::uint8_t*>(&message), sizeof message) == 1;
}
