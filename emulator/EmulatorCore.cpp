/*
 * Holds the emulated box's state: three AM slots, the AM queue, the faults and the records that
 * every session adds to. acceptNext creates the sessions. They report back through recordFrame,
 * recordViolation, portStatesRequested, portStatesSent and sessionClosed; the record helpers cap
 * each list but keep counting past the cap. A swap unplugs the port's AM, moves it to removedAms
 * and parks the next queued profile in incoming. completeSwap then plugs that profile in once
 * every session open at the swap has been sent an offline port report and has asked for port
 * states again, or has closed.
 */
#include "emulator/EmulatorCore.h"

#include "emulator/BoxSession.h"

namespace amfield::emulator {

// Port n gets defaultAmProfile(n); ports are numbered 1..3 while ams is indexed 0..2.
EmulatorCore::EmulatorCore() {
    for (int port = 1; port <= 3; ++port)
        ams[port - 1].profile = defaultAmProfile(port);
}

// nullptr for ports outside 1..3, which every caller tests before use.
AmSlot* EmulatorCore::slot(int port) {
    if (port < 1 || port > 3)
        return nullptr;
    return &ams[port - 1];
}

std::optional<ReplyFault> EmulatorCore::replyFault(int replyCode) const {
    const auto it = replyFaults.find(replyCode);
    if (it == replyFaults.end())
        return std::nullopt;
    return it->second;
}

// The listener sees every violation even after both lists have reached kMaxViolations; records
// creates the session's entry if it is not there yet.
void EmulatorCore::recordViolation(Violation violation) {
    auto& sessionViolations = records[violation.session].violations;
    if (sessionViolations.size() < kMaxViolations)
        sessionViolations.push_back(violation);
    if (listener)
        listener(violation);
    if (violations.size() < kMaxViolations)
        violations.push_back(std::move(violation));
}

// counts grows with every frame, while the kept frames stop at kMaxFramesPerSession for each
// session.
void EmulatorCore::recordFrame(int session, ReceivedFrame frame) {
    ++counts[static_cast<std::size_t>(frame.kind)];
    auto& frames = records[session].frames;
    if (frames.size() < kMaxFramesPerSession)
        frames.push_back(std::move(frame));
}

// The order number is assigned before the cap test, so events past kMaxSettingsEvents still use up
// numbers and later marks keep rising.
void EmulatorCore::recordSettingsEvent(SettingsEvent event) {
    event.order = ++settingsEventCount;
    if (settingsHistory.size() < kMaxSettingsEvents)
        settingsHistory.push_back(std::move(event));
}

void EmulatorCore::recordAnswered(AnsweredRequest request) {
    if (answered.size() < kMaxAnswered)
        answered.push_back(std::move(request));
}

void EmulatorCore::acceptNext() {
    if (!acceptor || !acceptor->is_open())
        return;
    // The handler checks the acceptor again because shutdown() closes it while an accept may be
    // pending; returning without acceptNext ends the accept loop.
    acceptor->async_accept([this](asio::error_code ec, asio::ip::tcp::socket socket) {
        if (!acceptor || !acceptor->is_open())
            return;
        if (ec) {
            // Out of descriptors and the like: try again shortly rather than spin.
            auto timer = std::make_shared<asio::steady_timer>(*io, std::chrono::milliseconds(100));
            timer->async_wait([this, timer](asio::error_code) { acceptNext(); });
            return;
        }
        asio::error_code ignored;
        socket.set_option(asio::ip::tcp::no_delay(true), ignored);
        // Ids come from a counter that only rises, so records never mixes a new session with a
        // closed one.
        const int id = nextSessionId++;
        records[id].open = true;
        auto session = std::make_shared<BoxSession>(*this, id, std::move(socket));
        // sessions holds the shared_ptr that keeps an open session alive; sessionClosed drops it.
        sessions[id] = session;
        session->start();
        acceptNext();
    });
}

void EmulatorCore::sessionClosed(int session) {
    records[session].open = false;
    sessions.erase(session);
    // A handset that has gone need not see the port offline.
    for (int port = 1; port <= 3; ++port) {
        AmSlot& s = ams[port - 1];
        // erase returns 1 only if this session was still owed an offline report for the port; if
        // it was the last one, the incoming AM comes online now.
        if (s.incoming && s.offlineReportsSent.erase(session) && s.offlineReportsSent.empty())
            completeSwap(port);
    }
}

void EmulatorCore::shutdown() {
    if (acceptor) {
        asio::error_code ignored;
        acceptor->close(ignored);
    }
    // Iterates a copy in case close() leads to sessionClosed erasing entries from sessions.
    const auto open = sessions;
    for (const auto& [id, session] : open)
        session->close();
    sessions.clear();
    for (AmSlot& s : ams)
        s.requests.clear();
}

// ---- the AMs on the ports -------------------------------------------------------------------

void EmulatorCore::recordPlugEvent(SettingsEvent::Kind kind, int port) {
    SettingsEvent event;
    event.kind = kind;
    event.port = port;
    event.esn = ams[port - 1].profile.esn;
    recordSettingsEvent(std::move(event));
}

// During a swap, plug() completes it at once without waiting for handsets; plugging an AM that is
// already plugged records nothing.
void EmulatorCore::plug(int port) {
    AmSlot* s = slot(port);
    if (!s)
        return;
    if (s->incoming) {
        completeSwap(port);
        return;
    }
    if (!s->plugged) {
        s->plugged = true;
        recordPlugEvent(SettingsEvent::Kind::Plugged, port);
    }
}

void EmulatorCore::unplug(int port) {
    AmSlot* s = slot(port);
    if (!s)
        return;
    // Unplugged is recorded only on a real change, but the requests are cleared and every session
    // is told even when the AM was already off.
    if (s->plugged)
        recordPlugEvent(SettingsEvent::Kind::Unplugged, port);
    s->plugged = false;
    s->requests.clear();
    for (const auto& [id, session] : sessions)
        session->amUnplugged(port);
}

SwapResult EmulatorCore::swap(int port) {
    SwapResult result;
    AmSlot* s = slot(port);
    if (!s)
        return result;
    // A second swap while one is under way reports the incoming ESN and changes nothing.
    if (s->incoming) {
        result.outcome = SwapResult::Outcome::UnderWay;
        result.incomingEsn = s->incoming->esn;
        return result;
    }
    if (amQueue.empty()) {
        result.outcome = SwapResult::Outcome::QueueEmpty;
        result.removedEsn = s->profile.esn;
        return result;
    }
    // unplug() records the event, drops pending requests and tells the sessions before the AM's
    // profile is saved in removedAms.
    unplug(port);
    // Off the port, the AM neither answers nor changes: it leaves as it is now.
    removedAms.push_back(s->profile);
    s->incoming = std::move(amQueue.front());
    amQueue.pop_front();
    s->offlineReportsSent.clear();
    // Each open session starts at 0 offline reports. portStatesSent raises the count;
    // portStatesRequested removes the session only once its count is above 0. With two handsets,
    // each must receive an offline reply and then poll again, and the second of those polls
    // completes the swap.
    for (const auto& [id, session] : sessions)
        s->offlineReportsSent[id] = 0;
    result.outcome = SwapResult::Outcome::Swapped;
    result.removedEsn = removedAms.back().esn;
    result.incomingEsn = s->incoming->esn;
    result.handsetsToTell = static_cast<int>(s->offlineReportsSent.size());
    // With no session to tell, the new AM comes online immediately.
    if (s->offlineReportsSent.empty())
        completeSwap(port);
    return result;
}

void EmulatorCore::completeSwap(int port) {
    AmSlot& s = ams[port - 1];
    s.profile = std::move(*s.incoming);
    // An empty incoming marks the port as no longer mid-swap.
    s.incoming.reset();
    s.offlineReportsSent.clear();
    // What belonged to the AM taken off; the port's own state (its override, the MACs it has
    // reported) stays.
    s.krEnabled = true;
    s.lastTime.reset();
    s.plugged = true;
    for (const auto& [id, session] : sessions)
        session->amReplaced(port);
    recordPlugEvent(SettingsEvent::Kind::Plugged, port);
}

AmQueueState EmulatorCore::queueState() const {
    AmQueueState state;
    for (const AmProfile& am : amQueue)
        state.waiting.push_back(am.esn);
    for (std::size_t i = 0; i < ams.size(); ++i) {
        const AmSlot& s = ams[i];
        if (s.incoming) {
            state.arriving[i] = AmQueueState::Arriving{
                s.incoming->esn, static_cast<int>(s.offlineReportsSent.size())};
        }
    }
    state.removed = removedAms;
    return state;
}

std::uint8_t EmulatorCore::reportedState(int port) const {
    const AmSlot& s = ams[port - 1];
    // An override wins; otherwise 0 means plugged and 1 unplugged.
    return s.stateOverride.value_or(s.plugged ? 0 : 1);
}

void EmulatorCore::portStatesRequested(int session) {
    for (int port = 1; port <= 3; ++port) {
        AmSlot& s = ams[port - 1];
        if (!s.incoming)
            continue;
        // The handset has had the offline report before it asked again.
        const auto it = s.offlineReportsSent.find(session);
        // A request counts only if an offline report already went out, so a poll that arrives
        // before the first offline reply leaves the session waiting.
        if (it != s.offlineReportsSent.end() && it->second > 0) {
            s.offlineReportsSent.erase(it);
            if (s.offlineReportsSent.empty())
                completeSwap(port);
        }
    }
}

void EmulatorCore::portStatesSent(int session) {
    // A handset takes no port state from a reply whose status byte is not 0.
    if (boxStatus != 0)
        return;
    for (int port = 1; port <= 3; ++port) {
        AmSlot& s = ams[port - 1];
        const auto it = s.offlineReportsSent.find(session);
        // Only a report of state 1 counts. If an override makes the port report another value, the
        // session is never counted, and the swap then completes only through plug() or the session
        // closing.
        if (s.incoming && it != s.offlineReportsSent.end() && reportedState(port) == 1)
            ++it->second;
    }
}

}  // namespace amfield::emulator
