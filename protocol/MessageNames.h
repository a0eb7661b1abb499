// Names of the messages a handset sends to an AM and of the AM's replies, by message code, for
// the tools and the emulator's diagnostics. One table; the reply of request code c has code c + 1.
#pragma once

#include <cstdint>
#include <span>

namespace amfield {

struct MessageName {
    std::uint8_t requestCode = 0;
    const char* request = "";  // "AM information request"
    const char* reply = "";    // "AM basic information"
    constexpr std::uint8_t replyCode() const { return static_cast<std::uint8_t>(requestCode + 1); }
};

// Every request a handset sends as a box message or a management packet of class 03, in code
// order.
std::span<const MessageName> messageNames();

// The entry of a request code or of a reply code; nullptr for a code no request or reply has.
const MessageName* messageNameOfRequest(unsigned requestCode);
const MessageName* messageNameOfReply(unsigned replyCode);

}  // namespace amfield
