#include "commissioning/RecordOrigin.h"

#include <filesystem>

namespace amfield {
namespace {

void fillIfEmpty(std::string& field, const std::string& value) {
    if (field.empty())
        field = value;
}

}  // namespace

std::string_view boxHostOf(std::string_view box) {
    if (!box.empty() && box.front() == '[') {
        const auto close = box.find(']');
        return close == std::string_view::npos ? box.substr(1) : box.substr(1, close - 1);
    }
    const auto colon = box.rfind(':');
    return colon == std::string_view::npos ? box : box.substr(0, colon);
}

void stampRecord(RecordEntry& entry, const RecordOrigin& origin, const SitePlan* plan) {
    fillIfEmpty(entry.handset, origin.handset);
    fillIfEmpty(entry.host, origin.host);
    fillIfEmpty(entry.operatorName, origin.operatorName);
    fillIfEmpty(entry.version, origin.version);
    if (entry.boxMac.empty() && origin.boxMacOf)
        entry.boxMac = origin.boxMacOf(boxHostOf(entry.box));
    if (entry.wifiName.empty() && origin.wifiName)
        entry.wifiName = origin.wifiName();
    if (!plan || !entry.planFile.empty())
        return;
    // The plan's name on every record made while it is loaded ties the AMs of the site that are
    // not in the plan to it too; the line only for the plan's own AMs.
    entry.planFile = std::filesystem::path(plan->source).filename().string();
    if (const PlanRow* row = entry.esn.empty() ? nullptr : plan->find(entry.esn))
        entry.planLine = row->line;
}

}  // namespace amfield
