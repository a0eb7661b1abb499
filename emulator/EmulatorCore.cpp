#include "emulator/EmulatorCore.h"

#include "emulator/BoxSession.h"

namespace amfield::emulator {

EmulatorCore::EmulatorCore() {
    for (int port = 1; port <= 3; ++port)
        ams[port - 1].profile = defaultAmProfile(port);
}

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

void EmulatorCore::recordViolation(Violation violation) {
    auto& sessionViolations = records[violation.session].violations;
    if (sessionViolations.size() < kMaxViolations)
        sessionViolations.push_back(violation);
    if (listener)
        listener(violation);
    if (violations.size() < kMaxViolations)
        violations.push_back(std::move(violation));
}

void EmulatorCore::recordFrame(int session, ReceivedFrame frame) {
    ++counts[static_cast<std::size_t>(frame.kind)];
    auto& frames = records[session].frames;
    if (frames.size() < kMaxFramesPerSession)
        frames.push_back(std::move(frame));
}

void EmulatorCore::recordSettingsEvent(SettingsEvent event) {
    event.order = ++settingsEventCount;
    if (settingsHistory.size() < kMaxSettingsEvents)
        settingsHistory.push_back(std::move(event));
}

void EmulatorCore::acceptNext() {
    if (!acceptor || !acceptor->is_open())
        return;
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
        const int id = nextSessionId++;
        records[id].open = true;
        auto session = std::make_shared<BoxSession>(*this, id, std::move(socket));
        sessions[id] = session;
        session->start();
        acceptNext();
    });
}

void EmulatorCore::sessionClosed(int session) {
    records[session].open = false;
    sessions.erase(session);
}

void EmulatorCore::shutdown() {
    if (acceptor) {
        asio::error_code ignored;
        acceptor->close(ignored);
    }
    const auto open = sessions;
    for (const auto& [id, session] : open)
        session->close();
    sessions.clear();
}

}  // namespace amfield::emulator
