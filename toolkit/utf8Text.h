// Text that may be UTF-8: a check of a file's bytes as they are read, and names taken
// from UTF-8 into the PC's 8-bit character set, whose upper half the device's character
// table (custchar) reads as Latin-1.
#pragma once

#include <cstddef>
#include <string>

// Whether the bytes fed so far, taken together, are valid UTF-8: well-formed sequences,
// no overlong forms, no surrogates, nothing beyond U+10FFFF. Bytes may come in pieces of
// any size; a sequence may span two pieces.
class Utf8Check {
  public:
    void Feed(const char* p, std::size_t n);
    // The same for bytes known to be ASCII, which change nothing unless a sequence is
    // unfinished.
    void FeedAscii(const char* p, std::size_t n) {
        if (pending != 0) Feed(p, n);
    }
    // Valid UTF-8 so far, with no sequence left unfinished.
    bool Valid() const { return !invalid && pending == 0; }
    // Some byte above 0x7F was fed (ASCII alone is valid UTF-8 too).
    bool SawNonAscii() const { return nonAscii; }

  private:
    void FeedByte(unsigned char b);

    int pending = 0;                        // continuation bytes still to come
    unsigned char low = 0x80, high = 0xBF;  // range of the next continuation byte
    bool invalid = false;
    bool nonAscii = false;
};

// A UTF-8 text in the PC character set: characters up to U+00FF keep their Latin-1 code,
// a C1 control (U+0080 to U+009F) or a character beyond Latin-1 becomes '.', which is
// what the device shows for a character it has no form for. The text must be valid
// UTF-8 (Utf8Check).
std::string Utf8ToPcText(const std::string& utf8);
