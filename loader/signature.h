// The signature the loaded software looks for at 8000:0100 when it starts: written by
// the loader after the image as three Intel HEX records.
#pragma once

#include <array>
#include <string>

#include "hexImage.h"

// The 15 bytes at 8000:0100 (no terminator in flash).
inline constexpr char kSignatureText[] = "RAVO VK40 FLASH";
static_assert(sizeof(kSignatureText) == 16, "the signature is 15 bytes");

inline constexpr unsigned kSignatureSegment = 0x8000;
inline constexpr unsigned kSignatureOffset = 0x0100;

// The extended segment address record for 8000, the data record of the text at 0100 and
// the end record, in the order they are sent.
std::array<std::string, 3> signatureRecords();

// The same records as an image, as the loader sends it.
HexImage signatureImage();
