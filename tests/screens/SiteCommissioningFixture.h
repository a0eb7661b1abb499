// A site plan and records in a folder of the test, the handset against the emulator: the fixture
// of the site commissioning tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "commissioning/BurnRecord.h"
#include "commissioning/RecordStore.h"
#include "screens/AMBurningViewController.h"
#include "screens/AMOtherFunctionViewController.h"
#include "screens/SitePlanViewController.h"
#include "tests/support/HandsetOnEmulator.h"

namespace amfield::testing {

// Two AMs of the emulator, one AM that is not cabled, and a row that breaks a form rule.
inline constexpr const char* kPlan =
    "esn,ip,tpid1,tpid2,pevlan,cevlan,device_name,port_name,note\r\n"
    "ESN-AM1-0001,10.0.0.1,33024,34984,11,21,SITE-A1,GE0/1/1,rack 1\r\n"
    "ESN-AM2-0001,10.0.0.2,33024,34984,12,22,SITE-A2,GE0/1/2,\r\n"
    "ESN-ABSENT-01,10.0.0.9,1,2,13,23,SITE-A9,GE0/1/9,not cabled yet\r\n"
    "ESN-BAD-0001,10.0.0.4,1,2,5000,24,SITE-A4,GE0/1/4,\r\n";

inline emulator::AmSettings settingsOf(const char* ip, std::uint16_t pevlan, std::uint16_t cevlan,
                                       const char* host, const char* portName) {
    emulator::AmSettings s;
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf(ip, "%u.%u.%u.%u", &a, &b, &c, &d);
    s.ip = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
            static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d)};
    s.tpid1 = 33024;
    s.tpid2 = 34984;
    s.pevlan = pevlan;
    s.cevlan = cevlan;
    s.hostName = host;
    s.portName = portName;
    return s;
}

class SiteCommissioning : public HandsetOnEmulator {
protected:
    void SetUp() override {
        HandsetOnEmulator::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("amfield-site-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        recordsPath_ = (dir_ / "records.sqlite").string();
    }
    void TearDown() override {
        HandsetOnEmulator::TearDown();
        std::filesystem::remove_all(dir_);
    }

    // The plan above and records in this test's folder; then the handset is started.
    // The plan burns of these tests go one AM after another, in the plan's order.
    bool startWithPlan() {
        env.planBurn.oneAtATime = true;
        const std::string planPath = (dir_ / "plan.csv").string();
        std::ofstream(planPath, std::ios::binary) << kPlan;
        if (handset.openRecords(recordsPath_) || handset.loadPlan(planPath))
            return false;
        return startApp();
    }
    std::shared_ptr<SitePlanViewController> openPlanScreen() {
        if (!ui.press("burningbyFileUIButton") || !waitForTop<SitePlanViewController>())
            return nullptr;
        return top<SitePlanViewController>();
    }
    // The text of the plan screen's row for the file's line `line`.
    std::string rowText(const SitePlanViewController& screen, int line) const {
        return screen.view().text("planRow" + std::to_string(line));
    }
    // Every record, oldest first, read from outside the handset.
    std::vector<Record> storedRecords() const {
        auto store = RecordStore::openForReading(recordsPath_);
        if (!store)
            return {};
        RecordQuery q;
        q.oldestFirst = true;
        auto records = store.value()->query(q);
        return records ? records.value() : std::vector<Record>{};
    }
    // The plan burn's summaries shown so far whose first line (the plan's count) is `count`.
    std::size_t summaries(const std::string& count) const {
        std::size_t n = 0;
        for (const auto& alert : ui.alerts())
            n += alert->title() == "Site Plan" && alert->message().rfind(count + "\n", 0) == 0;
        return n;
    }
    bool waitForPlanSummary(const std::string& count, std::size_t n = 1) {
        return runUntil([&] { return summaries(count) >= n; }, 20.0);
    }
    // The last plan-burn summary shown, whole.
    std::string lastSummary() const {
        for (auto it = ui.alerts().rbegin(); it != ui.alerts().rend(); ++it) {
            if ((*it)->title() == "Site Plan")
                return (*it)->message();
        }
        return {};
    }

    std::filesystem::path dir_;
    std::string recordsPath_;
};

inline bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace amfield::testing
