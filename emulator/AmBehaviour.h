// What the box and its AMs answer, as a function of their state and the request alone: the reply
// body of each request (a burn, a restore or a time synchronisation changes the AM's slot unless
// a result-code fault says the AM failed), and the box's own port report. No envelope, no
// sending: the session does that.
#pragma once

#include <optional>

#include "emulator/EmulatorCore.h"
#include "emulator/InboundFrame.h"
#include "protocol/Bytes.h"

namespace amfield::emulator {

struct AmAnswer {
    int replyCode = 0;
    Bytes body;
    std::optional<wire::Mac> reportedMac;        // what a MAC reply teaches the handset
    std::optional<AmSettings> reportedSettings;  // what an AM-information reply reports
    bool stored = false;                         // a burn request or restore that the AM applied
};

// The answer of the AM in `slot` to `request`, whose checks have passed; nothing for the kinds an
// AM does not answer with a reply code. `fault` is the reply fault of the request's reply code.
std::optional<AmAnswer> answerRequest(AmSlot& slot, const InboundFrame& request,
                                      const std::optional<ReplyFault>& fault);

// The AM state reply frame: the box's status byte and each port's state (its override, or online
// when plugged and offline when not).
Bytes amStateReply(const EmulatorCore& core);

}  // namespace amfield::emulator
