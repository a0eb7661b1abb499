// The language page, opened from the settings menu where the front end keeps a language between
// runs: one row per language, the one chosen for the next start marked, and the language in use
// now. Choosing stores the choice through the environment; it takes effect when the program next
// starts (the screens in place keep the texts they were built with). Passive: it never takes the
// transport's callbacks.
#pragma once

#include <memory>
#include <string>

#include "i18n/Language.h"
#include "screens/AppEnvironment.h"
#include "ui/ViewController.h"

namespace amfield {

class LanguageViewController : public ViewController {
public:
    static constexpr const char* kKind = "LanguageViewController";
    static constexpr const char* kNoteLabelId = "languageNoteLabel";
    static constexpr const char* kInUseLabelId = "languageInUseLabel";

    static std::shared_ptr<LanguageViewController> create(AppEnvironment& env);
    explicit LanguageViewController(AppEnvironment& env);

    void viewDidLoad() override;
    // Row 0 original, 1 English, 2 Chinese: stored for the next start.
    void rowSelected(int row) override;
    void buttonPressed(const std::string& id) override;

    // The row of a language ("languageEnRow" ...).
    static std::string rowId(Language language);

private:
    std::string rowText(Language language) const;
    void showChoice();

    AppEnvironment& env_;
};

}  // namespace amfield
