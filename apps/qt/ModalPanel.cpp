/*
 * Builds a dimmed full-window overlay holding a white card: a frameless scroll area for the body
 * and, under it, an optional row of buttons. setBody and setButtons fill the card and then call
 * relayout. relayout sizes the scroll area and the card from the body's height and the panel's
 * height, then places the card centred or clear of the avoid rectangle. Pressing a button hides
 * the panel before buttonClicked is emitted.
 */
#include "apps/qt/ModalPanel.h"

#include <QBoxLayout>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

#include "apps/qt/Theme.h"

namespace amfield {

namespace {
constexpr int kWindowMargin = 24;
constexpr int kSideMargin = 16;  // the least room left beside the card on a narrow window
constexpr int kButtonHeight = 50;
constexpr int kCardRadius = 16;
constexpr int kAvoidGap = 10;
}  // namespace

ModalPanel::ModalPanel(int cardWidth, QWidget* parent) : QWidget(parent), cardWidth_(cardWidth) {
    // Mouse events the panel does not take stay here instead of reaching the widgets underneath.
    setAttribute(Qt::WA_NoMousePropagation);
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("modalCard"));
    // Needed so that the style sheet's background and radius are painted on a plain QWidget.
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setStyleSheet(
        QStringLiteral("QWidget#modalCard { background: white; border-radius: %1px; }")
            .arg(kCardRadius));
    cardLayout_ = new QVBoxLayout(card_);
    cardLayout_->setContentsMargins(0, 0, 0, 0);
    cardLayout_->setSpacing(0);
    scroll_ = new QScrollArea(card_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll_->viewport()->setAutoFillBackground(false);
    cardLayout_->addWidget(scroll_);
}

int ModalPanel::cardWidthFor(double baseWidth, const QWidget* parent) {
    // Rounded to the nearest pixel: a base of 300 at a text scale of 1.25 wants 375.
    const int wanted = static_cast<int>(baseWidth * Theme::textScale() + 0.5);
    if (!parent)
        return wanted;
    const int room = parent->width() - 2 * kSideMargin;
    // The window's room caps the width, but a text scale below 1 never makes the card narrower
    // than the base. For a base of 300: at scale 1.25 in a 350-wide window, room is 318 and the
    // result is max(318, 300) = 318. At scale 0.8 in a 500-wide window, the result is max(240,
    // 300) = 300.
    return std::max(std::min(wanted, room), std::min(static_cast<int>(baseWidth), room));
}

void ModalPanel::setAvoidRect(const QRect& rect) {
    if (avoid_ == rect)
        return;
    avoid_ = rect;
    relayout();
    update();
}

bool ModalPanel::coversAvoidRect() const {
    return !avoid_.isNull() && card_->geometry().intersects(avoid_);
}

void ModalPanel::setBody(QWidget* body) {
    body_ = body;
    body_->setFixedWidth(cardWidth_);
    if (QLayout* layout = body_->layout())
        body_->setFixedHeight(layout->totalHeightForWidth(cardWidth_));
    body_->setAutoFillBackground(false);
    scroll_->setWidget(body_);
    // setWidget() turns background filling on; the card's white shows through.
    body_->setAutoFillBackground(false);
    relayout();
}

void ModalPanel::setButtons(const std::vector<QString>& titles, const std::vector<bool>& bold) {
    buttonRow_ = new QWidget(card_);
    QBoxLayout* row = titles.size() == 2 ? static_cast<QBoxLayout*>(new QHBoxLayout(buttonRow_))
                                         : new QVBoxLayout(buttonRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QString style = QStringLiteral(
        "QPushButton { background: white; color: %1; border: none; border-top: 1px solid %2; }"
        "QPushButton:pressed { background: #E9EEF4; }");
    // Walks from the end so the lowest bold index is the one left in defaultButton_. Bold {false,
    // true, true} gives 1; with no bold button it stays 0.
    for (std::size_t i = titles.size(); i-- > 0;) {
        if (i < bold.size() && bold[i])
            defaultButton_ = i;
    }
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto* b = new QPushButton(titles[i], buttonRow_);
        b->setObjectName(QStringLiteral("modalButton%1").arg(i));
        const QFont font =
            Theme::font(17, i < bold.size() && bold[i] ? QFont::DemiBold : QFont::Normal);
        b->setFixedHeight(std::max(kButtonHeight, QFontMetrics(font).height() + 24));
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        QString s = style.arg(palette::kAccent.name(), palette::kSeparator.name());
        if (titles.size() == 2 && i == 0)
            s += QStringLiteral("QPushButton { border-right: 1px solid %1; }")
                     .arg(palette::kSeparator.name());
        if (i + 1 == titles.size())
            s += QStringLiteral(
                     "QPushButton { border-bottom-left-radius: %1px;"
                     " border-bottom-right-radius: %1px; }")
                     .arg(kCardRadius);
        b->setStyleSheet(s);
        b->setFont(font);
        // Hiding first means handlers of buttonClicked see the panel already closed.
        connect(b, &QPushButton::clicked, this, [this, index = static_cast<int>(i)] {
            hide();
            emit buttonClicked(index);
        });
        row->addWidget(b);
        buttons_.push_back(b);
    }
    cardLayout_->addWidget(buttonRow_);
    relayout();
}

void ModalPanel::activateDefault() {
    if (defaultButton_ < buttons_.size())
        buttons_[defaultButton_]->click();
}

void ModalPanel::activateCancel() {
    if (!buttons_.empty())
        buttons_.front()->click();
}

void ModalPanel::resizeEvent(QResizeEvent*) {
    relayout();
}

void ModalPanel::relayout() {
    if (!body_)
        return;
    const int buttonsHeight = buttonRow_ ? buttonRow_->sizeHint().height() : 0;
    const int bodyHeight = body_->height();
    // The body is given at least 120 pixels, even in a very short window. With a height of 600 and
    // buttons 50 high, available = 600 - 48 - 50 = 502, so a 700-pixel body shows 502 pixels and
    // gets the scroll bar.
    const int available = std::max(120, height() - 2 * kWindowMargin - buttonsHeight);
    const int shown = std::min(bodyHeight, available);
    // A vertical scroll bar appears only when the body had to be cut.
    const int scrollBar = bodyHeight > available ? 10 : 0;
    scroll_->setVerticalScrollBarPolicy(bodyHeight > available ? Qt::ScrollBarAlwaysOn
                                                               : Qt::ScrollBarAlwaysOff);
    // The card widens by the scroll bar's 10 pixels, so the body keeps its laid-out width.
    scroll_->setFixedSize(cardWidth_ + scrollBar, shown);
    card_->setFixedSize(cardWidth_ + scrollBar, shown + buttonsHeight);
    const int x = (width() - card_->width()) / 2;
    const int centred = (height() - card_->height()) / 2;
    int y = centred;
    if (!avoid_.isNull() && QRect(x, centred, card_->width(), card_->height()).intersects(avoid_)) {
        // Below the field, else above it, whichever keeps the card inside the window.
        const int below = avoid_.bottom() + 1 + kAvoidGap;
        const int above = avoid_.top() - kAvoidGap - card_->height();
        // Below needs the card's bottom at least 10 pixels inside the window; above needs its top
        // at least 10 from the window's top. When neither fits, the card stays centred over the
        // field.
        if (below + card_->height() <= height() - kAvoidGap)
            y = below;
        else if (above >= kAvoidGap)
            y = above;
    }
    card_->move(x, y);
}

void ModalPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette::kDim);
    // A soft shadow under the card.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Four rings, each one pixel wider and shifted 3 pixels down, each at alpha 12, so the overlap
    // darkens toward the card's edge.
    for (int i = 1; i <= 4; ++i) {
        p.setBrush(QColor(0, 0, 0, 12));
        p.drawRoundedRect(QRectF(card_->geometry()).adjusted(-i, -i + 3, i, i + 3), kCardRadius + i,
                          kCardRadius + i);
    }
}

void ModalPanel::mousePressEvent(QMouseEvent* event) {
    event->accept();  // a modal panel takes every touch outside its card too
}

}  // namespace amfield
