// Inside the emulator: the state shared by all sessions (the AMs, faults, records) and the
// runtime that exists while it runs. Touched only on the emulator's thread while it runs, and only
// under BurnerBoxEmulator's lifecycle lock while it does not.
#pragma once

#include <array>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "emulator/AmProfile.h"
#include "emulator/AmRequestQueue.h"
#include "emulator/EmulatorTypes.h"
#include "emulator/SettingsHistory.h"

namespace amfield::emulator {

class BoxSession;

struct AmSlot {
    AmProfile profile;
    bool plugged = true;
    bool krEnabled = true;
    std::optional<TimeGiven> lastTime;
    std::vector<wire::Mac> macHistory;  // every MAC this port has reported, in any session
    std::optional<std::uint8_t> stateOverride;
    AmRequestQueue requests;  // the AM's unanswered requests, while it takes time over each
    // A swap under way: the AM that comes onto the port once every handset connected at the swap
    // has been sent an AM state reply with the port offline (a count above 0 here) and has then
    // asked for the port states again, or has gone.
    std::optional<AmProfile> incoming;
    std::map<int, int> offlineReportsSent;  // by session
};

struct SessionRecord {
    std::vector<ReceivedFrame> frames;
    std::vector<Violation> violations;
    bool open = true;
};

struct EmulatorCore {
    static constexpr std::size_t kMaxViolations = 10000;
    static constexpr std::size_t kMaxFramesPerSession = 20000;
    // About 150 bytes each: hours of burning every second.
    static constexpr std::size_t kMaxSettingsEvents = 1000000;
    static constexpr std::size_t kMaxAnswered = 100000;

    EmulatorCore();

    // Lasting state.
    std::array<AmSlot, 3> ams;
    double krIntervalSeconds = 3.0;
    std::map<int, ReplyFault> replyFaults;
    std::uint8_t boxStatus = 0;
    std::vector<Violation> violations;
    std::function<void(const Violation&)> listener;
    std::array<std::uint64_t, kFrameKindCount> counts{};
    std::map<int, SessionRecord> records;
    int nextSessionId = 1;
    std::vector<SettingsEvent> settingsHistory;  // the first kMaxSettingsEvents
    std::uint64_t settingsEventCount = 0;        // numbered so far, kept or not
    std::chrono::milliseconds amLatency{0};      // the time an AM takes over each request
    std::deque<AmProfile> amQueue;               // AMs still to be swapped in, the next first
    std::vector<AmProfile> removedAms;           // AMs swapped out, as they left
    std::vector<AnsweredRequest> answered;       // the first kMaxAnswered

    // Runtime, present only while running.
    std::unique_ptr<asio::io_context> io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::unique_ptr<asio::ip::tcp::acceptor> acceptor;
    std::map<int, std::shared_ptr<BoxSession>> sessions;  // open ones
    std::thread thread;
    std::atomic<std::thread::id> threadId{};
    std::uint16_t listeningPort = 0;

    AmSlot* slot(int port);  // nullptr outside 1..3
    std::optional<ReplyFault> replyFault(int replyCode) const;
    void recordViolation(Violation violation);
    void recordFrame(int session, ReceivedFrame frame);
    // Numbers the event and keeps it while there is room.
    void recordSettingsEvent(SettingsEvent event);
    void recordAnswered(AnsweredRequest request);
    void acceptNext();
    void sessionClosed(int session);
    // Emulator thread: closes the listener and every session, drops the AMs' unanswered requests.
    void shutdown();

    // The AMs on the ports. plug() during a swap brings the incoming AM at once; unplug() drops
    // the AM's unanswered requests.
    void plug(int port);
    void unplug(int port);
    SwapResult swap(int port);
    AmQueueState queueState() const;
    // What the AM state reply says of the port: its override, else 0 plugged, 1 not.
    std::uint8_t reportedState(int port) const;
    // A session's AM state request has arrived (before the reply is built) and its reply has
    // been sent: the steps by which a swap learns that a handset has seen the port offline.
    void portStatesRequested(int session);
    void portStatesSent(int session);

private:
    void recordPlugEvent(SettingsEvent::Kind kind, int port);
    void completeSwap(int port);
};

}  // namespace amfield::emulator
