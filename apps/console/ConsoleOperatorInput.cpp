// The operator's side of the terminal front end: presses, answers, field edits and the listing
// on demand. Every action goes through the presentation model, which decides whether it is taken;
// what it did, or why it was refused, is printed.
#include <algorithm>

#include "apps/console/ConsoleText.h"
#include "apps/console/ConsoleUserInterface.h"

namespace amfield {

using console::quoted;

namespace {

bool isAllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    // Compares characters one by one through tolower, so only single-byte letters are matched
    // regardless of case, and the lengths must be equal.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::vector<ConsoleUserInterface::Pressable> ConsoleUserInterface::pressables() const {
    // The order here is the numbering that press N uses, starting from 1: the buttons and rows in
    // view order, then Setting, then back.
    std::vector<Pressable> list;
    auto screen = top();
    if (!screen)
        return list;
    int row = 0;
    for (const auto& e : screen->view().elements()) {
        if (e.kind == ElementKind::Button)
            list.push_back({Pressable::Kind::Button, e.id, e.text, e.enabled});
        else if (e.kind == ElementKind::Row)
            list.push_back({Pressable::Kind::Row, e.id, e.text, e.enabled, row++});
    }
    if (screen->view().rightBarButtonTitle) {
        // Pressed as "Setting" in every language (scripts name it so), or by its title.
        list.push_back(
            {Pressable::Kind::Setting, "Setting", *screen->view().rightBarButtonTitle, true});
    }
    // Back is offered only when the navigation stack holds more than one screen.
    if (navigation().viewControllers().size() > 1)
        list.push_back({Pressable::Kind::Back, "back", "back", true});
    return list;
}

// Always returns false, so a caller can return the refusal directly.
bool ConsoleUserInterface::refused(const std::string& action, Outcome outcome) {
    std::string reason;
    switch (outcome) {
        case Outcome::UnderOverlay:
            reason = "the progress overlay covers the screen";
            break;
        case Outcome::UnderModal:
            reason = dialogOpen() ? "a result dialog is open (ok closes it)"
                                  : "an alert is open (answer N or ok first)";
            break;
        default:
            reason = describe(outcome);
            break;
    }
    line("refused: " + action + ": " + reason);
    event();
    return false;
}

bool ConsoleUserInterface::press(const std::string& target) {
    const std::vector<Pressable> list = pressables();
    const Pressable* chosen = nullptr;
    if (isAllDigits(target)) {
        // Numbers longer than six digits become 0, which matches nothing and keeps stoul from
        // overflowing. "press 2" picks the second entry of pressables.
        const auto n = target.size() > 6 ? 0 : std::stoul(target);
        if (n >= 1 && n <= list.size())
            chosen = &list[n - 1];
    } else {
        for (const auto& p : list) {
            // An id matches exactly. The names of Setting and back also match regardless of case,
            // so "setting" and "BACK" work while a button id must be exact.
            if (p.id == target ||
                (p.kind != Pressable::Kind::Button && p.kind != Pressable::Kind::Row &&
                 equalsIgnoringCase(p.id, target))) {
                chosen = &p;
                break;
            }
        }
        // Titles are tried only after every id has failed, and they must match exactly.
        for (std::size_t i = 0; !chosen && i < list.size(); ++i) {
            if (list[i].title == target)
                chosen = &list[i];
        }
    }
    if (!chosen) {
        // Covered or not, there is nothing of that name to press.
        if (frontModal() || overlayOverFront())
            return refused("press " + target,
                           frontModal() ? Outcome::UnderModal : Outcome::UnderOverlay);
        line("refused: press " + target + ": no such button on this screen (show lists them)");
        event();
        return false;
    }
    return activate(*chosen);
}

bool ConsoleUserInterface::activate(const Pressable& p) {
    auto screen = top();  // kept alive for the whole call: the press may pop it
    Outcome outcome = Outcome::Taken;
    // Printed once the model takes the press, before whatever the screen does with it.
    switch (p.kind) {
        case Pressable::Kind::Button:
            takenLine_ = "pressed: " + p.id;
            outcome = PresentationModel::press(*screen, p.id);
            break;
        case Pressable::Kind::Row:
            takenLine_ = "selected: row " + std::to_string(p.row) + " " + quoted(p.title);
            outcome = selectRow(*screen, p.row);
            break;
        case Pressable::Kind::Setting:
            takenLine_ = "pressed: " + p.id;
            outcome = PresentationModel::pressSetting(*screen);
            break;
        case Pressable::Kind::Back:
            takenLine_ = "pressed: back";
            outcome = goBack(*screen);
            break;
    }
    // Cleared whether or not the press was taken.
    takenLine_.clear();
    if (outcome != Outcome::Taken)
        return refused("press " + p.id, outcome);
    event();
    return true;
}

bool ConsoleUserInterface::pressSetting() {
    // Found through pressables, so the same rules apply as for "press Setting".
    for (const auto& p : pressables()) {
        if (p.kind == Pressable::Kind::Setting)
            return activate(p);
    }
    line("refused: setting: this screen has no Setting button");
    event();
    return false;
}

bool ConsoleUserInterface::back() {
    for (const auto& p : pressables()) {
        if (p.kind == Pressable::Kind::Back)
            return activate(p);
    }
    line("refused: back: this is the first screen");
    event();
    return false;
}

bool ConsoleUserInterface::answerAlert(int index) {
    const Modal* front = frontModal();
    if (!front || !front->alert) {
        line(front ? "refused: answer: a result dialog is in front (ok closes it)"
                   : "refused: answer: no alert is open");
        event();
        return false;
    }
    const auto alert = front->alert;
    // Read before answering, because the front modal changes once the answer is taken. For two
    // buttons, the refusal reads "0..1".
    const int count = static_cast<int>(alert->buttonTitles().size());
    answering_ = true;
    const Outcome outcome = answer(index);
    answering_ = false;
    if (outcome != Outcome::Taken) {
        line("refused: answer " + std::to_string(index) + ": the alert has buttons 0.." +
             std::to_string(count - 1));
        event();
        return false;
    }
    line("answered: [" + std::to_string(index) + "] " +
         alert->buttonTitles()[static_cast<std::size_t>(index)] + " (" + alert->title() + ")");
    event();
    // The next alert or dialog, if one waits, comes to the front now.
    printNextModal();
    return true;
}

bool ConsoleUserInterface::ok() {
    const Modal* front = frontModal();
    if (front && front->alert) {
        const auto& buttons = front->alert->buttonTitles();
        // Only a button titled exactly "OK" counts, and the answer goes through answerAlert under
        // that button's index.
        const auto it = std::find(buttons.begin(), buttons.end(), "OK");
        if (it == buttons.end()) {
            line("refused: ok: the alert has no OK button (answer N)");
            event();
            return false;
        }
        return answerAlert(static_cast<int>(it - buttons.begin()));
    }
    if (front && front->dialog) {
        const std::string title = front->dialog->title();
        answering_ = true;
        // A result dialog is closed by answering 0, and the outcome is not checked.
        answer(0);
        answering_ = false;
        line("closed: " + title);
        event();
        printNextModal();
        return true;
    }
    line("refused: ok: no alert or dialog is open");
    event();
    return false;
}

const Element* ConsoleUserInterface::fieldNamed(const std::string& idOrAlias) const {
    auto screen = top();
    if (!screen)
        return nullptr;
    for (const Element& e : screen->view().elements()) {
        const bool field = e.kind == ElementKind::TextField || e.kind == ElementKind::TextArea;
        // Only text fields and text areas count. The id must match exactly, while an alias matches
        // regardless of case, so "IP=" finds the field whose alias is "ip". The first match in
        // view order wins.
        if (field &&
            (e.id == idOrAlias || (!e.alias.empty() && equalsIgnoringCase(e.alias, idOrAlias))))
            return &e;
    }
    return nullptr;
}

bool ConsoleUserInterface::setField(const std::string& idOrAlias, const std::string& text) {
    auto screen = top();
    const Element* e = fieldNamed(idOrAlias);
    if (!screen || !e) {
        if (frontModal() || overlayOverFront())
            return refused("set " + idOrAlias,
                           frontModal() ? Outcome::UnderModal : Outcome::UnderOverlay);
        line("refused: set " + idOrAlias + ": no field " + idOrAlias + " on this screen");
        event();
        return false;
    }
    // The id is copied before the edit, which may change the screen's elements.
    const std::string id = e->id;
    if (const Outcome outcome = edit(*screen, id, text); outcome != Outcome::Taken)
        return refused("set " + idOrAlias, outcome);
    // The record of what was last listed follows the edit only when this screen is the one that
    // was listed.
    if (screen == shownScreen_.lock())
        shownElements_[id] = Shown::of(*e);
    line("field: " + id + " " + quoted(e->text));
    event();
    return true;
}

void ConsoleUserInterface::show() {
    printListing();
    for (const auto& record : records_) {
        const ProgressOverlay& hud = *record->hud;
        std::string text = "overlay: " + hud.labelText();
        // Only a determinate bar adds its progress after the label. An overlay that is hidden but
        // still recorded is marked "(going)".
        if (hud.mode() == ProgressOverlay::Mode::DeterminateHorizontalBar)
            text += " " + progressText(hud.progress());
        line(text + (hud.isHidden() ? " (going)" : ""));
    }
    if (const Modal* front = frontModal())
        printModal(*front);
    event();
}

void ConsoleUserInterface::textSize(const std::string& direction) {
    // Any other argument, including an empty one, is refused. Both paths leave the screens
    // unchanged.
    if (direction != "+" && direction != "-") {
        line("error: textsize takes + or -");
    } else {
        line("textsize: the terminal has one text size; nothing changes");
    }
    event();
}

}  // namespace amfield
