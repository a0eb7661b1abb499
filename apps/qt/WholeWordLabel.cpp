/*
 * Draws a plain, non-selectable label in one of four looks, each with its own padding, colours and
 * alignment. fitted() is the one place that chooses text and font for a width: an alert wraps at
 * its own size and breaks overlong words, the other looks shrink the font down to a floor and
 * elide words in the middle beyond it. heightForWidth(), shown() and paintEvent() all go through
 * fitted(), so the measured height matches what is drawn.
 */
#include "apps/qt/WholeWordLabel.h"

#include <QPainter>

#include "apps/qt/Theme.h"

namespace amfield {

namespace {
constexpr int kBannerRadius = 12;
// The banner names the AM by its ESN: it shrinks much further before anything is elided.
constexpr double kBannerSmallest = 0.4;
// Other looks stop shrinking at 72% of their size; a 17-pixel font goes no lower than ceil(12.24)
// = 13.
constexpr double kLabelSmallest = 0.72;
}  // namespace

WholeWordLabel::WholeWordLabel(Look look, QWidget* parent) : QLabel(parent), look_(look) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QMargins WholeWordLabel::padding() const {
    switch (look_) {
        case Look::Banner:
            return {14, 12, 14, 12};
        case Look::Note:
            return {0, 2, 0, 2};
        case Look::Message:
        case Look::Alert:
            break;
    }
    return {};
}

WholeWordText WholeWordLabel::fitted(int width) const {
    if (look_ == Look::Alert)
        return wrapWholeWords(text(), font());
    // The width given to the fitting excludes the horizontal padding, so a 300-wide banner fits
    // its text in 272.
    return fitWholeWords(text(), font(), width - padding().left() - padding().right(),
                         look_ == Look::Banner ? kBannerSmallest : kLabelSmallest);
}

WholeWordText WholeWordLabel::shown() const {
    return fitted(width());
}

int WholeWordLabel::heightForWidth(int width) const {
    const int inner = width - padding().left() - padding().right();
    const WholeWordText t = fitted(width);
    // At least one line high, so an empty text still reserves a line.
    return std::max(t.height(inner), QFontMetrics(t.font).height()) + padding().top() +
           padding().bottom();
}

QSize WholeWordLabel::sizeHint() const {
    const int width =
        fontMetrics().horizontalAdvance(text()) + padding().left() + padding().right() + 2;
    return {width, heightForWidth(width)};
}

QSize WholeWordLabel::minimumSizeHint() const {
    // Room for 40 pixels of text and one line, plus the padding.
    return {padding().left() + padding().right() + 40,
            fontMetrics().height() + padding().top() + padding().bottom()};
}

void WholeWordLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect inner = rect().marginsRemoved(padding());
    const WholeWordText t = fitted(width());
    Qt::Alignment align;
    switch (look_) {
        case Look::Banner:
            p.setPen(Qt::NoPen);
            p.setBrush(palette::kNavigationBar);
            p.drawRoundedRect(QRectF(rect()), kBannerRadius, kBannerRadius);
            p.setPen(Qt::white);
            align = Qt::AlignLeft | Qt::AlignVCenter;
            break;
        case Look::Note:
            p.setPen(palette::kSecondaryText);
            align = Qt::AlignHCenter | Qt::AlignVCenter;
            break;
        case Look::Message:
            p.setPen(palette().color(QPalette::WindowText));
            align = Qt::AlignLeft | Qt::AlignTop;
            break;
        case Look::Alert:
            p.setPen(palette().color(QPalette::WindowText));
            align = Qt::AlignHCenter | Qt::AlignTop;
            break;
    }
    t.draw(p, inner, align);
}

}  // namespace amfield
