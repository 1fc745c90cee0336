// Name services over fixed-length fields of device characters (custchar.h).
//
// Names are stored in fixed-length fields that need not be NUL-terminated: every
// function stops at the first NUL or at the length it is given, whichever comes first,
// and never reads or writes past that length.
#pragma once

#include <cstdint>

#include "custchar.h"

extern "C" {

// True when every character before the first NUL, within maxlen, is a device space
// (cu_isspace); true for maxlen 0, an empty string or a null pointer.
BOOLEAN is_blank(const NAVcustomChar_T* string, uint8_t maxlen);

// Name order of the instrument, over at most maxlen characters: -1, 0 or 1.
// Letters compare case-insensitively by navSortOrdinalArray, trailing blanks are
// ignored, and runs of digits compare by value (A9 < A10); with equal values the name
// with more digits sorts last (X7 < X07). Digit runs are valued in 16-bit unsigned
// arithmetic, so runs above 65535 compare modulo 65536.
int compareNAVname(const NAVcustomChar_T* str1, const NAVcustomChar_T* str2, uint8_t maxlen);

// Same as compareNAVname.
int compare_name(const char* str1, const char* str2, uint8_t maxlen);

// Characters before the NUL; 0 for a null pointer.
int s_strlen(const NAVcustomChar_T* string);

// Copies up to and including the NUL, at most maxlen characters; no terminator when
// maxlen is reached first. A null s_in gives an empty string (when maxlen > 0).
// Returns s_out (null when s_out is null).
NAVcustomChar_T* s_strncpy(NAVcustomChar_T* s_out, const NAVcustomChar_T* s_in, const int maxlen);

// Appends s_in to s_out so that the result, terminator included, occupies at most
// length characters; always terminates (length 0 writes nothing). When s_out holds no
// NUL within length, it is cut to length - 1 characters. Either pointer null: nothing
// happens. Returns s_out.
NAVcustomChar_T* s_append(NAVcustomChar_T* s_out, const NAVcustomChar_T* s_in, uint8_t length);

// True when every character is a decimal digit, except that the first may also be '+'
// or '-'; true for an empty string or a lone sign; false for a null pointer.
BOOLEAN isNumber(const NAVcustomChar_T* string);
}
