// The info-tip core on a file's bytes: read in the handler's chunks and in small pieces,
// which must give the same tip; then the tip is formatted and widened for the shell.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "igctip.h"

namespace {

class MemorySource : public infotip::ByteSource {
  public:
    MemorySource(const char* data, std::size_t size, std::size_t piece)
        : data(data), left(size), piece(piece) {}
    std::size_t read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min({size, left, piece});
        std::memcpy(buffer, data, n);
        data += n;
        left -= n;
        return n;
    }

  private:
    const char* data;
    std::size_t left;
    std::size_t piece;
};

std::string tipOf(const char* data, std::size_t size, std::size_t piece) {
    MemorySource source(data, size, piece);
    return infotip::formatIgcTip(infotip::readIgcTipValues(source));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    const std::string tip = tipOf(data, size, size ? size : 1);
    if (tipOf(data, size, 1 + size % 13) != tip) std::abort();
    const std::u16string wide = infotip::widenTip(tip);
    if (wide.size() > infotip::kTipMaxUnits) std::abort();
    infotip::widenTip(std::string_view(data, size), 1 + size % 800);
    return 0;
}
