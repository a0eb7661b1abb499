// What the screens are given by the application: the main queue, the interface operations, the
// clock, how to find the box, and the intervals. One instance lives for the whole run.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "link/Clock.h"
#include "link/DefaultGateway.h"
#include "transport/MainQueue.h"
#include "ui/UserInterface.h"

namespace amfield {

struct AppEnvironment {
    MainQueue* mainQueue = nullptr;
    UserInterface* ui = nullptr;
    const Clock* clock = nullptr;
    // The Wi-Fi default gateway as a dotted quad, or nothing; replaced in tests.
    std::function<std::optional<std::string>()> gatewayLookup;
    // `--box HOST[:PORT]`: connect there instead of the gateway.
    std::optional<BoxAddress> boxOverride;

    double connectTimeoutSeconds = 3.0;
    double pollIntervalSeconds = 2.0;
    double synchronizeIntervalSeconds = 1800.0;
    double pollWriteTimeoutSeconds = 1.0;
    // A request shown with a progress overlay that gets no reply in this time lifts the overlay.
    double requestTimeoutSeconds = 10.0;

    std::string shortVersion;  // e.g. "1.0.0"
    std::string buildNumber;   // e.g. "1"
};

// The gateway of the Wi-Fi interface of this machine, as the box's address.
std::optional<std::string> systemGatewayLookup();

}  // namespace amfield
