// A burner box with an AM behind each of its three ports, as the peer of the handset: listens on
// TCP, serves any number of handset connections at once (each with its own session state),
// answers every request on both channel types, sends the AMs' NS and KR messages, and checks every
// frame it receives strictly, recording each departure as a Violation. For a site, further AMs
// wait in a queue to be swapped onto the ports, and the AMs may take time over each request.
//
// Threading: the emulator runs its own io_context on its own thread, started by start() and
// joined by stop(). Every public operation may be called from any thread; operations post to that
// thread and wait for the result. The violation listener runs on the emulator's thread; it may
// call the query operations but never start() or stop().
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulator/AmProfile.h"
#include "emulator/EmulatorTypes.h"
#include "emulator/SettingsHistory.h"
#include "protocol/Result.h"

namespace amfield::emulator {

struct EmulatorCore;

struct EmulatorOptions {
    std::string listenAddress = "127.0.0.1";
    std::uint16_t port = 2222;  // 0 picks a free port
    double krIntervalSeconds = 3.0;
    // AMs beside the box for swap(): siteAmProfile(1) .. siteAmProfile(queuedAms), at most
    // kMaxSiteAms. Above 0, start() makes them the queue (an earlier queue and its swapped-out
    // AMs are forgotten); 0 leaves the queue as it is.
    int queuedAms = 0;
    // The time each AM takes over each request it answers, one request after another (see
    // AmRequestQueue); 0 answers at once.
    std::chrono::milliseconds amLatency{0};
};

class BurnerBoxEmulator {
public:
    using Options = EmulatorOptions;

    // Three AMs of defaultAmProfile(), all plugged in.
    BurnerBoxEmulator();
    ~BurnerBoxEmulator();  // stop()
    BurnerBoxEmulator(const BurnerBoxEmulator&) = delete;
    BurnerBoxEmulator& operator=(const BurnerBoxEmulator&) = delete;

    // Starts listening; the actual port, or the failure (address in use, bad address...).
    // A running emulator is stopped first.
    Result<std::uint16_t> start(const Options& options = {});
    // Closes the listener and every connection, cancels every timer, joins the thread. Idempotent.
    void stop();
    bool isRunning() const;
    std::uint16_t listeningPort() const;  // 0 when not running

    // AMs (port 1..3; other ports are ignored or give defaults).
    // During a swap, plug() brings the incoming AM online at once.
    void plug(int port);
    // The box reports the port offline; the AM stops answering and sending and forgets the
    // requests it had not yet answered.
    void unplug(int port);
    bool isPlugged(int port) const;
    void setAm(int port, const AmProfile& profile);
    AmProfile am(int port) const;  // as it is now (burns and restores included)
    void stopKeepalive(int port);  // the AM stops sending KRs (every session)
    void resumeKeepalive(int port);
    bool krEnabled(int port) const;
    void setKrInterval(double seconds);
    double krInterval() const;
    // For requests that arrive from now on.
    void setAmLatency(std::chrono::milliseconds latency);
    std::chrono::milliseconds amLatency() const;

    // A site: AMs queued beside the box, swapped onto the ports one by one as a technician would.
    // Takes the AM on `port` off (it is reported offline and answers nothing) and brings the next
    // AM of the queue onto the port. Every handset connected now first gets an AM state reply
    // that shows the port offline; the new AM comes online when each of them has asked for the
    // port states again after that reply (or has gone), so a handset polling every 2 s sees the
    // port offline for one poll, learns that the old AM has gone and discovers the new one. With
    // no handset connected the new AM is online at once. An empty queue, or a swap of the port
    // still under way, changes nothing.
    SwapResult swap(int port);
    // Adds an AM at the end of the queue.
    void queueAm(const AmProfile& profile);
    AmQueueState amQueue() const;

    // Faults.
    void setReplyFault(int replyCode, const ReplyFault& fault);
    void clearReplyFault(int replyCode);
    void clearFaults();  // reply faults, box status and port-state overrides
    void injectStreamFault(StreamFault fault);
    void setBoxStatus(std::uint8_t status);  // AM state reply body byte 0 (0 = valid)
    // Reports `state` for the port instead of 0/1 from plug and unplug; nothing restores it.
    void setPortStateOverride(int port, std::optional<std::uint8_t> state);
    std::map<int, ReplyFault> replyFaults() const;
    std::uint8_t boxStatus() const;
    std::optional<std::uint8_t> portStateOverride(int port) const;

    // Observations.
    std::vector<Violation> violations() const;
    std::size_t violationCount() const;
    void clearViolations();
    // Called on the emulator's thread for every violation as it is recorded.
    void setViolationListener(std::function<void(const Violation&)> listener);
    std::optional<TimeGiven> lastTimeSync(int port) const;
    std::uint64_t receivedCount(FrameKind kind) const;
    std::map<FrameKind, std::uint64_t> receivedCounts() const;
    std::vector<int> sessionIds() const;  // every session so far, open or closed
    std::vector<ReceivedFrame> receivedFrames(int sessionId) const;
    std::vector<Violation> sessionViolations(int sessionId) const;
    int connectedSessions() const;
    std::optional<AmLinkStatus> amLinkStatus(int sessionId, int port) const;
    // What the AMs stored, refused and reported of their burnable settings, in order (the first
    // million events; the rest are numbered but not kept).
    std::vector<SettingsEvent> settingsHistory() const;
    // Puts a mark (`label`: one word) into the history, after everything the emulator has handled
    // so far; its order number.
    std::uint64_t markSettingsHistory(const std::string& label);
    // The requests the AMs answered, in the order answered (the first hundred thousand).
    std::vector<AnsweredRequest> answeredRequests() const;

private:
    template <typename F>
    auto call(F&& f) const -> decltype(f());

    mutable std::mutex lifecycle_;
    std::unique_ptr<EmulatorCore> core_;
};

}  // namespace amfield::emulator
