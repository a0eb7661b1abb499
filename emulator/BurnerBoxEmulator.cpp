/*
 * Implements the public face of the emulator as a thin shell over EmulatorCore. start() builds an
 * io_context and a listening acceptor, hands them to the core and runs the context on a dedicated
 * thread; stop() posts the core's shutdown to that thread, joins it and releases the networking
 * objects. Every other operation wraps its work in a lambda given to call(). call() runs the
 * lambda directly on the emulator's thread or while stopped, and otherwise posts it there and
 * blocks for the result, so that while running the core is touched from that one thread. The
 * lifecycle_ mutex serialises start, stop and cross-thread calls.
 */
#include "emulator/BurnerBoxEmulator.h"

#include <algorithm>
#include <future>

#include "emulator/BoxSession.h"
#include "emulator/EmulatorCore.h"

namespace amfield::emulator {

// Builds "session S, port P: what" and, when raw bytes are attached, appends at most the first 160
// of them in hex; a 200-byte frame, for example, shows 160 bytes followed by "... (200 bytes)".
std::string Violation::describe() const {
    std::string text =
        "session " + std::to_string(session) + ", port " + std::to_string(port) + ": " + what;
    if (!bytes.empty()) {
        constexpr std::size_t kShown = 160;
        text += " [" + hexString(ByteView(bytes).first(std::min(bytes.size(), kShown)));
        if (bytes.size() > kShown)
            text += " ... (" + std::to_string(bytes.size()) + " bytes)";
        text += "]";
    }
    return text;
}

// The core exists from construction, so setup calls such as setAm, queueAm or setReplyFault work
// before start(); call() runs them inline while no io_context exists.
BurnerBoxEmulator::BurnerBoxEmulator() : core_(std::make_unique<EmulatorCore>()) {}

// stop() returns at once when not running, so destroying a never-started emulator only frees the
// core.
BurnerBoxEmulator::~BurnerBoxEmulator() {
    stop();
}

// Runs `f` where the core may be touched: inline on the emulator's thread or while stopped,
// otherwise on the emulator's thread while the caller waits.
template <typename F>
auto BurnerBoxEmulator::call(F&& f) const -> decltype(f()) {
    using R = decltype(f());
    // On the emulator's own thread, for example inside the violation listener, posting and then
    // waiting would block forever, because only this thread could run the posted task.
    if (core_->threadId.load() == std::this_thread::get_id())
        return f();
    // Holding lifecycle_ while the task is posted and awaited keeps stop() from joining the thread
    // or resetting io until the task has run.
    std::lock_guard lock(lifecycle_);
    // Stopped: no thread runs the core, so the caller may touch it directly under the lock.
    if (!core_->io)
        return f();
    // The packaged_task carries the return value, or an exception, back through the future. The
    // posted lambda captures the task by reference; the task stays alive because result.get() does
    // not return until the task has run.
    std::packaged_task<R()> task(std::forward<F>(f));
    auto result = task.get_future();
    asio::post(*core_->io, [&task] { task(); });
    return result.get();
}

// Any running instance is stopped first, and the listener is then built under lifecycle_ so
// concurrent calls wait until the thread is up. Every failure returns before anything is moved
// into the core, which stays stopped.
Result<std::uint16_t> BurnerBoxEmulator::start(const Options& options) {
    stop();
    std::lock_guard lock(lifecycle_);
    asio::error_code ec;
    const auto address = asio::ip::make_address(options.listenAddress, ec);
    if (ec)
        return Failure{"emulator",
                       "bad listen address " + options.listenAddress + ": " + ec.message()};
    // Concurrency hint 1: exactly one thread runs this context.
    auto io = std::make_unique<asio::io_context>(1);
    auto acceptor = std::make_unique<asio::ip::tcp::acceptor>(*io);
    const asio::ip::tcp::endpoint endpoint(address, options.port);
    // Each step runs only if the previous one succeeded, so ec carries the first error to the
    // single failure report below. reuse_address lets a restart bind a port whose old connections
    // are still closing.
    acceptor->open(endpoint.protocol(), ec);
    if (!ec)
        acceptor->set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        acceptor->bind(endpoint, ec);
    if (!ec)
        acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        return Failure{"emulator", "cannot listen on " + options.listenAddress + ":" +
                                       std::to_string(options.port) + ": " + ec.message()};
    }
    // With options.port 0 the system chooses the port; this reads back the chosen port, which
    // start() returns.
    core_->listeningPort = acceptor->local_endpoint(ec).port();
    core_->krIntervalSeconds = options.krIntervalSeconds;
    // Negative latencies are clamped to zero.
    core_->amLatency = std::max(options.amLatency, std::chrono::milliseconds(0));
    // Only a positive count replaces the queue with siteAmProfile(1) up to
    // siteAmProfile(min(queuedAms, kMaxSiteAms)), discarding earlier queued and removed AMs.
    if (options.queuedAms > 0) {
        core_->amQueue.clear();
        core_->removedAms.clear();
        for (int n = 1; n <= std::min(options.queuedAms, kMaxSiteAms); ++n)
            core_->amQueue.push_back(siteAmProfile(n));
    }
    core_->io = std::move(io);
    core_->acceptor = std::move(acceptor);
    // The work guard keeps io->run() from returning while no asynchronous operation is pending;
    // stop() resets it so the thread can end.
    core_->work.emplace(core_->io->get_executor());
    // The first accept is queued before the thread starts, so run() has work at once; acceptNext
    // re-arms itself after each connection.
    core_->acceptNext();
    EmulatorCore* core = core_.get();
    // start() waits on this before returning, so threadId is set before the caller proceeds. The
    // local `running`, captured by reference, is still alive when the thread uses it.
    std::promise<void> running;
    auto ready = running.get_future();
    core_->thread = std::thread([core, &running] {
        core->threadId.store(std::this_thread::get_id());
        running.set_value();
        core->io->run();
    });
    ready.wait();
    return core_->listeningPort;
}

// The whole teardown holds lifecycle_, so no call() can post to io while it is being destroyed.
void BurnerBoxEmulator::stop() {
    std::lock_guard lock(lifecycle_);
    if (!core_->io)
        return;
    EmulatorCore* core = core_.get();
    // Shutdown is posted rather than run here because the acceptor and sessions are driven by the
    // emulator's thread. Closing them there lets their pending handlers finish on that thread.
    asio::post(*core_->io, [core] { core->shutdown(); });
    // Dropping the work guard lets run() return once no work is left, so join() below can finish.
    core_->work.reset();
    core_->thread.join();
    // Reset so that a later thread given the same id is not taken for the emulator's thread.
    core_->threadId.store(std::thread::id{});
    // Any sessions still held are released here, now that no thread runs the context.
    core_->sessions.clear();
    core_->acceptor.reset();
    core_->io.reset();
    core_->listeningPort = 0;
}

bool BurnerBoxEmulator::isRunning() const {
    // While stopped, io is null and call() runs this inline, so the answer is false.
    return call([this] { return core_->io != nullptr; });
}

std::uint16_t BurnerBoxEmulator::listeningPort() const {
    return call([this] { return core_->listeningPort; });
}

void BurnerBoxEmulator::plug(int port) {
    call([&] { core_->plug(port); });
}

void BurnerBoxEmulator::unplug(int port) {
    call([&] { core_->unplug(port); });
}

SwapResult BurnerBoxEmulator::swap(int port) {
    return call([&] { return core_->swap(port); });
}

void BurnerBoxEmulator::queueAm(const AmProfile& profile) {
    call([&] { core_->amQueue.push_back(profile); });
}

AmQueueState BurnerBoxEmulator::amQueue() const {
    return call([&] { return core_->queueState(); });
}

void BurnerBoxEmulator::setAmLatency(std::chrono::milliseconds latency) {
    call([&] { core_->amLatency = std::max(latency, std::chrono::milliseconds(0)); });
}

std::chrono::milliseconds BurnerBoxEmulator::amLatency() const {
    return call([&] { return core_->amLatency; });
}

// slot() gives nullptr for ports outside 1..3, so this and the other port accessors report false
// or defaults there, and the port setters do nothing.
bool BurnerBoxEmulator::isPlugged(int port) const {
    return call([&] {
        const AmSlot* slot = core_->slot(port);
        return slot && slot->plugged;
    });
}

void BurnerBoxEmulator::setAm(int port, const AmProfile& profile) {
    call([&] {
        if (AmSlot* slot = core_->slot(port))
            slot->profile = profile;
    });
}

AmProfile BurnerBoxEmulator::am(int port) const {
    return call([&] {
        const AmSlot* slot = core_->slot(port);
        return slot ? slot->profile : AmProfile{};
    });
}

void BurnerBoxEmulator::stopKeepalive(int port) {
    call([&] {
        if (AmSlot* slot = core_->slot(port))
            slot->krEnabled = false;
    });
}

void BurnerBoxEmulator::resumeKeepalive(int port) {
    call([&] {
        if (AmSlot* slot = core_->slot(port))
            slot->krEnabled = true;
    });
}

void BurnerBoxEmulator::setKrInterval(double seconds) {
    call([&] { core_->krIntervalSeconds = seconds; });
}

double BurnerBoxEmulator::krInterval() const {
    return call([&] { return core_->krIntervalSeconds; });
}

void BurnerBoxEmulator::setReplyFault(int replyCode, const ReplyFault& fault) {
    call([&] { core_->replyFaults[replyCode] = fault; });
}

void BurnerBoxEmulator::clearReplyFault(int replyCode) {
    call([&] { core_->replyFaults.erase(replyCode); });
}

// Keep-alive settings, the AM queue and the recorded violations are left as they are.
void BurnerBoxEmulator::clearFaults() {
    call([&] {
        core_->replyFaults.clear();
        core_->boxStatus = 0;
        for (AmSlot& slot : core_->ams)
            slot.stateOverride.reset();
    });
}

void BurnerBoxEmulator::injectStreamFault(StreamFault fault) {
    call([&] {
        // Iterates a copy, so the loop stays valid if a session's reaction ends in sessionClosed
        // erasing it from core_->sessions.
        const auto open = core_->sessions;
        for (const auto& [id, session] : open)
            session->injectStreamFault(fault);
    });
}

void BurnerBoxEmulator::setBoxStatus(std::uint8_t status) {
    call([&] { core_->boxStatus = status; });
}

void BurnerBoxEmulator::setPortStateOverride(int port, std::optional<std::uint8_t> state) {
    call([&] {
        if (AmSlot* slot = core_->slot(port))
            slot->stateOverride = state;
    });
}

std::map<int, ReplyFault> BurnerBoxEmulator::replyFaults() const {
    return call([&] { return core_->replyFaults; });
}

std::uint8_t BurnerBoxEmulator::boxStatus() const {
    return call([&] { return core_->boxStatus; });
}

std::optional<std::uint8_t> BurnerBoxEmulator::portStateOverride(int port) const {
    return call([&]() -> std::optional<std::uint8_t> {
        const AmSlot* slot = core_->slot(port);
        return slot ? slot->stateOverride : std::nullopt;
    });
}

bool BurnerBoxEmulator::krEnabled(int port) const {
    return call([&] {
        const AmSlot* slot = core_->slot(port);
        return slot && slot->krEnabled;
    });
}

std::vector<Violation> BurnerBoxEmulator::violations() const {
    return call([&] { return core_->violations; });
}

std::size_t BurnerBoxEmulator::violationCount() const {
    return call([&] { return core_->violations.size(); });
}

// Clears the global list and every session's list together so the two agree; received frames and
// counts are kept.
void BurnerBoxEmulator::clearViolations() {
    call([&] {
        core_->violations.clear();
        for (auto& [id, record] : core_->records)
            record.violations.clear();
    });
}

std::vector<SettingsEvent> BurnerBoxEmulator::settingsHistory() const {
    return call([&] { return core_->settingsHistory; });
}

// Returns settingsEventCount after the mark is recorded, which is the mark's own order number;
// after 41 events, for example, the mark gets 42.
std::uint64_t BurnerBoxEmulator::markSettingsHistory(const std::string& label) {
    return call([&] {
        SettingsEvent mark;
        mark.kind = SettingsEvent::Kind::Mark;
        mark.label = label;
        core_->recordSettingsEvent(std::move(mark));
        return core_->settingsEventCount;
    });
}

std::vector<AnsweredRequest> BurnerBoxEmulator::answeredRequests() const {
    return call([&] { return core_->answered; });
}

void BurnerBoxEmulator::setViolationListener(std::function<void(const Violation&)> listener) {
    call([&] { core_->listener = std::move(listener); });
}

std::optional<TimeGiven> BurnerBoxEmulator::lastTimeSync(int port) const {
    return call([&]() -> std::optional<TimeGiven> {
        const AmSlot* slot = core_->slot(port);
        return slot ? slot->lastTime : std::nullopt;
    });
}

std::uint64_t BurnerBoxEmulator::receivedCount(FrameKind kind) const {
    // counts is indexed by the numeric value of FrameKind.
    return call([&] { return core_->counts[static_cast<std::size_t>(kind)]; });
}

// Only kinds received at least once appear in the map.
std::map<FrameKind, std::uint64_t> BurnerBoxEmulator::receivedCounts() const {
    return call([&] {
        std::map<FrameKind, std::uint64_t> counts;
        for (int i = 0; i < kFrameKindCount; ++i) {
            if (core_->counts[i] != 0)
                counts[static_cast<FrameKind>(i)] = core_->counts[i];
        }
        return counts;
    });
}

// records is ordered by id and keeps closed sessions, so the ids come out ascending and include
// every session so far.
std::vector<int> BurnerBoxEmulator::sessionIds() const {
    return call([&] {
        std::vector<int> ids;
        for (const auto& [id, record] : core_->records)
            ids.push_back(id);
        return ids;
    });
}

std::vector<ReceivedFrame> BurnerBoxEmulator::receivedFrames(int sessionId) const {
    return call([&] {
        const auto it = core_->records.find(sessionId);
        return it == core_->records.end() ? std::vector<ReceivedFrame>{} : it->second.frames;
    });
}

std::vector<Violation> BurnerBoxEmulator::sessionViolations(int sessionId) const {
    return call([&] {
        const auto it = core_->records.find(sessionId);
        return it == core_->records.end() ? std::vector<Violation>{} : it->second.violations;
    });
}

int BurnerBoxEmulator::connectedSessions() const {
    return call([&] { return static_cast<int>(core_->sessions.size()); });
}

// Unlike records, sessions holds only open connections, so a closed session gives nullopt, as does
// a port outside 1..3.
std::optional<AmLinkStatus> BurnerBoxEmulator::amLinkStatus(int sessionId, int port) const {
    return call([&]() -> std::optional<AmLinkStatus> {
        const auto it = core_->sessions.find(sessionId);
        if (it == core_->sessions.end() || port < 1 || port > 3)
            return std::nullopt;
        return it->second->status(port);
    });
}

}  // namespace amfield::emulator
