// The map data check and dump on an image of raw bytes. The dump promises to stay within
// the image even when the check failed, so it runs on every input; then once more with
// the checksum byte set to match, so that the fuzzer reaches the checks behind it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

#include "mapdata.h"
#include "mapdataD.h"

namespace {

void checkAndDump(std::vector<std::uint8_t>& image) {
    // The image may have fewer bytes than a header: the check must say no, not read on.
    blob_AOK(image.data(), image.size());
    PF_MapDataAccessor::SetBlobAddress(image.data(), image.size());
    std::ostringstream out;
    DumpCompleteMapData(out);
    DumpWarnOnUnknownAirspaceTypes(out);
    DumpWarnOnBadKeywordAirspaceTypes(out);
    PF_MapDataAccessor::SetBlobAddress(nullptr, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PF_MapDataAccessor::SetBlobAddress(nullptr, 0);
    // A copy of exactly `size` bytes: AddressSanitizer then sees any read past the end.
    std::vector<std::uint8_t> image(data, data + size);
    checkAndDump(image);
    if (size >= sizeof(NAVmapHeaderT)) {
        auto* hdr = reinterpret_cast<NAVmapHeaderT*>(image.data());
        hdr->setCheckSum(size);
        checkAndDump(image);
    }
    return 0;
}
