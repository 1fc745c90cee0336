/*
 * Renders device characters as one or two ASCII characters, maps selection indexes to characters
 * and back, and converts strings between the device and PC sets through the tables from
 * custchar.h. The three helpers always fill both output characters, so each branch of
 * cu_printableChar returns right after setting *pOut1 and *pOut2. Table lookups go through code(),
 * so a char above 0x7F indexes as 0-255 rather than as a negative number.
 */
#include "custutil.h"

#include <cstdio>

namespace {

constexpr uint8_t kNonBreakingSpace = 0xD6;

uint8_t code(NAVcustomChar_T c) {
    return static_cast<uint8_t>(c);
}

// The second character is a decimal digit, for example digitAfter('.', 3) gives ".3"; the callers'
// range checks keep the digit within 0-9.
void digitAfter(char first, int digit, char* pOut1, char* pOut2) {
    *pOut1 = first;
    *pOut2 = static_cast<char>('0' + digit);
}

void single(char c, char* pOut1, char* pOut2) {
    *pOut1 = c;
    *pOut2 = 0;
}

void pair(char c1, char c2, char* pOut1, char* pOut2) {
    *pOut1 = c1;
    *pOut2 = c2;
}

}  // namespace

extern "C" void cu_printableChar(uint8_t c, char* pOut1, char* pOut2) {
    // The range checks run before the switch. Examples: 0x83 gives ".3", 0x8C gives ":2", and 0x98
    // gives "2".
    if (c < 0x80) return single(static_cast<char>(c), pOut1, pOut2);
    if (c <= 0x89) return digitAfter('.', c - 0x80, pOut1, pOut2);
    if (c <= 0x93) return digitAfter(':', c - 0x8A, pOut1, pOut2);
    if (c >= 0x96 && c <= 0x9F) return single(static_cast<char>('0' + c - 0x96), pOut1, pOut2);
    if (c >= 0xA0 && c <= 0xA9) return single(static_cast<char>('0' + c - 0xA0), pOut1, pOut2);
    if (c >= 0xAA && c <= 0xB3) return digitAfter('.', c - 0xAA, pOut1, pOut2);
    if (c >= 0xCC && c <= 0xD5) return digitAfter(':', c - 0xCC, pOut1, pOut2);
    switch (c) {
        case 0x94:
        case 0xB9:
            return single('*', pOut1, pOut2);
        case 0x95:
        case 0xC3:
            return single('>', pOut1, pOut2);
        case 0xB4:
        case 0xB5:
            return single('+', pOut1, pOut2);
        case 0xB6:
            return single('-', pOut1, pOut2);
        case 0xB7:
        case 0xBF:
        case 0xCB:
            return single('@', pOut1, pOut2);
        case 0xB8:
            return single('x', pOut1, pOut2);
        case 0xBA:
            return pair('o', ':', pOut1, pOut2);
        case 0xBB:
            return pair('u', ':', pOut1, pOut2);
        case 0xBC:
            return single('N', pOut1, pOut2);
        case 0xBD:
            return pair('P', 'S', pOut1, pOut2);
        case 0xBE:
            return single('O', pOut1, pOut2);
        case 0xC0:
            return pair('a', ':', pOut1, pOut2);
        case 0xC1:
            return pair('a', 'o', pOut1, pOut2);
        case 0xC2:
            return single('#', pOut1, pOut2);
        case 0xC4:
            return single('^', pOut1, pOut2);
        case 0xC5:
        case 0xC6:
            return single('%', pOut1, pOut2);
        case 0xC7:
            return single('S', pOut1, pOut2);
        case 0xC8:
            return single('C', pOut1, pOut2);
        case 0xC9:
            return single('V', pOut1, pOut2);
        case 0xCA:
            return single('A', pOut1, pOut2);
        case kNonBreakingSpace:
            return single(' ', pOut1, pOut2);
        default:
            break;
    }
    // Reached by 0xD7-0xFF and by any other upper code that neither the ranges nor the switch
    // cover.
    std::printf(
        "& cu_printableChar: character x%02X is not properly mapped to printable character(s)\n",
        c);
    single('?', pOut1, pOut2);
}

extern "C" void cu_ForceNonBreakingSpaces(NAVcustomChar_T* pString, int maxLen) {
    if (!pString) return;
    // A maxLen of 0 or below leaves the string unchanged.
    for (int i = 0; i < maxLen && pString[i]; ++i)
        if (pString[i] == ' ') pString[i] = static_cast<NAVcustomChar_T>(kNonBreakingSpace);
}

extern "C" NAVcustomChar_T cu_indexToChar(NAVuserCharSelectionIndex_T n) {
    // Clamped, so for example 200 gives selectableChars[66].
    if (n >= kSelectableCharCount) n = kSelectableCharCount - 1;
    return selectableChars[n];
}

extern "C" NAVuserCharSelectionIndex_T cu_charToIndex(NAVcustomChar_T c) {
    for (int i = 0; i < kSelectableCharCount; ++i)
        if (selectableChars[i] == c) return static_cast<NAVuserCharSelectionIndex_T>(i);
    // Equals the index of the space at entry 0, so an unknown character selects a space.
    return 0;
}

extern "C" BOOLEAN cu_isspace(NAVcustomChar_T c) {
    // Compared as unsigned: a signed char holding 0xD6 would be negative and never equal
    // kNonBreakingSpace.
    const uint8_t u = code(c);
    return u == ' ' || u == kNonBreakingSpace || u == '\t' || u == '\n';
}

extern "C" NAVcustomChar_T cu_toupper(NAVcustomChar_T c) {
    if (c >= 'a' && c <= 'z') return static_cast<NAVcustomChar_T>(c - 'a' + 'A');
    return c;
}

extern "C" void cu_cvtStringIBMPCtoNAV(NAVcustomChar_T* pOut, const IBMPCextendedASCII_T* pIn,
                                       const uint16_t maxlen) {
    if (!pOut || maxlen == 0) return;
    int i = 0;
    if (pIn) {
        for (; i < maxlen && pIn[i]; ++i) {
            const NAVcustomChar_T nav = convertIBMtoNAVarray[code(pIn[i])];
            // A table entry of 0 means the PC character has no device form.
            pOut[i] = nav ? nav : '.';
        }
    }
    // When i equals maxlen, no terminator fits.
    if (i < maxlen) pOut[i] = 0;
}

extern "C" IBMPCextendedASCII_T* cu_cvtStringNAVtoIBMPC(IBMPCextendedASCII_T* pOut,
                                                        const NAVcustomChar_T* pIn,
                                                        const uint16_t maxlen) {
    if (!pOut) return nullptr;
    if (!pIn) {
        if (maxlen > 0) pOut[0] = 0;
        return pOut;
    }
    for (int i = 0; i < maxlen; ++i) {
        // A NUL in the input and an unmapped character both store 0, which ends the loop. For
        // example, maxlen 3 and "AB" write 'A', 'B', 0.
        pOut[i] = pIn[i] ? convertNAVtoIBMarray[code(pIn[i])] : 0;
        if (pOut[i] == 0) break;
    }
    return pOut;
}
