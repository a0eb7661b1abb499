/*
 * Builds the push dialog, then starts a RecordsPushJob with the server text and a pair of
 * callbacks, and shows the job's progress and outcome. The callbacks hold only a weak pointer to
 * alive_. Once the dialog is destroyed, that shared_ptr goes with it, so late reports are ignored.
 * A NeedsPassword failure on a push made without a password asks for one and pushes again.
 */
#include "apps/qt/RecordsPushDialog.h"

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace amfield {

RecordsPushDialog::RecordsPushDialog(QWidget* parent, const Translator& language,
                                     RecordsPushJob& job, const RecordsSetting& setting,
                                     std::string recordsPath)
    : QDialog(parent),
      language_(language),
      job_(job),
      setting_(setting),
      recordsPath_(std::move(recordsPath)) {
    setWindowTitle(tr("Push to server…"));
    auto* layout = new QVBoxLayout(this);
    auto* explanation = new QLabel(
        tr("The team's PostgreSQL server, as a connection string (host=… dbname=… user=…) or a "
           "postgresql:// address. The password is asked for when the server wants one and is "
           "never kept."),
        this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    server_ = new QLineEdit(QString::fromStdString(setting_.server()), this);
    server_->setObjectName(QStringLiteral("pushServerField"));
    layout->addWidget(server_);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("pushProgress"));
    // Range 0..1 at value 0 shows an empty bar until a push starts.
    bar_->setRange(0, 1);
    bar_->setValue(0);
    layout->addWidget(bar_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("pushStatus"));
    status_->setWordWrap(true);
    layout->addWidget(status_);
    auto* buttons = new QDialogButtonBox(this);
    pushButton_ = buttons->addButton(tr("Push"), QDialogButtonBox::AcceptRole);
    pushButton_->setObjectName(QStringLiteral("pushStartButton"));
    buttons->addButton(QDialogButtonBox::Close)->setText(tr("Close"));
    layout->addWidget(buttons);
    connect(pushButton_, &QPushButton::clicked, this, [this] { push(std::nullopt); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // If the job is already running when the dialog opens, Push starts disabled.
    pushButton_->setEnabled(!job_.running());
}

RecordsPushDialog::~RecordsPushDialog() {
    *alive_ = false;
}

QString RecordsPushDialog::tr(std::string_view text) const {
    return QString::fromStdString(language_.tr(text));
}

void RecordsPushDialog::push(std::optional<std::string> password) {
    const std::string conninfo = server_->text().trimmed().toStdString();
    if (conninfo.empty()) {
        status_->setText(tr("Give the server first."));
        return;
    }
    // The server is saved before the job is asked to start, so it is kept even if the start is
    // refused.
    setting_.saveServer(conninfo);
    // Records whether this push already carried a typed password. A second NeedsPassword failure
    // then shows the message instead of asking again.
    const bool passwordGiven = password.has_value();
    std::weak_ptr<bool> alive = alive_;
    RecordsPushJob::Callbacks callbacks;
    callbacks.progress = [this, alive](std::size_t done, std::size_t total) {
        if (!alive.lock())
            return;
        // Each report replaces the busy range set after the start with 0..total. For example, done
        // 3 of total 10 fills the bar to 30%.
        bar_->setRange(0, static_cast<int>(total));
        bar_->setValue(static_cast<int>(done));
    };
    callbacks.finished = [this, alive, passwordGiven](const Result<PushCounts, ServerError>& r) {
        if (alive.lock())
            finished(r, passwordGiven);
    };
    // When start refuses, the dialog is left as it was: Push stays enabled and the status is
    // unchanged.
    if (!job_.start(recordsPath_, conninfo, std::move(password), std::move(callbacks)))
        return;
    pushButton_->setEnabled(false);
    bar_->setRange(0, 0);  // busy until the first batch tells the number
    status_->setText(tr("Pushing…"));
}

void RecordsPushDialog::finished(const Result<PushCounts, ServerError>& outcome,
                                 bool passwordGiven) {
    pushButton_->setEnabled(true);
    // The range goes back to 0..1 so that value 1 reads full and 0 empty, whatever total the last
    // progress report set.
    bar_->setRange(0, 1);
    if (outcome) {
        bar_->setValue(1);
        status_->setText(QString::fromStdString(language_.tr(
            "%1 new, %2 already on the server", outcome->fresh, outcome->alreadyThere)));
        return;
    }
    bar_->setValue(0);
    // A password is asked for only on a first NeedsPassword failure. Cancelling, or giving an
    // empty password, falls through to showing the server's message.
    if (outcome.failure().kind == ServerError::Kind::NeedsPassword && !passwordGiven) {
        bool ok = false;
        const QString password = QInputDialog::getText(
            this, tr("Push to server…"), QString::fromStdString(outcome.failure().message),
            QLineEdit::Password, QString(), &ok);
        if (ok && !password.isEmpty()) {
            // The retry goes through push again, so the server text is reread and saved. The typed
            // password goes only to the new job.
            push(password.toStdString());
            return;
        }
    }
    status_->setText(QString::fromStdString(outcome.failure().message));
}

}  // namespace amfield
