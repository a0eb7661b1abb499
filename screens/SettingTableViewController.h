// The settings menu: "Help", "About" and "Records", each opening its page, and "Language",
// "Operator" and the burn pace where the front end keeps them between runs. Passive: it never takes
// the transport's callbacks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "screens/AppEnvironment.h"
#include "ui/ViewController.h"

namespace amfield {

class SettingTableViewController : public ViewController {
public:
    static constexpr const char* kKind = "SettingTableViewController";
    static constexpr const char* kHelpRowId = "helpRow";
    static constexpr const char* kAboutRowId = "aboutRow";
    static constexpr const char* kRecordsRowId = "recordsRow";
    static constexpr const char* kLanguageRowId = "languageRow";
    static constexpr const char* kOperatorRowId = "operatorRow";
    static constexpr const char* kOneAtATimeRowId = "oneAtATimeRow";

    static std::shared_ptr<SettingTableViewController> create(AppEnvironment& env);
    explicit SettingTableViewController(AppEnvironment& env);

    void viewDidLoad() override;
    // tableView:didSelectRowAtIndexPath:: row 0 pushes the help page, row 1 the about page,
    // row 2 the records, then (where there are) the language page, the operator's name and the
    // burn pace, which switches between three AMs at once and one AM at a time.
    void rowSelected(int row) override;
    // A row pressed by its id, as the recording interface presses elements.
    void buttonPressed(const std::string& id) override;

    int numberOfRowsInSection(int section) const;

private:
    std::string oneAtATimeText() const;
    void switchOneAtATime();

    AppEnvironment& env_;
    std::vector<std::string> rows_;  // the row ids, in order
};

}  // namespace amfield
