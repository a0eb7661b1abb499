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

void HandsetApplication::launch() {
    delegate_.applicationDidFinishLaunchingWithOptions();
}

void HandsetApplication::shutdown() {
    env_->boxLink.cutOffSocket();
    env_->singleton.socket.reset();
    // Screens hold the environment: they go before it, with whatever they still await.
    ui_.navigation().removeAllViewControllers();
    delegate_.releaseRootViewController();
    if (demoBox_)
        demoBox_->stop();
}

}  // namespace amfield
