// The progress overlay, alerts and the result dialog as data with callbacks. The screen logic
// creates and drives them; the front end shows them and reports the operator's answers.
// Main queue only; every callback reaches the screen later, never inside the call that caused it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace amfield {

class ProgressOverlay;

class ProgressOverlayDelegate {
public:
    virtual ~ProgressOverlayDelegate() = default;
    virtual void hudWasHidden(ProgressOverlay& hud) = 0;
};

class ViewController;

// Covers the view it was added to (one screen's view, or the whole navigation view with its bar),
// dims it and takes every touch there while shown.
class ProgressOverlay {
public:
    // `over` is the screen whose view it covers; empty for the whole navigation view.
    explicit ProgressOverlay(std::weak_ptr<ViewController> over = {}) : over_(std::move(over)) {}

    enum class Mode { Indeterminate = 0, DeterminateHorizontalBar = 2 };

    Mode mode() const { return mode_; }
    const std::string& labelText() const { return labelText_; }
    // A second, smaller line that says what is being waited for now (e.g. "Page 2"); optional.
    const std::string& detailText() const { return detailText_; }
    float progress() const { return progress_; }
    bool dimBackground() const { return dimBackground_; }
    bool isHidden() const { return hidden_; }
    // The navigation bar (back, "Setting") is covered too.
    bool coversNavigation() const { return !scoped_; }
    // The screen whose view it covers, or nullptr (the whole navigation view, or a screen gone).
    std::shared_ptr<ViewController> coveredScreen() const { return over_.lock(); }

    void setMode(Mode mode);
    void setLabelText(std::string text);
    void setDetailText(std::string text);
    void setProgress(float progress);  // 0.0 to 1.0, shown in the bar mode
    void setDimBackground(bool dim);
    void setDelegate(std::weak_ptr<ProgressOverlayDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // Asks the front end to take it away; hudWasHidden follows once it is gone. Idempotent.
    void hide(bool animated);

    // Front-end side.
    std::function<void()> onChange;
    std::function<void(bool animated)> onHide;
    // The overlay is gone: tells the delegate (once).
    void didHide();

private:
    std::weak_ptr<ViewController> over_;
    bool scoped_ = !over_.expired();
    Mode mode_ = Mode::Indeterminate;
    std::string labelText_;
    std::string detailText_;
    float progress_ = 0;
    bool dimBackground_ = false;
    bool hidden_ = false;
    bool hiddenReported_ = false;
    std::weak_ptr<ProgressOverlayDelegate> delegate_;
};

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    // Index 0 is the cancel button, 1 the first other button.
    virtual void alertViewClickedButtonAtIndex(AlertView& alert, int index) = 0;
};

// An alert with a title, a message and buttons. Without a delegate pressing a button only closes
// it.
class AlertView {
public:
    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
              std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    // Cancel button first, then the others, in index order.
    const std::vector<std::string>& buttonTitles() const { return buttons_; }

    // Front-end side: the operator pressed button `index`; the alert is closed.
    void clickButton(int index);

private:
    std::string title_;
    std::string message_;
    std::vector<std::string> buttons_;
    std::weak_ptr<AlertViewDelegate> delegate_;
};

// The result dialog's content: a title label and a message label in a 280-point-wide view.
struct ResultDialogGeometry {
    static constexpr double kContentWidth = 280;
    static constexpr double kTitleFontPoints = 18;
    static constexpr double kTitleX = 0, kTitleY = 10, kTitleWidth = 280, kTitleHeight = 40;
    static constexpr double kMessageFontPoints = 17;
    static constexpr double kMessageX = 10, kMessageY = 60, kMessageWidth = 260;
    static constexpr double kMessageLayoutWidth = 240;  // the width the text height is measured in
    static constexpr double kBottomMargin = 10;

    // With the height that the message needs at 17 points in a width of 240:
    static double contentHeight(double messageTextHeight) {
        return kMessageY + messageTextHeight + kBottomMargin;
    }
};

class ResultDialogView {
public:
    // `buttonTitle` closes it ("OK" in the operator's language).
    ResultDialogView(std::string title, std::string message, std::string buttonTitle = "OK")
        : title_(std::move(title)),
          message_(std::move(message)),
          buttonTitles_{std::move(buttonTitle)} {}
    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    const std::vector<std::string>& buttonTitles() const { return buttonTitles_; }
    bool useMotionEffects() const { return true; }

private:
    std::string title_;
    std::string message_;
    std::vector<std::string> buttonTitles_;
};

}  // namespace amfield
