// The TNP reader followed by the translation into map data (tnpconv without its files).
#include "conversionTarget.h"
#include "tnpReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::runConversion<AirFileParse>(data, size);
    return 0;
}
