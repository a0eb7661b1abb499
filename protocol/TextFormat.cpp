// Text builders shared by the reply decoders: every value the screens show goes through one of
// these.
#include "protocol/NumberText.h"
#include "protocol/ReplyDecoders.h"

namespace amfield::text {
namespace {

void appendCodePoint(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Length of the well-formed UTF-8 sequence (RFC 3629: no overlongs, no surrogates, at most
// U+10FFFF) that starts at bytes[i], or 0 when none does.
std::size_t utf8SequenceLength(ByteView bytes, std::size_t i) {
    const std::uint8_t lead = bytes[i];
    std::size_t length;
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() - i < length)
        return 0;
    if (bytes[i + 1] < low || bytes[i + 1] > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF)
            return 0;
    }
    return length;
}

}  // namespace

std::string mac(const MacBytes& mac) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(17);
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (i)
            out.push_back(':');
        out.push_back(kDigits[mac[i] >> 4]);
        out.push_back(kDigits[mac[i] & 0xF]);
    }
    return out;
}

std::string ipv4(const std::array<std::uint8_t, 4>& address) {
    if (address == std::array<std::uint8_t, 4>{})
        return {};
    std::string out;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (i)
            out.push_back('.');
        out += decimal(address[i]);
    }
    return out;
}

std::string unsignedOrEmpty(std::uint32_t value) {
    return value == 0 ? std::string() : decimal(value);
}

std::string field(ByteView field) {
    std::size_t end = 0;
    while (end < field.size() && field[end] != 0)
        ++end;
    const ByteView textBytes = field.first(end);
    std::string out;
    out.reserve(end);
    for (std::size_t i = 0; i < textBytes.size();) {
        const std::size_t length = utf8SequenceLength(textBytes, i);
        if (length == 0) {
            appendCodePoint(out, textBytes[i]);  // Latin-1
            ++i;
        } else {
            out.append(reinterpret_cast<const char*>(textBytes.data() + i), length);
            i += length;
        }
    }
    return out;
}

std::string character(std::uint8_t byte) {
    // A zero byte would end the text where the screen shows it, so it shows as nothing.
    if (byte == 0)
        return {};
    std::string out;
    appendCodePoint(out, byte);
    return out;
}

}  // namespace amfield::text
