// The OpenAir reader, with its trace, followed by the listing of the airspaces read and
// the translation into map data (openairconv without its files).
#include "conversionTarget.h"
#include "openairReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::runConversion<OAfileParse>(data, size);
    return 0;
}
