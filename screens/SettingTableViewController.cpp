/*
 * Builds the settings menu as a list of rows and routes a row's selection, by position or by
 * element id, to the page or action behind it. viewDidLoad() always adds help, about and records,
 * then appends the language, operator and pace rows only when the environment supplies their
 * callbacks, and records every added id in rows_ so that a position maps back to its row.
 * numberOfRowsInSection() counts the same conditions, and buttonPressed() turns an id into a
 * position before calling rowSelected().
 */
#include "screens/SettingTableViewController.h"

#include "screens/AbhoutViewController.h"
#include "screens/HelpViewController.h"
#include "screens/LanguageViewController.h"
#include "screens/RecordsViewController.h"
#include "screens/ScreenElements.h"

namespace amfield {

std::shared_ptr<SettingTableViewController> SettingTableViewController::create(
    AppEnvironment& env) {
    return std::make_shared<SettingTableViewController>(env);
}

SettingTableViewController::SettingTableViewController(AppEnvironment& env)
    : ViewController(kKind), env_(env) {}

void SettingTableViewController::viewDidLoad() {
    ScreenModel& v = view();
    v.setTitle(env_.tr("Setting"));
    v.add(makeElement(kHelpRowId, ElementKind::Row, env_.tr("Help")));
    v.add(makeElement(kAboutRowId, ElementKind::Row, env_.tr("About")));
    v.add(makeElement(kRecordsRowId, ElementKind::Row, env_.tr("Records")));
    // rows_ mirrors the order of the added elements, so rows_[i] is the id of row i; the three
    // fixed rows must stay first because rowSelected() dispatches them by number.
    rows_ = {kHelpRowId, kAboutRowId, kRecordsRowId};
    // Optional rows are appended in this order: language, operator, pace. With no language setting
    // the operator row moves up to position 3.
    if (env_.languageSetting) {
        v.add(makeElement(kLanguageRowId, ElementKind::Row, env_.tr("Language")));
        rows_.push_back(kLanguageRowId);
    }
    if (env_.editOperator) {
        v.add(makeElement(kOperatorRowId, ElementKind::Row, env_.tr("Operator")));
        rows_.push_back(kOperatorRowId);
    }
    if (env_.storeOneAtATime) {
        v.add(makeElement(kOneAtATimeRowId, ElementKind::Row, oneAtATimeText()));
        rows_.push_back(kOneAtATimeRowId);
    }
}

std::string SettingTableViewController::oneAtATimeText() const {
    // Reads planBurn's flag only; switchOneAtATime() keeps autoBurn's flag equal to it.
    return env_.planBurn.oneAtATime ? env_.tr("One AM at a time: on")
                                    : env_.tr("One AM at a time: off");
}

void SettingTableViewController::switchOneAtATime() {
    // The new pace goes to both the plan burn and the auto burn so they stay in step, then to
    // storeOneAtATime so it is kept between runs.
    const bool on = !env_.planBurn.oneAtATime;
    env_.planBurn.oneAtATime = on;
    env_.autoBurn.oneAtATime = on;
    env_.storeOneAtATime(on);
    // Only the row's text changes in place; the row keeps its position in rows_.
    view().setText(kOneAtATimeRowId, oneAtATimeText());
}

int SettingTableViewController::numberOfRowsInSection(int) const {
    // Must match the rows viewDidLoad() adds: with a language setting and operator editing but no
    // pace storage it gives 3 + 1 + 1 + 0 = 5, and rows_ then holds help, about, records,
    // language, operator.
    return 3 + (env_.languageSetting ? 1 : 0) + (env_.editOperator ? 1 : 0) +
           (env_.storeOneAtATime ? 1 : 0);
}

void SettingTableViewController::rowSelected(int row) {
    NavigationStack& navigation = env_.ui->navigation();
    if (row == 0) {
        navigation.pushViewController(HelpViewController::create(env_), true);
    } else if (row == 1) {
        navigation.pushViewController(AbhoutViewController::create(env_), true);
    } else if (row == 2) {
        navigation.pushViewController(RecordsViewController::create(env_), true);
    } else if (row >= 3 && static_cast<std::size_t>(row) < rows_.size()) {
        // Each branch rechecks its callback, so a row is acted on only while the environment still
        // offers it.
        if (rows_[static_cast<std::size_t>(row)] == kLanguageRowId && env_.languageSetting)
            navigation.pushViewController(LanguageViewController::create(env_), true);
        else if (rows_[static_cast<std::size_t>(row)] == kOperatorRowId && env_.editOperator)
            env_.editOperator();
        else if (rows_[static_cast<std::size_t>(row)] == kOneAtATimeRowId && env_.storeOneAtATime)
            switchOneAtATime();
    }
}

void SettingTableViewController::buttonPressed(const std::string& id) {
    if (id == kHelpRowId) {
        rowSelected(0);
    } else if (id == kAboutRowId) {
        rowSelected(1);
    } else if (id == kRecordsRowId) {
        rowSelected(2);
    } else {
        // The optional rows are found by comparing ids from position 3 on, so a press reaches the
        // same branch as a selection of that row.
        for (std::size_t row = 3; row < rows_.size(); ++row) {
            if (rows_[row] == id)
                rowSelected(static_cast<int>(row));
        }
    }
}

}  // namespace amfield
