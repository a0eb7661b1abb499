/*
 * Turns the presentation model's callbacks into prefixed text lines on one output stream.
 * Navigation changes hook each screen's onChange and onFocus observers and print a full listing,
 * and remember() snapshots what it showed. Later screen changes only mark the listing dirty, and
 * flushScreen() prints the differing elements one queue turn later or before any other line.
 * Overlays get an OverlayRecord whose first line waits one queue turn. Alerts and dialogs are
 * printed once each, keyed by their object's address. Queued tasks hold only weak pointers, to
 * alive_ and to a record, so they do nothing once their target is gone.
 */
#include "apps/console/ConsoleUserInterface.h"

#include "apps/console/ConsoleText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace amfield {

using console::quoted;
using console::splitLines;

ConsoleUserInterface::ConsoleUserInterface(MainQueue& queue, std::ostream& out)
    : PresentationModel(queue), out_(out) {}

// Queued tasks hold only a weak pointer to alive_, which expires with this object, so a flush or
// announcement still queued returns without touching the console.
ConsoleUserInterface::~ConsoleUserInterface() {
    *alive_ = false;
    // Screens may outlive the console (the root screen is held by the application): their
    // observers must not reach it any more.
    for (const auto& screen : navigation().viewControllers()) {
        screen->view().onChange = nullptr;
        screen->view().onFocus = nullptr;
    }
}

std::string ConsoleUserInterface::progressText(float progress) {
    // Out-of-range input is clamped first, so the sevenths stay within 0..7 and the percent within
    // 0..100. For example, 0.5 gives lround(3.5) = 4 and floor(50.0001) = 50, which reads "4/7
    // (50%)".
    const double p = std::clamp(static_cast<double>(progress), 0.0, 1.0);
    const long sevenths = std::lround(p * 7);
    // Whole percent, rounded down; the small allowance keeps 0.29f from reading as 28%.
    const long percent = static_cast<long>(std::floor(p * 100 + 1e-4));
    return std::to_string(sevenths) + "/7 (" + std::to_string(percent) + "%)";
}

namespace {

// A port card's caption and detail, as one line.
std::string cardState(const Element& e) {
    if (e.detail.empty())
        return e.caption;
    // A card with a caption and a detail reads "CAPTION · DETAIL". With only one of the two it
    // reads as that one, and with neither it is empty.
    return e.caption.empty() ? e.detail : e.caption + " · " + e.detail;
}

// A switch's state: "on" or "off".
std::string switchState(const Element& e) {
    // The value is read as a threshold, so 0.5 and above counts as on.
    return e.value >= 0.5 ? "on" : "off";
}

std::string percent(double value) {
    // The percent is truncated toward zero, not rounded: 0.755 gives 75.5, which prints "75%". The
    // 1e-6 only lifts values that land a hair below a whole number.
    return std::to_string(static_cast<int>(std::clamp(value, 0.0, 1.0) * 100 + 1e-6)) + "%";
}

std::string joinedCells(const std::vector<std::string>& cells) {
    std::string text;
    for (const std::string& cell : cells)
        text += (text.empty() ? "" : " | ") + cell;
    return text;
}

// A table's rows, one line each after `indent`: "| CELL | CELL", or "! CELL | CELL" for a marked
// row.
std::vector<std::string> tableLines(const Element& e, const std::string& indent) {
    std::vector<std::string> lines;
    for (const TableRow& row : e.rows)
        lines.push_back(indent + (row.marked ? "! " : "| ") + joinedCells(row.cells));
    return lines;
}

}  // namespace

ConsoleUserInterface::Shown ConsoleUserInterface::Shown::of(const Element& e) {
    // The role is tested before the kind, so a port card or a switch keeps its own state whatever
    // its kind. Kinds other than bar and table keep an empty state and are compared by text and
    // enabled flag alone.
    std::string state;
    if (e.role == ElementRole::PortCard)
        state = cardState(e);
    else if (e.role == ElementRole::Switch)
        state = switchState(e);
    else if (e.kind == ElementKind::ProgressBar)
        state = percent(e.value);
    else if (e.kind == ElementKind::Table) {
        state = joinedCells(e.columns);
        // With the indent "\n", each row becomes a new line after the headings, so any change to a
        // cell changes the whole state string.
        for (const std::string& l : tableLines(e, "\n"))
            state += l;
    }
    return Shown{e.kind, e.text, e.enabled, state};
}

// ---- alerts, dialogs and overlays ----

void ConsoleUserInterface::inputTaken() {
    // Nothing is printed until a press has stored its line, and the line is cleared so it prints
    // only once.
    if (takenLine_.empty())
        return;
    line(takenLine_);
    takenLine_.clear();
}

void ConsoleUserInterface::frontModalChanged() {
    // While answering_ is set, printing the next modal is left for later, so that the answer's own
    // line comes out first.
    if (!answering_)
        printNextModal();
}

void ConsoleUserInterface::printNextModal() {
    const Modal* front = frontModal();
    // An alert and a dialog are told apart only by which pointer is set. The address of that
    // object identifies the modal.
    const void* shown = front ? (front->alert ? static_cast<const void*>(front->alert.get())
                                              : static_cast<const void*>(front->dialog.get()))
                              : nullptr;
    if (front && shown != printedModal_)
        printModal(*front);
    // The address is stored even when nothing is in front. A modal whose address returns after a
    // gap is therefore printed again.
    printedModal_ = shown;
    event();
}

void ConsoleUserInterface::printModal(const Modal& modal) {
    if (modal.dialog) {
        line("dialog: " + modal.title());
        for (const auto& l : splitLines(modal.message()))
            line(l.empty() ? "  |" : "  | " + l);
    } else {
        const std::vector<std::string> message = splitLines(modal.message());
        // splitLines always returns at least one entry, so front() exists even for an empty
        // message.
        line("alert: " + modal.title() + " / " + message.front());
        for (std::size_t i = 1; i < message.size(); ++i)
            line("  | " + message[i]);
    }
    const auto& buttons = modal.buttonTitles();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        line("  [" + std::to_string(i) + "] " + buttons[i]);
    // The answer hint appears only for alerts with two or more buttons. A one-button alert is
    // closed with ok.
    if (modal.alert && buttons.size() > 1)
        line("  > answer 0.." + std::to_string(buttons.size() - 1));
}

std::shared_ptr<ConsoleUserInterface::OverlayRecord> ConsoleUserInterface::recordOf(
    const std::shared_ptr<ProgressOverlay>& overlay) {
    // Records are matched by pointer identity. A record is found only between overlayShown and
    // overlayGone.
    for (const auto& record : records_) {
        if (record->hud == overlay)
            return record;
    }
    return nullptr;
}

void ConsoleUserInterface::overlayShown(const std::shared_ptr<ProgressOverlay>& overlay) {
    auto record = std::make_shared<OverlayRecord>();
    record->hud = overlay;
    records_.push_back(record);
    std::weak_ptr<OverlayRecord> weak = record;
    std::weak_ptr<bool> alive = alive_;
    // The announcement runs a queue turn later, so that the screen has set the overlay's label and
    // mode by then. It is skipped if the console or the record is gone, or if overlayHidden
    // already announced it.
    queue().post([this, alive, weak] {
        auto r = weak.lock();
        if (alive.lock() && r && !r->announced)
            announce(*r);
    });
    event();
}

void ConsoleUserInterface::announce(OverlayRecord& record) {
    // The label, mode and progress text are kept here so that overlayChanged can compare against
    // exactly what was printed.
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

void ConsoleUserInterface::overlayChanged(const std::shared_ptr<ProgressOverlay>& overlay) {
    auto record = recordOf(overlay);
    // Changes before the first announcement are dropped, because the delayed announcement prints
    // the state as it then is. Changes to a hidden overlay are dropped too.
    if (!record || !record->announced || overlay->isHidden())
        return;  // the first line shows the state as the screen left it
    const ProgressOverlay& hud = *overlay;
    if (hud.labelText() != record->label || hud.mode() != record->mode) {
        announce(*record);
        return;
    }
    if (hud.mode() != ProgressOverlay::Mode::DeterminateHorizontalBar)
        return;
    // Progress is compared as printed text, so small moves that round to the same sevenths and
    // percent print nothing. For example, 0.50 and 0.505 both give "4/7 (50%)".
    const std::string progress = progressText(hud.progress());
    if (progress == record->progress)
        return;
    record->progress = progress;
    line("progress: " + progress);
    event();
}

void ConsoleUserInterface::overlayHidden(const std::shared_ptr<ProgressOverlay>& overlay) {
    // An overlay hidden before its delayed announcement still prints its "overlay:" line first, so
    // that a script waiting for it sees it before "hidden".
    if (auto record = recordOf(overlay); record && !record->announced)
        announce(*record);
    line("hidden");
    event();
}

void ConsoleUserInterface::overlayGone(const std::shared_ptr<ProgressOverlay>& overlay) {
    // Dropping the record also makes any still-queued announcement's weak pointer expire.
    if (auto record = recordOf(overlay))
        std::erase(records_, record);
    event();
}

// ---- screens ----

void ConsoleUserInterface::hook(const std::shared_ptr<ViewController>& screen) {
    ScreenModel& view = screen->view();
    // A screen whose observer is already set was hooked before, so each screen gets one pair of
    // observers however often navigation changes.
    if (view.onChange)
        return;
    const ViewController* raw = screen.get();
    // The observers live inside the screen's own model, so the raw pointer never dangles.
    view.onChange = [this, raw](const std::string& id) { screenChanged(raw, id); };
    view.onFocus = [this, raw](const std::string& id) { focusChanged(raw, id); };
}

void ConsoleUserInterface::navigationChanged(NavigationStack::Change change, bool) {
    // Every screen in the stack is hooked on each change, which catches newly pushed or newly set
    // roots.
    for (const auto& screen : navigation().viewControllers())
        hook(screen);
    auto screen = top();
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
    // Only a pop shortens long texts, since that screen's full texts were printed when it was
    // first listed.
    printListing(change == NavigationStack::Change::Popped);
    event();
}

void ConsoleUserInterface::remember(const std::shared_ptr<ViewController>& screen) {
    shownScreen_ = screen;
    // The listing just printed shows the current state, so any pending change is dropped rather
    // than printed twice.
    screenDirty_ = false;
    shownTitle_ = screen->view().title;
    shownElements_.clear();
    for (const auto& e : screen->view().elements())
        shownElements_[e.id] = Shown::of(e);
}

void ConsoleUserInterface::printListing(bool briefTexts) {
    auto screen = top();
    if (!screen) {
        line("screen: none");
        return;
    }
    const ScreenModel& view = screen->view();
    line("screen: " + screen->kind() + (view.title.empty() ? "" : " " + quoted(view.title)));
    // Only buttons, switches, rows, the right bar button and back get numbers, counted from 1 in
    // listing order. Other elements are marked with "-" and cannot be pressed by number.
    int number = 0;
    for (const auto& e : view.elements()) {
        const std::string disabled = e.enabled ? "" : " (disabled)";
        switch (e.kind) {
            case ElementKind::Button: {
                if (e.role == ElementRole::Switch) {
                    line("  " + std::to_string(++number) + ") switch " + e.id + " " +
                         quoted(e.text) + " (" + switchState(e) + ")" + disabled);
                    break;
                }
                const std::string state = e.role == ElementRole::PortCard ? cardState(e) : "";
                line("  " + std::to_string(++number) + ") " + e.id + " " + quoted(e.text) +
                     disabled + (state.empty() ? "" : " [" + state + "]"));
                break;
            }
            case ElementKind::ProgressBar:
                line("  - bar " + e.id + " " + quoted(e.text) + " (" + percent(e.value) + ")");
                break;
            case ElementKind::Row:
                line("  " + std::to_string(++number) + ") row " + (e.id.empty() ? "" : e.id + " ") +
                     quoted(e.text) + disabled);
                break;
            case ElementKind::Label:
                line("  - label " + e.id + " " + quoted(e.text));
                break;
            case ElementKind::TextField:
            case ElementKind::TextArea:
                line("  - field " + e.id + (e.alias.empty() ? "" : " (" + e.alias + ")") + " " +
                     quoted(e.text));
                break;
            case ElementKind::TextView: {
                const auto lines = splitLines(e.text);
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
            case ElementKind::Table:
                line("  - table " + e.id + ": " + joinedCells(e.columns));
                for (const auto& l : tableLines(e, "      "))
                    line(l);
                break;
        }
    }
    if (view.rightBarButtonTitle)
        line("  " + std::to_string(++number) + ") " + *view.rightBarButtonTitle);
    // Back is offered only when there is a screen beneath this one.
    if (navigation().viewControllers().size() > 1)
        line("  " + std::to_string(++number) + ") back");
    remember(screen);
}

void ConsoleUserInterface::printElementLine(const Element& e) {
    // This is the single-line form used for changes after the listing, and it always states the
    // enabled flag, unlike the listing.
    const std::string state = e.enabled ? " (enabled)" : " (disabled)";
    switch (e.kind) {
        case ElementKind::Button:
            if (e.role == ElementRole::Switch)
                line("switch: " + e.id + " " + quoted(e.text) + " (" + switchState(e) +
                     (e.enabled ? ")" : ", disabled)"));
            else
                line("button: " + e.id + " " + quoted(e.text) + state);
            break;
        case ElementKind::ProgressBar:
            line("bar: " + e.id + " " + quoted(e.text) + " (" + percent(e.value) + ")");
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
        case ElementKind::Table:
            line("table: " + e.id + ": " + joinedCells(e.columns));
            for (const auto& l : tableLines(e, "  "))
                line(l);
            break;
    }
}

void ConsoleUserInterface::screenChanged(const ViewController* screen, const std::string&) {
    // Screens beneath the one in front redraw too (the AM state screen after every poll); they
    // are listed whole when they come back to the front.
    auto front = top();
    // Only a change to the screen that is both in front and last listed is gathered. Others are
    // reprinted whole by the listing when they return.
    if (front && screen == front.get() && front == shownScreen_.lock())
        screenDirty();
    event();
}

void ConsoleUserInterface::screenDirty() {
    screenDirty_ = true;
    // Many changes within one task post a single flush, and flushPosted_ is cleared inside the
    // task so later changes can post again.
    if (flushPosted_)
        return;
    flushPosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    queue().post([this, alive] {
        if (!alive.lock())
            return;
        flushPosted_ = false;
        flushScreen();
    });
}

void ConsoleUserInterface::flushScreen() {
    // flushing_ guards against re-entry, because every line() printed below calls flushScreen
    // again.
    if (!screenDirty_ || flushing_)
        return;
    // The dirty flag is cleared before the front check, so changes meant for a screen that has
    // since left the front are discarded.
    screenDirty_ = false;
    auto front = top();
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
        const Shown now = Shown::of(e);
        const bool statefulKind = e.kind == ElementKind::Button || e.kind == ElementKind::Row;
        // An element counts as known only with the same id and kind. A new id, or a reused id with
        // another kind, always prints its line.
        const bool known = it != shownElements_.end() && it->second.kind == e.kind;
        const bool lineShowsState = e.kind == ElementKind::ProgressBar ||
                                    e.kind == ElementKind::Table || e.role == ElementRole::Switch;
        // For example, a button whose text stays the same but which becomes disabled prints
        // "button: ID "TEXT" (disabled)". A label whose state is always empty prints only when its
        // text changes.
        const bool sameLine = known && it->second.text == e.text &&
                              (!statefulKind || it->second.enabled == e.enabled) &&
                              (!lineShowsState || it->second.state == now.state);
        if (!sameLine)
            printElementLine(e);
        // A port card's caption or detail prints its own "state:" line, in addition to any element
        // line, once it was shown before.
        if (known && e.role == ElementRole::PortCard && it->second.state != now.state)
            line("state: " + e.id + " " + now.state);
        // The snapshot is updated for every element. Elements that disappear keep their old
        // entries until the next full listing.
        shownElements_[e.id] = now;
    }
    flushing_ = false;
}

void ConsoleUserInterface::focusChanged(const ViewController* screen, const std::string& id) {
    // Focus moves on screens that are not in front are not printed, but the event still fires.
    if (screen == top().get())
        line("focus: " + (id.empty() ? std::string("none") : id));
    event();
}

void ConsoleUserInterface::print(const std::string& text) {
    line(text);
}

void ConsoleUserInterface::line(const std::string& text) {
    // Gathered screen changes are written before the new line, so output stays in the order the
    // events happened.
    flushScreen();
    out_ << text << '\n';
    // Each line is flushed at once so that a script reading the stream sees it without delay.
    out_.flush();
}

void ConsoleUserInterface::event() {
    if (onEvent)
        onEvent();
}

}  // namespace amfield
