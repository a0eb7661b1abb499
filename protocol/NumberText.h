// Numbers to text and back, the same under every locale. Nothing here consults the process locale:
// a Qt front end sets the C library's locale from the environment, and "%f" or strtod would then
// write or expect a decimal comma where the box's texts and the tools' input have a point.
#pragma once

#include <array>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace amfield::text {

template <typename T>
concept Integer = std::integral<T> && !std::same_as<std::remove_cv_t<T>, bool>;

// Plain decimal digits, a leading '-' for negative values, no grouping: decimal(1234567) is
// "1234567".
template <Integer T>
std::string decimal(T value) {
    char buffer[24];  // 20 digits of a 64-bit value and a sign
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The one dotted-decimal form of an IPv4 address, "0.0.0.0" included: four bytes in wire order
// (first byte first), or a number whose most significant byte is the first (0xC0A80401 is
// "192.168.4.1").
std::string dottedQuad(const std::array<std::uint8_t, 4>& address);
std::string dottedQuad(std::uint32_t address);

// Upper-case hexadecimal, zero-padded to at least `digits` digits: hexDigits(0x59, 4) is "0059".
std::string hexDigits(std::uint64_t value, int digits);

// "%f": fixed notation with six decimals and a point, "10.000000"; "inf", "nan" as printf writes
// them.
std::string fixed6(double value);

// The shortest text that reads back as `value`, with a point: "0.5", "3", "1e+06".
std::string shortest(double value);

// The whole of `text` as a decimal integer of type T ("-" allowed for signed types; no '+',
// spaces or other characters); nothing when it is not one or is out of T's range.
template <Integer T>
std::optional<T> parseDecimal(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// The whole of `text` as a finite decimal number with a point ("2", "0.25", "1e-3", "-1");
// nothing for anything else, infinity and NaN included.
std::optional<double> parseNumber(std::string_view text);

}  // namespace amfield::text
