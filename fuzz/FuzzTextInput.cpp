// The burn form's text rules and the command-line / routing-table parsers on arbitrary text.
// The first byte selects how the rest is read: UTF-8 as typed, or UTF-16 code units.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commissioning/BurnFormValidation.h"
#include "i18n/Utf8.h"
#include "link/DefaultGateway.h"

using namespace amfield;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        // Arbitrary UTF-16 code units, re-encoded as UTF-8 the way a front end hands them over.
        std::u16string units;
        for (std::size_t i = 1; i + 1 < size; i += 2)
            units.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
        std::string utf8;
        for (char16_t u : units) {
            if (u < 0x80) {
                utf8.push_back(static_cast<char>(u));
            } else if (u < 0x800) {
                utf8.push_back(static_cast<char>(0xC0 | (u >> 6)));
                utf8.push_back(static_cast<char>(0x80 | (u & 0x3F)));
            } else {
                utf8.push_back(static_cast<char>(0xE0 | (u >> 12)));
                utf8.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
                utf8.push_back(static_cast<char>(0x80 | (u & 0x3F)));
            }
        }
        text = utf8;
    }
    const bool ip = isValidatIP(text);
    const auto address = ipv4AddressOf(text);
    if (address && !ip)
        __builtin_trap();  // an address is only ever taken from valid text
    if (isPureInt(text)) {
        (void)saturatingInt32(text);
        (void)saturatingInt64(text);
    }
    (void)utf16FromUtf8(text);
    (void)parseBoxAddress(text);
    Ipv4Address gateway{};
    (void)selectDefaultGateway(parseProcNetRoute(text), "wlan0", &gateway);
    return 0;
}
