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
#include "queue/MainQueue.h"
#include "site/AutoBurn.h"
#include "site/BurnService.h"
#include "site/PlanBurn.h"
#include "site/SiteSession.h"
#include "ui/UserInterface.h"

namespace amfield {

struct AppEnvironment {
    // All three outlive the environment.
    AppEnvironment(MainQueue& queue, UserInterface& userInterface, const Clock& clock)
        : ui(&userInterface) {
        link.mainQueue = &queue;
        link.clock = &clock;
        link.translator = &translator;
        site.setClock(&clock);
        boxLink.addObserver(burnService);  // first: jobs of AMs that went end before more start
        boxLink.addObserver(autoBurnOwner);
        burnService->addListener(siteSession);
        burnService->addListener(planBurnOwner);
        burnService->addListener(autoBurnOwner);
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
    // A front end that keeps the operator's name sets this: the settings menu then offers
    // "Operator", which calls it to change the name.
    std::function<void()> editOperator;
    // A front end that can push the records to the team's server sets this: the records screen
    // then offers "Push to server…", which calls it.
    std::function<void()> pushRecords;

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
    // Set by a service screen that gave up after a lost connection; the AM state screen reports
    // the failure when it comes back to the front.
    bool isNetworkOffFromInfoOrBurn = false;
    // Declared after the state it uses: it goes before that state, closing the transport first.
    BoxLink boxLink{link, singleton, globalVariable};

    // The site plan, the records, and what is known of each planned AM.
    std::shared_ptr<SiteSession> siteSession = std::make_shared<SiteSession>();
    SiteSession& site = *siteSession;
    // The burns of the run, below every screen.
    std::shared_ptr<BurnService> burnService = std::make_shared<BurnService>(BurnServiceContext{
        boxLink, singleton, globalVariable, site, link, translator, requestTimeoutSeconds});
    BurnService& burns = *burnService;
    // "Burn plan".
    std::shared_ptr<PlanBurn> planBurnOwner = std::make_shared<PlanBurn>(
        PlanBurn::Context{burns, site, singleton, globalVariable, translator});
    PlanBurn& planBurn = *planBurnOwner;
    // Auto mode: planned AMs burned as they come online.
    std::shared_ptr<AutoBurn> autoBurnOwner = std::make_shared<AutoBurn>(
        AutoBurn::Context{boxLink, burns, site, singleton, globalVariable});
    AutoBurn& autoBurn = *autoBurnOwner;
};

// The gateway of the Wi-Fi interface of this machine, as the box's address.
std::optional<std::string> systemGatewayLookup();

}  // namespace amfield
