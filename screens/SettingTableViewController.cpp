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
    if (env_.languageSetting)
        v.add(makeElement(kLanguageRowId, ElementKind::Row, env_.tr("Language")));
}

int SettingTableViewController::numberOfRowsInSection(int) const {
    return env_.languageSetting ? 4 : 3;
}

void SettingTableViewController::rowSelected(int row) {
    NavigationStack& navigation = env_.ui->navigation();
    if (row == 0) {
        navigation.pushViewController(HelpViewController::create(env_), true);
    } else if (row == 1) {
        navigation.pushViewController(AbhoutViewController::create(env_), true);
    } else if (row == 2) {
        navigation.pushViewController(RecordsViewController::create(env_), true);
    } else if (row == 3 && env_.languageSetting) {
        navigation.pushViewController(LanguageViewController::create(env_), true);
    }
}

void SettingTableViewController::buttonPressed(const std::string& id) {
    if (id == kHelpRowId) {
        rowSelected(0);
    } else if (id == kAboutRowId) {
        rowSelected(1);
    } else if (id == kRecordsRowId) {
        rowSelected(2);
    } else if (id == kLanguageRowId) {
        rowSelected(3);
    }
}

}  // namespace amfield
