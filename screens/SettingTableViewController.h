// The settings menu: "Help" and "About".
#pragma once

#include <memory>

#include "screens/AppEnvironment.h"
#include "ui/ViewController.h"

namespace amfield {

class SettingTableViewController : public ViewController {
public:
    static constexpr const char* kKind = "SettingTableViewController";

    static std::shared_ptr<SettingTableViewController> create(AppEnvironment& env);
    explicit SettingTableViewController(AppEnvironment& env);

private:
    AppEnvironment& env_;
};

}  // namespace amfield
