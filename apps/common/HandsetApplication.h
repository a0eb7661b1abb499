// The handset put together once, for every front end and the tests: the environment the screens
// are given (link state, identity store, the link's owner), the application delegate, the
// in-process demo box of --demo, and the shutdown in the one order that is safe: the link first
// (timers, transport), then the screens, then the demo box. The front end supplies the main
// queue, the interface operations and the clock, all of which outlive this object.
// Main queue only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "apps/common/HandsetOptions.h"
#include "commissioning/TraceWriter.h"
#include "emulator/BurnerBoxEmulator.h"
#include "protocol/Result.h"
#include "screens/AMStateInfoViewController.h"
#include "screens/AppDelegate.h"
#include "screens/AppEnvironment.h"

namespace amfield {

// How a front end wants the start-up done, beyond its command line.
struct StartUp {
    // The language of the run when --lang names none.
    Language language = Language::Original;
    // The front-end tests run without records.
    bool openRecords = true;
    // Hears, on the main queue, that the trace stopped on a write failure.
    std::function<void(const std::string&)> traceStopped;
};

// What the program says and its exit status when the start-up cannot go on.
struct StartFailure {
    std::string message;
    int exitStatus = 2;
};

// What the operator is told of at launch, the run going on regardless.
struct StartNotes {
    std::optional<std::string> recordsProblem;  // the records could not be opened
    // --auto was given while the records are off: auto mode waits for the operator's consent.
    bool autoNeedsConsent = false;
    std::optional<std::string> languageProblem;  // StartUp::language's catalogue: original texts
};

class HandsetApplication {
public:
    // The environment is ready to be adjusted (settings, time limits) until launch().
    HandsetApplication(MainQueue& queue, UserInterface& ui, const Clock& clock);
    ~HandsetApplication();
    HandsetApplication(const HandsetApplication&) = delete;
    HandsetApplication& operator=(const HandsetApplication&) = delete;

    AppEnvironment& environment() { return *env_; }

    // The operator's language for this run, before launch(): the screens' texts and the button
    // that closes a plain alert or a result dialog.
    void setLanguage(Language language, Translator translator);
    AppDelegate& delegate() { return delegate_; }
    // The AM state screen, once launched.
    std::shared_ptr<AMStateInfoViewController> root() const {
        return delegate_.rootViewController();
    }

    // Starts a burner box with three AMs on a free port of `options.listenAddress` and points the
    // link at it. The port, or why it could not listen.
    Result<std::uint16_t> startDemoBox(emulator::EmulatorOptions options = {});
    emulator::BurnerBoxEmulator* demoBox() { return demoBox_.get(); }

    // The records of this run: at `path`, or the default place when none is given. When they
    // cannot be opened the handset runs without them; the reason (to tell the operator) is
    // returned.
    std::optional<std::string> openRecords(const std::optional<std::string>& path);
    // Loads the site plan at `path`; why not, naming the file, when it cannot be read.
    std::optional<std::string> loadPlan(const std::string& path);
    // Writes every frame sent and received to a trace at `path`; why not when it cannot be
    // created. `onWriteFailure` hears, on the main queue, of a write failure later on.
    std::optional<std::string> startTrace(const std::string& path,
                                          std::function<void(const std::string&)> onWriteFailure);

    // The start-up of both programs, before launch(), in this order: the language (the one --lang
    // names, else `how.language`), the box (--demo starts the emulator, --box points the link
    // there), the site plan, the trace, the records. It fails, with status 2, for a catalogue
    // that --lang names, a plan or a trace that cannot be read or written, and, with status 1,
    // for a demo box that cannot listen; records that cannot be opened do not stop it.
    Result<StartNotes, StartFailure> start(const HandsetOptions& options, const StartUp& how);

    // application:didFinishLaunchingWithOptions: the launch block, then the AM state screen,
    // which connects.
    void launch();

    // The link, the screens, then the demo box. Idempotent; the destructor runs it.
    void shutdown();

    // "1.0.0 build 1".
    static std::string versionText();
    // This machine's host name, this program's version, the box's MAC from the neighbour table
    // and the Wi-Fi network's name; the front end adds the handset id and the operator.
    static RecordOrigin systemRecordOrigin();

private:
    std::unique_ptr<AppEnvironment> env_;
    AppDelegate delegate_;
    std::unique_ptr<emulator::BurnerBoxEmulator> demoBox_;
    std::unique_ptr<TraceWriter> trace_;
    UserInterface& ui_;
};

}  // namespace amfield
