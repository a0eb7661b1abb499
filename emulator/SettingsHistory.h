// The history of the AMs' burnable settings, kept by the emulator so that a long run can check
// afterwards what each AM held whenever it answered: every burn request (and factory restore) an
// AM stored or refused, every AM-information reply it sent with the values that reply reported,
// every AM plugged into or taken off a port, and marks put in by the program driving the
// emulator. Each AM event names the AM by its ESN as well as its port, since a port sees a new AM
// after a swap. Events are numbered in the one order the emulator's thread handled them, so they
// can be matched to a handset's records by order alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "emulator/AmProfile.h"
#include "emulator/InboundFrame.h"

namespace amfield::emulator {

struct SettingsEvent {
    enum class Kind {
        Stored,     // a burn request or factory restore that the AM applied
        Refused,    // one that it answered with a non-zero result and did not apply
        Answered,   // an AM-information reply left the box
        Mark,       // put in by the driving program
        Plugged,    // an AM came onto the port (plug, or the AM a swap brought)
        Unplugged,  // the AM on the port was taken off (unplug, or a swap)
    };
    std::uint64_t order = 0;  // 1, 2, ... over the emulator's life
    Kind kind = Kind::Mark;
    int port = 0;                              // 1..3; 0 for a mark
    FrameKind request = FrameKind::Malformed;  // Stored, Refused: the request
    AmSettings settings;                       // Stored: after it; Answered: as reported
    bool intact = true;                        // Answered: false when sent with a wrong tag or CRC
    std::string label;                         // Mark: one word
    std::string esn;                           // every kind but Mark: the AM's
    bool operator==(const SettingsEvent&) const = default;
};

// Burn requests and the factory restore: the requests that change an AM's burnable settings.
bool changesSettings(FrameKind kind);

// One line without its line break:
//   "12 stored 1 esn=ESN-AM1-0001 BurnIP ip=10.0.0.1 tpid1=0 tpid2=0 pevlan=0 cevlan=0 host=-
//    port=-" (one line)
//   "13 answered 1 esn=ESN-AM1-0001 intact ip=... host=53495445 port=-"
//   "14 mark pass-3"
//   "15 unplugged 2 esn=ESN-AM2-0001", "16 plugged 2 esn=ESN-SITE-0001"
// Names are written as hex bytes ("-" when empty); an ESN as its text, with each byte that is
// not printable ASCII, a space or '%' written as %XX.
std::string formatSettingsEvent(const SettingsEvent& event);
// The event a formatted line holds; nothing for a line that is not one.
std::optional<SettingsEvent> parseSettingsEvent(std::string_view line);

}  // namespace amfield::emulator
