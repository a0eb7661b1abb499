/*
 * Drives a terminal front end: it implements the interface operations by printing lines to a
 * stream and takes the operator's commands (press, set, answer, ok, back, show) as method calls.
 * Alerts and result dialogs wait in lists and are answered front first. Overlays stay as records
 * until their gone step, one queue turn after hiding. Screens get observers when they join the
 * navigation stack. Changes to the front screen are gathered and printed as differences from the
 * last listing, and every printed line first flushes any pending differences. Posted tasks check a
 * weak pointer to alive_, and onEvent follows each visible step.
 */
#include "ui/console/ConsoleUserInterface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace amfield {

namespace {

// Pairs a short name an operator may type with the element id it stands for. Both point at string
// literals, which last for the whole program.
struct FieldAlias {
    const char* alias;
    const char* id;
};

// The burn form, in the order the form check reads it.
constexpr std::array<FieldAlias, 7> kFieldAliases{{
    {"ip", "ipAddrTextField"},
    {"tpid1", "tpid1TextField"},
    {"tpid2", "tpid2TextField"},
    {"pevlan", "pevlanTextField"},
    {"cevlan", "cevlanTextField"},
    {"devname", "devNameTextView"},
    {"portname", "portNameTextView"},
}};

// One line of text in double quotes; a line break or a quote inside stays visible as an escape.
std::string quoted(const std::string& text) {
    std::string q = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                q += "\\\"";
                break;
            case '\\':
                q += "\\\\";
                break;
            case '\n':
                q += "\\n";
                break;
            case '\r':
                q += "\\r";
                break;
            case '\t':
                q += "\\t";
                break;
            default:
                // Other bytes, UTF-8 sequences included, pass through unchanged. For example, say
                // "hi" prints as "say \"hi\"".
                q += c;
        }
    }
    return q + "\"";
}

// Always returns at least one line. An empty text gives one empty line, and "a\nb\n" gives "a",
// "b" and "". This is why printAlert can read message.front() without checking.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool isEditable(ElementKind kind) {
    return kind == ElementKind::TextField || kind == ElementKind::TextArea;
}

// An empty string is not all digits, so an empty press target goes to the id and title search.
bool isAllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// tolower works on single bytes, so only single-byte letters fold. Strings of different lengths
// never match.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// A shown overlay, kept (as the view hierarchy keeps it) until it is gone. Its first line is
// printed one queue turn after it is created, once the screen has set its mode and label.
struct ConsoleUserInterface::OverlayRecord {
    std::shared_ptr<ProgressOverlay> hud;
    // Set by announce. Until then change notifications print nothing, and hiding announces first.
    bool announced = false;
    // The label, mode and progress text as last printed. overlayChanged compares against them so
    // that it prints only what differs.
    std::string label;
    ProgressOverlay::Mode mode = ProgressOverlay::Mode::Indeterminate;
    std::string progress;
};

ConsoleUserInterface::ConsoleUserInterface(MainQueue& queue, std::ostream& out)
    : queue_(queue), out_(out) {
    // Every push, pop or root change goes through navigationChanged, which also hooks the stack's
    // screens. The animated flag is dropped.
    navigation_.onChange = [this](NavigationStack::Change change, bool) {
        navigationChanged(change);
    };
}

ConsoleUserInterface::~ConsoleUserInterface() {
    *alive_ = false;
    // Screens may outlive the console (the root screen is held by the application): their
    // observers must not reach it any more.
    for (const auto& screen : navigation_.viewControllers()) {
        screen->view().onChange = nullptr;
        screen->view().onFocus = nullptr;
    }
    // Overlays handed to screens can also outlive the console. Their callbacks capture this, so
    // they are cleared.
    for (const auto& record : overlays_) {
        record->hud->onChange = nullptr;
        record->hud->onHide = nullptr;
    }
}

std::string ConsoleUserInterface::progressText(float progress) {
    const double p = std::clamp(static_cast<double>(progress), 0.0, 1.0);
    const long sevenths = std::lround(p * 7);
    // Whole percent, rounded down; the small allowance keeps 0.29f from reading as 28%.
    const long percent = static_cast<long>(std::floor(p * 100 + 1e-4));
    return std::to_string(sevenths) + "/7 (" + std::to_string(percent) + "%)";
}

// Case-insensitive lookup in the alias table. nullopt lets setField treat the typed text as an
// element id.
std::optional<std::string> ConsoleUserInterface::fieldIdForAlias(const std::string& alias) {
    for (const auto& a : kFieldAliases) {
        if (equalsIgnoringCase(alias, a.alias))
            return std::string(a.id);
    }
    return std::nullopt;
}

// Exact, case-sensitive match on the id. An empty result means the listing prints no alias.
std::string ConsoleUserInterface::aliasForFieldId(const std::string& id) {
    for (const auto& a : kFieldAliases) {
        if (id == a.id)
            return a.alias;
    }
    return {};
}

// ---- interface operations ----

void ConsoleUserInterface::showAlert(std::shared_ptr<AlertView> alert) {
    if (!alert)
        return;
    // A new alert is printed at once, but it waits behind older ones, because answer always takes
    // the front alert.
    alerts_.push_back(alert);
    printAlert(*alert);
    if (alerts_.size() > 1)
        line("  (" + std::to_string(alerts_.size() - 1) + " older alert(s) open: answered first)");
    event();
}

void ConsoleUserInterface::printAlert(const AlertView& alert) {
    std::vector<std::string> message = splitLines(alert.message());
    // front() is there even for an empty message, because splitLines returns at least one line.
    line("alert: " + alert.title() + " / " + message.front());
    for (std::size_t i = 1; i < message.size(); ++i)
        line("  | " + message[i]);
    const auto& buttons = alert.buttonTitles();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        line("  [" + std::to_string(i) + "] " + buttons[i]);
    // A range prompt appears only with two or more buttons. A one-button alert is closed with
    // answer 0, or with ok when that button is titled OK.
    if (buttons.size() > 1)
        line("  > answer 0.." + std::to_string(buttons.size() - 1));
}

// The animated flag is ignored. The overlay's callbacks reach the console through a weak pointer
// to the record, so a callback after the record is gone does nothing.
std::shared_ptr<ProgressOverlay> ConsoleUserInterface::showHUDAddedToNavigationView(bool) {
    auto record = std::make_shared<OverlayRecord>();
    record->hud = std::make_shared<ProgressOverlay>();
    std::weak_ptr<OverlayRecord> weak = record;
    record->hud->onChange = [this, weak] {
        if (auto r = weak.lock())
            overlayChanged(r);
    };
    record->hud->onHide = [this, weak](bool) {
        if (auto r = weak.lock())
            overlayHidden(r);
    };
    overlays_.push_back(record);
    std::weak_ptr<bool> alive = alive_;
    // The first line is posted, not printed now, so the screen can set the label and mode after
    // this returns. If a hide came first, overlayHidden has already announced the overlay, and the
    // announced check skips it.
    queue_.post([this, alive, weak] {
        auto r = weak.lock();
        if (alive.lock() && r && !r->announced)
            announce(*r);
    });
    event();
    return record->hud;
}

// Prints the current label, plus progress for a bar, and stores them as the baseline for later
// change lines. It runs again whenever the label or mode changes.
void ConsoleUserInterface::announce(OverlayRecord& record) {
    record.announced = true;
    record.label = record.hud->labelText();
    record.mode = record.hud->mode();
    std::string text = "overlay: " + record.label;
    if (record.mode == ProgressOverlay::Mode::DeterminateHorizontalBar) {
        record.progress = progressText(record.hud->progress());
        text += " " + record.progress;
    }
    line(text);
    event();
}

void ConsoleUserInterface::overlayChanged(const std::shared_ptr<OverlayRecord>& record) {
    if (!record->announced || record->hud->isHidden())
        return;  // the first line shows the state as the screen left it
    const ProgressOverlay& hud = *record->hud;
    // A new label or mode reprints the whole overlay line instead of a progress line.
    if (hud.labelText() != record->label || hud.mode() != record->mode) {
        announce(*record);
        return;
    }
    if (hud.mode() != ProgressOverlay::Mode::DeterminateHorizontalBar)
        return;
    const std::string progress = progressText(hud.progress());
    // Progress is compared by its printed text, so only a change that moves the sevenths or the
    // percent prints. For example, 0.501 after 0.5 gives 4/7 (50%) again and prints nothing.
    if (progress == record->progress)
        return;
    record->progress = progress;
    line("progress: " + progress);
    event();
}

void ConsoleUserInterface::overlayHidden(const std::shared_ptr<OverlayRecord>& record) {
    // An overlay hidden before its posted announcement still gets its first line, so "hidden"
    // never appears without one.
    if (!record->announced)
        announce(*record);
    line("hidden");
    std::weak_ptr<bool> alive = alive_;
    // The posted task holds the record, and through it the overlay, until the gone step one queue
    // turn later.
    queue_.post([this, alive, record] {
        if (alive.lock())
            overlayGone(record);
    });
    event();
}

void ConsoleUserInterface::overlayGone(const std::shared_ptr<OverlayRecord>& record) {
    std::erase(overlays_, record);
    // didHide runs after the record has left overlays_, so show no longer lists it by then.
    record->hud->didHide();
    event();
}

void ConsoleUserInterface::showResultDialog(std::shared_ptr<ResultDialogView> dialog) {
    if (!dialog)
        return;
    // Dialogs queue as well. ok closes the front dialog only when no alert is open.
    dialogs_.push_back(dialog);
    line("dialog: " + dialog->title());
    for (const auto& l : splitLines(dialog->message()))
        line(l.empty() ? "  |" : "  | " + l);
    const auto& buttons = dialog->buttonTitles();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        line("  [" + std::to_string(i) + "] " + buttons[i]);
    event();
}

// ---- screens ----

void ConsoleUserInterface::hook(const std::shared_ptr<ViewController>& screen) {
    ScreenModel& view = screen->view();
    // A screen that already has an onChange observer is left alone. This lets navigationChanged
    // hook the whole stack each time while each screen gets one pair of observers.
    if (view.onChange)
        return;
    const ViewController* raw = screen.get();
    // The observers live inside the screen's own model, so the raw pointer never dangles.
    view.onChange = [this, raw](const std::string& id) { screenChanged(raw, id); };
    view.onFocus = [this, raw](const std::string& id) { focusChanged(raw, id); };
}

void ConsoleUserInterface::navigationChanged(NavigationStack::Change change) {
    for (const auto& screen : navigation_.viewControllers())
        hook(screen);
    auto screen = top();
    // An empty stack prints nothing.
    if (!screen)
        return;
    switch (change) {
        case NavigationStack::Change::Pushed:
            line("nav: push " + screen->kind());
            break;
        case NavigationStack::Change::Popped:
            line("nav: pop to " + screen->kind());
            break;
        case NavigationStack::Change::RootSet:
            line("nav: root " + screen->kind());
            break;
    }
    // After a pop, the returning screen's multi-line texts are summarised. After a push or a new
    // root, they are listed whole.
    printListing(change == NavigationStack::Change::Popped);
    event();
}

// Records what was just listed as the baseline that flushScreen compares against. A pending dirty
// mark is dropped, since the listing is current.
void ConsoleUserInterface::remember(const std::shared_ptr<ViewController>& screen) {
    shownScreen_ = screen;
    screenDirty_ = false;
    shownTitle_ = screen->view().title;
    shownElements_.clear();
    for (const auto& e : screen->view().elements())
        shownElements_[e.id] = Shown{e.kind, e.text, e.enabled};
}

void ConsoleUserInterface::printListing(bool briefTexts) {
    auto screen = top();
    if (!screen) {
        line("screen: none");
        return;
    }
    const ScreenModel& view = screen->view();
    line("screen: " + screen->kind() + (view.title.empty() ? "" : " " + quoted(view.title)));
    // `number` counts only pressable entries, in the same order pressables() builds them: buttons
    // and rows, then Setting, then back. The printed numbers are therefore the ones press accepts.
    int number = 0;
    for (const auto& e : view.elements()) {
        const std::string disabled = e.enabled ? "" : " (disabled)";
        switch (e.kind) {
            case ElementKind::Button:
                line("  " + std::to_string(++number) + ") " + e.id + " " + quoted(e.text) +
                     disabled);
                break;
            case ElementKind::Row:
                line("  " + std::to_string(++number) + ") row " + (e.id.empty() ? "" : e.id + " ") +
                     quoted(e.text) + disabled);
                break;
            case ElementKind::Label:
                line("  - label " + e.id + " " + quoted(e.text));
                break;
            case ElementKind::TextField:
            case ElementKind::TextArea: {
                const std::string alias = aliasForFieldId(e.id);
                line("  - field " + e.id + (alias.empty() ? "" : " (" + alias + ")") + " " +
                     quoted(e.text));
                break;
            }
            case ElementKind::TextView: {
                const auto lines = splitLines(e.text);
                // In brief mode a multi-line text is replaced by its line count. A single line is
                // always printed.
                if (briefTexts && lines.size() > 1) {
                    line("  - text " + e.id + " (" + std::to_string(lines.size()) +
                         " lines; show prints them)");
                    break;
                }
                line("  - text " + e.id);
                for (const auto& l : lines)
                    line(l.empty() ? "      |" : "      | " + l);
                break;
            }
            case ElementKind::Image:
                line("  - image " + e.id + " " + quoted(e.text));
                break;
        }
    }
    if (view.rightBarButtonTitle)
        line("  " + std::to_string(++number) + ") " + *view.rightBarButtonTitle);
    // back is offered only when there is a screen beneath the one in front.
    if (navigation_.viewControllers().size() > 1)
        line("  " + std::to_string(++number) + ") back");
    remember(screen);
}

void ConsoleUserInterface::printElementLine(const Element& e) {
    // The one-line form used for changes. Buttons and rows also show "enabled", because a change
    // may be only to their enabled state.
    const std::string state = e.enabled ? " (enabled)" : " (disabled)";
    switch (e.kind) {
        case ElementKind::Button:
            line("button: " + e.id + " " + quoted(e.text) + state);
            break;
        case ElementKind::Row:
            line("row: " + e.id + " " + quoted(e.text) + state);
            break;
        case ElementKind::Label:
            line("label: " + e.id + " " + quoted(e.text));
            break;
        case ElementKind::TextField:
        case ElementKind::TextArea:
            line("field: " + e.id + " " + quoted(e.text));
            break;
        case ElementKind::TextView:
            line("text: " + e.id);
            for (const auto& l : splitLines(e.text))
                line(l.empty() ? "  |" : "  | " + l);
            break;
        case ElementKind::Image:
            line("image: " + e.id + " " + quoted(e.text));
            break;
    }
}

void ConsoleUserInterface::screenChanged(const ViewController* screen, const std::string&) {
    // Screens beneath the one in front redraw too (the AM state screen after every poll); they
    // are listed whole when they come back to the front.
    auto front = top();
    // Changes from screens behind the front one, or from a front screen not yet listed, print
    // nothing. They appear when the screen is listed again.
    if (front && screen == front.get() && front == shownScreen_.lock())
        screenDirty();
    event();
}

void ConsoleUserInterface::screenDirty() {
    screenDirty_ = true;
    // Gathers a burst of changes into one flush on the next queue turn. flushPosted_ keeps it to
    // one posted task at a time.
    if (flushPosted_)
        return;
    flushPosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    queue_.post([this, alive] {
        if (!alive.lock())
            return;
        flushPosted_ = false;
        flushScreen();
    });
}

void ConsoleUserInterface::flushScreen() {
    // flushing_ stops reentry, since printElementLine calls line, and line calls flushScreen.
    if (!screenDirty_ || flushing_)
        return;
    screenDirty_ = false;
    auto front = top();
    // If a different screen is in front now, nothing prints; its own listing already showed its
    // state.
    if (!front || front != shownScreen_.lock())
        return;
    flushing_ = true;
    const ScreenModel& view = front->view();
    if (view.title != shownTitle_) {
        shownTitle_ = view.title;
        line("title: " + quoted(view.title));
    }
    for (const auto& e : view.elements()) {
        auto it = shownElements_.find(e.id);
        // Labels, fields, texts and images are compared by kind and text only, so a change to
        // their enabled state prints nothing. Buttons and rows compare enabled too.
        const bool statefulKind = e.kind == ElementKind::Button || e.kind == ElementKind::Row;
        if (it != shownElements_.end() && it->second.kind == e.kind && it->second.text == e.text &&
            (!statefulKind || it->second.enabled == e.enabled))
            continue;
        // The baseline is updated before printing, so the same change is not printed twice.
        shownElements_[e.id] = Shown{e.kind, e.text, e.enabled};
        printElementLine(e);
    }
    flushing_ = false;
}

void ConsoleUserInterface::focusChanged(const ViewController* screen, const std::string& id) {
    // Focus moves on screens behind the front one print nothing.
    if (screen == top().get())
        line("focus: " + (id.empty() ? std::string("none") : id));
    event();
}

// ---- operator input ----

std::vector<ConsoleUserInterface::Pressable> ConsoleUserInterface::pressables() const {
    std::vector<Pressable> list;
    auto screen = top();
    if (!screen)
        return list;
    // `row` counts Row elements only, which gives the index rowSelected receives; buttons do not
    // advance it.
    int row = 0;
    for (const auto& e : screen->view().elements()) {
        if (e.kind == ElementKind::Button)
            list.push_back({Pressable::Kind::Button, e.id, e.text, e.enabled});
        else if (e.kind == ElementKind::Row)
            list.push_back({Pressable::Kind::Row, e.id, e.text, e.enabled, row++});
    }
    if (screen->view().rightBarButtonTitle) {
        const std::string& title = *screen->view().rightBarButtonTitle;
        // The Setting entry uses its title as its id, so press matches it by title or
        // case-insensitively.
        list.push_back({Pressable::Kind::Setting, title, title, true});
    }
    if (navigation_.viewControllers().size() > 1)
        list.push_back({Pressable::Kind::Back, "back", "back", true});
    return list;
}

bool ConsoleUserInterface::refuseWhenCovered(const std::string& action) {
    std::string reason;
    if (overlayShown())
        reason = "the progress overlay covers the screen";
    else if (alertOpen())
        reason = "an alert is open (answer N or ok first)";
    else if (dialogOpen())
        reason = "a result dialog is open (ok closes it)";
    // The reasons are checked in this order, and only the first one that applies is printed.
    if (reason.empty())
        return false;
    line("refused: " + action + ": " + reason);
    event();
    return true;
}

bool ConsoleUserInterface::press(const std::string& target) {
    if (refuseWhenCovered("press " + target))
        return false;
    const std::vector<Pressable> list = pressables();
    const Pressable* chosen = nullptr;
    if (isAllDigits(target)) {
        // A number picks an entry by its listed position. More than six digits gives 0, so stoul
        // cannot overflow. 0, or a number past the end, matches nothing. For example, "3" picks
        // the third pressable.
        const auto n = target.size() > 6 ? 0 : std::stoul(target);
        if (n >= 1 && n <= list.size())
            chosen = &list[n - 1];
    } else {
        // Otherwise an exact id match wins. Setting and back also match in any case, while buttons
        // and rows need the exact case.
        for (const auto& p : list) {
            if (p.id == target ||
                (p.kind != Pressable::Kind::Button && p.kind != Pressable::Kind::Row &&
                 equalsIgnoringCase(p.id, target))) {
                chosen = &p;
                break;
            }
        }
        // Failing that, the first entry whose title equals the target exactly.
        for (std::size_t i = 0; !chosen && i < list.size(); ++i) {
            if (list[i].title == target)
                chosen = &list[i];
        }
    }
    if (!chosen) {
        line("refused: press " + target + ": no such button on this screen (show lists them)");
        event();
        return false;
    }
    return activate(*chosen);
}

bool ConsoleUserInterface::activate(const Pressable& p) {
    // Disabled entries are found but refused here, so the message names the disabled element
    // instead of calling it missing.
    if (!p.enabled) {
        line("refused: press " + p.id + ": it is disabled");
        event();
        return false;
    }
    auto screen = top();  // kept alive for the whole call: the press may pop it
    switch (p.kind) {
        case Pressable::Kind::Button:
            line("pressed: " + p.id);
            screen->buttonPressed(p.id);
            break;
        case Pressable::Kind::Row:
            line("selected: row " + std::to_string(p.row) + " " + quoted(p.title));
            screen->rowSelected(p.row);
            break;
        case Pressable::Kind::Setting:
            line("pressed: " + p.title);
            screen->rightBarButtonPressed();
            break;
        case Pressable::Kind::Back:
            line("pressed: back");
            navigation_.popViewControllerAnimated(true);
            break;
    }
    event();
    return true;
}

bool ConsoleUserInterface::pressSetting() {
    if (refuseWhenCovered("setting"))
        return false;
    for (const auto& p : pressables()) {
        if (p.kind == Pressable::Kind::Setting)
            return activate(p);
    }
    line("refused: setting: this screen has no Setting button");
    event();
    return false;
}

bool ConsoleUserInterface::back() {
    if (refuseWhenCovered("back"))
        return false;
    for (const auto& p : pressables()) {
        if (p.kind == Pressable::Kind::Back)
            return activate(p);
    }
    line("refused: back: this is the first screen");
    event();
    return false;
}

bool ConsoleUserInterface::answer(int index) {
    if (alerts_.empty()) {
        line("refused: answer: no alert is open");
        event();
        return false;
    }
    // answer handles alerts only; dialogs are closed through ok.
    auto alert = alerts_.front();
    const int count = static_cast<int>(alert->buttonTitles().size());
    // An out-of-range index leaves the alert open. For example, with two buttons, 2 is refused and
    // the range 0..1 is printed.
    if (index < 0 || index >= count) {
        line("refused: answer " + std::to_string(index) + ": the alert has buttons 0.." +
             std::to_string(count - 1));
        event();
        return false;
    }
    // The alert leaves the list now, while clickButton runs on a later queue turn. The posted task
    // keeps the alert alive until then.
    alerts_.erase(alerts_.begin());
    line("answered: [" + std::to_string(index) + "] " +
         alert->buttonTitles()[static_cast<std::size_t>(index)] + " (" + alert->title() + ")");
    // The screen hears of it later, as from a touch.
    queue_.post([alert, index] { alert->clickButton(index); });
    event();
    return true;
}

bool ConsoleUserInterface::ok() {
    if (!alerts_.empty()) {
        const auto& buttons = alerts_.front()->buttonTitles();
        // Only a button titled exactly "OK" matches. Otherwise the operator must use answer N.
        const auto it = std::find(buttons.begin(), buttons.end(), "OK");
        if (it == buttons.end()) {
            line("refused: ok: the alert has no OK button (answer N)");
            event();
            return false;
        }
        return answer(static_cast<int>(it - buttons.begin()));
    }
    // ok reaches a dialog only when no alert is open. Closing just drops it from the list.
    if (!dialogs_.empty()) {
        auto dialog = dialogs_.front();
        dialogs_.erase(dialogs_.begin());
        line("closed: " + dialog->title());
        event();
        return true;
    }
    line("refused: ok: no alert or dialog is open");
    event();
    return false;
}

bool ConsoleUserInterface::setField(const std::string& idOrAlias, const std::string& text) {
    if (refuseWhenCovered("set " + idOrAlias))
        return false;
    auto screen = top();
    // An alias is turned into its id, and any other text is taken as an id. For example, "IP" maps
    // to ipAddrTextField.
    const std::string id = fieldIdForAlias(idOrAlias).value_or(idOrAlias);
    const Element* e = screen ? screen->view().find(id) : nullptr;
    // Only text fields and text areas take edits. A read-only text view is refused like a missing
    // field.
    if (!e || !isEditable(e->kind)) {
        line("refused: set " + idOrAlias + ": no field " + id + " on this screen");
        event();
        return false;
    }
    screen->view().userEditedText(id, text);
    // userEditedText sends no onChange, so the baseline is updated here. Otherwise the next flush
    // would print the edit again.
    if (screen == shownScreen_.lock())
        shownElements_[id] = Shown{e->kind, e->text, e->enabled};
    // `e` still points into the screen's elements and now holds the new text.
    line("field: " + id + " " + quoted(e->text));
    event();
    return true;
}

void ConsoleUserInterface::show() {
    // Lists the front screen in full, then what lies over it: overlays, then alerts in answer
    // order, then dialogs.
    printListing();
    for (const auto& record : overlays_) {
        const ProgressOverlay& hud = *record->hud;
        std::string text = "overlay: " + hud.labelText();
        if (hud.mode() == ProgressOverlay::Mode::DeterminateHorizontalBar)
            text += " " + progressText(hud.progress());
        // "(going)" marks an overlay that is hidden but not yet gone.
        line(text + (hud.isHidden() ? " (going)" : ""));
    }
    for (const auto& alert : alerts_)
        printAlert(*alert);
    for (const auto& dialog : dialogs_)
        line("dialog: " + dialog->title() + " (open; ok closes it)");
    event();
}

void ConsoleUserInterface::textSize(const std::string& direction) {
    // Only + or - is accepted, and in either case nothing changes.
    if (direction != "+" && direction != "-") {
        line("error: textsize takes + or -");
    } else {
        line("textsize: the terminal has one text size; nothing changes");
    }
    event();
}

void ConsoleUserInterface::print(const std::string& text) {
    line(text);
}

void ConsoleUserInterface::line(const std::string& text) {
    // Each line first flushes pending screen changes, so they print before whatever follows and
    // the log keeps the order in which things happened.
    flushScreen();
    out_ << text << '\n';
    // Flushed after each line so the output appears at once.
    out_.flush();
}

void ConsoleUserInterface::event() {
    // onEvent is optional and runs after each visible step.
    if (onEvent)
        onEvent();
}

}  // namespace amfield
