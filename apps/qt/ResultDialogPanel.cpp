#include "apps/qt/ResultDialogPanel.h"

#include <QFontMetrics>
#include <QLabel>
#include <cmath>

#include "apps/qt/Theme.h"

namespace amfield {

namespace {
using G = ResultDialogGeometry;

int px(double points) {
    return static_cast<int>(std::lround(points));
}
}  // namespace

int ResultDialogPanel::messageTextHeight(const QString& message) {
    const QFontMetrics fm(Theme::font(G::kMessageFontPoints));
    return fm
        .boundingRect(QRect(0, 0, px(G::kMessageLayoutWidth), 1 << 24), Qt::TextWordWrap, message)
        .height();
}

ResultDialogPanel::ResultDialogPanel(std::shared_ptr<ResultDialogView> dialog, QWidget* parent)
    : ModalPanel(px(G::kContentWidth), parent), dialog_(std::move(dialog)) {
    setObjectName(QStringLiteral("resultDialog"));
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("resultDialogContent"));

    QPalette black = content_->palette();
    black.setColor(QPalette::WindowText, Qt::black);

    title_ = new QLabel(QString::fromStdString(dialog_->title()), content_);
    title_->setObjectName(QStringLiteral("resultDialogTitle"));
    title_->setFont(Theme::font(G::kTitleFontPoints, QFont::DemiBold));
    title_->setPalette(black);
    title_->setWordWrap(true);
    title_->setAlignment(Qt::AlignCenter);
    title_->setGeometry(px(G::kTitleX), px(G::kTitleY), px(G::kTitleWidth), px(G::kTitleHeight));

    const QString message = QString::fromStdString(dialog_->message());
    const int messageHeight = messageTextHeight(message);
    message_ = new QLabel(message, content_);
    message_->setObjectName(QStringLiteral("resultDialogMessage"));
    message_->setFont(Theme::font(G::kMessageFontPoints));
    message_->setPalette(black);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message_->setGeometry(px(G::kMessageX), px(G::kMessageY), px(G::kMessageWidth), messageHeight);

    content_->setFixedSize(px(G::kContentWidth), px(G::contentHeight(messageHeight)));
    setBody(content_);

    std::vector<QString> titles;
    for (const auto& t : dialog_->buttonTitles())
        titles.push_back(QString::fromStdString(t));
    setButtons(titles, std::vector<bool>(titles.size(), true));
}

}  // namespace amfield
