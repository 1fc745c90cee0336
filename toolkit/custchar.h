// The instrument's character set: conversion tables to and from PC text, the sort
// ranks used by name comparison, and the characters a pilot can select on the
// instrument.
//
// Device codes: 0x0A and 0x20-0x7E are ASCII; 0xBA o-umlaut, 0xBB u-umlaut, 0xC0
// a-umlaut, 0xC1 a-ring, 0xD6 the non-breaking space; the other codes 0x80-0xD5 are
// special glyphs (see cu_printableChar). Tables are indexed with the code taken as an
// unsigned byte.
#pragma once

#include <cstdint>

typedef char NAVcustomChar_T;                 // a character in the device set
typedef char IBMPCextendedASCII_T;            // a character in the PC's 8-bit set
typedef uint8_t NAVuserCharSelectionIndex_T;  // index into selectableChars
typedef uint8_t BOOLEAN;                      // 0 or 1

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Number of entries in selectableChars.
constexpr int kSelectableCharCount = 67;

extern "C" {
// PC code -> device code; 0 where the PC character has no device form.
extern const NAVcustomChar_T convertIBMtoNAVarray[256];
// Device code -> PC code; 0 where the device character has no PC form.
extern const NAVcustomChar_T convertNAVtoIBMarray[256];
// Space, 'A'-'Z', '0'-'9', 'a'-'z', then 0xBA, 0xBB, 0xC0, 0xC1.
extern const NAVcustomChar_T selectableChars[kSelectableCharCount];
// Sort rank of each device code; every rank 0-255 occurs exactly once.
extern const uint8_t navSortOrdinalArray[256];
}
