// The interface operations in text, for a terminal or a script. Every event the screens produce
// is printed at once as one or more lines that begin with a stable prefix, so that a script can
// wait for it:
//   screen: KIND "TITLE"      the screen now in front, followed by its indented listing
//   nav: push|pop to|root KIND
//   button: / row: / label: / field: / text: / image: / title:   a change on the screen in front
//   focus: ID|none
//   alert: TITLE / MESSAGE    followed by its numbered buttons
//   overlay: LABEL [N/7 (P%)] the progress overlay is shown (or its label or mode changed)
//   progress: N/7 (P%)        the bar moved
//   hidden                    the overlay was taken away
//   dialog: TITLE             followed by its text, each line as "  | ..."
// The operator's side (press, answer, ok, field edits) prints what it did ("pressed: ",
// "answered: ", "closed: ", "field: ") or why it was refused ("refused: ").
//
// Modality is that of a touch screen: while the progress overlay, an alert or a result dialog is
// shown, nothing beneath it can be pressed or edited; alerts are answered oldest first.
// Main queue only; the output stream is written from the main queue only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "transport/MainQueue.h"
#include "ui/UserInterface.h"

namespace amfield {

class ConsoleUserInterface : public UserInterface {
public:
    // `queue` delivers the operator's answers and hudWasHidden later; `out` receives every line.
    ConsoleUserInterface(MainQueue& queue, std::ostream& out);
    ~ConsoleUserInterface() override;
    ConsoleUserInterface(const ConsoleUserInterface&) = delete;
    ConsoleUserInterface& operator=(const ConsoleUserInterface&) = delete;

    void showAlert(std::shared_ptr<AlertView> alert) override;
    std::shared_ptr<ProgressOverlay> showHUDAddedToNavigationView(bool animated) override;
    void showResultDialog(std::shared_ptr<ResultDialogView> dialog) override;
    NavigationStack& navigation() override { return navigation_; }

    // Operator input. Each prints what it did, or "refused: ..." and returns false.
    // `target` is the number of the listing (1-based), an element id, "Setting" or "back".
    bool press(const std::string& target);
    bool pressSetting();
    bool back();
    // Answers the oldest open alert with button `index` (0 = the cancel button).
    bool answer(int index);
    // Presses "OK" of the oldest open alert, or else closes the oldest result dialog.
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
    std::shared_ptr<ViewController> top() const { return navigation_.topViewController(); }
    // From show until the overlay is gone (hudWasHidden delivered).
    bool overlayShown() const { return !overlays_.empty(); }
    bool alertOpen() const { return !alerts_.empty(); }
    bool dialogOpen() const { return !dialogs_.empty(); }

    // Called after every change the console reports (and after each operator action).
    std::function<void()> onEvent;

    // "3/7 (42%)": the bar in sevenths (the burn has seven items) and in whole percent.
    static std::string progressText(float progress);
    // The burn form's short names: "ip" -> "ipAddrTextField", ...; nothing for another name.
    static std::optional<std::string> fieldIdForAlias(const std::string& alias);
    // The short name of a burn form field, or "".
    static std::string aliasForFieldId(const std::string& id);

private:
    struct Shown {
        ElementKind kind;
        std::string text;
        bool enabled;
    };
    struct OverlayRecord;
    struct Pressable {
        enum class Kind { Button, Row, Setting, Back } kind;
        std::string id;
        std::string title;
        bool enabled = true;
        int row = -1;
    };

    void navigationChanged(NavigationStack::Change change);
    void hook(const std::shared_ptr<ViewController>& screen);
    void screenChanged(const ViewController* screen, const std::string& id);
    void focusChanged(const ViewController* screen, const std::string& id);
    // Long texts are printed whole unless `briefTexts` (a screen coming back to the front).
    void printListing(bool briefTexts = false);
    void printElementLine(const Element& e);
    void remember(const std::shared_ptr<ViewController>& screen);
    std::vector<Pressable> pressables() const;
    bool refuseWhenCovered(const std::string& action);
    bool activate(const Pressable& p);

    void announce(OverlayRecord& record);
    void overlayChanged(const std::shared_ptr<OverlayRecord>& record);
    void overlayHidden(const std::shared_ptr<OverlayRecord>& record);
    void overlayGone(const std::shared_ptr<OverlayRecord>& record);
    void printAlert(const AlertView& alert);

    // Changes of the screen in front are gathered and printed once the current task is done,
    // or before any other line, so that one redraw reads as one set of lines.
    void screenDirty();
    void flushScreen();
    void line(const std::string& text);
    void event();

    MainQueue& queue_;
    std::ostream& out_;
    NavigationStack navigation_;
    std::vector<std::shared_ptr<AlertView>> alerts_;  // open, oldest first
    std::vector<std::shared_ptr<ResultDialogView>> dialogs_;
    std::vector<std::shared_ptr<OverlayRecord>> overlays_;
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
