/*
 * The window keeps its widgets in step with the presentation model. syncNavigation matches the
 * screen widgets against the navigation stack and slides the new top in or the old top out, while
 * the progress overlays, the single modal panel and the splash are stacked above the screens.
 * placeOverlays is the one place that restores that stacking (overlays, then the modal, then the
 * splash on top) and is called after every change of size or content. An application-wide event
 * filter swallows the input meant for this window beneath a modal, a navigation-covering overlay
 * or the splash, and sends the keyboard's back keys through the model. A text-size change goes
 * through Theme, then the bar, the screens, the overlays and the modal are refreshed.
 */
#include "apps/qt/AppWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "apps/qt/AlertPanel.h"
#include "apps/qt/NavigationBar.h"
#include "apps/qt/ProgressHud.h"
#include "apps/qt/ResultDialogPanel.h"
#include "apps/qt/ScreenWidget.h"
#include "apps/qt/SplashScreen.h"
#include "apps/qt/Theme.h"

namespace amfield {

namespace {
// Length of the slide of a pushed or popped screen, in milliseconds.
constexpr int kTransitionMs = 260;

// The input kinds that eventFilter may block; paint, resize and focus events always pass, whatever
// is in front.
bool isInputEvent(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}
}  // namespace

// Size example: a 1280x720 available screen gives min(390, 1280) x min(844, 720) = 390x720; a
// 300x400 screen gives 300x400, which expandedTo lifts to 320x480, so the minimum wins over the
// screen.
AppWindow::AppWindow(PresentationModel& model) : model_(model), navigation_(model.navigation()) {
    setObjectName(QStringLiteral("amfieldWindow"));
    setWindowTitle(QStringLiteral("amfield"));
    // A phone's size, or what the screen has room for when it is smaller.
    QSize size(kPhoneWidth, kPhoneHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size.expandedTo(QSize(320, 480)));
    setMinimumSize(320, 480);
    QPalette p = palette();
    p.setColor(QPalette::Window, palette::kWindow);
    setPalette(p);
    setAutoFillBackground(true);

    // navigationView_ is placed by resizeEvent, not by a layout of the window; inside it the bar
    // keeps its own height and screensArea_ takes the rest (stretch 1).
    navigationView_ = new QWidget(this);
    navigationView_->setObjectName(QStringLiteral("navigationView"));
    auto* layout = new QVBoxLayout(navigationView_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar_ = new NavigationBar(navigationView_);
    screensArea_ = new QWidget(navigationView_);
    screensArea_->setObjectName(QStringLiteral("screensArea"));
    // Lets eventFilter re-fit every screen widget when the area changes size.
    screensArea_->installEventFilter(this);
    layout->addWidget(bar_);
    layout->addWidget(screensArea_, 1);

    // Both bar buttons act on the stack's top controller through the model; with an empty stack
    // they do nothing.
    connect(bar_, &NavigationBar::backPressed, this, [this] {
        if (auto top = navigation_.topViewController())
            model_.goBack(*top);
    });
    connect(bar_, &NavigationBar::rightPressed, this, [this] {
        if (auto top = navigation_.topViewController())
            model_.pressSetting(*top);
    });

    // The text-size setting of a desktop: Ctrl+Plus (also Ctrl+= without Shift), Ctrl+Minus.
    for (const QKeySequence& larger :
         {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)}) {
        // Each shortcut is a child of the window, so it lives and goes with it.
        connect(new QShortcut(larger, this), &QShortcut::activated, this,
                [this] { changeTextSize(+1); });
    }
    connect(new QShortcut(QKeySequence(QKeySequence::ZoomOut), this), &QShortcut::activated, this,
            [this] { changeTextSize(-1); });
    // Reset only when not already at the default; it emits textSizeChanged itself because
    // setTextSizeStep emits nothing.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), this), &QShortcut::activated, this,
            [this] {
                if (Theme::textSizeStep() != 0) {
                    setTextSizeStep(0);
                    emit textSizeChanged(0);
                }
            });

    // A change of the keyboard's rectangle or of its visibility recomputes the inset of the top
    // screen.
    connect(QGuiApplication::inputMethod(), &QInputMethod::keyboardRectangleChanged, this,
            &AppWindow::keyboardChanged);
    connect(QGuiApplication::inputMethod(), &QInputMethod::visibleChanged, this,
            &AppWindow::keyboardChanged);
    // A filter on qApp sees events for every object of the program, so eventFilter must check that
    // the target belongs to this window.
    qApp->installEventFilter(this);
}

// The application-wide filter is removed first so that no event reaches a window being torn down;
// each screen widget is then detached before Qt deletes the children.
AppWindow::~AppWindow() {
    qApp->removeEventFilter(this);
    for (ScreenWidget* s : screens_)
        s->detach();
}

// The last widget is the top, as screens_ follows the stack from bottom to top.
ScreenWidget* AppWindow::topScreen() const {
    return screens_.empty() ? nullptr : screens_.back();
}

// Searches from the newest overlay back, skipping overlays already deleted (null QPointer) or
// hidden.
ProgressHud* AppWindow::visibleProgressOverlay() const {
    for (auto it = huds_.rbegin(); it != huds_.rend(); ++it) {
        if (*it && (*it)->isVisible())
            return *it;
    }
    return nullptr;
}

ModalPanel* AppWindow::topModal() const {
    return modal_;
}

// At most one panel exists at a time, so the list holds zero or one entry.
std::vector<ModalPanel*> AppWindow::modals() const {
    if (modal_)
        return {modal_.data()};
    return {};
}

// The panel on screen is kept when it already shows the model's front alert or dialog; otherwise
// it is hidden and freed with deleteLater, which keeps it alive while its own buttonClicked
// handler may still be running.
void AppWindow::showFrontModal() {
    const PresentationModel::Modal* front = model_.frontModal();
    if (modal_) {
        auto* alert = qobject_cast<AlertPanel*>(modal_.data());
        auto* dialog = qobject_cast<ResultDialogPanel*>(modal_.data());
        const bool current = front && ((alert && alert->alert() == front->alert) ||
                                       (dialog && dialog->dialog() == front->dialog));
        if (current)
            return;
        modal_->hide();
        modal_->deleteLater();
        modal_.clear();
    }
    // No modal left: the overlays and splash are still stacked again.
    if (!front) {
        placeOverlays();
        return;
    }
    ModalPanel* panel = nullptr;
    // A front modal with no alert is taken as a result dialog.
    if (front->alert)
        panel = new AlertPanel(front->alert, this);
    else
        panel = new ResultDialogPanel(front->dialog, this);
    // The answer goes through the model, which brings the next modal to the front.
    connect(panel, &ModalPanel::buttonClicked, this, [this](int index) { model_.answer(index); });
    modal_ = panel;
    // resizeEvent compares this width with the current one to decide whether the card must be laid
    // out again.
    modalBuiltForWidth_ = width();
    panel->setGeometry(rect());
    panel->show();
    placeOverlays();
}

// Clearing modal_ first makes showFrontModal's "already current" check fail, so a new panel for
// the same front modal is built at the present width and text size.
void AppWindow::rebuildModal() {
    if (!modal_)
        return;
    modal_->hide();
    modal_->deleteLater();
    modal_.clear();
    showFrontModal();
}

QRect AppWindow::focusedFieldRect() const {
    ScreenWidget* top = topScreen();
    QWidget* frame = top ? top->visibleFrameOf(QApplication::focusWidget()) : nullptr;
    // An empty rect when there is no top screen, the top screen reports no frame for the focus
    // widget, or that frame is hidden.
    if (!frame || !frame->isVisible())
        return {};
    return {frame->mapTo(this, QPoint(0, 0)), frame->size()};
}

// Matches on the shared overlay itself, not on its contents.
ProgressHud* AppWindow::hudOf(const std::shared_ptr<ProgressOverlay>& overlay) const {
    for (const auto& hud : huds_) {
        if (hud && hud->overlay() == overlay)
            return hud;
    }
    return nullptr;
}

ScreenWidget* AppWindow::screenWidgetOf(const ViewController* screen) const {
    for (ScreenWidget* w : screens_) {
        if (w->controllerPointer() == screen)
            return w;
    }
    return nullptr;
}

// An overlay that covers navigation, or whose screen has no widget, is parented to the window and
// fills it; otherwise it fills the screen widget it covers.
void AppWindow::addProgressOverlay(const std::shared_ptr<ProgressOverlay>& overlay) {
    // An overlay over one screen is part of that screen's view: it moves and hides with it.
    ScreenWidget* over = nullptr;
    if (!overlay->coversNavigation())
        over = screenWidgetOf(overlay->coveredScreen().get());
    auto* hud = new ProgressHud(overlay, over ? static_cast<QWidget*>(over) : this);
    huds_.push_back(hud);
    hud->setGeometry(over ? over->rect() : rect());
    hud->show();
    hud->raise();
    placeOverlays();
    // The overlay takes the keyboard focus only after it is shown and raised.
    hud->setFocus(Qt::OtherFocusReason);
}

void AppWindow::updateProgressOverlay(const std::shared_ptr<ProgressOverlay>& overlay) {
    if (ProgressHud* hud = hudOf(overlay))
        hud->update();
}

// An overlay never added is ignored; the erase removes the matching QPointer entry before the
// widget is freed.
void AppWindow::removeProgressOverlay(const std::shared_ptr<ProgressOverlay>& overlay) {
    ProgressHud* hud = hudOf(overlay);
    if (!hud)
        return;
    hud->hide();
    huds_.erase(std::remove(huds_.begin(), huds_.end(), QPointer<ProgressHud>(hud)), huds_.end());
    hud->deleteLater();
}

// Every overlay fills its own parent, screen or window, and is raised; the modal and then the
// splash are raised after, so the splash ends on top.
void AppWindow::placeOverlays() {
    for (auto& hud : huds_) {
        if (hud) {
            hud->setGeometry(hud->parentWidget()->rect());
            hud->raise();
        }
    }
    if (modal_) {
        modal_->setGeometry(rect());
        // An alert about a field leaves the field in sight; where the window is too short for
        // both side by side, the form brings the field to the top first.
        modal_->setAvoidRect(focusedFieldRect());
        // Second pass: after the form scrolls the field to the top, the field's rect is taken
        // again for the panel.
        if (modal_->coversAvoidRect() && topScreen()) {
            topScreen()->scrollToTop(QApplication::focusWidget());
            modal_->setAvoidRect(focusedFieldRect());
        }
        modal_->raise();
    }
    if (splash_) {
        splash_->setGeometry(rect());
        splash_->raise();
    }
}

// The splash is built once and reused; its subtitle is translated with the translator set at that
// time.
void AppWindow::showSplash(const QString& versionText) {
    if (!splash_)
        splash_ = new SplashScreen(
            versionText, QString::fromStdString(translator_.tr("AM commissioning and service")),
            this);
    splash_->show();
    placeOverlays();
}

// splash_ stays non-null until deleteLater runs, so blocksNavigationInput keeps blocking input
// until then.
void AppWindow::hideSplash() {
    if (splash_) {
        splash_->hide();
        splash_->deleteLater();
    }
}

void AppWindow::syncNavigation(NavigationStack::Change change, bool animated) {
    // Any running slide is finished first so that screens_ and positions are settled before
    // matching.
    finishTransition();
    const auto& stack = navigation_.viewControllers();
    ScreenWidget* oldTop = topScreen();

    // Widgets are matched to the stack in order, skipping mismatches: widgets A, B, C against
    // stack A, C keep A and C and drop B, since B fails stack[1] without advancing i.
    std::vector<ScreenWidget*> kept;
    std::vector<ScreenWidget*> dropped;
    std::size_t i = 0;
    for (ScreenWidget* w : screens_) {
        if (i < stack.size() && stack[i].get() == w->controllerPointer()) {
            kept.push_back(w);
            ++i;
        } else {
            dropped.push_back(w);
        }
    }
    // Stack entries past the last match get new widgets: stack A, C, D with widgets A, B, C builds
    // one for D.
    for (; i < stack.size(); ++i) {
        auto* w = new ScreenWidget(stack[i], model_, screensArea_);
        w->setGeometry(screensArea_->rect());
        // An alert raised about a field moves out of the field's way once the field has the focus.
        connect(w, &ScreenWidget::focusShown, this, [this, w] {
            if (modal_ && w == topScreen())
                placeOverlays();
        });
        // Only the top screen and the one beneath it feed the bar (title and back caption), so
        // other screens' header changes are ignored.
        connect(w, &ScreenWidget::headerChanged, this, [this, w] {
            if (w == topScreen() || (screens_.size() > 1 && w == screens_[screens_.size() - 2]))
                updateBar();
        });
        kept.push_back(w);
    }
    screens_ = std::move(kept);
    // Dropped widgets are detached now but freed only at the end, since the old top may still be
    // needed for the slide.
    for (ScreenWidget* w : dropped)
        w->detach();

    // Every screen except the new and the old top is hidden; the old top stays visible for the
    // slide.
    ScreenWidget* newTop = topScreen();
    for (ScreenWidget* w : screens_) {
        if (w != newTop && w != oldTop)
            w->hide();
    }
    // A slide needs an animated change on a visible window with two different tops; anything else
    // just shows the new top.
    const bool slide = animated && isVisible() && oldTop && newTop && oldTop != newTop;
    if (slide) {
        // Push: the new top slides in from the right edge over the old one. Any other change: the
        // old top slides out to the right, uncovering the new one.
        const bool forward = change == NavigationStack::Change::Pushed;
        ScreenWidget* moving = forward ? newTop : oldTop;
        newTop->show();
        oldTop->show();
        moving->raise();
        auto* animation = new QPropertyAnimation(moving, "pos", this);
        animation->setDuration(kTransitionMs);
        animation->setEasingCurve(forward ? QEasingCurve::OutCubic : QEasingCurve::InOutCubic);
        animation->setStartValue(QPoint(forward ? screensArea_->width() : 0, 0));
        animation->setEndValue(QPoint(forward ? 0 : screensArea_->width(), 0));
        connect(animation, &QPropertyAnimation::finished, this, &AppWindow::finishTransition);
        // transition_ lets finishTransition stop the slide early; leaving_ holds the old top to
        // hide or free once the slide ends.
        transition_ = animation;
        leaving_.clear();
        leaving_.push_back(oldTop);
        // DeleteWhenStopped frees the animation when it ends or is stopped.
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else if (newTop) {
        newTop->move(0, 0);
        newTop->show();
        newTop->raise();
        if (oldTop && oldTop != newTop)
            oldTop->hide();
    }
    // A dropped old top survives the slide; finishTransition frees it because it is no longer in
    // screens_.
    for (ScreenWidget* w : dropped) {
        if (!slide || w != oldTop)
            w->deleteLater();
    }
    if (newTop) {
        // The inset is cleared, then worked out again for the new top.
        newTop->setKeyboardInset(0);
        keyboardChanged();
        // The keyboard focus follows the operator to the screen in front: Tab then moves into
        // its controls. The screen itself holds it, so that no control looks chosen.
        QWidget* focus = QApplication::focusWidget();
        // The focus moves to the new top when nothing has it, or when it sits in this window
        // outside the new top and the bar; focus in another window is left alone.
        if (!focus ||
            (focus->window() == this && !newTop->isAncestorOf(focus) && !bar_->isAncestorOf(focus)))
            newTop->setFocus(Qt::OtherFocusReason);
    }
    updateBar();
}

// Safe without a running slide; transition_ is cleared before stop so inTransition is already
// false.
void AppWindow::finishTransition() {
    if (transition_) {
        QPropertyAnimation* running = transition_;
        transition_.clear();
        running->stop();  // deletes it
    }
    ScreenWidget* top = topScreen();
    // An old top still on the stack (a push) is hidden; one no longer on it (a pop) is freed. Null
    // entries and the current top are skipped.
    for (auto& w : leaving_) {
        if (!w || w == top)
            continue;
        const bool onStack =
            std::find(screens_.begin(), screens_.end(), w.data()) != screens_.end();
        if (onStack)
            w->hide();
        else
            w->deleteLater();
    }
    leaving_.clear();
    // Puts the top at the origin in case the slide was cut short.
    if (top)
        top->move(0, 0);
}

void AppWindow::setTranslator(Translator translator) {
    translator_ = std::move(translator);
    bar_->setBackWord(QString::fromStdString(translator_.tr("Back")));
}

// The back caption is the title of the screen beneath, or the translated "Back" when that title is
// empty; with one screen there is none.
void AppWindow::updateBar() {
    ScreenWidget* top = topScreen();
    if (!top) {
        bar_->setContent(QString(), QString(), QString());
        return;
    }
    QString back;
    if (screens_.size() > 1) {
        back = screens_[screens_.size() - 2]->title();
        if (back.isEmpty())
            back = QString::fromStdString(translator_.tr("Back"));
    }
    bar_->setContent(top->title(), back, top->rightBarButtonTitle());
}

// A false return from Theme leaves the window as it is and emits nothing.
void AppWindow::changeTextSize(int steps) {
    if (Theme::setTextSizeStep(Theme::textSizeStep() + steps)) {
        applyTextSize();
        emit textSizeChanged(Theme::textSizeStep());
    }
}

// Unlike changeTextSize, redraws whatever Theme returns and emits no textSizeChanged.
void AppWindow::setTextSizeStep(int step) {
    Theme::setTextSizeStep(step);
    applyTextSize();
}

void AppWindow::applyTextSize() {
    // The screens re-apply the preferred body font (their updateFonts), then every text of the
    // window is drawn at the new size: bar, screens, overlays and the panel in front.
    model_.textSizeChanged();
    Theme::refreshFonts(this);
    bar_->applyFonts();
    for (ScreenWidget* s : screens_)
        s->applyFonts();
    updateBar();
    for (auto& hud : huds_) {
        if (hud)
            hud->update();
    }
    // The modal is rebuilt last so its card is laid out in the new font.
    rebuildModal();
}

// Inset = how far the screens area's bottom reaches below the keyboard's top, e.g. area bottom 843
// and keyboard top 543 give 300; a keyboard lying below the area gives 0.
void AppWindow::keyboardChanged() {
    ScreenWidget* top = topScreen();
    if (!top)
        return;
    QInputMethod* im = QGuiApplication::inputMethod();
    const QRectF keyboard = im->keyboardRectangle();
    int inset = 0;
    if (im->isVisible() && !keyboard.isEmpty()) {
        const QRect area(screensArea_->mapTo(this, QPoint(0, 0)), screensArea_->size());
        inset = std::max(0, area.bottom() - static_cast<int>(keyboard.top()));
    }
    top->setKeyboardInset(inset);
}

// The modal, the splash or a visible overlay that covers navigation each block the bar and the
// screens.
bool AppWindow::blocksNavigationInput() const {
    if (topModal() != nullptr || splash_)
        return true;
    for (const auto& hud : huds_) {
        if (hud && hud->isVisible() && hud->overlay()->coversNavigation())
            return true;
    }
    return false;
}

// A rebuild happens only when the width changed since the panel was built; a height change just
// re-places it.
void AppWindow::resizeEvent(QResizeEvent*) {
    navigationView_->setGeometry(rect());
    if (modal_ && modalBuiltForWidth_ != width())
        rebuildModal();  // its card takes the width the window now allows
    placeOverlays();
}

// A false return from Theme means nothing changed, so there is nothing to repaint.
void AppWindow::showButtonFocus(bool shown) {
    if (!Theme::setButtonFocusShown(shown))
        return;
    bar_->showFocus(shown);
    if (QWidget* focus = QApplication::focusWidget())
        focus->update();
}

bool AppWindow::goBackByKeyboard(QKeyEvent* event) {
    const bool back = (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) ||
                      event->matches(QKeySequence::Back) ||
                      (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier);
    // With one screen the key is not consumed and goes on to its target.
    if (!back || screens_.size() < 2)
        return false;
    // A held key goes back once, not through every screen.
    if (!event->isAutoRepeat()) {
        if (auto top = navigation_.topViewController())
            model_.goBack(*top);
    }
    return true;
}

bool AppWindow::eventFilter(QObject* watched, QEvent* event) {
    // The resize is handled and then passed on (false), so the area itself still gets it.
    if (watched == screensArea_ && event->type() == QEvent::Resize) {
        finishTransition();
        for (ScreenWidget* s : screens_)
            s->setGeometry(screensArea_->rect());
        placeOverlays();
        return false;
    }
    if (!isInputEvent(event->type()) || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    // Events for other windows are never touched.
    if (target->window() != this)
        return false;
    // A key press turns the focus rings on, a mouse press turns them off.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)
        showButtonFocus(event->type() == QEvent::KeyPress);
    if (!blocksNavigationInput()) {
        if (event->type() == QEvent::KeyPress && goBackByKeyboard(static_cast<QKeyEvent*>(event)))
            return true;
        // An overlay over one screen takes the input of that screen only; the bar stays usable.
        for (const auto& hud : huds_) {
            // Input to a widget inside a screen covered by a visible screen overlay is eaten;
            // overlays parented to the window are left to blocksNavigationInput.
            if (hud && hud->isVisible() && hud != target && hud->parentWidget() != this &&
                hud->parentWidget()->isAncestorOf(target))
                return true;
        }
        return false;
    }
    // While input is blocked, events aimed at the modal or its children still pass.
    ModalPanel* modal = topModal();
    if (modal && (modal == target || modal->isAncestorOf(target)))
        return false;
    for (auto& hud : huds_) {
        // With no modal, an overlay still receives input aimed at itself, but not at its children.
        if (hud && hud == target && !modal)
            return false;
    }
    if (modal && event->type() == QEvent::KeyPress) {
        // The keyboard answers the panel: Return for its bold button, Escape for cancel.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            modal->activateDefault();
        else if (key == Qt::Key_Escape)
            modal->activateCancel();
    }
    return true;  // beneath a panel, an overlay or the splash nothing takes input
}

}  // namespace amfield
