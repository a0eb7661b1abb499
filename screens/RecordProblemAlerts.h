// Burns that no screen shows (a plan burn, auto mode) still tell the operator when their record
// could not be written: the "Records" alert, as the burn screen shows it for its own burn.
#pragma once

#include "site/BurnService.h"

namespace amfield {

struct AppEnvironment;

class RecordProblemAlerts : public BurnServiceListener {
public:
    explicit RecordProblemAlerts(AppEnvironment& env) : env_(env) {}

    void burnStored(BurnJob& job) override;
    void burnEnded(BurnJob& job, const BurnOutcome& outcome) override;

private:
    void tell(const BurnJob& job, const std::optional<std::string>& problem);

    AppEnvironment& env_;
};

}  // namespace amfield
