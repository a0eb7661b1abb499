/*
 * Shows one ViewController's ScreenModel as Qt widgets inside a scroll area and keeps them in step
 * with the model. The constructor hooks the model's onChange and onFocus to modelChanged and
 * focusElement. A whole-screen change rebuilds when the element ids differ from those built, and
 * otherwise updates each widget in place, touching only what differs. Only a weak reference to the
 * controller is kept, so each refresh and input first locks it and does nothing once it is gone.
 * Presses on empty space go to the model as background taps, and focus moves scroll the control,
 * or its bordered frame, into view.
 */
#include "apps/qt/ScreenWidget.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "apps/qt/ActionButton.h"
#include "apps/qt/BorderedBox.h"
#include "apps/qt/DisclosureRow.h"
#include "apps/qt/NameField.h"
#include "apps/qt/PortButton.h"
#include "apps/qt/ScreenWidgetParts.h"
#include "apps/qt/SwitchButton.h"
#include "apps/qt/TableCard.h"
#include "apps/qt/Theme.h"
#include "apps/qt/WholeWordLabel.h"

namespace amfield {

using namespace screen_widget;

ScreenWidget::ScreenWidget(std::shared_ptr<ViewController> controller, PresentationModel& model,
                           QWidget* parent)
    : QWidget(parent), model_(model), controller_(controller), raw_(controller.get()) {
    setObjectName(q(controller->kind()));
    rootLayout_ = new QVBoxLayout(this);
    rootLayout_->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);  // the Tab order runs through the controls only
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll_->viewport()->setAutoFillBackground(false);
    // The filter lets presses on the viewport's empty space reach eventFilter as background taps.
    scroll_->viewport()->installEventFilter(this);
    rootLayout_->addWidget(scroll_);

    ScreenModel& view = controller->view();
    // These callbacks capture this. detach clears them, so the model does not call into a
    // destroyed widget.
    view.onChange = [this](const std::string& id) { modelChanged(id); };
    view.onFocus = [this](const std::string& id) { focusElement(id); };
    build();

    // Focus changes anywhere in the application arrive here. Only a widget inside this screen's
    // content is scrolled into view and announced with focusShown.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && content_ && content_->isAncestorOf(now)) {
            ensureFocusVisible();
            emit focusShown();
        }
    });
}

ScreenWidget::~ScreenWidget() {
    detach();
}

void ScreenWidget::detach() {
    // If the controller is already gone, there are no callbacks to clear.
    if (auto c = controller_.lock()) {
        c->view().onChange = nullptr;
        c->view().onFocus = nullptr;
    }
    controller_.reset();
}

void ScreenWidget::withController(const std::function<void(ViewController&)>& input) {
    if (auto c = controller_.lock())
        input(*c);
}

QWidget* ScreenWidget::elementWidget(const std::string& id) const {
    auto it = widgets_.find(id);
    return it == widgets_.end() ? nullptr : it->second;
}

std::vector<std::string> ScreenWidget::elementIds(ElementKind kind) const {
    std::vector<std::string> ids;
    if (auto c = controller_.lock()) {
        // Gives an empty list once the controller is gone.
        for (const Element& e : c->view().elements()) {
            if (e.kind == kind)
                ids.push_back(e.id);
        }
    }
    return ids;
}

QString ScreenWidget::title() const {
    auto c = controller_.lock();
    return c ? q(c->view().title) : QString();
}

QString ScreenWidget::rightBarButtonTitle() const {
    auto c = controller_.lock();
    return c && c->view().rightBarButtonTitle ? q(*c->view().rightBarButtonTitle) : QString();
}

// The bodyFont flag wins, then an explicit point size above zero, then a default for the kind. For
// example, a Button without a size gets 16 pt demibold, and a text field gets 17 pt.
QFont ScreenWidget::fontFor(const Element& e) const {
    if (e.bodyFont)
        return Theme::bodyFont();
    if (e.fontPointSize > 0)
        return Theme::font(e.fontPointSize);
    switch (e.kind) {
        case ElementKind::Label:
            return Theme::font(15, QFont::DemiBold);
        case ElementKind::Button:
            return Theme::font(16, QFont::DemiBold);
        case ElementKind::Table:
            return Theme::font(15);
        default:
            return Theme::font(17);
    }
}

void ScreenWidget::modelChanged(const std::string& id) {
    auto controller = controller_.lock();
    if (!controller)
        return;
    const ScreenModel& model = controller->view();
    // An empty id means the whole screen changed. If the ids are the same and in the same order,
    // the existing widgets are kept and refreshed. Any difference in the ids or their order
    // rebuilds every widget.
    if (id.empty()) {
        std::vector<std::string> ids;
        for (const Element& e : model.elements())
            ids.push_back(e.id);
        if (ids != builtIds_)
            build();
        else
            refreshAll();
        // Emitted only on a whole-screen change, so the bar rereads the title and right bar button
        // title.
        emit headerChanged();
        return;
    }
    if (const Element* e = model.find(id))
        refreshElement(*e);
}

void ScreenWidget::refreshAll() {
    auto controller = controller_.lock();
    if (!controller)
        return;
    const ScreenModel& model = controller->view();
    // The pixmap is reloaded only when the background's name changes. Clearing scaledBackground_
    // makes the next paint rescale it; an empty name clears the background.
    if (backgroundName_ != q(model.backgroundImage)) {
        backgroundName_ = q(model.backgroundImage);
        background_ = backgroundName_.isEmpty()
                          ? QPixmap()
                          : QPixmap(QStringLiteral(":/images/") + backgroundName_);
        scaledBackground_ = QPixmap();
        update();
    }
    // Heading and hint may change with the screen's state (a plan loaded meanwhile).
    if (content_) {
        const auto setIfChanged = [](QLabel* label, const QString& text) {
            if (label && label->text() != text)
                label->setText(text);
        };
        setIfChanged(content_->findChild<QLabel*>(QStringLiteral("screenHeading")),
                     q(model.heading));
        setIfChanged(content_->findChild<QLabel*>(QStringLiteral("screenHint")), q(model.hint));
    }
    for (const Element& e : model.elements())
        refreshElement(e);
}

void ScreenWidget::applyFonts() {
    Theme::refreshFonts(this);
    refreshAll();
    updateColumn();
}

int ScreenWidget::readableColumnWidth() {
    // The scale is clamped at 1 from below, so smaller text never narrows the column; at scale 1.3
    // the column is 1.3 times kReadableColumn.
    return static_cast<int>(kReadableColumn * std::max(1.0, Theme::textScale()));
}

void ScreenWidget::updateColumn() {
    // Centres the readable column, with at least kMargin on each side. A widget 1000 wide with a
    // 600 column gets 200 on each side.
    const int side = std::max(kMargin, (width() - readableColumnWidth()) / 2);
    if (auto* layout = content_ ? content_->layout() : nullptr) {
        QMargins m = layout->contentsMargins();
        // Margins are set only when they differ, so a resize that keeps them causes no relayout.
        if (m.left() != side || m.right() != side)
            layout->setContentsMargins(side, m.top(), side, m.bottom());
    }
    if (auto* layout = footer_ ? footer_->layout() : nullptr) {
        QMargins m = layout->contentsMargins();
        if (m.left() != side || m.right() != side)
            layout->setContentsMargins(side, m.top(), side, m.bottom());
    }
}

void ScreenWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateColumn();
}

void ScreenWidget::refreshElement(const Element& e) {
    QWidget* w = elementWidget(e.id);
    if (!w)
        return;
    // The screens redraw whole views on every report of the box (a poll every 2 s): whatever did
    // not change is left alone, so that an idle handset lays out no text.
    const QString text = q(e.text);
    if (w->isEnabled() != e.enabled)
        w->setEnabled(e.enabled);
    if (const QFont font = fontFor(e); w->font() != font)
        w->setFont(font);  // a font change lays the widget out again by itself
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (b->text() != text)
            b->setText(text);
        // A port button's caption, detail and tone are passed on every refresh, without first
        // checking whether they changed.
        if (auto* port = qobject_cast<PortButton*>(b)) {
            port->setCaption(q(e.caption));
            port->setDetail(q(e.detail));
            port->setTone(e.tone);
        } else if (qobject_cast<SwitchButton*>(b)) {
            // A value of 0.5 or more shows the switch as on.
            if (const bool on = e.value >= 0.5; b->isChecked() != on)
                b->setChecked(on);
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (edit->text() != text)
            edit->setText(text);
    } else if (auto* area = qobject_cast<QPlainTextEdit*>(w)) {
        if (area->toPlainText() != text)
            area->setPlainText(text);
    } else if (auto* table = qobject_cast<TableCard*>(w)) {
        table->setTable(e.columns, e.rows);
    } else if (auto* bar = qobject_cast<QProgressBar*>(w)) {
        // The value is clamped to 0..1 and scaled to kProgressSteps with rounding, so 0.5 fills
        // half the steps.
        bar->setValue(static_cast<int>(std::clamp(e.value, 0.0, 1.0) * kProgressSteps + 0.5));
        // The bar's own text would read a percentage; the screen says what it counts.
        QString shown = text;
        // Each % is doubled so the bar shows it literally, instead of reading it as the start of a
        // placeholder such as %p.
        bar->setFormat(shown.replace(QLatin1Char('%'), QStringLiteral("%%")));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        // A label with nothing to say takes no room.
        if (e.kind == ElementKind::Label)
            label->setVisible(!text.isEmpty());
        const qreal dpr = devicePixelRatioF();
        // The key includes the device pixel ratio, so moving to a display with another ratio
        // reloads and rescales the image. The same name and ratio skip the reload.
        const QString imageKey = text + QLatin1Char('@') + QString::number(dpr);
        if (e.kind == ElementKind::Image && label->property("imageKey").toString() != imageKey) {
            label->setProperty("imageKey", imageKey);
            const QPixmap pixmap(QStringLiteral(":/images/") + text);
            QPixmap scaled;
            if (!pixmap.isNull()) {
                // The image is fitted into 200×200 logical pixels, counted in device pixels: at
                // ratio 2 it fits 400×400 and then reports ratio 2. A missing image leaves the
                // pixmap empty and clears the label.
                scaled = pixmap.scaled(QSize(200, 200) * dpr, Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation);
                scaled.setDevicePixelRatio(dpr);
            }
            label->setPixmap(scaled);
        } else if (e.kind != ElementKind::Image && label->text() != text) {
            label->setText(text);
        }
    }
    if (auto it = frames_.find(e.id); it != frames_.end()) {
        auto* box = static_cast<BorderedBox*>(it->second);
        if (e.kind == ElementKind::TextArea) {
            // Room for two lines of the field's text at any size.
            const int lines = 2 * QFontMetrics(w->font()).lineSpacing() + 24;
            const int height = std::max(kNameFieldHeight, lines);
            if (box->minimumHeight() != height || box->maximumHeight() != height)
                box->setFixedHeight(height);
        }
        const Rgb c = e.borderColour.value_or(Rgb{});
        // A corner radius of zero or less falls back to 12. The border width applies only when a
        // colour is given; otherwise the box is drawn with width 0.
        const double radius = e.cornerRadius > 0 ? e.cornerRadius : 12;
        box->setBorder(QColor(c.red, c.green, c.blue), e.borderColour ? e.borderWidth : 0, radius);
    }
}

void ScreenWidget::focusElement(const std::string& id) {
    // An empty id clears focus, but only when focus is inside this screen, and hides the input
    // method.
    if (id.empty()) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && content_ && content_->isAncestorOf(focus))
            focus->clearFocus();
        QGuiApplication::inputMethod()->hide();
        return;
    }
    QWidget* w = elementWidget(id);
    if (!w)
        return;
    w->setFocus(Qt::OtherFocusReason);
    // A line edit selects all, so typing replaces the text; a text area puts the cursor at the
    // end.
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->selectAll();
    else if (auto* area = qobject_cast<QPlainTextEdit*>(w))
        area->moveCursor(QTextCursor::End);
    QGuiApplication::inputMethod()->show();
    ensureFocusVisible();
    emit focusShown();
}

void ScreenWidget::setKeyboardInset(int pixels) {
    QMargins m = rootLayout_->contentsMargins();
    // The same inset needs no relayout and no deferred scroll.
    if (m.bottom() == pixels)
        return;
    m.setBottom(pixels);
    rootLayout_->setContentsMargins(m);
    // Scroll once the shorter viewport is laid out.
    QTimer::singleShot(0, this, [this] { ensureFocusVisible(); });
}

QWidget* ScreenWidget::visibleFrameOf(QWidget* widget) const {
    // A widget in the footer is its own frame. Null, or a widget outside both the content and the
    // footer, gives nullptr, and no scrolling follows.
    if (widget && footer_ && footer_->isAncestorOf(widget))
        return widget;
    if (!widget || !content_ || !content_->isAncestorOf(widget))
        return nullptr;
    // Text areas sit inside their border box: the whole box is what the operator sees.
    for (const auto& [id, frame] : frames_) {
        if (frame->isAncestorOf(widget))
            return frame;
    }
    return widget;
}

void ScreenWidget::ensureFocusVisible() {
    if (QWidget* target = visibleFrameOf(QApplication::focusWidget()))
        scroll_->ensureWidgetVisible(target, 16, 24);
}

void ScreenWidget::scrollToTop(QWidget* widget) {
    QWidget* target = visibleFrameOf(widget);
    if (!target)
        return;
    const int y = target->mapTo(content_, QPoint(0, 0)).y();
    // mapTo gives the target's top in content coordinates; scrolling there less kSpacing leaves
    // that much room above it.
    scroll_->verticalScrollBar()->setValue(y - kSpacing);
}

void ScreenWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (background_.isNull()) {
        p.fillRect(rect(), palette::kWindow);
        return;
    }
    // The background is cached in device pixels and rescaled only when the widget's size or ratio
    // changes.
    const QSize target = size() * devicePixelRatioF();
    if (scaledBackground_.isNull() || scaledBackground_.size() != target) {
        // Fill the screen, cropping what does not fit; keep the top edge.
        QPixmap s =
            background_.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // KeepAspectRatioByExpanding makes the image at least as large as the target in both
        // directions. The copy is centred horizontally and starts at y 0: a scaled width of 1200
        // for a target of 1000 starts at x 100.
        scaledBackground_ =
            s.copy((s.width() - target.width()) / 2, 0, target.width(), target.height());
        scaledBackground_.setDevicePixelRatio(devicePixelRatioF());
    }
    p.drawPixmap(0, 0, scaledBackground_);
}

bool ScreenWidget::eventFilter(QObject* watched, QEvent* event) {
    // Only presses on the content or viewport themselves count, not presses on child controls. The
    // event is not consumed.
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == content_ || watched == scroll_->viewport())) {
        withController([this](ViewController& c) { model_.tapBackground(c); });
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace amfield
