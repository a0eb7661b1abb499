// Byte buffers and bounds-checked readers and writers for the wire formats.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace amfield {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Reads return nothing when the value would extend past the end of `bytes`.
inline std::optional<std::uint8_t> readU8(ByteView bytes, std::size_t offset) {
    if (offset >= bytes.size())
        return std::nullopt;
    return bytes[offset];
}

inline std::optional<std::uint16_t> readU16BE(ByteView bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 2)
        return std::nullopt;
    return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

inline std::optional<std::uint16_t> readU16LE(ByteView bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 2)
        return std::nullopt;
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline std::optional<std::uint32_t> readU32BE(ByteView bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return std::nullopt;
    return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
           (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

inline std::optional<std::uint32_t> readU32LE(ByteView bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return std::nullopt;
    return std::uint32_t{bytes[offset]} | (std::uint32_t{bytes[offset + 1]} << 8) |
           (std::uint32_t{bytes[offset + 2]} << 16) | (std::uint32_t{bytes[offset + 3]} << 24);
}

// The bytes [offset, offset + length) clipped to what `bytes` holds (possibly empty).
inline ByteView sliceClipped(ByteView bytes, std::size_t offset, std::size_t length) {
    if (offset >= bytes.size())
        return {};
    return bytes.subspan(offset, std::min(length, bytes.size() - offset));
}

inline void appendU8(Bytes& out, std::uint8_t v) {
    out.push_back(v);
}
inline void appendU16BE(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
inline void appendU16LE(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void appendU32BE(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}
inline void appendBytes(Bytes& out, ByteView bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}
inline void appendZeros(Bytes& out, std::size_t count) {
    out.insert(out.end(), count, 0);
}

inline void storeU16BE(std::span<std::uint8_t> out, std::size_t offset, std::uint16_t v) {
    out[offset] = static_cast<std::uint8_t>(v >> 8);
    out[offset + 1] = static_cast<std::uint8_t>(v);
}
inline void storeU32BE(std::span<std::uint8_t> out, std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[offset + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Parses hexadecimal text, ignoring white space; nothing on an odd digit count or a non-hex char.
std::optional<Bytes> bytesFromHex(std::string_view text);
// Upper-case hexadecimal, bytes separated by single spaces.
std::string hexString(ByteView bytes);
// The same text appended to `out`.
void appendHexString(std::string& out, ByteView bytes);

}  // namespace amfield
