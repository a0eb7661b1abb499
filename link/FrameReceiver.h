// The read loop and dispatch that the three delegate screens share. The stream is read as a
// 12-byte box frame header (tag 0), then exactly the payload it announces (tag 1), then the next
// header. Each payload is routed in a fixed order: the box's AM state reply, (optionally) an
// optical-module report, a management packet (KR and NS by class and code first, any other only
// from a known AM), then a box message. Each screen supplies its own table of reply handlers.
// Main queue only.
#pragma once

#include <cstdint>

#include "protocol/Bytes.h"
#include "transport/AsyncTcpClient.h"

namespace amfield {

inline constexpr long kHeaderTag = 0;
inline constexpr long kBodyTag = 1;

// One reply from an AM, in whichever envelope it came.
struct Reply {
    int code = 0;   // box message code, or the secure header's code byte
    ByteView body;  // after the envelope: box message body, or the decrypted TLVs
    bool viaBoxMessage = false;
    std::uint8_t port = 0;  // the box frame header's port byte
};

class FrameReceiver : public AsyncTcpClientDelegate {
public:
    void socketDidReadData(AsyncTcpClient* sock, const Bytes& data, long tag) override;

    // Queues the first header read on the current transport (after connecting).
    static void queueHeaderRead(AsyncTcpClient& sock);

    // Message code of the last box message received while this screen was the delegate.
    std::int32_t msg_code = 0;

protected:
    // The screen's table: called for every reply from an AM; codes it does not know are ignored.
    virtual void handleReply(const Reply& reply) = 0;
    // Called after every AM state report that was applied.
    virtual void retrieveAMStateInfo() = 0;
    // The other-functions screen takes sub-type 3 payloads as optical-module records.
    virtual bool handlesOpticalModuleReports() const { return false; }
    virtual void handleResponseBodyLightVersion(ByteView record) {}

    // Routes one payload by the header fields stored on Singleton.
    void dispatchBody(ByteView payload);
};

}  // namespace amfield
