/*
 * Shows the language choice: a label naming the language in use now, one row per entry of kRows,
 * and a note. A check mark goes on the language stored for the next start. A row chosen by index
 * or by its button id stores that language through env_.languageSetting and redraws the marks. The
 * language in use, and with it the in-use label, stays unchanged.
 */
#include "screens/LanguageViewController.h"

#include "screens/ScreenElements.h"

namespace amfield {
namespace {

// The order fixes the row indexes: rowSelected maps 0, 1 and 2 to these entries, and buttonPressed
// scans this array to turn an id back into an index.
constexpr Language kRows[] = {Language::Original, Language::English, Language::Chinese};
constexpr const char* kChosenMark = "  ✓";

}  // namespace

std::shared_ptr<LanguageViewController> LanguageViewController::create(AppEnvironment& env) {
    return std::make_shared<LanguageViewController>(env);
}

LanguageViewController::LanguageViewController(AppEnvironment& env)
    : ViewController(kKind), env_(env) {}

std::string LanguageViewController::rowId(Language language) {
    switch (language) {
        case Language::English:
            return "languageEnRow";
        case Language::Chinese:
            return "languageZhRow";
        case Language::Original:
            break;
    }
    // Original breaks out of the switch to reach this shared return, as does any value outside the
    // listed cases.
    return "languageOriginalRow";
}

// English and Chinese are named in their own language, so that an operator who reads only one of
// them finds it whatever the language in use.
std::string LanguageViewController::rowText(Language language) const {
    switch (language) {
        case Language::English:
            return "English";
        case Language::Chinese:
            return "中文";
        case Language::Original:
            break;
    }
    // Only this row is translated, because it names no single language.
    return env_.tr("Original (English and Chinese, as built)");
}

void LanguageViewController::viewDidLoad() {
    ScreenModel& v = view();
    v.setTitle(env_.tr("Language"));
    v.add(makeElement(kInUseLabelId, ElementKind::Label,
                      env_.tr("In use now: %1", rowText(env_.language))));
    for (Language language : kRows)
        v.add(makeElement(rowId(language), ElementKind::Row, rowText(language)));
    v.add(makeElement(kNoteLabelId, ElementKind::Label,
                      env_.tr("A new choice takes effect the next time the program starts.")));
    showChoice();
}

void LanguageViewController::showChoice() {
    // Without a language setting, the mark falls back to the language in use, so one row is still
    // marked.
    const Language stored = env_.languageSetting ? env_.languageSetting->stored() : env_.language;
    for (Language language : kRows)
        view().setText(rowId(language),
                       rowText(language) + (language == stored ? kChosenMark : ""));
}

void LanguageViewController::rowSelected(int row) {
    // An out-of-range row or a missing setting stores nothing and leaves the marks as they are.
    if (row < 0 || row >= static_cast<int>(std::size(kRows)) || !env_.languageSetting)
        return;
    env_.languageSetting->store(kRows[row]);
    showChoice();
}

void LanguageViewController::buttonPressed(const std::string& id) {
    // rowId gives each language a distinct id, so at most one row matches a pressed id.
    for (std::size_t row = 0; row < std::size(kRows); ++row) {
        if (id == rowId(kRows[row]))
            rowSelected(static_cast<int>(row));
    }
}

}  // namespace amfield
