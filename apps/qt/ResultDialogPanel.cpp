/*
 * Lays out the result dialog's content view by hand. The title and message are placed from
 * ResultDialogGeometry measures scaled by the text scale, the message height is measured from its
 * whole-word wrapping, and the view is fixed to fit both. One enabled button is added for each of
 * the dialog's button titles.
 */
#include "apps/qt/ResultDialogPanel.h"

#include <QFontMetrics>
#include <QLabel>
#include <cmath>

#include "apps/qt/Theme.h"
#include "apps/qt/WholeWordLabel.h"

namespace amfield {

namespace {
using G = ResultDialogGeometry;

// Rounds to the nearest whole pixel: 9.5 becomes 10.
int px(double points) {
    return static_cast<int>(std::lround(points));
}
}  // namespace

int ResultDialogPanel::messageTextHeight(const QString& message, const QFont& font,
                                         int layoutWidth) {
    return fitWholeWords(message, font, layoutWidth).height(layoutWidth);
}

ResultDialogPanel::ResultDialogPanel(std::shared_ptr<ResultDialogView> dialog, QWidget* parent)
    : ModalPanel(cardWidthFor(G::kContentWidth, parent), parent), dialog_(std::move(dialog)) {
    setObjectName(QStringLiteral("resultDialog"));
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("resultDialogContent"));

    // The content view's measures scale with the text; its width may be narrowed to the window.
    const double scale = Theme::textScale();
    // at scales a geometry measure by the text scale and rounds it; at scale 1.5, 10 points
    // becomes 15.
    auto at = [scale](double points) { return px(points * scale); };
    const int width = cardWidthFor(G::kContentWidth, parent);
    const int sideMargin = at(G::kMessageX);
    // The inner margin is half the gap between message width and layout width: with 260 and 240,
    // that is 10 at scale 1.
    const int layoutMargin = at((G::kMessageWidth - G::kMessageLayoutWidth) / 2);

    QPalette black = content_->palette();
    black.setColor(QPalette::WindowText, Qt::black);

    title_ = new QLabel(QString::fromStdString(dialog_->title()), content_);
    title_->setObjectName(QStringLiteral("resultDialogTitle"));
    title_->setTextFormat(Qt::PlainText);
    Theme::setFont(title_, G::kTitleFontPoints, QFont::DemiBold);
    title_->setPalette(black);
    title_->setWordWrap(true);
    title_->setAlignment(Qt::AlignCenter);
    // The title keeps at least its scaled nominal height, and grows if its wrapped text needs more
    // at the card width.
    const int titleHeight = std::max(at(G::kTitleHeight), title_->heightForWidth(width));
    title_->setGeometry(px(G::kTitleX), at(G::kTitleY), width, titleHeight);

    const QString message = QString::fromStdString(dialog_->message());
    const QFont messageFont = Theme::font(G::kMessageFontPoints);
    const int messageWidth = width - 2 * sideMargin;
    // Measured in the layout width, the message width less both inner margins. At scale 1 with a
    // 280 card: 280 − 2·10 = 260, and 260 − 2·10 = 240.
    const int messageHeight =
        messageTextHeight(message, messageFont, messageWidth - 2 * layoutMargin);
    // Wrapped at spaces only: an ESN or a MAC in the text is never broken across lines.
    message_ = new WholeWordLabel(WholeWordLabel::Look::Message, content_);
    message_->setText(message);
    message_->setObjectName(QStringLiteral("resultDialogMessage"));
    Theme::setFont(message_, G::kMessageFontPoints);
    message_->setPalette(black);
    const int messageTop =
        title_->geometry().bottom() + 1 + at(G::kMessageY - G::kTitleY - G::kTitleHeight);
    message_->setGeometry(sideMargin, messageTop, messageWidth, messageHeight);

    // Fixed height: the message's bottom plus the scaled bottom margin.
    content_->setFixedSize(width, messageTop + messageHeight + at(G::kBottomMargin));
    setBody(content_);

    std::vector<QString> titles;
    for (const auto& t : dialog_->buttonTitles())
        titles.push_back(QString::fromStdString(t));
    setButtons(titles, std::vector<bool>(titles.size(), true));
}

}  // namespace amfield
