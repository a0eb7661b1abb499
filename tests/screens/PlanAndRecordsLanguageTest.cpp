// The site plan's and the records' texts in the operator's language, end to end against the
// emulator: a plan's rejected rows with every problem, its rows that leave values empty, the
// records list and a record's details, in English and in Chinese. In English nothing there holds a
// Chinese character; in Chinese every problem and every name of an operation or outcome is
// Chinese, and no record shows its stored code ("burn", "verified").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "apps/common/LanguageCatalogues.h"
#include "commissioning/Record.h"
#include "screens/RecordsViewController.h"
#include "screens/SettingTableViewController.h"
#include "screens/SitePlanViewController.h"
#include "tests/support/ChineseText.h"
#include "tests/support/HandsetOnEmulator.h"

namespace amfield::testing {
namespace {

// Semicolons, as a spreadsheet in a European locale writes them. AM 1 is planned with an empty
// TPID1; line 3 has four problems; the ESN on lines 4 and 5 is on two rows.
constexpr const char* kPlan =
    "esn;ip;tpid1;pevlan;device_name\n"
    "ESN-AM1-0001;10.0.0.1;;11;SITE-A1\n"
    ";1.2.3;;5000;机房A\n"
    "DUP;;;;\n"
    "DUP;;;;\n";

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

class PlanAndRecordsLanguage : public HandsetOnEmulator,
                               public ::testing::WithParamInterface<Language> {
protected:
    void SetUp() override {
        HandsetOnEmulator::SetUp();
        auto load = loadTranslator(GetParam(), {AMFIELD_BUILD_LOCALEDIR});
        ASSERT_TRUE(load.translator) << load.error;
        language = *load.translator;
        handset.setLanguage(GetParam(), *load.translator);
        dir = std::filesystem::temp_directory_path() /
              ("amfield-planlang-" + std::string(GetParam() == Language::English ? "en" : "zh") +
               "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::ofstream((dir / "plan.csv").string(), std::ios::binary) << kPlan;
        ASSERT_FALSE(handset.openRecords((dir / "records.sqlite").string()));
        ASSERT_FALSE(handset.loadPlan((dir / "plan.csv").string()));
        ASSERT_TRUE(startApp());
    }
    void TearDown() override {
        HandsetOnEmulator::TearDown();
        std::filesystem::remove_all(dir);
    }
    bool english() const { return GetParam() == Language::English; }
    // In English: no Chinese. In Chinese: some Chinese.
    void expectInTheLanguage(const std::string& text) {
        if (english()) {
            EXPECT_FALSE(hasChinese(text)) << text;
        } else {
            EXPECT_TRUE(hasChinese(text)) << text;
        }
    }

    Translator language;
    std::filesystem::path dir;
};

TEST_P(PlanAndRecordsLanguage, RejectionsRecordsAndTheirDetails) {
    ASSERT_TRUE(ui.press("burningbyFileUIButton"));
    ASSERT_TRUE(waitForTop<SitePlanViewController>());
    auto plan = top<SitePlanViewController>();

    // Every problem of the rejected row, each on a line of its own, in the language.
    const auto rejected = lines(plan->view().text("planRow3"));
    ASSERT_EQ(rejected.size(), 5u) << plan->view().text("planRow3");
    EXPECT_EQ(rejected[0], language.tr("%1 — rejected: line %2", language.tr("(no ESN)"), 3));
    EXPECT_EQ(rejected[1], language.tr("%1: %2", "esn", language.tr("the ESN is empty")));
    EXPECT_EQ(rejected[2], language.tr("%1: %2", "ip", language.tr("IP地址校验失败")));
    for (std::size_t i = 1; i < rejected.size(); ++i)
        expectInTheLanguage(rejected[i]);
    const auto duplicate = lines(plan->view().text("planRow4"));
    ASSERT_EQ(duplicate.size(), 2u);
    expectInTheLanguage(duplicate[1]);
    EXPECT_NE(duplicate[1].find("4, 5"), std::string::npos) << duplicate[1];
    // The row that leaves TPID1 empty is counted, and its TPID1 shows as nothing.
    EXPECT_NE(plan->view().hint.find(language.tr(
                  "%1 of the %2 rows leave values empty: they burn as 0 or an empty name.", 1, 1)),
              std::string::npos)
        << plan->view().hint;
    std::string tpid1 = language.tr("TPID1\u00A0%1", "");
    tpid1.resize(tpid1.size() - std::string("\u00A0").size());
    EXPECT_NE(plan->view().text("planRow2").find(" · " + tpid1 + " · "), std::string::npos)
        << plan->view().text("planRow2");
    if (english()) {
        EXPECT_FALSE(hasChinese(plan->view().hint));
    }

    // A burn of the plan, then the records it left.
    ASSERT_TRUE(ui.press(SitePlanViewController::kBurnPlanButton));
    // The summary begins with the plan's count, in the language.
    ASSERT_TRUE(runUntil(
        [&] {
            return !ui.alerts().empty() && ui.alerts().back()->title() == language.tr("Site Plan");
        },
        20.0));
    EXPECT_EQ(lines(ui.alerts().back()->message()).at(0), env.site.countText(language));
    expectInTheLanguage(ui.alerts().back()->message());
    closeModals();
    settle(0.05);
    ASSERT_TRUE(ui.press("Setting"));
    ASSERT_TRUE(ui.press(SettingTableViewController::kRecordsRowId));
    ASSERT_TRUE(waitForTop<RecordsViewController>());
    auto records = top<RecordsViewController>();
    const std::string newest = records->view().text("recordRow0");
    const std::string first = lines(newest).at(0);
    EXPECT_NE(first.find(language.tr("Burn")), std::string::npos) << newest;
    EXPECT_NE(first.find(language.tr("Verified")), std::string::npos) << newest;
    EXPECT_EQ(first.find(std::string("  ") + operation::kBurn), std::string::npos) << newest;
    EXPECT_EQ(first.find(outcome::kVerified), std::string::npos) << newest;
    for (const Element& e : records->view().elements()) {
        if (e.kind == ElementKind::Row) {
            expectInTheLanguage(e.text);
        }
    }

    // A record's details: the names and words of the view in the language.
    const std::size_t dialogs = ui.dialogs().size();
    ASSERT_TRUE(ui.press("recordRow0"));
    ASSERT_EQ(ui.dialogs().size(), dialogs + 1);
    const std::string details = ui.dialogs().back()->message();
    EXPECT_NE(details.find(language.tr("Operation: %1", language.tr("Burn"))), std::string::npos)
        << details;
    EXPECT_NE(details.find(language.tr("Outcome: %1", language.tr("Verified"))), std::string::npos)
        << details;
    EXPECT_NE(details.find(language.tr("Verification: %1", language.tr("matched"))),
              std::string::npos)
        << details;
    const std::string sent = language.tr("Sent: %1", "");
    EXPECT_NE(details.find(sent), std::string::npos) << details;
    expectInTheLanguage(sent);
    if (english()) {
        EXPECT_FALSE(hasChinese(details)) << details;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, PlanAndRecordsLanguage,
                         ::testing::Values(Language::English, Language::Chinese),
                         [](const auto& info) {
                             return info.param == Language::English ? "English" : "Chinese";
                         });

}  // namespace
}  // namespace amfield::testing
