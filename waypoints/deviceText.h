// Texts of turnpoint files (UTF-8) in the instrument's character set, and the short
// names derived from them.
//
// The device shows printable ASCII and four letters beyond it (a-umlaut, o-umlaut,
// u-umlaut, a-ring; custchar.h). Every other character is transliterated: accented
// letters lose the accent (e-acute to e), ligatures and sharp s are spelled out (ss,
// ae, oe), typographic dashes and quotes become ASCII; anything else becomes "?". A
// double quote becomes an apostrophe, since NDB strings have no escape for it.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace waypoints {

// The device codes of `utf8`, cut to `width` device characters. Every character that
// was transliterated is added to `replaced` (as UTF-8), so that a file's report names
// each once. Capital umlauts take the small letter's glyph, as the device's own table
// does, and are not counted as replaced.
std::string toDeviceText(std::string_view utf8, std::size_t width, std::set<std::string>& replaced);

// The letters and digits of `utf8` in ASCII upper case (accents dropped, sharp s and
// ligatures spelled out, umlauts as their base letter), at most `width` of them.
std::string asciiNameLetters(std::string_view utf8, std::size_t width);

}  // namespace waypoints
