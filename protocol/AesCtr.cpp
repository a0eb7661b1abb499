#include "protocol/AesCtr.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace amfield {
namespace {

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

std::string opensslError(const char* what) {
    unsigned long code = ERR_get_error();
    char text[256] = "unknown error";
    if (code != 0) ERR_error_string_n(code, text, sizeof text);
    return std::string(what) + ": " + text;
}

// One context per thread, key expanded once; nullptr (with `error` set) if OpenSSL refuses.
EVP_CIPHER_CTX* threadContext(std::string& error) {
    thread_local CipherContext ctx;
    thread_local bool ready = false;
    if (ready) return ctx.get();
    ctx.reset(EVP_CIPHER_CTX_new());
    if (!ctx) {
        error = opensslError("EVP_CIPHER_CTX_new");
        return nullptr;
    }
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ctr(), nullptr, kManagementKey.data(), nullptr) != 1) {
        error = opensslError("EVP_EncryptInit_ex");
        ctx.reset();
        return nullptr;
    }
    ready = true;
    return ctx.get();
}

std::uint32_t loadLE32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

void storeBE32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

std::optional<std::string> aes128CtrApply(const CounterBlock& counter, std::span<std::uint8_t> data) {
    if (data.empty()) return std::nullopt;
    std::string error;
    EVP_CIPHER_CTX* ctx = threadContext(error);
    if (!ctx) return error;
    // Resetting the IV alone restarts the keystream at the first byte of the counter block.
    if (EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, counter.data()) != 1) {
        return opensslError("EVP_EncryptInit_ex (iv)");
    }
    int produced = 0;
    if (EVP_EncryptUpdate(ctx, data.data(), &produced, data.data(), static_cast<int>(data.size())) != 1 ||
        produced != static_cast<int>(data.size())) {
        return opensslError("EVP_EncryptUpdate");
    }
    return std::nullopt;
}

CounterBlock counterBlockFor(std::span<const std::uint8_t, 8> s) {
    CounterBlock block{};
    storeBE32(block.data(), loadLE32(s.data()) ^ 0xA5A55A5Au);
    storeBE32(block.data() + 4, loadLE32(s.data() + 4) ^ 0x5A5AA5A5u);
    return block;
}

}  // namespace amfield
