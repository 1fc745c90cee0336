// The text of a waypoint file: UTF-8 as it should be, or the Windows-1252 that older
// programs still write (the code page of the German, French and English Windows of most
// pilots), and the bytes no text file holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace waypoints {

// The note a reader gives, once per file, when it read the file's text as Windows-1252.
extern const char* const kWindows1252Note;

// Whether the bytes are valid UTF-8 as a whole (ASCII is).
bool isUtf8(std::string_view bytes);

// A text of the file as a message quotes it: at most `limit` bytes of it, cut between
// two characters and followed by "..." when it is longer (a hostile field is not
// repeated whole, and a cut never leaves half a character).
std::string shortened(std::string_view utf8, std::size_t limit = 40);

// Appends the code point as UTF-8; one beyond U+10FFFF or a surrogate must not come here.
void appendUtf8(std::string& out, char32_t codePoint);

// Appends the bytes, read as Windows-1252, as UTF-8. The five codes that Windows-1252
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 controls of the same
// number, as Windows itself converts them, so that no byte is lost.
void appendWindows1252(std::string& out, std::string_view bytes);

// The bytes after a UTF-8 byte order mark, or all of them when there is none.
std::string_view withoutByteOrderMark(std::string_view bytes);

// Throws WaypointFileError unless the bytes can be a text file: a UTF-16 text (by its
// byte order mark), a NUL byte, or control characters in numbers no text file has make
// it binary for the reader of `kind` ("CUP", "GPX"), which the message names.
void requireText(std::string_view bytes, const char* kind);

}  // namespace waypoints
