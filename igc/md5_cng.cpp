// Md5Hash over Windows CNG (bcrypt).
#include <windows.h>
// windows.h first: bcrypt.h relies on its types.
#include <bcrypt.h>

#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

#include "md5hash.h"

namespace {
void check(NTSTATUS status, const char* call) {
    if (BCRYPT_SUCCESS(status)) return;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    throw std::runtime_error(std::string("MD5: ") + call + " failed, status " + code);
}
}  // namespace

struct Md5Hash::State {
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;

    void dropHash() {
        if (hash) BCryptDestroyHash(hash);
        hash = nullptr;
    }
    ~State() {
        dropHash();
        if (alg) BCryptCloseAlgorithmProvider(alg, 0);
    }
};

Md5Hash::Md5Hash() : state_(std::make_unique<State>()) {
    check(BCryptOpenAlgorithmProvider(&state_->alg, BCRYPT_MD5_ALGORITHM, nullptr, 0),
          "BCryptOpenAlgorithmProvider");
    start();
}

Md5Hash::~Md5Hash() = default;

void Md5Hash::start() {
    state_->dropHash();
    // No object buffer of our own: CNG allocates it (Windows 7 and later).
    check(BCryptCreateHash(state_->alg, &state_->hash, nullptr, 0, nullptr, 0, 0),
          "BCryptCreateHash");
}

void Md5Hash::update(const void* data, std::size_t n) {
    // BCryptHashData takes a 32-bit length and a non-const pointer it only reads.
    auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
    while (n > 0) {
        const ULONG chunk = n > std::numeric_limits<ULONG>::max()
                                ? std::numeric_limits<ULONG>::max()
                                : static_cast<ULONG>(n);
        check(BCryptHashData(state_->hash, bytes, chunk, 0), "BCryptHashData");
        bytes += chunk;
        n -= chunk;
    }
}

Md5Hash::Result Md5Hash::finish() {
    Result result{};
    check(BCryptFinishHash(state_->hash, result.data(), static_cast<ULONG>(result.size()), 0),
          "BCryptFinishHash");
    start();
    return result;
}
