// The read loop and dispatch fed an arbitrary byte stream from the box. The stream is cut into
// reads exactly as the transport's exact-length reads cut it (12-byte header, then the announced
// payload); each header goes through parseHeader and each payload through the link's dispatch.
// The first input byte chooses the screen in front: the AM state screen's role (takes discovery
// replies) or the other-functions screen's (takes optical-module records, leaves the ESN and MAC
// replies to the screen).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "link/BoxLink.h"
#include "link/Clock.h"
#include "protocol/Envelope.h"
#include "tests/support/SingletonForTests.h"

namespace {

using namespace amfield;

class StateScreenRole : public LinkReplyHandler {
public:
    bool takesDiscoveryReplies() const override { return true; }
};

class OtherFunctionsRole : public LinkReplyHandler {
public:
    bool takesOpticalModuleReports() const override { return true; }
};

// The read loop over a stream that arrives whole. Each read is handed over in a heap block of
// exactly its length, as the transport delivers it, so that a read past its end is caught.
void readStream(BoxLink& link, ByteView stream) {
    std::size_t wanted = wire::kBoxHeaderSize;
    bool readingHeader = true;
    for (std::size_t at = 0; stream.size() - at >= wanted;) {
        const Bytes read(stream.begin() + static_cast<std::ptrdiff_t>(at),
                         stream.begin() + static_cast<std::ptrdiff_t>(at + wanted));
        at += wanted;
        if (readingHeader) {
            const std::int32_t body = link.parseHeader(read);
            if (body > 0) {
                wanted = static_cast<std::size_t>(body);
                readingHeader = false;
            }
        } else {
            link.dispatchBody(read);
            wanted = wire::kBoxHeaderSize;
            readingHeader = true;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // Made once: the link keeps nothing of them between inputs.
    // No transport: what the link writes goes nowhere. The ledger dates requests by the clock.
    static const FixedClock clock(1'800'000'000.0);
    static const LinkSettings settings = [] {
        LinkSettings s;
        s.clock = &clock;
        return s;
    }();
    static const auto stateScreen = std::make_shared<StateScreenRole>();
    static const auto otherFunctions = std::make_shared<OtherFunctionsRole>();
    // Some known AMs, so that management packets get past the identifier match.
    GlobalVariable g;
    g.isAMID1 = g.isAMID3 = true;
    g.am1Id = 0x0102;
    g.sAm1Id = 3;
    g.am3Id = 0x0102;
    g.sAm3Id = 3;
    Singleton s;
    SingletonForTests::port(s, 2).isAMEsn = true;
    BoxLink link(settings, s, g);
    if (data[0] & 1)
        link.setReplyHandler(otherFunctions);
    else
        link.setReplyHandler(stateScreen);
    readStream(link, ByteView(data + 1, size - 1));
    return 0;
}
