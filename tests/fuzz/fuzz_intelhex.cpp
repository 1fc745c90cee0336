// The Intel HEX image reader on a file's bytes: every record it returns must check again
// on its own and keep within the record length limit; a record made again from the bytes
// of a good data record must read back the same.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "intelhex.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return c - 'a' + 10;
}

void roundTrip(const std::string& record) {
    std::vector<unsigned char> bytes;
    for (std::size_t i = 1; i + 1 < record.size(); i += 2)
        bytes.push_back(
            static_cast<unsigned char>(hexDigit(record[i]) * 16 + hexDigit(record[i + 1])));
    const unsigned offset = bytes[1] * 256u + bytes[2];
    const std::string again = makeHexRecord(offset, bytes[3], bytes.data() + 4, bytes[0]);
    if (again.size() != record.size()) std::abort();
    for (std::size_t i = 0; i < again.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(record[i])) != again[i]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    HexRecordReader reader(in);
    std::string record;
    try {
        while (reader.next(record)) {
            if (record.size() > HexRecordReader::kMaxRecordChars) std::abort();
            if (checkHexRecord(record) != reader.type()) std::abort();
            roundTrip(record);
        }
    } catch (const HexFileError&) {
    }
    return 0;
}
