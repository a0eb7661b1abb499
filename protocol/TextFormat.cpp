// Text builders shared by the reply decoders: every value the screens show goes through one of
// these.
#include "i18n/Utf8.h"
#include "protocol/NumberText.h"
#include "protocol/ReplyDecoders.h"

namespace amfield::text {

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
    return dottedQuad(address);
}

std::string unsignedOrEmpty(std::uint32_t value) {
    return value == 0 ? std::string() : decimal(value);
}

std::string field(ByteView field) {
    std::size_t end = 0;
    while (end < field.size() && field[end] != 0)
        ++end;
    return utf8OrLatin1(std::string_view(reinterpret_cast<const char*>(field.data()), end));
}

std::string character(std::uint8_t byte) {
    // A zero byte would end the text where the screen shows it, so it shows as nothing.
    if (byte == 0)
        return {};
    const char c = static_cast<char>(byte);
    return utf8OrLatin1(std::string_view(&c, 1));
}

}  // namespace amfield::text
