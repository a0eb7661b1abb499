/*
 * Implements the locale-independent conversions on std::to_chars and std::from_chars, neither of
 * which reads the C locale. The IPv4 form joins decimal() of each byte. Output goes through fixed
 * stack buffers sized for the longest result. The parsers accept only input that from_chars
 * consumes to its end.
 */
#include "protocol/NumberText.h"

#include <cmath>

namespace amfield::text {

std::string dottedQuad(const std::array<std::uint8_t, 4>& address) {
    return decimal(address[0]) + "." + decimal(address[1]) + "." + decimal(address[2]) + "." +
           decimal(address[3]);
}

std::string dottedQuad(std::uint32_t address) {
    return dottedQuad(
        {static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
         static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)});
}

// 16 characters hold any 64-bit value in hexadecimal. Padding only lengthens: hexDigits(0x12345,
// 2) is "12345".
std::string hexDigits(std::uint64_t value, int digits) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    std::string out(result.ptr - buffer < digits ? digits - (result.ptr - buffer) : 0, '0');
    for (const char* c = buffer; c != result.ptr; ++c)
        out.push_back(*c >= 'a' ? static_cast<char>(*c - 'a' + 'A') : *c);
    return out;
}

std::string fixed6(double value) {
    char buffer[400];  // the largest double has 309 digits before the point
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc{})
        return {};
    return std::string(buffer, result.ptr);
}

std::string shortest(double value) {
    char buffer[32];  // the longest shortest form is 24 characters
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (result.ec != std::errc{})
        return {};
    return std::string(buffer, result.ptr);
}

std::optional<double> parseNumber(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects "", trailing text such as "1x", and what from_chars cannot read, like "+1" or " 1";
    // isfinite drops the "inf" and "nan" from_chars accepts, and "1e999" fails through ec.
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace amfield::text
