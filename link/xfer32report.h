// What xfer32 says about the transfers in words, beside the progress and completion lines
// it has always printed (those stay as they are: the instrument's users know them):
//
//   Sending LINDHOF.NDB to the VK40
//   Database Transfer %37 Complete..
//   Database Transfer completed: code=2, text=(none)
//     Code 2: the transfer is complete; the VK40 has LINDHOF.NDB now.
//   Receiving a flight log from the VK40
//   Saved flight 1 as ./37FQ0421.IGC
//   Flight Log Transfer Finished: Flight Log is saved as file =37FQ0421.IGC= on the PC.
//
// Each function gives one line without its line end.
#pragma once

#include <cstdint>
#include <string>

#include "dbxfer.h"
#include "dbxferPC.h"
#include "dlxfer.h"

// The line at the start of a database transfer, by its direction from the PC's side:
// "Sending LINDHOF.NDB to the VK40", "Receiving the VK40's database". `fileName` is the
// file the VK40 asked for by its `index` in the list offered; "" when the index is not
// in the list.
std::string databaseStartLine(DBxfer::StateT direction, const std::string& fileName,
                              unsigned index);

// The completion code in words, for the line under "Database Transfer completed: ...":
// "  Code 4: LINDHOF.NDB could not be read or has errors and was not sent; check it
// with ptchk32." `fileName` as for databaseStartLine.
std::string completionMeaning(std::uint8_t code, DBxfer::StateT direction,
                              const std::string& fileName);

// "Saved the database as ./Update01.NDB (120 points; its 3,000 map bytes stay on the
// VK40)".
std::string databaseSavedLine(const PC_DBxferFuncs::SavedDatabase& saved);

// The line at the start of a flight log transfer: "Receiving a flight log from the VK40",
// "Sending the flight log of FLIGHT.IGC to the VK40" (`logPath`: the log loaded with -i
// or -b; "" for none).
std::string flightLogStartLine(DataLogTransfer::StateT direction, const std::string& logPath);

// "Saved flight 1 as ./37FQ0421.IGC".
std::string flightLogSavedLine(int flightNumber, const std::string& shownPath);

// "Flight Log Transfer Finished: ..." with the report on one line. The report goes to the
// instrument as it is, laid out for its display ("Flight Log is saved as file\n\n=NAME=
// \n\non the PC."); on the PC's screen its line ends would tear the file name away from
// the line that says what it is.
std::string flightLogFinishedLine(const std::string& report);

// A count with a comma between groups of three digits: "3,000".
std::string withThousands(unsigned long n);
