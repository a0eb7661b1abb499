#include "protocol/AesCtr.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace amfield {
namespace {

constexpr std::size_t kBlockSize = 16;
// Counter blocks encrypted per call of the block cipher; on the stack.
constexpr std::size_t kChunkBlocks = 32;

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

std::string opensslError(const char* what) {
    unsigned long code = ERR_get_error();
    char text[256] = "unknown error";
    if (code != 0)
        ERR_error_string_n(code, text, sizeof text);
    return std::string(what) + ": " + text;
}

// One AES-128 block cipher context per thread, key expanded once; nullptr (with `error` set) if
// OpenSSL refuses. Counter mode is run over it here rather than with OpenSSL's CTR cipher, whose
// per-packet counter reset goes through the provider's parameter look-ups and costs about ten
// times the encryption of a typical packet.
EVP_CIPHER_CTX* threadContext(std::string& error) {
    thread_local CipherContext ctx;
    thread_local bool ready = false;
    if (ready)
        return ctx.get();
    ctx.reset(EVP_CIPHER_CTX_new());
    if (!ctx) {
        error = opensslError("EVP_CIPHER_CTX_new");
        return nullptr;
    }
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, kManagementKey.data(), nullptr) !=
            1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        error = opensslError("EVP_EncryptInit_ex");
        ctx.reset();
        return nullptr;
    }
    ready = true;
    return ctx.get();
}

// The next counter block: the 16 bytes count up as one big-endian number (wrapping to zero).
void increment(CounterBlock& block) {
    for (std::size_t i = block.size(); i-- > 0;) {
        if (++block[i] != 0)
            return;
    }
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

std::optional<std::string> aes128CtrApply(const CounterBlock& counter,
                                          std::span<std::uint8_t> data) {
    if (data.empty())
        return std::nullopt;
    std::string error;
    EVP_CIPHER_CTX* ctx = threadContext(error);
    if (!ctx)
        return error;
    // The keystream is the encryption of successive counter blocks, made a chunk at a time.
    CounterBlock next = counter;
    std::uint8_t counters[kChunkBlocks * kBlockSize];
    std::uint8_t keystream[kChunkBlocks * kBlockSize];
    for (std::size_t done = 0; done < data.size();) {
        const std::size_t length = std::min(data.size() - done, sizeof keystream);
        const std::size_t blocks = (length + kBlockSize - 1) / kBlockSize;
        for (std::size_t b = 0; b < blocks; ++b) {
            std::copy(next.begin(), next.end(), counters + b * kBlockSize);
            increment(next);
        }
        const int bytes = static_cast<int>(blocks * kBlockSize);
        int produced = 0;
        if (EVP_EncryptUpdate(ctx, keystream, &produced, counters, bytes) != 1 ||
            produced != bytes) {
            return opensslError("EVP_EncryptUpdate");
        }
        for (std::size_t i = 0; i < length; ++i)
            data[done + i] ^= keystream[i];
        done += length;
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
