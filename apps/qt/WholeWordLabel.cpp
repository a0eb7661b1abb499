#include "apps/qt/WholeWordLabel.h"

#include <QPainter>

#include "apps/qt/Theme.h"

namespace amfield {

namespace {
constexpr int kBannerRadius = 12;
// The banner names the AM by its ESN: it shrinks much further before anything is elided.
constexpr double kBannerSmallest = 0.4;
constexpr double kLabelSmallest = 0.72;
}  // namespace

WholeWordLabel::WholeWordLabel(bool banner, QWidget* parent) : QLabel(parent), banner_(banner) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QMargins WholeWordLabel::padding() const {
    return banner_ ? QMargins(14, 12, 14, 12) : QMargins(0, 2, 0, 2);
}

WholeWordText WholeWordLabel::fitted(int width) const {
    return fitWholeWords(text(), font(), width - padding().left() - padding().right(),
                         banner_ ? kBannerSmallest : kLabelSmallest);
}

WholeWordText WholeWordLabel::shown() const {
    return fitted(width());
}

int WholeWordLabel::heightForWidth(int width) const {
    const int inner = width - padding().left() - padding().right();
    const WholeWordText t = fitted(width);
    return std::max(t.height(inner), QFontMetrics(t.font).height()) + padding().top() +
           padding().bottom();
}

QSize WholeWordLabel::sizeHint() const {
    const int width =
        fontMetrics().horizontalAdvance(text()) + padding().left() + padding().right() + 2;
    return {width, heightForWidth(width)};
}

QSize WholeWordLabel::minimumSizeHint() const {
    return {padding().left() + padding().right() + 40,
            fontMetrics().height() + padding().top() + padding().bottom()};
}

void WholeWordLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect inner = rect().marginsRemoved(padding());
    const WholeWordText t = fitted(width());
    Qt::Alignment align = Qt::AlignVCenter;
    if (banner_) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette::kNavigationBar);
        p.drawRoundedRect(QRectF(rect()), kBannerRadius, kBannerRadius);
        p.setPen(Qt::white);
        align |= Qt::AlignLeft;
    } else {
        p.setPen(palette::kSecondaryText);
        align |= Qt::AlignHCenter;
    }
    p.setFont(t.font);
    p.drawText(inner, static_cast<int>(align) | Qt::TextWordWrap, t.text);
}

}  // namespace amfield
