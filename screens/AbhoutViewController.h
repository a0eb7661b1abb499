// The about page: the logo and the version text. Passive.
#pragma once

#include <memory>
#include <string>

#include "screens/AppEnvironment.h"
#include "ui/ViewController.h"

namespace amfield {

class AbhoutViewController : public ViewController {
public:
    static constexpr const char* kKind = "AbhoutViewController";

    static std::shared_ptr<AbhoutViewController> create(AppEnvironment& env);
    explicit AbhoutViewController(AppEnvironment& env);

    void viewDidLoad() override;

    // "iPhone v" + short version + " build " + build number, in `language`.
    static std::string versionText(const Translator& language, const std::string& shortVersion,
                                   const std::string& buildNumber);

private:
    AppEnvironment& env_;
};

}  // namespace amfield
