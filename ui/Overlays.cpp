/*
 * ProgressOverlay's setters store the value and then call onChange so the front end redraws.
 * Closing takes two steps: hide asks the front end through onHide, and didHide, called by the
 * front end once the overlay is gone, tells the delegate. AlertView keeps the cancel title at
 * index 0, ahead of the others, and forwards a click to its delegate only while that delegate
 * still exists.
 */
#include "ui/Overlays.h"

namespace amfield {

void ProgressOverlay::setMode(Mode mode) {
    mode_ = mode;
    if (onChange)
        onChange();
}

void ProgressOverlay::setLabelText(std::string text) {
    labelText_ = std::move(text);
    if (onChange)
        onChange();
}

void ProgressOverlay::setDetailText(std::string text) {
    detailText_ = std::move(text);
    if (onChange)
        onChange();
}

void ProgressOverlay::setProgress(float progress) {
    progress_ = progress;
    if (onChange)
        onChange();
}

void ProgressOverlay::setDimBackground(bool dim) {
    dimBackground_ = dim;
    if (onChange)
        onChange();
}

void ProgressOverlay::hide(bool animated) {
    if (hidden_)
        return;
    hidden_ = true;
    if (onHide)
        onHide(animated);
}

void ProgressOverlay::didHide() {
    // hiddenReported_ lets the delegate hear only once, even if the front end reports twice.
    // hidden_ is set here too because the overlay may go away without hide having been called.
    if (hiddenReported_)
        return;
    hiddenReported_ = true;
    hidden_ = true;
    if (auto delegate = delegate_.lock())
        delegate->hudWasHidden(*this);
}

AlertView::AlertView(std::string title, std::string message,
                     std::weak_ptr<AlertViewDelegate> delegate, std::string cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)), delegate_(std::move(delegate)) {
    buttons_.push_back(std::move(cancelButtonTitle));
    for (auto& b : otherButtonTitles)
        buttons_.push_back(std::move(b));
}

void AlertView::clickButton(int index) {
    if (auto delegate = delegate_.lock())
        delegate->alertViewClickedButtonAtIndex(*this, index);
}

}  // namespace amfield
