// AES-128 in counter mode (NIST SP 800-38A) with the key built into every AM.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace amfield {

using CounterBlock = std::array<std::uint8_t, 16>;

// The 16 ASCII characters of the shared key, used as the key bytes directly.
inline constexpr std::array<std::uint8_t, 16> kManagementKey = {
    'Z', 'q', '8', '!', 'm', 'T', 'r', '4', '&', 'L', 'w', '2', 'V', 'x', '9', 'p'};

// XORs `data` in place with the keystream that starts at `counter` (the whole 16-byte block
// counts up as one big-endian number). Encryption and decryption are the same operation.
// Returns an OpenSSL failure description, or nothing on success. Keeps one cipher context with the
// expanded key per thread; only the counter is reset per call.
std::optional<std::string> aes128CtrApply(const CounterBlock& counter,
                                          std::span<std::uint8_t> data);

// Counter block derived from secure-header offsets 20..27.
CounterBlock counterBlockFor(std::span<const std::uint8_t, 8> secureOffsets20to27);

}  // namespace amfield
