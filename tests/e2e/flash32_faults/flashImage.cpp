// Images for the flash32 fault cases, and the check that the simulator's flash holds one.
//
//   flashImage make BYTES SEED [linear]   writes an Intel HEX image of BYTES pseudo-random
//                                         bytes from 80000 on to standard output: 16 bytes
//                                         a record, a segment record (or, with "linear",
//                                         an extended linear address record) at the start
//                                         and every 64 KB, CR LF line ends; 80100-8010F,
//                                         where the signature goes, is left out
//   flashImage compare IMAGE FLASH        exit 0 when FLASH (vk40sim --flash-out: the
//                                         memory from 80000 on) holds IMAGE exactly: its
//                                         bytes at their addresses, the signature at
//                                         80100, and every other byte of 80000-CFFFF
//                                         erased (FF); else the differences, exit 1
//   flashImage ndb FLASH [empty]          exit 0 when the database area D0000-EFFFF of
//                                         FLASH holds what vk40sim puts there at its
//                                         start (with "empty": erased, as after
//                                         --no-databases); else what each site holds
//                                         now, "erased" or "changed", exit 1
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "hexImage.h"
#include "intelhex.h"
#include "monitorPeer.h"
#include "signature.h"

namespace {

constexpr std::uint32_t kBase = HexImage::kFlashStart;

int make(unsigned long bytes, unsigned long seed, bool linear) {
    std::uint32_t state = static_cast<std::uint32_t>(seed) * 2654435761u + 1;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<unsigned char>(state >> 24);
    };
    const std::uint32_t signature = kSignatureSegment * 16 + kSignatureOffset;
    for (unsigned long at = 0; at < bytes;) {
        const std::uint32_t address = kBase + static_cast<std::uint32_t>(at);
        if (address == signature) {
            at += 16;
            continue;
        }
        if (at == 0 || (address & 0xFFFF) == 0) {
            const unsigned value = linear ? address >> 16 : address >> 4;
            const unsigned char v[2] = {static_cast<unsigned char>(value >> 8),
                                        static_cast<unsigned char>(value)};
            std::printf(
                "%s\r\n",
                makeHexRecord(0, linear ? kHexExtendedLinear : kHexExtendedSegment, v, 2).c_str());
        }
        unsigned char data[16];
        const unsigned n = bytes - at < 16 ? static_cast<unsigned>(bytes - at) : 16;
        for (unsigned i = 0; i < n; ++i) data[i] = next();
        std::printf("%s\r\n", makeHexRecord(address & 0xFFFF, kHexData, data, n).c_str());
        at += n;
    }
    std::printf("%s\r\n", kHexEndRecord);
    return 0;
}

int compare(const char* imagePath, const char* flashPath) {
    std::ifstream in(imagePath, std::ios::binary);
    std::map<std::uint32_t, std::uint8_t> expected;
    try {
        HexImage::read(in).forEachByte([&](std::uint32_t a, std::uint8_t v) { expected[a] = v; });
    } catch (const HexFileError& e) {
        std::printf("%s: %s\n", imagePath, e.what());
        return 2;
    }
    for (std::uint32_t i = 0; i + 1 < sizeof kSignatureText; ++i)
        expected[kSignatureSegment * 16 + kSignatureOffset + i] =
            static_cast<std::uint8_t>(kSignatureText[i]);
    std::ifstream flashFile(flashPath, std::ios::binary);
    const std::vector<char> flash((std::istreambuf_iterator<char>(flashFile)),
                                  std::istreambuf_iterator<char>());
    if (flash.size() < HexImage::kFlashEnd - kBase) {
        std::printf("%s: %zu bytes, too short for 80000-CFFFF\n", flashPath, flash.size());
        return 2;
    }
    unsigned long differences = 0;
    for (std::uint32_t a = kBase; a < HexImage::kFlashEnd; ++a) {
        const auto it = expected.find(a);
        const unsigned want = it == expected.end() ? 0xFF : it->second;
        const unsigned got = static_cast<unsigned char>(flash[a - kBase]);
        if (got == want) continue;
        if (++differences <= 10) std::printf("%05X: %02X, expected %02X\n", a, got, want);
    }
    if (differences == 0) return 0;
    std::printf("%lu bytes differ\n", differences);
    return 1;
}

int databases(const char* flashPath, bool empty) {
    std::ifstream flashFile(flashPath, std::ios::binary);
    const std::vector<char> flash((std::istreambuf_iterator<char>(flashFile)),
                                  std::istreambuf_iterator<char>());
    const std::uint32_t start = MonitorPeer::kDatabaseStart, end = MonitorPeer::kDatabaseEnd;
    if (flash.size() < end - kBase) {
        std::printf("%s: %zu bytes, too short for the database area\n", flashPath, flash.size());
        return 2;
    }
    int result = 0;
    // Site 1 from D0000, site 2 from E0000.
    for (std::uint32_t site = start; site < end; site += 0x10000) {
        bool same = true, erased = true;
        for (std::uint32_t a = site; a < site + 0x10000; ++a) {
            const auto got = static_cast<unsigned char>(flash[a - kBase]);
            same = same && got == (empty ? 0xFF : MonitorPeer::databaseByte(a));
            erased = erased && got == 0xFF;
        }
        if (same) continue;
        std::printf("site %05X: %s\n", site, erased ? "erased" : "changed");
        result = 1;
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "make" && (argc == 4 || argc == 5))
        return make(std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10),
                    argc == 5 && std::string(argv[4]) == "linear");
    if (command == "compare" && argc == 4) return compare(argv[2], argv[3]);
    if (command == "ndb" && (argc == 3 || argc == 4))
        return databases(argv[2], argc == 4 && std::string(argv[3]) == "empty");
    std::fprintf(stderr,
                 "usage: flashImage make BYTES SEED [linear] | compare IMAGE FLASH | ndb FLASH "
                 "[empty]\n");
    return 2;
}
