// The help page: one read-only, scrolling text that explains the screens, the burn and its
// verification, site plans, "Burn plan", auto mode and the records, and what to do about each
// alert. Passive.
#pragma once

#include <memory>
#include <string>

#include "screens/AppEnvironment.h"
#include "ui/ViewController.h"

namespace amfield {

class HelpViewController : public ViewController {
public:
    static constexpr const char* kKind = "HelpViewController";
    static constexpr const char* kTextViewId = "textView";

    static std::shared_ptr<HelpViewController> create(AppEnvironment& env);
    // `language` outlives the page (it is the environment's).
    explicit HelpViewController(const Translator& language);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override { updateFonts(); }
    void updateFonts() override;

    // The whole text in `language`.
    static std::string helpText(const Translator& language);

private:
    const Translator& language_;
};

}  // namespace amfield
