#include "apps/qt/NavigationBar.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "apps/qt/Theme.h"

namespace amfield {

namespace {

constexpr int kSideMargin = 8;
constexpr int kButtonHeight = 44;

QPushButton* barButton(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(
        QStringLiteral("QPushButton { color: #A9D3FF; background: transparent;"
                       " border: none; padding: 0 8px; }"
                       "QPushButton:pressed { color: white; }"));
    return b;
}

}  // namespace

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent),
      title_(new QLabel(this)),
      back_(barButton(this, "backButton")),
      right_(barButton(this, "rightBarButton")) {
    setFixedHeight(kHeight);
    title_->setObjectName(QStringLiteral("navigationTitle"));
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

void NavigationBar::applyFonts() {
    title_->setFont(Theme::font(Theme::bodyPixelSize(), QFont::DemiBold));
    const QFont buttons = Theme::font(Theme::bodyPixelSize());
    back_->setFont(buttons);
    right_->setFont(buttons);
    relayout();
}

void NavigationBar::setContent(const QString& title, const QString& backTitle,
                               const QString& rightTitle) {
    fullTitle_ = title;
    // "‹" followed by the previous screen's title, like the handset's own back control.
    back_->setText(QStringLiteral("\u2039 ") + backTitle);
    back_->setVisible(!backTitle.isEmpty());
    right_->setText(rightTitle);
    right_->setVisible(!rightTitle.isEmpty());
    relayout();
}

QString NavigationBar::title() const {
    return fullTitle_;
}

void NavigationBar::resizeEvent(QResizeEvent*) {
    relayout();
}

void NavigationBar::relayout() {
    const int y = (height() - kButtonHeight) / 2;
    int leftEdge = kSideMargin;
    int rightEdge = width() - kSideMargin;
    const int maxButton = width() / 3;
    if (back_->isVisibleTo(this)) {
        const int w = std::min(maxButton, back_->sizeHint().width());
        back_->setGeometry(kSideMargin, y, w, kButtonHeight);
        // Elide the back title rather than let it push into the title.
        leftEdge = kSideMargin + w;
    }
    if (right_->isVisibleTo(this)) {
        const int w = std::min(maxButton, right_->sizeHint().width());
        right_->setGeometry(width() - kSideMargin - w, y, w, kButtonHeight);
        rightEdge = width() - kSideMargin - w;
    }
    // Centre the title on the bar; shrink symmetrically when a button is wide.
    const int half = std::max(0, std::min(width() / 2 - leftEdge, rightEdge - width() / 2) - 4);
    title_->setGeometry(width() / 2 - half, 0, 2 * half, height());
    title_->setText(title_->fontMetrics().elidedText(fullTitle_, Qt::ElideRight, 2 * half));
}

void NavigationBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette::kNavigationBar);
    p.setPen(QColor(0, 0, 0, 60));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

}  // namespace amfield
