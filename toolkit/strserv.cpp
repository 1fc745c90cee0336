/*
 * Implements the strserv.h name services: blank tests, the instrument's name order, bounded copy
 * and append, and a number check. compareNAVname walks both names together and keeps the value of
 * the digits they share so far. At the first difference it decides by which name ended, by
 * character rank, or by handing both digit runs, with that shared value, to compareDigitRuns.
 */
#include "strserv.h"

#include "custutil.h"

namespace {

bool isDigit(NAVcustomChar_T c) {
    return c >= '0' && c <= '9';
}

uint8_t rank(NAVcustomChar_T c) {
    // The cast to uint8_t keeps the index in 0 to 255 even when the character type is signed and
    // holds a byte above 0x7F.
    return navSortOrdinalArray[static_cast<uint8_t>(c)];
}

// The rest of a name from index i on holds only device spaces (up to its NUL or maxlen).
bool blankFrom(const NAVcustomChar_T* s, int i, int maxlen) {
    for (; i < maxlen && s[i]; ++i)
        if (!cu_isspace(s[i])) return false;
    return true;
}

// Value of the digit run starting at index i, continuing from the digits already
// matched (v). Wraps modulo 65536 like the instrument's 16-bit arithmetic.
struct DigitRun {
    uint16_t value;
    // Counts only the digits read by this run, not those already folded into v.
    int digits;
};

// A17 against A107: the shared 1 makes v 1 at index 2, the runs then read 17 (1 digit) and 107 (2
// digits), and 17 < 107 gives -1.
DigitRun readDigitRun(const NAVcustomChar_T* s, int i, int maxlen, uint16_t v) {
    DigitRun run{v, 0};
    for (; i < maxlen && isDigit(s[i]); ++i, ++run.digits)
        run.value = static_cast<uint16_t>(run.value * 10u + static_cast<unsigned>(s[i] - '0'));
    return run;
}

int compareDigitRuns(const NAVcustomChar_T* str1, const NAVcustomChar_T* str2, int i, int maxlen,
                     uint16_t v) {
    const DigitRun x1 = readDigitRun(str1, i, maxlen, v);
    const DigitRun x2 = readDigitRun(str2, i, maxlen, v);
    if (x1.value < x2.value) return -1;
    // Equal values with no more digits in str1 give -1, so the shorter spelling sorts first; only
    // larger or longer gives 1.
    if (x1.value == x2.value && x1.digits <= x2.digits) return -1;
    return 1;
}

}  // namespace

extern "C" BOOLEAN is_blank(const NAVcustomChar_T* string, uint8_t maxlen) {
    if (!string) return TRUE;
    return blankFrom(string, 0, maxlen) ? TRUE : FALSE;
}

extern "C" int compareNAVname(const NAVcustomChar_T* str1, const NAVcustomChar_T* str2,
                              uint8_t maxlen) {
    uint16_t v = 0;
    for (int i = 0; i < maxlen; ++i) {
        // Upper-casing both sides makes letters compare case-insensitively before rank is
        // consulted.
        const NAVcustomChar_T c1 = cu_toupper(str1[i]);
        const NAVcustomChar_T c2 = cu_toupper(str2[i]);
        if (c1 == c2) {
            if (c1 == 0) return 0;
            // v carries the value of the common digit prefix into a later differing digit run; any
            // non-digit resets it to 0.
            v = isDigit(c1) ? static_cast<uint16_t>(v * 10u + static_cast<unsigned>(c1 - '0')) : 0;
            continue;
        }
        // str1 ended first: the names are equal if str2 holds only device spaces from here on,
        // otherwise the shorter name sorts first.
        if (c1 == 0) return blankFrom(str2, i, maxlen) ? 0 : -1;
        if (c2 == 0) return blankFrom(str1, i, maxlen) ? 0 : 1;
        // Different characters of equal rank give -1, not 0.
        if (!isDigit(c1) || !isDigit(c2)) return rank(c1) <= rank(c2) ? -1 : 1;
        return compareDigitRuns(str1, str2, i, maxlen, v);
    }
    // All maxlen characters matched without a NUL, so the fields are equal.
    return 0;
}

extern "C" int compare_name(const char* str1, const char* str2, uint8_t maxlen) {
    return compareNAVname(str1, str2, maxlen);
}

extern "C" int s_strlen(const NAVcustomChar_T* string) {
    if (!string) return 0;
    int n = 0;
    while (string[n]) ++n;
    return n;
}

extern "C" NAVcustomChar_T* s_strncpy(NAVcustomChar_T* s_out, const NAVcustomChar_T* s_in,
                                      const int maxlen) {
    if (!s_out) return nullptr;
    if (!s_in) {
        if (maxlen > 0) s_out[0] = 0;
        return s_out;
    }
    // Stops after copying the NUL; when maxlen comes first, s_out is left without a terminator.
    for (int i = 0; i < maxlen; ++i) {
        s_out[i] = s_in[i];
        if (s_in[i] == 0) break;
    }
    return s_out;
}

extern "C" NAVcustomChar_T* s_append(NAVcustomChar_T* s_out, const NAVcustomChar_T* s_in,
                                     uint8_t length) {
    if (!s_out || !s_in || length == 0) return s_out;
    const int last = length - 1;
    int n = 0;
    while (n < last && s_out[n]) ++n;
    for (int i = 0; n < last && s_in[i]; ++i) s_out[n++] = s_in[i];
    // n is at most length - 1 here, so the terminator always lands inside the field.
    s_out[n] = 0;
    return s_out;
}

extern "C" BOOLEAN isNumber(const NAVcustomChar_T* string) {
    if (!string) return FALSE;
    // The sign is skipped only in first position; a later '+' or '-' fails the digit test.
    int i = (string[0] == '+' || string[0] == '-') ? 1 : 0;
    for (; string[i]; ++i)
        if (!isDigit(string[i])) return FALSE;
    return TRUE;
}
