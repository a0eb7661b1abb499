// What an operator waits for, beside what the network alone costs: the whole handset (screens,
// link, transport, recording front end) against the burner-box emulator on loopback, timed from
// the press to what the operator sees, and in the same run a plain blocking socket exchanging the
// same request and reply frames with the same emulator. The two are interleaved, one handset
// operation after one raw exchange, so that both see the same machine load.
//
//   AM info:  press "AMInfoUIButton" -> result dialog shown        vs one raw round trip
//   burn:     press "burningButton"  -> seven results, "Burn Succeed!", read-back handled
//                                                                  vs seven raw round trips
//
// Port 1 keeps its GE link (management packets, channel type 0); port 2's AM sends no keepalive,
// so after its link runs out its requests go as box messages (channel type 1). The link timers
// run at their real intervals (poll 2.0 s, AM keepalive 3.0 s), so the background traffic is the
// one a technician's handset carries.
//
// Usage: roundtrip_bench [--queries N] [--burns N]   (default 1000 each)
// Prints a Markdown table; medians and 99th percentiles in microseconds.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/common/HandsetApplication.h"
#include "emulator/BurnerBoxEmulator.h"
#include "link/Clock.h"
#include "link/Singleton.h"
#include "protocol/GlobalVariable.h"
#include "protocol/MessageFormat.h"
#include "screens/AMBurningViewController.h"
#include "screens/AMOtherFunctionViewController.h"
#include "screens/AMStateInfoViewController.h"
#include "screens/AppEnvironment.h"
#include "tests/support/RecordingUserInterface.h"
#include "transport/AsioMainQueue.h"

namespace amfield::bench {
namespace {

using SteadyClock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

constexpr int kManagementPort = 1;  // keeps its GE link: channel type 0
constexpr int kBoxMessagePort = 2;  // its AM sends no KR: channel type 1 once the link runs out

// What every burn writes (and what the handset types into the form).
struct BurnValues {
    std::uint32_t ip = 0x0A141E28;  // 10.20.30.40
    std::uint32_t tpid1 = 100, tpid2 = 200, pevlan = 300, cevlan = 4094;
    std::u16string devName = u"host-x", portName = u"if-y";
};
const BurnValues kBurn;

emulator::BurnerBoxEmulator* theBox = nullptr;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "roundtrip_bench: %s\n", what.c_str());
    if (theBox) {
        for (int id : theBox->sessionIds()) {
            const auto frames = theBox->receivedFrames(id);
            std::fprintf(stderr, "session %d: %zu frames, last:", id, frames.size());
            for (std::size_t i = frames.size() > 12 ? frames.size() - 12 : 0; i < frames.size();
                 ++i)
                std::fprintf(stderr, " %s/%d/%d", emulator::frameKindName(frames[i].kind),
                             frames[i].port, frames[i].channelType);
            std::fprintf(stderr, "\n");
        }
        for (const auto& v : theBox->violations())
            std::fprintf(stderr, "  %s\n", v.describe().c_str());
    }
    std::exit(1);
}

// ---- the raw side: a plain blocking socket ----------------------------------------------------

class RawClient {
public:
    explicit RawClient(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            fail("raw client cannot connect");
        frame_.reserve(2048);
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void send(const Bytes& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                fail("raw send failed");
            done += static_cast<std::size_t>(n);
        }
    }
    // One box frame: the 12-byte header, then exactly what it announces. Returns its payload.
    ByteView receiveFrame() {
        frame_.resize(12);
        receiveExact(frame_.data(), 12);
        const std::size_t length = frame_[2] | (frame_[3] << 8);
        if (length < 12)
            fail("raw client: bad frame header");
        frame_.resize(length);
        receiveExact(frame_.data() + 12, length - 12);
        return ByteView(frame_).subspan(12);
    }
    // Sends `request` and reads one reply frame.
    void roundTrip(const Bytes& request) {
        send(request);
        receiveFrame();
    }

private:
    void receiveExact(std::uint8_t* out, std::size_t length) {
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n = ::recv(fd_, out + done, length - done, 0);
            if (n <= 0)
                fail("raw receive failed");
            done += static_cast<std::size_t>(n);
        }
    }
    int fd_ = -1;
    Bytes frame_;
};

// Request frames for the raw client, built ahead with the system's own builders so that they are
// byte for byte what the handset sends. Management packets carry the port's sequence number, so
// each is used once, in the order built (the emulator checks the numbering).
struct RawFrames {
    std::vector<Bytes> infoManagement;  // one per query
    Bytes infoBoxMessage;               // reused: box messages carry no sequence number
    std::vector<Bytes> burnManagement;  // per burn: 7 sequential, then 7 pipelined + read-back
    std::vector<Bytes> burnBoxMessage;  // 7 frames + the read-back, reused
    std::size_t nextInfo = 0, nextBurn = 0;
};

std::vector<Bytes> buildBurnFrames(MessageFormat& format, int port, int channelType) {
    const std::optional<Bytes> frames[] = {
        format.encodeIPPacket(kBurn.ip, port, channelType),
        format.encodeVLANTYPE1Packet(kBurn.tpid1, port, channelType),
        format.encodeVLANTYPE2Packet(kBurn.tpid2, port, channelType),
        format.encodePevlanPacket(kBurn.pevlan, port, channelType),
        format.encodeCevlanPacket(kBurn.cevlan, port, channelType),
        format.encodeDevicenamePacket(kBurn.devName, port, channelType),
        format.encodeIfnamePacket(kBurn.portName, port, channelType),
    };
    std::vector<Bytes> out;
    for (const auto& frame : frames) {
        if (!frame)
            fail("burn frame not built");
        out.push_back(*frame);
    }
    return out;
}

// Builds every raw frame over an identity store of its own.
RawFrames buildRawFrames(const emulator::BurnerBoxEmulator& box, int queries, int burns) {
    GlobalVariable store;
    MessageFormat format{store};
    const emulator::AmProfile am = box.am(kManagementPort);
    store.aM1Mac = am.mac;
    store.am1Id = am.amId;
    store.sAm1Id = am.subId;
    store.isAMID1 = true;
    store.caSeqNum1 = kInitialSequenceNumber;

    RawFrames raw;
    for (int i = 0; i < queries; ++i)
        raw.infoManagement.push_back(*format.encodeAMInfoPacket(kManagementPort, 0));
    raw.infoBoxMessage = *format.encodeAMInfoPacket(kBoxMessagePort, 1);
    for (int i = 0; i < burns; ++i) {
        for (int pass = 0; pass < 2; ++pass) {
            for (Bytes& frame : buildBurnFrames(format, kManagementPort, 0))
                raw.burnManagement.push_back(std::move(frame));
        }
        raw.burnManagement.push_back(*format.encodeAMInfoPacket(kManagementPort, 0));
    }
    raw.burnBoxMessage = buildBurnFrames(format, kBoxMessagePort, 1);
    raw.burnBoxMessage.push_back(*format.encodeAMInfoPacket(kBoxMessagePort, 1));
    return raw;
}

// ---- the handset side ---------------------------------------------------------------------------

// The recording front end, noting when the operator is shown a dialog or an alert.
class TimedUserInterface : public RecordingUserInterface {
public:
    using RecordingUserInterface::RecordingUserInterface;
    void showResultDialog(std::shared_ptr<ResultDialogView> dialog) override {
        lastDialogAt = SteadyClock::now();
        RecordingUserInterface::showResultDialog(std::move(dialog));
    }
    SteadyClock::time_point lastDialogAt;
};

// The burn screen, noting when its read-back reply has been handled (a verified read-back shows
// nothing, so nothing on screen marks the end of a burn).
class ObservedBurnScreen : public AMBurningViewController {
public:
    static std::shared_ptr<ObservedBurnScreen> create(AppEnvironment& env) {
        auto screen = std::make_shared<ObservedBurnScreen>(env);
        screen->becomeReplyHandler();
        return screen;
    }
    using AMBurningViewController::AMBurningViewController;
    int readBacks = 0;
    SteadyClock::time_point readBackAt;

    void handleReply(const Reply& reply) override {
        AMBurningViewController::handleReply(reply);
        if (reply.code == code::kAMInfoReply && isBurned) {
            readBackAt = SteadyClock::now();
            ++readBacks;
        }
    }
};

class Handset {
public:
    explicit Handset(std::uint16_t boxPort) {
        env.link.boxOverride = BoxAddress{"127.0.0.1", boxPort};
        handset.delegate().launchBlockSeconds = 0;  // start-up is measured on its own
        handset.launch();
    }

    bool runUntil(const std::function<bool()>& condition, double seconds = 20.0) {
        return queue.runUntil(condition, std::chrono::duration_cast<AsioMainQueue::Duration>(
                                             std::chrono::duration<double>(seconds)));
    }
    // Runs what is ready now (overlay hidden notices and the like), without waiting.
    void drain() { queue.context().poll(); }

    std::shared_ptr<ViewController> top() const { return ui.top(); }
    bool portEnabled(int port) const {
        return handset.root()->view().isEnabled(AMStateInfoViewController::buttonId(port));
    }
    // From the AM state screen to the port's other-functions screen, as the operator does.
    void openPort(int port) {
        ui.navigation().popToRootViewControllerAnimated(false);
        drain();
        if (!runUntil([&] { return portEnabled(port); }) ||
            !ui.press(AMStateInfoViewController::buttonId(port)) || !top() ||
            top()->kind() != std::string(AMOtherFunctionViewController::kKind))
            fail("cannot open port " + std::to_string(port));
    }
    // The burn screen over the other-functions screen (as its "burningButton" opens it), once
    // its form shows what the AM holds.
    std::shared_ptr<ObservedBurnScreen> openBurnScreen(int port) {
        openPort(port);
        auto screen = ObservedBurnScreen::create(env);
        screen->setAMTitle("PORT" + std::to_string(port));
        screen->setAMNumber(static_cast<std::uint32_t>(port));
        ui.navigation().pushViewController(screen, true);
        if (!runUntil([&] { return !screen->view().text("ipAddrTextField").empty(); }))
            fail("burn form not filled");
        ui.type("ipAddrTextField", "10.20.30.40");
        ui.type("tpid1TextField", "100");
        ui.type("tpid2TextField", "200");
        ui.type("pevlanTextField", "300");
        ui.type("cevlanTextField", "4094");
        ui.type("devNameTextView", "host-x");
        ui.type("portNameTextView", "if-y");
        return screen;
    }

    std::string lastAlertText() const {
        return ui.alerts().empty() ? std::string() : ": alert " + ui.alerts().back()->message();
    }

    // Press to dialog, in microseconds.
    double queryAMInfo() {
        const std::size_t before = ui.dialogs().size();
        const auto start = SteadyClock::now();
        if (!ui.press("AMInfoUIButton"))
            fail("AMInfoUIButton not pressed");
        if (!runUntil([&] { return ui.dialogs().size() > before; }, 10.0))
            fail("no result dialog" + lastAlertText());
        const double micros = Micros(ui.lastDialogAt - start).count();
        ui.closeDialog();
        drain();
        ui.clear();
        return micros;
    }

    // Press to the read-back handled, in microseconds.
    double burn(ObservedBurnScreen& screen) {
        const int before = screen.readBacks;
        const auto start = SteadyClock::now();
        if (!ui.press("burningButton"))
            fail("burningButton not pressed");
        if (!runUntil([&] { return screen.readBacks > before; }, 10.0))
            fail("burn did not complete");
        const double micros = Micros(screen.readBackAt - start).count();
        bool succeeded = false;
        for (const auto& alert : ui.alerts()) {
            if (alert->message() == "Burn Succeed!")
                succeeded = true;
            else
                fail("burn alert: " + alert->message());
        }
        if (!succeeded)
            fail("no \"Burn Succeed!\"");
        // Answered as the operator does: the next press is refused while an alert is open.
        while (!ui.openAlerts().empty())
            if (!ui.answerAlert(0))
                fail("the alert in front cannot be answered");
        drain();
        ui.clear();
        return micros;
    }

    AsioMainQueue queue;
    TimedUserInterface ui{queue};
    SystemClock clock;
    HandsetApplication handset{queue, ui, clock};
    AppEnvironment& env = handset.environment();
};

// ---- figures ------------------------------------------------------------------------------------

struct Series {
    std::vector<double> samples;
    double percentile(double p) const {
        std::vector<double> sorted = samples;
        std::sort(sorted.begin(), sorted.end());
        // Nearest rank: the smallest sample with at least p of them at or below it.
        const std::size_t rank = static_cast<std::size_t>(std::ceil(p * sorted.size()));
        return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
    }
    double median() const { return percentile(0.5); }
    double p99() const { return percentile(0.99); }
};

double timeIt(const std::function<void()>& exchange) {
    const auto start = SteadyClock::now();
    exchange();
    return Micros(SteadyClock::now() - start).count();
}

struct Row {
    std::string figure;
    std::string baseline;
    Series handset, raw, rawSameExchange;  // rawSameExchange: the burn's own frames, pipelined
};

void printRow(const Row& row) {
    const double m = row.handset.median(), p = row.handset.p99();
    const double rm = row.raw.median(), rp = row.raw.p99();
    std::printf("| %s | %.1f | %.1f | %s | %.1f | %.1f | **%.2f** | **%.2f** |\n",
                row.figure.c_str(), m, p, row.baseline.c_str(), rm, rp, m / rm, p / rp);
}

int parseCount(const char* text) {
    const int n = std::atoi(text);
    if (n < 1 || n > 1000000)
        fail(std::string("bad count: ") + text);
    return n;
}

}  // namespace
}  // namespace amfield::bench

int main(int argc, char** argv) {
    using namespace amfield;
    using namespace amfield::bench;
    int queries = 1000, burns = 1000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--queries" && i + 1 < argc)
            queries = parseCount(argv[++i]);
        else if (arg == "--burns" && i + 1 < argc)
            burns = parseCount(argv[++i]);
        else
            fail("usage: roundtrip_bench [--queries N] [--burns N]");
    }

    emulator::BurnerBoxEmulator box;
    theBox = &box;
    box.stopKeepalive(kBoxMessagePort);
    emulator::EmulatorOptions options;
    options.listenAddress = "127.0.0.1";
    options.port = 0;
    const auto started = box.start(options);
    if (!started)
        fail("emulator: " + started.failure().message);

    RawFrames frames = buildRawFrames(box, queries, burns);
    RawClient raw(box.listeningPort());
    // The AM's MAC becomes known to the session, as the handset's MAC query makes it.
    raw.roundTrip(*MessageFormat::encodeGetAMMacPacket(kManagementPort, 1));

    Handset handset(box.listeningPort());
    if (!handset.runUntil([&] {
            return handset.portEnabled(1) && handset.portEnabled(2) && handset.portEnabled(3) &&
                   handset.env.singleton.isGE(kManagementPort);
        }))
        fail("handset did not discover the AMs");

    Row infoManagement{"AM info, management packet (port 1)", "1 raw round trip", {}, {}, {}};
    Row burnManagement{"burn, management packets (port 1)", "7 raw round trips", {}, {}, {}};
    Row infoBox{"AM info, box message (port 2)", "1 raw round trip", {}, {}, {}};
    Row burnBox{"burn, box messages (port 2)", "7 raw round trips", {}, {}, {}};

    handset.openPort(kManagementPort);
    for (int i = 0; i < queries; ++i) {
        const Bytes& request = frames.infoManagement[frames.nextInfo++];
        infoManagement.raw.samples.push_back(timeIt([&] { raw.roundTrip(request); }));
        infoManagement.handset.samples.push_back(handset.queryAMInfo());
    }

    auto burnScreen = handset.openBurnScreen(kManagementPort);
    for (int i = 0; i < burns; ++i) {
        burnManagement.raw.samples.push_back(timeIt([&] {
            for (int k = 0; k < 7; ++k)
                raw.roundTrip(frames.burnManagement[frames.nextBurn++]);
        }));
        burnManagement.rawSameExchange.samples.push_back(timeIt([&] {
            Bytes pipelined;
            for (int k = 0; k < 7; ++k) {
                const Bytes& f = frames.burnManagement[frames.nextBurn++];
                pipelined.insert(pipelined.end(), f.begin(), f.end());
            }
            raw.send(pipelined);
            for (int k = 0; k < 7; ++k)
                raw.receiveFrame();
            raw.roundTrip(frames.burnManagement[frames.nextBurn++]);
        }));
        burnManagement.handset.samples.push_back(handset.burn(*burnScreen));
    }
    burnScreen.reset();

    // Port 2's AM answered the NA with a single KR; its GE link runs out after six polls.
    if (!handset.runUntil([&] { return !handset.env.singleton.isGE2(); }, 30.0))
        fail("port 2 kept its GE link");
    handset.openPort(kBoxMessagePort);
    for (int i = 0; i < queries; ++i) {
        infoBox.raw.samples.push_back(timeIt([&] { raw.roundTrip(frames.infoBoxMessage); }));
        infoBox.handset.samples.push_back(handset.queryAMInfo());
    }
    burnScreen = handset.openBurnScreen(kBoxMessagePort);
    Bytes pipelinedBox;
    for (int k = 0; k < 7; ++k)
        pipelinedBox.insert(pipelinedBox.end(), frames.burnBoxMessage[k].begin(),
                            frames.burnBoxMessage[k].end());
    for (int i = 0; i < burns; ++i) {
        burnBox.raw.samples.push_back(timeIt([&] {
            for (int k = 0; k < 7; ++k)
                raw.roundTrip(frames.burnBoxMessage[k]);
        }));
        burnBox.rawSameExchange.samples.push_back(timeIt([&] {
            raw.send(pipelinedBox);
            for (int k = 0; k < 7; ++k)
                raw.receiveFrame();
            raw.roundTrip(frames.burnBoxMessage[7]);
        }));
        burnBox.handset.samples.push_back(handset.burn(*burnScreen));
    }
    burnScreen.reset();

    std::printf(
        "Operator action to result against raw loopback round trips of the same frames "
        "(%d queries, %d burns per row; microseconds; goal: ratio <= 2)\n\n",
        queries, burns);
    std::printf(
        "| figure | median | p99 | baseline | baseline median | baseline p99 | "
        "ratio median | ratio p99 |\n|---|---|---|---|---|---|---|---|\n");
    for (const Row* row : {&infoManagement, &infoBox, &burnManagement, &burnBox})
        printRow(*row);
    std::printf(
        "\nThe burn's own exchange done raw (7 requests in one write, 7 replies, then the "
        "read-back round trip), for scale:\n\n");
    std::printf(
        "| figure | raw median | raw p99 | handset / raw median | handset / raw p99 "
        "|\n|---|---|---|---|---|\n");
    for (const Row* row : {&burnManagement, &burnBox}) {
        const Series& s = row->rawSameExchange;
        std::printf("| %s | %.1f | %.1f | %.2f | %.2f |\n", row->figure.c_str(), s.median(),
                    s.p99(), row->handset.median() / s.median(), row->handset.p99() / s.p99());
    }
    const std::size_t violations = box.violationCount();
    std::printf("\nprotocol violations seen by the emulator: %zu\n", violations);
    for (const auto& v : box.violations())
        std::printf("  %s\n", v.describe().c_str());
    handset.queue.post([] {});
    return 0;
}
