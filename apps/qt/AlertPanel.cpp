/*
 * Builds an alert's card: a centred title and a wrapping message label in one vertical layout,
 * then its buttons handed to ModalPanel along with which of them is drawn bold. Title, message and
 * button titles are read from the alert once, in the constructor.
 */
#include "apps/qt/AlertPanel.h"

#include <QLabel>
#include <QVBoxLayout>

#include "apps/qt/Theme.h"
#include "apps/qt/WholeWordLabel.h"

namespace amfield {

AlertPanel::AlertPanel(std::shared_ptr<AlertView> alert, QWidget* parent)
    : ModalPanel(cardWidthFor(kWidth, parent), parent), alert_(std::move(alert)) {
    setObjectName(QStringLiteral("alertPanel"));
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(20, 22, 20, 20);
    layout->setSpacing(8);
    title_ = new QLabel(QString::fromStdString(alert_->title()), body);
    title_->setObjectName(QStringLiteral("alertTitle"));
    title_->setTextFormat(Qt::PlainText);
    Theme::setFont(title_, 18, QFont::DemiBold);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    // A long word (an exported file's path) wraps rather than being cut at the card's edges.
    message_ = new WholeWordLabel(WholeWordLabel::Look::Alert, body);
    message_->setText(QString::fromStdString(alert_->message()));
    message_->setObjectName(QStringLiteral("alertMessage"));
    Theme::setFont(message_, 15);
    QPalette p = message_->palette();
    p.setColor(QPalette::WindowText, palette::kText);
    message_->setPalette(p);
    title_->setPalette(p);
    layout->addWidget(title_);
    // The message label is always created and only hidden when empty, so message() and
    // messageLabel() still work.
    if (!alert_->message().empty())
        layout->addWidget(message_);
    else
        message_->hide();
    setBody(body);

    std::vector<QString> titles;
    std::vector<bool> bold;
    for (std::size_t i = 0; i < alert_->buttonTitles().size(); ++i) {
        titles.push_back(QString::fromStdString(alert_->buttonTitles()[i]));
        // The cancel button is the bold one when there is a choice.
        bold.push_back(i == 0 && alert_->buttonTitles().size() > 1);
    }
    // A single button is always bold.
    if (titles.size() == 1)
        bold = {true};
    setButtons(titles, bold);
}

QString AlertPanel::title() const {
    return title_->text();
}

QString AlertPanel::message() const {
    // Returns the hidden label's empty text when the alert had no message.
    return message_->text();
}

}  // namespace amfield
