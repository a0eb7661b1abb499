/*
 * Computes the emulated AM's reply body for each request kind and applies the request's effect to
 * its slot. A result-code fault replaces the result that is sent back, and a non-zero result keeps
 * a burn, restore or time sync from changing the slot. The store lambda ties together the change,
 * the stored flag and the result body. Query kinds only read the profile, and the MAC and
 * AM-information queries also copy what they report into the answer. amStateReply builds the box's
 * port report from EmulatorCore.
 */
#include "emulator/AmBehaviour.h"

#include "emulator/ReplyBodies.h"

namespace amfield::emulator {

std::optional<AmAnswer> answerRequest(AmSlot& slot, const InboundFrame& request,
                                      const std::optional<ReplyFault>& fault) {
    AmProfile& am = slot.profile;
    AmSettings& s = am.settings;
    const InboundFrame& f = request;
    const bool resultFault = fault && fault->kind == ReplyFault::Kind::ResultCode;
    // 0 is success; a result-code fault puts its own value in its place.
    std::uint32_t result = resultFault ? fault->value : 0;
    AmAnswer answer;
    answer.replyCode = replyCodeOf(f.kind);
    // apply runs only when result is 0, and stored follows the same test, so a fault's non-zero
    // code leaves the slot unchanged and stored false.
    const auto store = [&](auto apply) {
        if (result == 0)
            apply();
        answer.stored = result == 0;
        return resultBody(result);
    };
    const auto narrow = [&](std::uint16_t& field) {
        // A value such as 70000 sets result 1 and nothing is stored. A non-zero code from a fault
        // is kept rather than overwritten.
        if (f.value > 0xFFFF && result == 0)
            result = 1;  // does not fit the AM's 16-bit field
        return store([&] { field = static_cast<std::uint16_t>(f.value); });
    };

    switch (f.kind) {
        case FrameKind::EsnRequest:
        case FrameKind::ElabelQuery:
            answer.body = elabelBody(am, resultFault ? fault->value : 1);
            break;
        case FrameKind::MacQuery:
            answer.body = portMacBody(am.mac);
            answer.reportedMac = am.mac;
            break;
        case FrameKind::AMInfoQuery:
            answer.body = amInfoBody(am);
            answer.reportedSettings = s;
            break;
        case FrameKind::CheckNodeQuery:
            answer.body = checkNodePageBody(am, f.value);
            break;
        case FrameKind::BurnIP:
            answer.body = store([&] {
                // Big-endian unpacking: 0xC0A80001 gives the bytes {0xC0, 0xA8, 0x00, 0x01}.
                s.ip = {static_cast<std::uint8_t>(f.value >> 24),
                        static_cast<std::uint8_t>(f.value >> 16),
                        static_cast<std::uint8_t>(f.value >> 8),
                        static_cast<std::uint8_t>(f.value)};
            });
            break;
        case FrameKind::BurnTPID1:
            answer.body = store([&] { s.tpid1 = f.value; });
            break;
        case FrameKind::BurnTPID2:
            answer.body = store([&] { s.tpid2 = f.value; });
            break;
        case FrameKind::BurnPevlan:
            answer.body = narrow(s.pevlan);
            break;
        case FrameKind::BurnCevlan:
            answer.body = narrow(s.cevlan);
            break;
        case FrameKind::BurnDevicename:
            answer.body = store([&] { s.hostName = f.name; });
            break;
        case FrameKind::BurnIfname:
            answer.body = store([&] { s.portName = f.name; });
            break;
        case FrameKind::SetDefaultKey:
            // Only the result is answered; nothing in the slot changes and stored stays false.
            answer.body = resultBody(result);
            break;
        case FrameKind::ClearCfg:
            // The restore replaces every setting with the factory copy.
            answer.body = store([&] { s = am.factorySettings; });
            break;
        case FrameKind::SynTime:
            answer.body = store([&] { slot.lastTime = TimeGiven{f.value, f.millSec}; });
            break;
        default:
            // Other kinds get no answer here and are left to the caller.
            return std::nullopt;
    }
    return answer;
}

Bytes amStateReply(const EmulatorCore& core) {
    std::array<std::uint8_t, 3> states{};
    // Ports 1 to 3 fill indices 0 to 2.
    for (int port = 1; port <= 3; ++port)
        states[port - 1] = core.reportedState(port);
    return amStateReplyFrame(core.boxStatus, states);
}

}  // namespace amfield::emulator
