// The application window: the navigation view (bar and the stack of screens) and, drawn above
// it, the progress overlays and the modal panels (alerts, result dialogs). Also the splash, the
// text-size shortcuts (Ctrl+Plus, Ctrl+Minus, Ctrl+0 for the default) and the room left for an
// on-screen keyboard. The keyboard goes back as the "‹" control does (Escape, Alt+Left) through
// the presentation model; under a modal panel Return and Escape answer the panel instead.
// GUI thread (the main queue) only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "i18n/Translator.h"
#include "ui/PresentationModel.h"

class QKeyEvent;
class QPropertyAnimation;

namespace amfield {

class NavigationBar;
class ScreenWidget;
class ProgressHud;
class ModalPanel;
class SplashScreen;

class AppWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPhoneWidth = 390;
    static constexpr int kPhoneHeight = 844;

    // `model` outlives the window.
    explicit AppWindow(PresentationModel& model);
    ~AppWindow() override;

    // Draws what the model holds now. The operator's answers and presses go back through it.
    void showFrontModal();
    void addProgressOverlay(const std::shared_ptr<ProgressOverlay>& overlay);
    void updateProgressOverlay(const std::shared_ptr<ProgressOverlay>& overlay);
    void removeProgressOverlay(const std::shared_ptr<ProgressOverlay>& overlay);
    // Brings the screens shown in line with the navigation stack.
    void syncNavigation(NavigationStack::Change change, bool animated);

    // The language of the window's own captions (the back control, the splash); the original
    // texts until set.
    void setTranslator(Translator translator);
    const Translator& translator() const { return translator_; }

    void showSplash(const QString& versionText);
    void hideSplash();

    // Steps the text size up (+1) or down (-1); the screens re-apply the body font.
    void changeTextSize(int steps);
    // Sets the text size (a step of Theme's ladder, 0 the default) and redraws every text.
    void setTextSizeStep(int step);

    // What is on screen now.
    NavigationBar* navigationBar() const { return bar_; }
    QWidget* navigationView() const { return navigationView_; }
    ScreenWidget* topScreen() const;
    ProgressHud* visibleProgressOverlay() const;
    ModalPanel* topModal() const;
    // A screen is sliding in or out.
    bool inTransition() const { return !transition_.isNull(); }
    std::vector<ModalPanel*> modals() const;
    PresentationModel& model() { return model_; }

signals:
    // The operator changed the text size (to `step`).
    void textSizeChanged(int step);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeOverlays();
    void applyTextSize();
    // The modal panel drawn anew for the model's modal in front (new size or text size).
    void rebuildModal();
    // The focused field of the screen in front, in window coordinates; null when none.
    QRect focusedFieldRect() const;
    bool goBackByKeyboard(QKeyEvent* event);
    // A focused button shows its ring once the keyboard is used, until the next mouse press.
    void showButtonFocus(bool shown);
    ProgressHud* hudOf(const std::shared_ptr<ProgressOverlay>& overlay) const;
    ScreenWidget* screenWidgetOf(const ViewController* screen) const;
    void updateBar();
    void keyboardChanged();
    void finishTransition();
    bool blocksNavigationInput() const;

    PresentationModel& model_;
    NavigationStack& navigation_;
    Translator translator_;
    QWidget* navigationView_;
    NavigationBar* bar_;
    QWidget* screensArea_;
    std::vector<ScreenWidget*> screens_;  // bottom to top, as the stack
    std::vector<QPointer<ProgressHud>> huds_;
    QPointer<ModalPanel> modal_;  // the model's modal in front; the others wait in the model
    int modalBuiltForWidth_ = 0;
    QPointer<SplashScreen> splash_;
    QPointer<QPropertyAnimation> transition_;
    std::vector<QPointer<QWidget>> leaving_;  // screens to hide when the transition ends
};

}  // namespace amfield
