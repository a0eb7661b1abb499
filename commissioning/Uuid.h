// Random identifiers for records.
#pragma once

#include <optional>
#include <string>

namespace amfield {

// A version 4 UUID in lower-case text (8-4-4-4-12), from OpenSSL's RAND_bytes; nothing when the
// generator fails.
std::optional<std::string> randomUuid();

}  // namespace amfield
