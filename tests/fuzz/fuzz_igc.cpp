// The IGC digest and validation on a file's bytes: fed at once, and fed in small pieces,
// which must come to the same verdict. Every line also goes to the digest on its own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "igcdigest.h"
#include "vali.h"

namespace {

// The verdict and its detail, or "AOK".
std::string check(const char* data, std::size_t size, std::size_t piece) {
    try {
        IGCsignatureCheck check;
        for (std::size_t at = 0; at < size; at += piece)
            check.feed(data + at, std::min(piece, size - at));
        check.finish();
        return "AOK";
    } catch (const IgcCheckFailure& e) {
        return std::string(e.what()) + "|" + e.detail();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    const std::string whole = check(data, size, size ? size : 1);
    const std::string pieces = check(data, size, 1 + size % 7);
    if (whole != pieces) std::abort();

    // Lines as the log writer hands them to the digest: without line end, of any length.
    IGC_MD5_digest digest;
    digest.open();
    std::string line;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            digest.writeLine(line.c_str());
            line.clear();
        } else {
            line += data[i];
        }
    }
    digest.close();
    igcSignatureMatches(std::string_view(data, size), digest.digest());
    igcSecurityRecord(digest.digest());
    return 0;
}
