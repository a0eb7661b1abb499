// Stamping a record with who and what made it: the run's origin fills what the producer left
// empty, the box's MAC is looked up by the box's host, and an AM of the loaded plan gets the
// plan's file name and its row's line.
#include <gtest/gtest.h>

#include "commissioning/RecordOrigin.h"

namespace amfield {
namespace {

RecordOrigin origin() {
    RecordOrigin o;
    o.handset = "handset-1";
    o.host = "tablet-7";
    o.operatorName = "Li Wei";
    o.version = "1.0.0 build 1";
    o.boxMacOf = [](std::string_view host) {
        return host == "192.168.4.1" ? std::string("a0:b1:c2:d3:e4:f5") : std::string();
    };
    o.wifiName = [] { return std::string("BurnerBox-17"); };
    return o;
}

SitePlan planWith(std::string source) {
    auto plan = readPlanText("esn,ip\nESN-A,10.0.0.1\nESN-B,10.0.0.2\n", std::move(source));
    EXPECT_TRUE(plan.ok());
    return plan.ok() ? plan.value() : SitePlan{};
}

TEST(RecordOrigin, FillsWhatTheProducerLeftEmpty) {
    RecordEntry entry{.box = "192.168.4.1:2222", .esn = "ESN-B"};
    const SitePlan plan = planWith("/home/tech/plans/north site.csv");
    stampRecord(entry, origin(), &plan);
    EXPECT_EQ(entry.handset, "handset-1");
    EXPECT_EQ(entry.host, "tablet-7");
    EXPECT_EQ(entry.operatorName, "Li Wei");
    EXPECT_EQ(entry.version, "1.0.0 build 1");
    EXPECT_EQ(entry.boxMac, "a0:b1:c2:d3:e4:f5");
    EXPECT_EQ(entry.wifiName, "BurnerBox-17");
    EXPECT_EQ(entry.planFile, "north site.csv");
    EXPECT_EQ(entry.planLine, 3);
}

TEST(RecordOrigin, KeepsWhatTheProducerSet) {
    RecordEntry entry{.box = "192.168.4.1:2222", .esn = "ESN-A"};
    entry.operatorName = "Zhang San";
    entry.boxMac = "00:11:22:33:44:55";
    entry.planFile = "other.csv";
    entry.planLine = 9;
    const SitePlan plan = planWith("plan.csv");
    stampRecord(entry, origin(), &plan);
    EXPECT_EQ(entry.operatorName, "Zhang San");
    EXPECT_EQ(entry.boxMac, "00:11:22:33:44:55");
    EXPECT_EQ(entry.planFile, "other.csv");
    EXPECT_EQ(entry.planLine, 9);
    EXPECT_EQ(entry.handset, "handset-1");
}

TEST(RecordOrigin, NoPlanRowWithoutAPlanOrForAnotherAm) {
    const SitePlan plan = planWith("plan.csv");
    struct Case {
        const char* name;
        const char* esn;
        const SitePlan* plan;
        const char* planFile;  // the plan's name ties an AM of the site to the plan
    } cases[] = {{"no plan", "ESN-A", nullptr, ""},
                 {"not in the plan", "ESN-Z", &plan, "plan.csv"},
                 {"no ESN known", "", &plan, "plan.csv"}};
    for (const Case& c : cases) {
        RecordEntry entry{.box = "10.1.1.1:2222", .esn = c.esn};
        stampRecord(entry, origin(), c.plan);
        EXPECT_EQ(entry.planFile, c.planFile) << c.name;
        EXPECT_EQ(entry.planLine, 0) << c.name;
        EXPECT_EQ(entry.boxMac, "") << c.name;  // the neighbour table does not know this box
    }
}

TEST(RecordOrigin, AnEmptyOriginStampsNothing) {
    RecordEntry entry{.box = "192.168.4.1:2222", .esn = "ESN-A"};
    stampRecord(entry, RecordOrigin{}, nullptr);
    EXPECT_EQ(entry.handset + entry.host + entry.operatorName + entry.version + entry.boxMac +
                  entry.wifiName + entry.planFile,
              "");
}

TEST(RecordOrigin, TheHostOfABoxAddress) {
    const std::pair<const char*, const char*> cases[] = {{"192.168.1.1:2222", "192.168.1.1"},
                                                         {"[fe80::1]:2222", "fe80::1"},
                                                         {"box.local", "box.local"},
                                                         {"[fe80::2", "fe80::2"},
                                                         {"", ""}};
    for (const auto& [box, host] : cases)
        EXPECT_EQ(boxHostOf(box), host) << box;
}

}  // namespace
}  // namespace amfield
