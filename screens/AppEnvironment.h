// What the screens are given by the application: the main queue, the interface operations, the
// clock, the link settings, the link state and identity store of this run, the link's owner, and
// the versions. One instance lives for the whole run (a test builds a fresh one); main queue only.
#pragma once

#include <functional>
#include <optional>
#include <string>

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
