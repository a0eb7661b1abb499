#include "apps/common/HandsetApplication.h"

#include "amfield/Version.h"

namespace amfield {

HandsetApplication::HandsetApplication(MainQueue& queue, UserInterface& ui, const Clock& clock)
    : env_(std::make_unique<AppEnvironment>(queue, ui, clock)), delegate_(*env_), ui_(ui) {
    env_->link.gatewayLookup = [] { return systemGatewayLookup(); };
    env_->shortVersion = kShortVersion;
    env_->buildNumber = kBuildNumber;
}

HandsetApplication::~HandsetApplication() {
    shutdown();
}

void HandsetApplication::setLanguage(Language language, Translator translator) {
    env_->language = language;
    env_->translator = std::move(translator);
    ui_.setOkButtonTitle(env_->trContext("button", "OK"));
}

std::string HandsetApplication::versionText() {
    return std::string(kShortVersion) + " build " + kBuildNumber;
}

Result<std::uint16_t> HandsetApplication::startDemoBox(emulator::EmulatorOptions options) {
    options.port = 0;  // a free port
    demoBox_ = std::make_unique<emulator::BurnerBoxEmulator>();
    auto started = demoBox_->start(options);
    if (!started) {
        demoBox_.reset();
        return started.failure();
    }
    env_->link.boxOverride = BoxAddress{options.listenAddress, started.value()};
    return started;
}

std::optional<std::string> HandsetApplication::openRecords(const std::optional<std::string>& path) {
    std::string file;
    if (path) {
        file = *path;
    } else {
        auto defaultPath = defaultRecordsPath(true);
        if (!defaultPath) {
            env_->site.setRecordsUnavailable(defaultPath.failure().message);
            return defaultPath.failure().message;
        }
        file = defaultPath.value();
    }
    auto store = RecordStore::open(file);
    if (!store) {
        env_->site.setRecordsUnavailable(store.failure().message);
        return store.failure().message;
    }
    env_->site.setRecords(std::move(store.value()));
    return std::nullopt;
}

std::optional<std::string> HandsetApplication::loadPlan(const std::string& path) {
    auto plan = readPlanFile(path, env_->translator);
    if (!plan)
        return plan.failure();
    env_->site.setPlan(std::move(plan.value()));
    return std::nullopt;
}

std::optional<std::string> HandsetApplication::startTrace(
    const std::string& path, std::function<void(const std::string&)> onWriteFailure) {
    TraceWriter::Options options;
    MainQueue* queue = &env_->mainQueue();
    if (onWriteFailure) {
        // The writer thread hears of it; the operator is told on the main queue.
        options.onError = [queue, tell = std::move(onWriteFailure)](const std::string& error) {
            queue->post([tell, error] { tell(error); });
        };
    }
    auto writer = TraceWriter::open(path, std::move(options));
    if (!writer)
        return writer.failure().message;
    trace_ = std::move(writer.value());
    env_->boxLink.onFrame = [trace = trace_.get()](FrameDirection direction, ByteView frame) {
        trace->record(direction == FrameDirection::Sent ? Direction::Sent : Direction::Received,
                      frame);
    };
    return std::nullopt;
}

void HandsetApplication::launch() {
    delegate_.applicationDidFinishLaunchingWithOptions();
}

void HandsetApplication::shutdown() {
    env_->boxLink.cutOffSocket();
    env_->singleton.socket.reset();
    // Screens hold the environment: they go before it, with whatever they still await.
    ui_.navigation().removeAllViewControllers();
    delegate_.releaseRootViewController();
    env_->boxLink.onFrame = nullptr;
    trace_.reset();  // writes out what it holds
    if (demoBox_)
        demoBox_->stop();
}

}  // namespace amfield
