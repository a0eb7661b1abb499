// The role of the screen in front towards the link: it takes the AMs' replies, the port-state
// reports and the loss of the connection. One handler at a time; the link holds it weakly.
// Main queue only.
#pragma once

#include <cstdint>
#include <optional>

#include "protocol/Bytes.h"
#include "protocol/Result.h"
#include "transport/AsyncTcpClient.h"

namespace amfield {

// One reply from an AM, in whichever envelope it came.
struct Reply {
    int code = 0;   // box message code, or the secure header's code byte
    ByteView body;  // after the envelope: box message body, or the decrypted TLVs
    bool viaBoxMessage = false;
    // The header's CRC-16 was right (box message); always true for a management packet, which
    // carries no check value of its own.
    bool checked = false;
    // The AM the reply belongs to: the frame header's port for a box message, the port whose
    // stored identifiers matched for a management packet.
    int port = 0;
    // The request this reply answers (BoxLink::sendRequest's id), or 0 when none was owed.
    std::uint64_t request = 0;
};

class LinkReplyHandler {
public:
    virtual ~LinkReplyHandler() = default;

    // A reply of any code; the handler ignores the codes it does not take. A reply to a request
    // reaches the one who sent it (BoxLink::sendRequest), whatever screen is in front; a reply
    // that answers no owed request reaches the handler in front.
    virtual void handleReply(const Reply& reply) {}
    // Optical-module records (sub-type 3, any port byte) reach only a handler that takes them.
    virtual bool takesOpticalModuleReports() const { return false; }
    virtual void handleResponseBodyLightVersion(ByteView record) {}
    // While such a handler is registered, ESN and MAC replies (box messages) go to the link's
    // own discovery; a failed one is reported here for the operator.
    virtual bool takesDiscoveryReplies() const { return false; }
    virtual void discoveryReplyFailed(const Failure& failure) {}
    // After every valid AM state report, once the port states are applied.
    virtual void retrieveAMStateInfo() {}
    // The connection ended or could not be made (`error` is nothing when it was refused at once).
    virtual void linkDidFail(const std::optional<TcpError>& error) {}
};

}  // namespace amfield
