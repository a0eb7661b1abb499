/*
 * Implements the burn form's text rules. A fixed IPv4 pattern gates inet_pton, a digit scanner
 * decides what counts as an integer, and a saturating scanner turns that text into a 64-bit value
 * that the 32-bit conversion then clamps. isPureInt and saturatingInt64 both strip the same six
 * ASCII white-space characters with trimmed, so they see the same digits.
 */
#include "commissioning/BurnFormValidation.h"

#include <arpa/inet.h>

#include <limits>
#include <regex>

namespace amfield {
namespace {

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The text between the surrounding white space.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isWhiteSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isWhiteSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace

// The pattern is compiled once, on the first call. The alternatives of each group together admit 0
// to 255: "249" matches 2[0-4][0-9] and "007" matches [01]?[0-9][0-9]?, while "256" matches none
// of them.
bool isValidatIP(std::string_view text) {
    // \d spelled [0-9]: a locale must not widen what counts as a digit.
    static const std::regex kIPv4(
        "^([01]?[0-9][0-9]?|2[0-4][0-9]|25[0-5])\\.([01]?[0-9][0-9]?|2[0-4][0-9]|25[0-5])\\."
        "([01]?[0-9][0-9]?|2[0-4][0-9]|25[0-5])\\.([01]?[0-9][0-9]?|2[0-4][0-9]|25[0-5])$",
        std::regex::ECMAScript);
    return std::regex_match(text.begin(), text.end(), kIPv4);
}

bool isPureInt(std::string_view text) {
    std::string_view number = trimmed(text);
    // A lone sign leaves an empty view, so "+" and " - " are refused just like "".
    if (!number.empty() && (number.front() == '+' || number.front() == '-'))
        number.remove_prefix(1);
    if (number.empty())
        return false;
    for (char c : number) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

std::optional<std::uint32_t> ipv4AddressOf(std::string_view text) {
    if (!isValidatIP(text))
        return std::nullopt;
    const std::string ascii(text);  // inet_pton needs a terminated string
    in_addr address{};
    // inet_pton returns 1 only on success, and a text the pattern admits can still be refused
    // here, so both checks must pass.
    if (inet_pton(AF_INET, ascii.c_str(), &address) != 1)
        return std::nullopt;
    return ntohl(address.s_addr);
}

std::int64_t saturatingInt64(std::string_view pureInt) {
    std::string_view number = trimmed(pureInt);
    bool negative = false;
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    // Accumulate towards the sign's limit so that the most negative value is reachable.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    // The loop stops at the first non-digit, so only a text that has passed isPureInt is read in
    // full.
    for (char c : number) {
        if (!isDigit(c))
            break;
        const int digit = c - '0';
        if (negative) {
            // The division truncates towards zero, so this test holds exactly when the next step
            // would pass kMin. With value -922337203685477580, digit 8 lands on kMin itself and
            // digit 9 saturates.
            if (value < (kMin + digit) / 10)
                return kMin;
            value = value * 10 - digit;
        } else {
            // With value 922337203685477580, digit 7 lands on kMax and digit 8 saturates.
            if (value > (kMax - digit) / 10)
                return kMax;
            value = value * 10 + digit;
        }
    }
    return value;
}

std::int32_t saturatingInt32(std::string_view pureInt) {
    const std::int64_t wide = saturatingInt64(pureInt);
    if (wide > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (wide < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(wide);
}

}  // namespace amfield
