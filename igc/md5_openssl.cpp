// Md5Hash over OpenSSL's EVP digest interface (libcrypto).
#include <openssl/evp.h>

#include <stdexcept>
#include <string>

#include "md5hash.h"

namespace {
[[noreturn]] void fail(const char* call) {
    throw std::runtime_error(std::string("MD5: ") + call + " failed");
}
}  // namespace

struct Md5Hash::State {
    EVP_MD_CTX* ctx = nullptr;
    ~State() { EVP_MD_CTX_free(ctx); }
};

Md5Hash::Md5Hash() : state_(std::make_unique<State>()) {
    state_->ctx = EVP_MD_CTX_new();
    if (!state_->ctx) fail("EVP_MD_CTX_new");
    start();
}

Md5Hash::~Md5Hash() = default;

void Md5Hash::start() {
    // Reinitialising the same context drops any bytes fed since the last start, so a partial
    // computation is discarded.
    if (EVP_DigestInit_ex(state_->ctx, EVP_md5(), nullptr) != 1) fail("EVP_DigestInit_ex");
}

void Md5Hash::update(const void* data, std::size_t n) {
    // An empty update never reaches OpenSSL, so a null pointer with n zero is accepted.
    if (n && EVP_DigestUpdate(state_->ctx, data, n) != 1) fail("EVP_DigestUpdate");
}

Md5Hash::Result Md5Hash::finish() {
    Result result{};
    unsigned int size = 0;
    // Any reported length other than 16 bytes counts as failure, like a failed call.
    if (EVP_DigestFinal_ex(state_->ctx, result.data(), &size) != 1 || size != result.size())
        fail("EVP_DigestFinal_ex");
    // Begins the next computation at once, so update() may follow without start().
    start();
    return result;
}
