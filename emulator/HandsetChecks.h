// The checks of what a handset sends that need the memory of its session: whether a management
// packet carries the AM's identifiers, its MAC and the sequence number the handset must hold by
// now, whether a KR answer answers a KR that was sent, whether an NA follows an NS. The model of
// the handset's knowledge follows what the AMs sent it (replies, KRs, MAC reports). Each departure
// goes to the report function; nothing is sent from here. Emulator thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "emulator/EmulatorCore.h"
#include "emulator/InboundFrame.h"

namespace amfield::emulator {

class HandsetChecks {
public:
    using Report = std::function<void(int port, std::string what, ByteView bytes)>;

    // The handset's stored sequence number for every port at the start of a connection.
    static constexpr std::uint32_t kHandsetInitialSequence = 1121;

    HandsetChecks(EmulatorCore& core, Report report);

    // A channel-type-0 request or NA (`sendThenIncrement`) to the AM on `f.port`: checks the
    // sequence number, the identifiers and the destination MAC. False when the AM ignores the
    // packet (unplugged, or identifiers not its own).
    bool admitManagement(const InboundFrame& f, ByteView raw, bool sendThenIncrement);
    // An NA: admitManagement, and an NS must have been sent for the port.
    bool admitNA(const InboundFrame& f, ByteView raw);
    // The Ethernet destination of a request, NA or CA against the MACs the handset can know.
    void checkDestinationMac(const InboundFrame& f, ByteView raw);
    // True when the KR answer passes every check (addresses, echoed bytes, an outstanding KR).
    bool checkKRAnswer(const InboundFrame& f, ByteView raw);
    // A check-node page request within the pages of `am`.
    void checkCheckNodePage(const InboundFrame& f, ByteView raw, const AmProfile& am);

    // What the AM on `port` sent the handset.
    void nsSent(int port);
    void krSent(int port, std::uint32_t sequence);
    void managementReplySent(int port, std::uint32_t sequence);
    // A MAC reply; `accepted` when the handset can take it (no CRC or tag fault).
    void macReported(int port, const wire::Mac& mac, bool accepted);

    std::uint32_t handsetSequence(int port) const { return model(port).handsetSequence; }

private:
    // What the handset knows of one port, as far as its frames show.
    struct PortModel {
        bool nsEverSent = false;
        // The handset's stored sequence number after its last request, and the sequence numbers
        // of management replies sent since, which the handset adopts as it processes them.
        std::uint32_t handsetSequence = kHandsetInitialSequence;
        std::deque<std::uint32_t> adoptable;
        std::deque<std::uint32_t> krOutstanding;
        std::optional<wire::Mac> macReported;  // last MAC reply the handset can have accepted
    };

    // `sendThenIncrement`: the NA carries the stored value; other requests the stored value + 1.
    // Without `report` the model follows the frame silently.
    void checkSequence(const InboundFrame& f, ByteView raw, bool sendThenIncrement, bool report);
    PortModel& model(int port) { return ports_[port - 1]; }
    const PortModel& model(int port) const { return ports_[port - 1]; }

    EmulatorCore& core_;
    Report report_;
    std::array<PortModel, 3> ports_;
};

}  // namespace amfield::emulator
