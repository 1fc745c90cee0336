// Services on characters of the instrument's character set (custchar.h).
//
// All take and return plain character arrays; none allocates. Functions that write
// into an array never write more than the length they are given.
#pragma once

#include <cstdint>

#include "custchar.h"

extern "C" {

// One or two printable ASCII characters for a device character; *pOut2 is 0 when one
// suffices. Codes below 0x80 print as themselves. An upper code without a printable
// form gives '?' after a warning line "& cu_printableChar: character xNN is not properly
// mapped to printable character(s)" on standard output.
void cu_printableChar(uint8_t c, char* pOut1, char* pOut2);

// Replaces every space by the device's non-breaking space (0xD6), up to the first NUL
// or maxLen characters.
void cu_ForceNonBreakingSpaces(NAVcustomChar_T* pString, int maxLen);

// selectableChars[n]; an index past the end gives the last entry.
NAVcustomChar_T cu_indexToChar(NAVuserCharSelectionIndex_T n);

// Index of c in selectableChars, or 0 when c is not selectable.
NAVuserCharSelectionIndex_T cu_charToIndex(NAVcustomChar_T c);

// True for space, the non-breaking space 0xD6, tab and line feed.
BOOLEAN cu_isspace(NAVcustomChar_T c);

// 'a'-'z' to 'A'-'Z'; every other code (umlauts included) unchanged.
NAVcustomChar_T cu_toupper(NAVcustomChar_T c);

// PC text to device text, at most maxlen characters; a PC character without a device
// form becomes '.'. Stops at the input's NUL. The output is NUL-terminated only when
// fewer than maxlen characters were converted, so pOut needs maxlen bytes. A null pIn
// gives an empty string; a null pOut or maxlen 0 writes nothing.
void cu_cvtStringIBMPCtoNAV(NAVcustomChar_T* pOut, const IBMPCextendedASCII_T* pIn,
                            const uint16_t maxlen);

// Device text to PC text, at most maxlen characters; a device character without a PC
// form ends the string (a 0 is written in its place). The input's NUL is copied when it
// comes within maxlen; otherwise no terminator is written. A null pIn gives an empty
// string (when maxlen > 0). Returns pOut (null when pOut is null).
IBMPCextendedASCII_T* cu_cvtStringNAVtoIBMPC(IBMPCextendedASCII_T* pOut, const NAVcustomChar_T* pIn,
                                             const uint16_t maxlen);
}
