#include "protocol/Bytes.h"

namespace amfield {
namespace {

// The C locale's white space; std::isspace would also take 0xA0 and 0x85 under a Latin-1 locale.
bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::optional<Bytes> bytesFromHex(std::string_view text) {
    Bytes out;
    int pending = -1;
    for (char c : text) {
        if (isAsciiSpace(c))
            continue;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        if (pending < 0) {
            pending = digit;
        } else {
            out.push_back(static_cast<std::uint8_t>(pending * 16 + digit));
            pending = -1;
        }
    }
    if (pending >= 0)
        return std::nullopt;
    return out;
}

std::string hexString(ByteView bytes) {
    std::string out;
    appendHexString(out, bytes);
    return out;
}

void appendHexString(std::string& out, ByteView bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (bytes.empty())
        return;
    // Sized once and written by index: problem texts of the emulator's checker quote whole bodies.
    const std::size_t start = out.size();
    out.resize(start + bytes.size() * 3 - 1);
    char* p = out.data() + start;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            *p++ = ' ';
        *p++ = kDigits[bytes[i] >> 4];
        *p++ = kDigits[bytes[i] & 0xF];
    }
}

}  // namespace amfield
