#include "apps/qt/NavigationBar.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "apps/qt/Theme.h"

namespace amfield {

namespace {

constexpr int kSideMargin = 8;
constexpr int kMinimumButtonHeight = 44;
constexpr int kLongestBackTitle = 110;  // at the default text size; longer titles read "Back"
constexpr int kTitleGap = 4;
const QString kBackArrow = QStringLiteral("\u2039 ");

QPushButton* barButton(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);  // a click does not move the focus
    b->setAutoDefault(true);          // Return presses it too, not only Space
    // The focus ring is white on the dark bar; the transparent border keeps the size steady.
    b->setStyleSheet(
        QStringLiteral("QPushButton { color: #A9D3FF; background: transparent;"
                       " border: 2px solid transparent; border-radius: 8px; padding: 0 8px; }"
                       "QPushButton:pressed { color: white; }"
                       "QPushButton[focusShown=\"true\"]:focus { color: white;"
                       " border-color: white; }"));
    return b;
}

}  // namespace

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent),
      title_(new QLabel(this)),
      back_(barButton(this, "backButton")),
      right_(barButton(this, "rightBarButton")) {
    setFixedHeight(kMinimumHeight);
    title_->setObjectName(QStringLiteral("navigationTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    QPalette p = title_->palette();
    p.setColor(QPalette::WindowText, palette::kNavigationText);
    title_->setPalette(p);
    connect(back_, &QPushButton::clicked, this, &NavigationBar::backPressed);
    connect(right_, &QPushButton::clicked, this, &NavigationBar::rightPressed);
    back_->hide();
    right_->hide();
    applyFonts();
}

void NavigationBar::showFocus(bool shown) {
    for (QPushButton* b : {back_, right_}) {
        b->setProperty("focusShown", shown);
        // A property in a style sheet's selector takes effect when the style is applied again.
        b->style()->unpolish(b);
        b->style()->polish(b);
        b->update();
    }
}

void NavigationBar::applyFonts() {
    const QFont body = Theme::bodyFont();
    QFont bold = body;
    bold.setWeight(QFont::DemiBold);
    title_->setFont(bold);
    back_->setFont(body);
    right_->setFont(body);
    // Grows with the text so that a large size is never cut at the top or bottom.
    setFixedHeight(std::max(kMinimumHeight, QFontMetrics(body).height() + 24));
    relayout();
}

void NavigationBar::setContent(const QString& title, const QString& backTitle,
                               const QString& rightTitle) {
    fullTitle_ = title;
    backTitle_ = backTitle;
    back_->setVisible(!backTitle.isEmpty());
    right_->setText(rightTitle);
    right_->setVisible(!rightTitle.isEmpty());
    relayout();
}

QString NavigationBar::title() const {
    return fullTitle_;
}

QString NavigationBar::shownTitle() const {
    return title_->text();
}

void NavigationBar::resizeEvent(QResizeEvent*) {
    relayout();
}

void NavigationBar::relayout() {
    const int buttonHeight = std::max(kMinimumButtonHeight, height() - 12);
    const int y = (height() - buttonHeight) / 2;
    int leftEdge = kSideMargin;
    int rightEdge = width() - kSideMargin;
    if (right_->isVisibleTo(this)) {
        const int w = right_->sizeHint().width();
        right_->setGeometry(width() - kSideMargin - w, y, w, buttonHeight);
        rightEdge = width() - kSideMargin - w;
    }
    if (back_->isVisibleTo(this)) {
        // "‹ AM State" while it is short and leaves the title a third of the bar, else
        // "‹ Back": the control is never cut.
        const QFontMetrics fm(back_->font());
        const int room = std::max(0, std::min(width() / 3, rightEdge - leftEdge - width() / 3));
        const bool longTitle =
            fm.horizontalAdvance(backTitle_) > kLongestBackTitle * Theme::textScale();
        back_->setText(kBackArrow + (longTitle ? backWord_ : backTitle_));
        if (back_->sizeHint().width() > room)
            back_->setText(kBackArrow + backWord_);
        const int w = back_->sizeHint().width();
        back_->setGeometry(kSideMargin, y, w, buttonHeight);
        leftEdge = kSideMargin + w;
    }
    // Centred on the bar when it fits there, else in the room between the buttons, elided.
    const int left = leftEdge + kTitleGap;
    const int right = std::max(left, rightEdge - kTitleGap);
    const QFontMetrics fm(title_->font());
    const int wanted = fm.horizontalAdvance(fullTitle_) + 2;
    QRect titleRect((width() - wanted) / 2, 0, wanted, height());
    if (titleRect.left() < left || titleRect.right() > right)
        titleRect = QRect(left, 0, right - left, height());
    title_->setGeometry(titleRect);
    title_->setText(fm.elidedText(fullTitle_, Qt::ElideRight, titleRect.width()));
}

void NavigationBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette::kNavigationBar);
    p.setPen(QColor(0, 0, 0, 60));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

}  // namespace amfield
