/*
 * Builds the plain-English lines xfer32 prints about database and flight-log transfers. Each
 * function returns one line without its line end. The database lines choose their wording by the
 * transfer's direction as seen from the PC, and by whether the file the VK40 asked for was in the
 * list offered; an empty name means it was not. databaseSavedLine uses withThousands for its
 * counts, and flightLogFinishedLine turns the instrument's multi-line report into a single line.
 */
#include "xfer32report.h"

#include "strprintf.h"

std::string databaseStartLine(DBxfer::StateT direction, const std::string& fileName,
                              unsigned index) {
    // Any direction other than kSending, idle included, reads as receiving.
    if (direction != DBxfer::kSending) return "Receiving the VK40's database";
    // An empty name means the requested index lay outside the offered list, so the index itself is
    // printed: asking for index 7 when 5 files were offered gives "file #7".
    if (fileName.empty())
        return strprintf("The VK40 asks for file #%u, which is not in the list offered", index);
    return "Sending " + fileName + " to the VK40";
}

std::string completionMeaning(std::uint8_t code, DBxfer::StateT direction,
                              const std::string& fileName) {
    // Both flags are false for any other direction, which picks the neutral third wording in the
    // cases below.
    const bool sending = direction == DBxfer::kSending;
    const bool receiving = direction == DBxfer::kReceiving;
    std::string meaning;
    switch (code) {
        case kFinComplete:
            meaning = sending     ? "the transfer is complete; the VK40 has " + fileName + " now."
                      : receiving ? "the transfer is complete; the VK40's database is saved on "
                                    "the PC."
                                  : "the transfer is complete.";
            break;
        case kFinStoreFailed:
            meaning = sending     ? "the VK40 could not store the database; the text says why."
                      : receiving ? "the PC could not store the VK40's database; the text says "
                                    "why."
                                  : "the database could not be stored; the text says why.";
            break;
        case kFinProtocolError:
            meaning =
                "the transfer was broken off: a message on the line came out of turn or had "
                "the wrong size.";
            break;
        case kFinFileError:
            // When not sending, the VK40 read failed; when sending, an empty name means the
            // request fell outside the list, otherwise the named PC file is blamed.
            meaning = !sending ? "the VK40 could not read the database it was to send."
                      : fileName.empty()
                          ? "the VK40 asked for a file that was not offered; nothing was sent."
                          : fileName +
                                " could not be read or has errors and was not sent; check it "
                                "with ptchk32.";
            break;
        case 0:
            meaning = "the VK40 ended the transfer without saying how it went.";
            break;
        default:
            meaning = "a code of the VK40's own; the text says what happened.";
            break;
    }
    // The code is promoted to int for %d, and the two leading spaces indent this line under the
    // "Database Transfer completed" line.
    return strprintf("  Code %d: ", code) + meaning;
}

std::string databaseSavedLine(const PC_DBxferFuncs::SavedDatabase& saved) {
    // "point" is used only for exactly 1, so 0 reads "0 points".
    std::string line = "Saved the database as " + saved.path + " (" + withThousands(saved.points) +
                       (saved.points == 1 ? " point" : " points");
    // The update file holds the points the pilot edited; the map data is not written.
    if (saved.mapBytes > 0)
        line += "; its " + withThousands(saved.mapBytes) + " map bytes stay on the VK40";
    return line + ")";
}

std::string flightLogStartLine(DataLogTransfer::StateT direction, const std::string& logPath) {
    if (direction == DataLogTransfer::RECEIVING) return "Receiving a flight log from the VK40";
    if (logPath.empty())
        return "The VK40 asks for a flight log, but none was loaded (-i or -b loads one)";
    return "Sending the flight log of " + logPath + " to the VK40";
}

std::string flightLogSavedLine(int flightNumber, const std::string& shownPath) {
    return strprintf("Saved flight %d as ", flightNumber) + shownPath;
}

std::string flightLogFinishedLine(const std::string& report) {
    // An empty report gives the bare title, with no colon.
    if (report.empty()) return "Flight Log Transfer Finished";
    std::string text;
    // Each run of CR and LF becomes a single space, and none is added at the start or after an
    // existing space: "A\r\n\r\nB" gives "A B". Trailing spaces are then trimmed.
    for (char c : report) {
        const bool lineEnd = c == '\n' || c == '\r';
        if (!lineEnd)
            text.push_back(c);
        else if (!text.empty() && text.back() != ' ')
            text.push_back(' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return "Flight Log Transfer Finished: " + text;
}

std::string withThousands(unsigned long n) {
    std::string digits = std::to_string(n);
    // Commas are inserted from the right, so positions still to come stay valid: "1234567" gets a
    // comma at 4 to become "1234,567", then at 1 to become "1,234,567". Numbers of up to three
    // digits, 0 included, get none.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}
