// What the screens are given by the application: the main queue, the interface operations, the
// clock, the link settings, the link state and identity store of this run, the link's owner, the
// versions and the operator's language. One instance lives for the whole run (a test builds a
// fresh one); main queue only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "i18n/Language.h"
#include "i18n/Translator.h"

#include "link/BoxLink.h"
#include "link/Clock.h"
#include "link/Singleton.h"
#include "protocol/GlobalVariable.h"
#include "screens/BurnLedger.h"
#include "screens/SiteSession.h"
#include "transport/MainQueue.h"
#include "ui/UserInterface.h"

namespace amfield {

struct AppEnvironment {
    // All three outlive the environment.
    AppEnvironment(MainQueue& queue, UserInterface& userInterface, const Clock& clock)
        : ui(&userInterface) {
        link.mainQueue = &queue;
        link.clock = &clock;
        link.translator = &translator;
    }
    AppEnvironment(const AppEnvironment&) = delete;
    AppEnvironment& operator=(const AppEnvironment&) = delete;

    MainQueue& mainQueue() const { return *link.mainQueue; }

    UserInterface* ui;
    LinkSettings link;
    // A request shown with a progress overlay that gets no reply in this time lifts the overlay.
    double requestTimeoutSeconds = 10.0;
    std::string shortVersion;  // e.g. "1.0.0"
    std::string buildNumber;   // e.g. "1"
    // A front end that can let the operator pick a site plan file sets this: the path, or
    // nothing when the operator cancelled.
    std::function<std::optional<std::string>()> choosePlanFile;

    // The operator's language for this run, set before launch: every text of the screens passes
    // through tr(). The link reports its failures in it too.
    Language language = Language::Original;
    Translator translator;
    template <typename... Args>
    std::string tr(std::string_view msgid, const Args&... args) const {
        return translator.tr(msgid, args...);
    }
    std::string tr(const DeferredText& text) const { return translator.tr(text); }
    std::string trContext(std::string_view context, std::string_view msgid) const {
        return translator.trContext(context, msgid);
    }
    // Where the front end keeps a language between runs (the Qt front end), the settings menu
    // offers to choose it; the choice takes effect at the next start. Unset: no such row.
    struct LanguageSetting {
        std::function<Language()> stored;  // the language the next start will use
        std::function<void(Language)> store;
    };
    std::optional<LanguageSetting> languageSetting;

    GlobalVariable globalVariable;
    Singleton singleton;
    // Which burn each burn result belongs to, across the burn screens of the run.
    BurnLedger burnLedger;
    // The site plan, the records, and what this run did to the plan's rows.
    SiteSession site;
    // Declared last: it goes first, closing the transport while the state it uses still exists.
    BoxLink boxLink{link, singleton, globalVariable};
};

// The gateway of the Wi-Fi interface of this machine, as the box's address.
std::optional<std::string> systemGatewayLookup();

}  // namespace amfield
