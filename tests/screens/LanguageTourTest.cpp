// Every screen, query, confirmation, refusal and outcome of the handset against the emulator, in
// English and in Chinese: in English nothing the operator reads holds a Chinese character, and in
// Chinese every title, button, caption, alert and progress text is Chinese (names such as TPID1
// aside). A text that a screen shows without passing it through the catalogue fails here.
#include <gtest/gtest.h>

#include <set>

#include "apps/common/LanguageCatalogues.h"
#include "screens/AMBurningViewController.h"
#include "screens/AMCheckNodeViewController.h"
#include "screens/AMOtherFunctionViewController.h"
#include "screens/AbhoutViewController.h"
#include "screens/HelpViewController.h"
#include "screens/SettingTableViewController.h"
#include "tests/support/ChineseText.h"
#include "tests/support/HandsetOnEmulator.h"

namespace amfield::testing {
namespace {

// What the operator reads, by where it was read: the screens' own words ("chrome") and texts
// that carry the AM's values (dialog and text-view contents, field contents).
struct Seen {
    std::set<std::string> chrome;
    std::set<std::string> values;
};

class LanguageTour : public HandsetOnEmulator, public ::testing::WithParamInterface<Language> {
protected:
    void SetUp() override {
        HandsetOnEmulator::SetUp();
        env.requestTimeoutSeconds = 3.0;
        auto load = loadTranslator(GetParam(), {AMFIELD_BUILD_LOCALEDIR});
        ASSERT_TRUE(load.translator) << load.error;
        handset.setLanguage(GetParam(), *load.translator);
    }

    void look() {
        auto screen = ui.top();
        ASSERT_NE(screen, nullptr);
        const ScreenModel& v = screen->view();
        for (const std::string* text : {&v.title, &v.heading, &v.hint})
            addChrome(*text);
        if (v.rightBarButtonTitle)
            addChrome(*v.rightBarButtonTitle);
        for (const Element& e : v.elements()) {
            addChrome(e.placeholder);
            addChrome(e.caption);
            switch (e.kind) {
                case ElementKind::Button:
                case ElementKind::Row:
                    addChrome(e.text);
                    break;
                case ElementKind::Image:
                    break;
                case ElementKind::Table:
                    for (const std::string& heading : e.columns)
                        addChrome(heading);
                    for (const TableRow& row : e.rows)
                        seen.values.insert(row.cells.begin(), row.cells.end());
                    break;
                default:
                    seen.values.insert(e.text);
            }
        }
    }
    void addChrome(const std::string& text) {
        if (!text.empty())
            seen.chrome.insert(text);
    }
    // Waits for the next modal, reads it and answers it with `index`.
    void answerNext(std::size_t alertsBefore, std::size_t dialogsBefore, int index = 0) {
        ASSERT_TRUE(runUntil([&] {
            return ui.alerts().size() > alertsBefore || ui.dialogs().size() > dialogsBefore;
        })) << "no alert or dialog came";
        if (ui.dialogs().size() > dialogsBefore) {
            ASSERT_TRUE(ui.closeDialog());
        } else {
            ASSERT_TRUE(ui.answerAlert(index));
        }
        settle(0.05);
    }
    void pressAndAnswer(const std::string& id, int index = 0) {
        const std::size_t alerts = ui.alerts().size(), dialogs = ui.dialogs().size();
        ASSERT_TRUE(ui.press(id)) << id;
        answerNext(alerts, dialogs, index);
    }
    void readModals() {
        for (const auto& alert : ui.alerts()) {
            addChrome(alert->title());
            addChrome(alert->message());
            for (const auto& button : alert->buttonTitles())
                addChrome(button);
        }
        for (const auto& dialog : ui.dialogs()) {
            addChrome(dialog->title());
            seen.values.insert(dialog->message());
            for (const auto& button : dialog->buttonTitles())
                addChrome(button);
        }
        for (const auto& overlay : ui.overlays()) {
            addChrome(overlay->labelText());
            addChrome(overlay->detailText());
        }
    }

    Seen seen;
};

TEST_P(LanguageTour, EveryTextIsInTheLanguage) {
    ASSERT_TRUE(startApp());
    look();
    ASSERT_TRUE(openPort(1));
    look();
    for (const char* query : {"AMInfoUIButton", "AMMacUIButton", "AMElabelUIButton",
                              "lightVersionButton", "AMDefEncUIButton"})
        ASSERT_NO_FATAL_FAILURE(pressAndAnswer(query));
    const std::size_t beforeRestore = ui.alerts().size();
    ASSERT_NO_FATAL_FAILURE(pressAndAnswer("AMDefaultUIButton", 1));              // "YES"
    ASSERT_NO_FATAL_FAILURE(answerNext(beforeRestore + 1, ui.dialogs().size()));  // its outcome

    ASSERT_TRUE(ui.press("AMCheckUIButton"));
    ASSERT_TRUE(waitForTop<AMCheckNodeViewController>());
    look();
    ASSERT_TRUE(ui.press(AMCheckNodeViewController::kDetailsButton));
    look();
    ASSERT_TRUE(ui.press("back"));

    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForTop<AMBurningViewController>());
    look();  // while the AM's values are read
    ASSERT_TRUE(runUntil([&] { return top<AMBurningViewController>()->formFilled(); }));
    look();
    ASSERT_TRUE(ui.type("tpid1TextField", "65536"));
    ASSERT_NO_FATAL_FAILURE(pressAndAnswer("burningButton"));  // refused
    ASSERT_TRUE(ui.type("tpid1TextField", "100"));
    ASSERT_NO_FATAL_FAILURE(pressAndAnswer("burningButton"));  // burned
    for (const char* field :
         {"ipAddrTextField", "tpid1TextField", "tpid2TextField", "pevlanTextField",
          "cevlanTextField", "devNameTextView", "portNameTextView"})
        ASSERT_TRUE(ui.type(field, ""));
    ASSERT_NO_FATAL_FAILURE(pressAndAnswer("burningButton", 0));  // all empty: "NO"

    ASSERT_TRUE(ui.press("Setting"));
    look();
    ASSERT_TRUE(ui.press(SettingTableViewController::kHelpRowId));
    look();
    ASSERT_TRUE(ui.press("back"));
    ASSERT_TRUE(ui.press(SettingTableViewController::kAboutRowId));
    look();
    readModals();

    // The AM goes: the burn screen beneath the pages returns to the AM state screen.
    box.unplug(1);
    ASSERT_TRUE(runUntil([&] { return ui.top() == root(); }));
    look();
    box.injectStreamFault(emulator::StreamFault::CloseNow);
    ASSERT_TRUE(runUntil([&] { return !ui.openAlerts().empty(); }));
    readModals();
    EXPECT_GE(ui.alerts().size(), 7u);
    EXPECT_GE(ui.dialogs().size(), 4u);

    const std::set<std::string> names = {"TPID1", "TPID2", "Pevlan", "Cevlan"};
    for (const std::string& text : seen.chrome) {
        if (GetParam() == Language::English) {
            EXPECT_FALSE(hasChinese(text)) << text;
        } else if (!names.count(text)) {
            EXPECT_TRUE(hasChinese(text)) << text;
        }
    }
    if (GetParam() == Language::English) {
        for (const std::string& text : seen.values)
            EXPECT_FALSE(hasChinese(text)) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, LanguageTour,
                         ::testing::Values(Language::English, Language::Chinese),
                         [](const auto& info) {
                             return info.param == Language::English ? "English" : "Chinese";
                         });

}  // namespace
}  // namespace amfield::testing
