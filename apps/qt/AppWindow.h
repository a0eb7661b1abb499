// The application window: the navigation view (bar and the stack of screens) and, drawn above
// it, the progress overlays and the modal panels (alerts, result dialogs). Also the splash, the
// text-size shortcuts (Ctrl+Plus, Ctrl+Minus) and the room left for an on-screen keyboard.
// GUI thread (the main queue) only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "i18n/Translator.h"
#include "ui/PresentationModel.h"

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
    void setTranslator(Translator translator) { translator_ = std::move(translator); }
    const Translator& translator() const { return translator_; }

    void showSplash(const QString& versionText);
    void hideSplash();

    // Steps the text size up (+1) or down (-1); the screens re-apply the body font.
    void changeTextSize(int steps);

    // What is on screen now.
    NavigationBar* navigationBar() const { return bar_; }
    QWidget* navigationView() const { return navigationView_; }
    ScreenWidget* topScreen() const;
    ProgressHud* visibleProgressOverlay() const;
    ModalPanel* topModal() const;
    std::vector<ModalPanel*> modals() const;
    PresentationModel& model() { return model_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeOverlays();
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
    QPointer<SplashScreen> splash_;
    QPointer<QPropertyAnimation> transition_;
    std::vector<QPointer<QWidget>> leaving_;  // screens to hide when the transition ends
};

}  // namespace amfield
