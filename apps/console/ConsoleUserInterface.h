// The interface operations in text, for a terminal or a script. Every event the screens produce
// is printed at once as one or more lines that begin with a stable prefix, so that a script can
// wait for it:
//   screen: KIND "TITLE"      the screen now in front, followed by its indented listing
//   nav: push|pop to|root KIND
//   button: / switch: / row: / label: / field: / text: / image: / title: / bar: / table:   a
//                             change on the screen in front; a switch as
//                             `switch: ID "TEXT" (on|off[, disabled])`; a port card's state line as
//                             "state: ID TEXT"; a table's headings, then each row as
//                             "  | CELL | CELL", a row marked for attention as "  ! CELL | CELL"
//   focus: ID|none
//   alert: TITLE / MESSAGE    followed by its numbered buttons
//   overlay: LABEL [N/7 (P%)] the progress overlay is shown (or its label or mode changed)
//   progress: N/7 (P%)        the bar moved
//   hidden                    the overlay was taken away
//   dialog: TITLE             followed by its text, each line as "  | ..."
// The operator's side (press, answer, ok, field edits) prints what it did ("pressed: ",
// "answered: ", "closed: ", "field: ") or why it was refused ("refused: ").
//
// Modality is that of a touch screen (the presentation model decides): while a progress overlay,
// an alert or a result dialog is shown, nothing beneath it can be pressed or edited. Alerts and
// dialogs are printed when they come to the front, one at a time in the order raised.
// Rendering is in ConsoleUserInterface.cpp, the operator's input in ConsoleOperatorInput.cpp.
// Main queue only; the output stream is written from the main queue only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "queue/MainQueue.h"
#include "ui/PresentationModel.h"

namespace amfield {

class ConsoleUserInterface : public PresentationModel {
public:
    // `queue` delivers the operator's answers and hudWasHidden later; `out` receives every line.
    ConsoleUserInterface(MainQueue& queue, std::ostream& out);
    ~ConsoleUserInterface() override;

    // Operator input. Each prints what it did, or "refused: ..." and returns false.
    // `target` is the number of the listing (1-based), an element id, "Setting" or "back".
    bool press(const std::string& target);
    bool pressSetting();
    bool back();
    // Answers the alert in front with button `index` (0 = the cancel button).
    bool answerAlert(int index);
    // Presses "OK" of the alert in front, or closes the result dialog in front.
    bool ok();
    // Sets a text field or text area of the screen in front, by id or by its short alias.
    bool setField(const std::string& idOrAlias, const std::string& text);
    // Prints the screen in front and whatever lies over it.
    void show();
    // The terminal has one text size: prints that nothing changes.
    void textSize(const std::string& direction);
    // Prints one line as it is.
    void print(const std::string& line);

    // What the waits of a script look at.
    std::shared_ptr<ViewController> top() const { return navigation().topViewController(); }
    // From show until the overlay is gone (hudWasHidden delivered).
    bool overlayShown() const { return !overlaysShown().empty(); }
    // An alert, or a result dialog, is in front.
    bool alertOpen() const { return frontModal() && frontModal()->alert; }
    bool dialogOpen() const { return frontModal() && frontModal()->dialog; }

    // Called after every change the console reports (and after each operator action).
    std::function<void()> onEvent;

    // "3/7 (42%)": the bar in sevenths (the burn has seven items) and in whole percent.
    static std::string progressText(float progress);

protected:
    void inputTaken() override;
    void frontModalChanged() override;
    void overlayShown(const std::shared_ptr<ProgressOverlay>& overlay) override;
    void overlayChanged(const std::shared_ptr<ProgressOverlay>& overlay) override;
    void overlayHidden(const std::shared_ptr<ProgressOverlay>& overlay) override;
    void overlayGone(const std::shared_ptr<ProgressOverlay>& overlay) override;
    void navigationChanged(NavigationStack::Change change, bool animated) override;

private:
    struct Shown {
        ElementKind kind;
        std::string text;
        bool enabled;
        std::string state;  // a port card's caption and detail, a bar's fill, a table's cells
        static Shown of(const Element& e);
        bool operator==(const Shown&) const = default;
    };
    // What was printed of a shown overlay, kept until it is gone. Its first line is printed one
    // queue turn after it is created, once the screen has set its mode and label.
    struct OverlayRecord {
        std::shared_ptr<ProgressOverlay> hud;
        bool announced = false;
        std::string label;
        ProgressOverlay::Mode mode = ProgressOverlay::Mode::Indeterminate;
        std::string progress;
    };
    struct Pressable {
        enum class Kind { Button, Row, Setting, Back } kind;
        std::string id;
        std::string title;
        bool enabled = true;
        int row = -1;
    };

    void hook(const std::shared_ptr<ViewController>& screen);
    void screenChanged(const ViewController* screen, const std::string& id);
    void focusChanged(const ViewController* screen, const std::string& id);
    // Long texts are printed whole unless `briefTexts` (a screen coming back to the front).
    void printListing(bool briefTexts = false);
    void printElementLine(const Element& e);
    void remember(const std::shared_ptr<ViewController>& screen);
    std::vector<Pressable> pressables() const;
    // Prints why the model refused `action`; false.
    bool refused(const std::string& action, Outcome outcome);
    bool activate(const Pressable& p);
    // The field of the screen in front named by id or alias, or nothing.
    const Element* fieldNamed(const std::string& idOrAlias) const;

    std::shared_ptr<OverlayRecord> recordOf(const std::shared_ptr<ProgressOverlay>& overlay);
    void announce(OverlayRecord& record);
    void printModal(const Modal& modal);
    // Prints the modal in front, unless it was printed already.
    void printNextModal();

    // Changes of the screen in front are gathered and printed once the current task is done,
    // or before any other line, so that one redraw reads as one set of lines.
    void screenDirty();
    void flushScreen();
    void line(const std::string& text);
    void event();

    std::ostream& out_;
    std::vector<std::shared_ptr<OverlayRecord>> records_;
    // The modal whose lines were printed last (an alert or a dialog), to print each once.
    const void* printedModal_ = nullptr;
    bool answering_ = false;  // the operator's answer prints its line before the next modal
    std::string takenLine_;   // what a press prints once the model takes it
    // What the listing of the screen in front last showed, to print only what changes.
    std::weak_ptr<ViewController> shownScreen_;
    std::string shownTitle_;
    std::map<std::string, Shown> shownElements_;
    bool screenDirty_ = false;
    bool flushPosted_ = false;
    bool flushing_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace amfield
