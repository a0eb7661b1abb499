// The application window: the navigation view (bar and the stack of screens) and, drawn above
// it, the progress overlays and the modal panels (alerts, result dialogs). Also the splash, the
// text-size shortcuts (Ctrl+Plus, Ctrl+Minus) and the room left for an on-screen keyboard.
// GUI thread (the main queue) only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "transport/MainQueue.h"
#include "ui/NavigationStack.h"
#include "ui/Overlays.h"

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

    // `navigation` and `queue` outlive the window.
    AppWindow(NavigationStack& navigation, MainQueue& queue);
    ~AppWindow() override;

    // The interface operations. Each returns at once; answers go through `queue`.
    void presentAlert(std::shared_ptr<AlertView> alert);
    std::shared_ptr<ProgressOverlay> presentProgressOverlay(bool animated);
    void presentResultDialog(std::shared_ptr<ResultDialogView> dialog);
    // Brings the screens shown in line with the navigation stack.
    void syncNavigation(NavigationStack::Change change, bool animated);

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

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeOverlays();
    void addModal(ModalPanel* panel);
    void removeModal(ModalPanel* panel);
    void showTopModalOnly();
    void hideProgressOverlay(ProgressHud* hud);
    void updateBar();
    void keyboardChanged();
    void finishTransition();
    bool blocksNavigationInput() const;

    NavigationStack& navigation_;
    MainQueue& queue_;
    QWidget* navigationView_;
    NavigationBar* bar_;
    QWidget* screensArea_;
    std::vector<ScreenWidget*> screens_;  // bottom to top, as the stack
    std::vector<QPointer<ProgressHud>> huds_;
    std::vector<QPointer<ModalPanel>> modals_;  // oldest first; only the newest is shown
    QPointer<SplashScreen> splash_;
    QPointer<QPropertyAnimation> transition_;
    std::vector<QPointer<QWidget>> leaving_;  // screens to hide when the transition ends
};

}  // namespace amfield
