/*
 * Assembles the handset around one AppEnvironment that it owns and lends to the delegate, and runs
 * the start-up steps a front end asks for before launch(). start() chains setLanguage,
 * startDemoBox or a box override, loadPlan, startTrace and openRecords. It returns either notes
 * for the operator or a failure that carries an exit status. The trace writer and the demo box are
 * owned here and reached by the environment only through the frame callback and box override set
 * on it. shutdown() tears the pieces down in a fixed order so that no callback outlives what it
 * points at.
 */
#include "apps/common/HandsetApplication.h"

#include <unistd.h>

#include "amfield/Version.h"
#include "apps/common/LanguageCatalogues.h"
#include "link/BoxIdentity.h"

namespace amfield {

// delegate_ is built from *env_, which works only because env_ is declared before delegate_ and is
// therefore initialised first.
HandsetApplication::HandsetApplication(MainQueue& queue, UserInterface& ui, const Clock& clock)
    : env_(std::make_unique<AppEnvironment>(queue, ui, clock)), delegate_(*env_), ui_(ui) {
    // Stored as a callable, so the gateway is looked up each time the link invokes it rather than
    // once here.
    env_->link.gatewayLookup = [] { return systemGatewayLookup(); };
    env_->shortVersion = kShortVersion;
    env_->buildNumber = kBuildNumber;
    env_->site.origin = systemRecordOrigin();
}

RecordOrigin HandsetApplication::systemRecordOrigin() {
    RecordOrigin origin;
    // Zero-filled, with one byte held back from gethostname, so the name stays terminated even
    // when it is truncated; on failure origin.host keeps its default.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0)
        origin.host = host;
    origin.version = versionText();
    // Both are callables, so the MAC is looked up for whatever box host is passed when it is asked
    // for.
    origin.boxMacOf = [](std::string_view boxHost) { return neighbourMac(boxHost); };
    origin.wifiName = [] { return wifiNetworkName(); };
    return origin;
}

HandsetApplication::~HandsetApplication() {
    // Runs the same teardown as an explicit shutdown(), so a front end need not call it.
    shutdown();
}

void HandsetApplication::setLanguage(Language language, Translator translator) {
    env_->language = language;
    env_->translator = std::move(translator);
    // Set after the translator is stored, so the OK title comes from the new language.
    ui_.setOkButtonTitle(env_->trContext("button", "OK"));
}

std::string HandsetApplication::versionText() {
    return std::string(kShortVersion) + " build " + kBuildNumber;
}

Result<std::uint16_t> HandsetApplication::startDemoBox(emulator::EmulatorOptions options) {
    // Port 0 lets the system pick a free port; the port actually bound comes back in
    // started.value().
    options.port = 0;  // a free port
    demoBox_ = std::make_unique<emulator::BurnerBoxEmulator>();
    auto started = demoBox_->start(options);
    if (!started) {
        // Dropped on failure so that demoBox() returns null and shutdown() has nothing to stop.
        demoBox_.reset();
        return started.failure();
    }
    // If the system picked 40123, the link is pointed at listenAddress:40123.
    env_->link.boxOverride = BoxAddress{options.listenAddress, started.value()};
    return started;
}

// An explicit path wins over the default one. Every failure marks the site's records unavailable
// with the same text that is returned, so the screens and the caller see one reason.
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
    // Records and trace are stamped by the environment's clock, as everything else is.
    auto store = RecordStore::open(
        file, [clock = env_->link.clock] { return clock->microsSince1970() / 1000; });
    // The lambda gives the store milliseconds, truncated (2 500 µs becomes 2 ms). Failing to open
    // is handled like a missing default path.
    if (!store) {
        env_->site.setRecordsUnavailable(store.failure().message);
        return store.failure().message;
    }
    env_->site.setRecords(std::move(store.value()));
    return std::nullopt;
}

std::optional<std::string> HandsetApplication::loadPlan(const std::string& path) {
    // Reads with the translator then in place, which is why start() sets the language before
    // loading a plan. The failure is already the message text.
    auto plan = readPlanFile(path, env_->translator);
    if (!plan)
        return plan.failure();
    env_->site.setPlan(std::move(plan.value()));
    return std::nullopt;
}

std::optional<std::string> HandsetApplication::startTrace(
    const std::string& path, std::function<void(const std::string&)> onWriteFailure) {
    TraceWriter::Options options;
    options.clockMicros = [clock = env_->link.clock] { return clock->microsSince1970(); };
    MainQueue* queue = &env_->mainQueue();
    // Without a listener, options.onError is left as the writer's default.
    if (onWriteFailure) {
        // The writer thread hears of it; the operator is told on the main queue.
        options.onError = [queue, tell = std::move(onWriteFailure)](const std::string& error) {
            // tell and error are copied into the posted task, so they outlive this call on the
            // writer thread.
            queue->post([tell, error] { tell(error); });
        };
    }
    auto writer = TraceWriter::open(path, std::move(options));
    if (!writer)
        return writer.failure().message;
    // A second call replaces, and so destroys, the previous writer; the frame callback is
    // repointed just after.
    trace_ = std::move(writer.value());
    // Captures a raw pointer; shutdown() clears onFrame before resetting trace_, so the callback
    // never reaches a destroyed writer.
    env_->boxLink.onFrame = [trace = trace_.get()](FrameDirection direction, ByteView frame) {
        trace->record(direction == FrameDirection::Sent ? Direction::Sent : Direction::Received,
                      frame);
    };
    return std::nullopt;
}

Result<StartNotes, StartFailure> HandsetApplication::start(const HandsetOptions& options,
                                                           const StartUp& how) {
    StartNotes notes;
    // --lang overrides the front end's choice.
    const Language language = options.language.value_or(how.language);
    auto loaded = loadTranslator(language);
    // A catalogue named by --lang is fatal with the default status 2, e.g. "--lang zh: no zh
    // catalogue (looked for ...)".
    if (!loaded.translator && options.language)
        return StartFailure{"--lang " + std::string(languageCode(language)) + ": " + loaded.error};
    // A language the front end chose falls back to the original texts and is only reported.
    if (!loaded.translator) {
        notes.languageProblem = loaded.error;
        loaded.translator = Translator();
    }
    // Decided before the translator moves away.
    const Language inUse = loaded.translator->catalogue() ? language : Language::Original;
    setLanguage(inUse, std::move(*loaded.translator));

    if (options.demo) {
        auto started = startDemoBox();
        // The demo box is the one failure with status 1.
        if (!started)
            return StartFailure{"the demo burner box did not start: " + started.failure().message,
                                1};
    } else if (options.box) {
        env_->link.boxOverride = options.box;
    }
    if (options.plan) {
        if (auto problem = loadPlan(*options.plan))
            return StartFailure{*problem};
    }
    if (options.trace) {
        if (auto problem = startTrace(*options.trace, how.traceStopped))
            return StartFailure{*problem};
    }
    // One switch governs both plan burning and auto mode.
    env_->planBurn.oneAtATime = options.oneAtATime;
    env_->autoBurn.oneAtATime = options.oneAtATime;
    if (options.noRecords) {
        // Chosen by the operator: burning without records needs no further question.
        notes.recordsProblem = "--no-records";
        env_->site.setRecordsUnavailable(*notes.recordsProblem);
        env_->site.burnWithoutRecords = true;
    } else if (how.openRecords) {
        notes.recordsProblem = openRecords(options.records);
    }
    // Auto mode is enabled only when records are open or the operator chose --no-records;
    // otherwise the front end asks for consent.
    if (options.autoBurn) {
        // Burning without asking, and without records only when the operator said so.
        if (env_->site.records() || env_->site.burnWithoutRecords)
            env_->autoBurn.setEnabled(true);
        else
            notes.autoNeedsConsent = true;
    }
    return notes;
}

void HandsetApplication::launch() {
    delegate_.applicationDidFinishLaunchingWithOptions();
}

void HandsetApplication::shutdown() {
    // The link goes first, so nothing new arrives while the screens are being removed.
    env_->boxLink.closeTransport();
    // Screens hold the environment: they go before it, with whatever they still await.
    ui_.navigation().removeAllViewControllers();
    delegate_.releaseRootViewController();
    env_->boxLink.onFrame = nullptr;
    trace_.reset();  // writes out what it holds
    // The demo box is stopped last, after the link that talked to it is closed.
    if (demoBox_)
        demoBox_->stop();
}

}  // namespace amfield
