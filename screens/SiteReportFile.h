// The site report of the loaded plan over this handset's records, written as one HTML page into
// the exports folder beside the records, for the plan screen. Main queue only.
#pragma once

#include <string>

#include "commissioning/RecordStore.h"
#include "commissioning/SitePlan.h"
#include "protocol/Result.h"

namespace amfield {

// Writes `folder`/report-PLAN-TIME.html; its path, or why not.
Result<std::string, RecordsError> writeSiteReportFile(const SitePlan& plan,
                                                      const RecordStore& records,
                                                      const std::string& folder);

}  // namespace amfield
