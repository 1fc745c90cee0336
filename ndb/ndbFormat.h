// The NDB text of the database records: what the check program prints in its verbose
// report and what the link program writes into the files of points it receives.
//
// Each writes NUL-terminated text with "\n" line ends into `buf` (at most `size` bytes,
// cut short when it does not fit) and returns the length the whole text needs, as
// snprintf does. kNdbTextBufferSize always suffices.
#pragma once

#include <cstddef>

#include "database.h"

constexpr std::size_t kNdbTextBufferSize = 512;

// "V TORVEKNAV4" and a line end.
int FormatVersionLine(char* buf, std::size_t size);

// The boxed description as comments, then the "H" record over two lines.
int FormatHeader(const NAVdbHeader_v1& header, char* buf, std::size_t size);

// The boxed description as comments, then the "P" record over two lines.
int FormatPoint(const NAVdbPoint& point, char* buf, std::size_t size);
