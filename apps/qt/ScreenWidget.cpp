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
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "apps/qt/ActionButton.h"
#include "apps/qt/BorderedBox.h"
#include "apps/qt/DisclosureRow.h"
#include "apps/qt/NameField.h"
#include "apps/qt/PortButton.h"
#include "apps/qt/Theme.h"
#include "apps/qt/WholeWordLabel.h"

namespace amfield {

namespace {

constexpr int kMargin = 16;
constexpr int kSpacing = 12;
// The widest the content grows at the default text size: on a wide window the screen keeps a
// phone's proportions in a centred column instead of stretching its fields across it.
constexpr int kReadableColumn = 560;
constexpr int kNameFieldHeight = 88;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

bool isInput(ElementKind kind) {
    return kind == ElementKind::TextField || kind == ElementKind::TextArea;
}

ActionButton::Role buttonRole(const Element& e) {
    switch (e.role) {
        case ElementRole::Primary:
            return ActionButton::Role::Primary;
        case ElementRole::Destructive:
            return ActionButton::Role::Destructive;
        default:
            return ActionButton::Role::Secondary;
    }
}

// A white rounded card grouping fields or rows.
QWidget* card(QWidget* parent, QVBoxLayout** layout, int margin) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("card"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("QWidget#card { background: white; border: 1px solid %1;"
                                    " border-radius: 14px; }")
                         .arg(palette::kSeparator.name()));
    *layout = new QVBoxLayout(w);
    (*layout)->setContentsMargins(margin, margin, margin, margin);
    (*layout)->setSpacing(margin == 0 ? 0 : 6);
    return w;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    Theme::setFont(l, 13, QFont::DemiBold);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, palette::kSecondaryText);
    l->setPalette(p);
    return l;
}

}  // namespace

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
    scroll_->viewport()->installEventFilter(this);
    rootLayout_->addWidget(scroll_);

    ScreenModel& view = controller->view();
    view.onChange = [this](const std::string& id) { modelChanged(id); };
    view.onFocus = [this](const std::string& id) { focusElement(id); };
    build();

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

void ScreenWidget::build() {
    auto controller = controller_.lock();
    if (!controller)
        return;
    const ScreenModel& model = controller->view();

    if (content_) {
        // May run inside a handler of one of the old widgets: let them go later.
        scroll_->takeWidget();
        content_->hide();
        content_->deleteLater();
    }
    widgets_.clear();
    frames_.clear();
    builtIds_.clear();

    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("content"));
    content_->setAutoFillBackground(false);
    content_->installEventFilter(this);
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(kMargin, kMargin + 4, kMargin, kMargin + 8);
    layout->setSpacing(kSpacing);

    const bool headed = !model.heading.empty();
    if (headed) {
        auto* heading = new QLabel(q(model.heading), content_);
        heading->setObjectName(QStringLiteral("screenHeading"));
        heading->setTextFormat(Qt::PlainText);
        Theme::setFont(heading, 22, QFont::Bold);
        auto* hint = new QLabel(q(model.hint), content_);
        hint->setObjectName(QStringLiteral("screenHint"));
        hint->setTextFormat(Qt::PlainText);
        hint->setWordWrap(true);
        Theme::setFont(hint, 14);
        QPalette p = hint->palette();
        p.setColor(QPalette::WindowText, palette::kSecondaryText);
        hint->setPalette(p);
        layout->addWidget(heading);
        layout->addWidget(hint);
        layout->addSpacing(6);
    }

    QVBoxLayout* formLayout = nullptr;  // the card being filled with fields
    QVBoxLayout* rowsLayout = nullptr;  // the card being filled with rows
    QGridLayout* tiles = nullptr;       // secondary buttons, two to a line
    std::vector<DisclosureRow*> rows;
    bool expanding = false;
    bool beforeOtherKinds = !headed;  // labels above everything else head the screen
    // On a form the main action stays in reach under the scrolling fields.
    bool hasInputs = false;
    for (const Element& e : model.elements())
        hasInputs = hasInputs || isInput(e.kind);
    QWidget* footer = nullptr;
    bool hasImage = false;
    for (const Element& e : model.elements())
        hasImage = hasImage || e.kind == ElementKind::Image;
    if (hasImage)
        layout->addStretch(1);
    int rowIndex = 0;
    int tileIndex = 0;

    // Runs of four or more plain buttons read best as a grid of tiles.
    auto runOfSecondaryButtons = [&](std::size_t from) {
        std::size_t n = 0;
        for (std::size_t k = from; k < model.elements().size(); ++k) {
            const Element& e = model.elements()[k];
            if (e.kind != ElementKind::Button || e.role == ElementRole::Primary ||
                e.role == ElementRole::PortCard)
                break;
            ++n;
        }
        return n;
    };
    std::size_t tileRunLeft = 0;

    for (std::size_t i = 0; i < model.elements().size(); ++i) {
        const Element& e = model.elements()[i];
        builtIds_.push_back(e.id);
        if (!isInput(e.kind))
            formLayout = nullptr;
        if (e.kind != ElementKind::Row)
            rowsLayout = nullptr;
        if (e.kind != ElementKind::Label)
            beforeOtherKinds = false;

        switch (e.kind) {
            case ElementKind::Label:
                layout->addWidget(createLabel(e, beforeOtherKinds));
                break;
            case ElementKind::Button: {
                if (e.role == ElementRole::PortCard) {
                    auto* b = new PortButton(q(e.badge), content_);
                    b->setObjectName(q(e.id));
                    connect(b, &QPushButton::clicked, this, [this, id = e.id] {
                        withController([&](ViewController& c) { model_.press(c, id); });
                    });
                    widgets_[e.id] = b;
                    layout->addWidget(b);
                    break;
                }
                if (tileRunLeft == 0) {
                    const std::size_t run = runOfSecondaryButtons(i);
                    if (run >= 4) {
                        tileRunLeft = run;
                        tiles = new QGridLayout;
                        tiles->setHorizontalSpacing(10);
                        tiles->setVerticalSpacing(10);
                        tiles->setColumnStretch(0, 1);
                        tiles->setColumnStretch(1, 1);
                        tileIndex = 0;
                        layout->addLayout(tiles);
                    }
                }
                QWidget* b = createButton(e);
                if (hasInputs && e.role == ElementRole::Primary) {
                    if (!footer) {
                        // Parented when it is laid out, after the fields: the Tab order
                        // reaches the main action last.
                        footer = new QWidget;
                        footer->setObjectName(QStringLiteral("footer"));
                        footer->setAttribute(Qt::WA_StyledBackground);
                        footer->setStyleSheet(
                            QStringLiteral("QWidget#footer { background: rgba(246, 248, 251, 235);"
                                           " border-top: 1px solid %1; }")
                                .arg(palette::kSeparator.name()));
                        auto* fl = new QVBoxLayout(footer);
                        fl->setContentsMargins(kMargin, 10, kMargin, 12);
                    }
                    b->setParent(footer);
                    footer->layout()->addWidget(b);
                } else if (tileRunLeft > 0) {
                    tiles->addWidget(b, tileIndex / 2, tileIndex % 2);
                    ++tileIndex;
                    --tileRunLeft;
                } else {
                    layout->addWidget(b);
                }
                break;
            }
            case ElementKind::TextField:
            case ElementKind::TextArea: {
                if (!formLayout)
                    layout->addWidget(card(content_, &formLayout, 14));
                else
                    formLayout->addSpacing(6);
                if (!e.placeholder.empty())
                    formLayout->addWidget(caption(q(e.placeholder), content_));
                if (e.kind == ElementKind::TextField) {
                    auto* edit = new QLineEdit(content_);
                    edit->setObjectName(q(e.id));
                    edit->setMinimumHeight(44);
                    edit->setStyleSheet(
                        QStringLiteral(
                            "QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px;"
                            " padding: 4px 10px; color: %3; }"
                            "QLineEdit:focus { border: 2px solid %4; padding: 3px 9px; }")
                            .arg(QColor(0xF7, 0xF9, 0xFB).name(), palette::kSeparator.name(),
                                 palette::kText.name(), palette::kAccent.name()));
                    if (e.inputHint == InputHint::NumbersAndPunctuation)
                        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly |
                                                  Qt::ImhNoPredictiveText);
                    edit->setText(q(e.text));
                    connect(edit, &QLineEdit::textChanged, this,
                            [this, id = e.id](const QString& text) {
                                withController([&](ViewController& c) {
                                    model_.edit(c, id, text.toStdString());
                                });
                            });
                    widgets_[e.id] = edit;
                    formLayout->addWidget(edit);
                } else {
                    auto* edit = new NameField(content_);
                    edit->setObjectName(q(e.id));
                    edit->setFrameShape(QFrame::NoFrame);
                    edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; }"));
                    edit->setPlainText(q(e.text));
                    auto* box = new BorderedBox(edit, content_);
                    box->setFixedHeight(kNameFieldHeight);
                    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, id = e.id] {
                        withController([&](ViewController& c) {
                            model_.edit(c, id, edit->toPlainText().toStdString());
                        });
                    });
                    widgets_[e.id] = edit;
                    frames_[e.id] = box;
                    formLayout->addWidget(box);
                }
                break;
            }
            case ElementKind::TextView:
                layout->addWidget(createTextView(e), 1);
                expanding = true;
                break;
            case ElementKind::Image:
                layout->addWidget(createImage(e));
                break;
            case ElementKind::Row: {
                if (!rowsLayout) {
                    layout->addWidget(card(content_, &rowsLayout, 0));
                    rows.clear();
                }
                auto* row = new DisclosureRow(content_);
                row->setObjectName(q(e.id));
                row->setText(q(e.text));
                connect(row, &DisclosureRow::clicked, this, [this, index = rowIndex] {
                    withController([&](ViewController& c) { model_.selectRow(c, index); });
                });
                if (!rows.empty())
                    rows.back()->setSeparatorBelow(true);
                rows.push_back(row);
                widgets_[e.id] = row;
                rowsLayout->addWidget(row);
                ++rowIndex;
                break;
            }
        }
    }
    if (!expanding)
        layout->addStretch(hasImage ? 2 : 1);

    scroll_->setWidget(content_);
    // setWidget() turns background filling on; the screen's background image shows through.
    content_->setAutoFillBackground(false);
    if (footer_) {
        footer_->hide();
        footer_->deleteLater();
    }
    footer_ = footer;
    if (footer_)
        rootLayout_->addWidget(footer_);
    refreshAll();
    updateColumn();
}

QWidget* ScreenWidget::createButton(const Element& e) {
    auto* b = new ActionButton(buttonRole(e), content_);
    b->setObjectName(q(e.id));
    connect(b, &QPushButton::clicked, this,
            [this, id = e.id] { withController([&](ViewController& c) { model_.press(c, id); }); });
    widgets_[e.id] = b;
    return b;
}

QWidget* ScreenWidget::createLabel(const Element& e, bool header) {
    // Labels above everything else name the screen's subject (the AM's port and ESN): a banner.
    auto* l = new WholeWordLabel(header ? WholeWordLabel::Look::Banner : WholeWordLabel::Look::Note,
                                 content_);
    l->setObjectName(q(e.id));
    widgets_[e.id] = l;
    return l;
}

QWidget* ScreenWidget::createImage(const Element& e) {
    auto* l = new QLabel(content_);
    l->setObjectName(q(e.id));
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumHeight(200);
    widgets_[e.id] = l;
    return l;
}

QWidget* ScreenWidget::createTextView(const Element& e) {
    auto* view = new QPlainTextEdit(content_);
    view->setObjectName(q(e.id));
    view->setReadOnly(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: %1; }")
                            .arg(palette::kText.name()));
    view->setMinimumHeight(220);
    view->document()->setDocumentMargin(10);
    auto* box = new BorderedBox(view, content_);
    widgets_[e.id] = view;
    frames_[e.id] = box;
    return box;
}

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
        default:
            return Theme::font(17);
    }
}

void ScreenWidget::modelChanged(const std::string& id) {
    auto controller = controller_.lock();
    if (!controller)
        return;
    const ScreenModel& model = controller->view();
    if (id.empty()) {
        std::vector<std::string> ids;
        for (const Element& e : model.elements())
            ids.push_back(e.id);
        if (ids != builtIds_)
            build();
        else
            refreshAll();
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
    if (backgroundName_ != q(model.backgroundImage)) {
        backgroundName_ = q(model.backgroundImage);
        background_ = backgroundName_.isEmpty()
                          ? QPixmap()
                          : QPixmap(QStringLiteral(":/images/") + backgroundName_);
        scaledBackground_ = QPixmap();
        update();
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
    return static_cast<int>(kReadableColumn * std::max(1.0, Theme::textScale()));
}

void ScreenWidget::updateColumn() {
    const int side = std::max(kMargin, (width() - readableColumnWidth()) / 2);
    if (auto* layout = content_ ? content_->layout() : nullptr) {
        QMargins m = layout->contentsMargins();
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
    const QString text = q(e.text);
    w->setEnabled(e.enabled);
    w->setFont(fontFor(e));
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (b->text() != text)
            b->setText(text);
        if (auto* port = qobject_cast<PortButton*>(b))
            port->setCaption(q(e.caption));
        b->updateGeometry();
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (edit->text() != text)
            edit->setText(text);
    } else if (auto* area = qobject_cast<QPlainTextEdit*>(w)) {
        if (area->toPlainText() != text)
            area->setPlainText(text);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        // A label with nothing to say takes no room.
        if (e.kind == ElementKind::Label)
            label->setVisible(!text.isEmpty());
        if (e.kind == ElementKind::Image) {
            const QPixmap pixmap(QStringLiteral(":/images/") + text);
            const qreal dpr = devicePixelRatioF();
            QPixmap scaled;
            if (!pixmap.isNull()) {
                scaled = pixmap.scaled(QSize(200, 200) * dpr, Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation);
                scaled.setDevicePixelRatio(dpr);
            }
            label->setPixmap(scaled);
        } else if (label->text() != text) {
            label->setText(text);
        }
    }
    if (auto it = frames_.find(e.id); it != frames_.end()) {
        auto* box = static_cast<BorderedBox*>(it->second);
        if (e.kind == ElementKind::TextArea) {
            // Room for two lines of the field's text at any size.
            const int lines = 2 * QFontMetrics(w->font()).lineSpacing() + 24;
            box->setFixedHeight(std::max(kNameFieldHeight, lines));
        }
        const Rgb c = e.borderColour.value_or(Rgb{});
        const double radius = e.cornerRadius > 0 ? e.cornerRadius : 12;
        box->setBorder(QColor(c.red, c.green, c.blue), e.borderColour ? e.borderWidth : 0, radius);
    }
}

void ScreenWidget::focusElement(const std::string& id) {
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
    if (m.bottom() == pixels)
        return;
    m.setBottom(pixels);
    rootLayout_->setContentsMargins(m);
    // Scroll once the shorter viewport is laid out.
    QTimer::singleShot(0, this, [this] { ensureFocusVisible(); });
}

QWidget* ScreenWidget::visibleFrameOf(QWidget* widget) const {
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
    scroll_->verticalScrollBar()->setValue(y - kSpacing);
}

void ScreenWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (background_.isNull()) {
        p.fillRect(rect(), palette::kWindow);
        return;
    }
    const QSize target = size() * devicePixelRatioF();
    if (scaledBackground_.isNull() || scaledBackground_.size() != target) {
        // Fill the screen, cropping what does not fit; keep the top edge.
        QPixmap s =
            background_.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        scaledBackground_ =
            s.copy((s.width() - target.width()) / 2, 0, target.width(), target.height());
        scaledBackground_.setDevicePixelRatio(devicePixelRatioF());
    }
    p.drawPixmap(0, 0, scaledBackground_);
}

bool ScreenWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == content_ || watched == scroll_->viewport())) {
        withController([this](ViewController& c) { model_.tapBackground(c); });
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace amfield
