// Setting > Records > "Push to server…": the server's connection (kept in the settings, without a
// password), a Push button, a progress bar and the outcome. The push runs on the job's worker
// thread; its progress and outcome arrive on the GUI thread through the main queue, so the window
// stays live. A server that asks for a password gets one typed here, used for that push only.
// GUI thread only.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <string>

#include "apps/qt/RecordsSetting.h"
#include "i18n/Translator.h"
#include "site/RecordsPushJob.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace amfield {

class RecordsPushDialog : public QDialog {
public:
    RecordsPushDialog(QWidget* parent, const Translator& language, RecordsPushJob& job,
                      const RecordsSetting& setting, std::string recordsPath);
    ~RecordsPushDialog() override;

private:
    void push(std::optional<std::string> password);
    void finished(const Result<PushCounts, ServerError>& outcome, bool passwordGiven);
    QString tr(std::string_view text) const;

    const Translator& language_;
    RecordsPushJob& job_;
    const RecordsSetting& setting_;
    std::string recordsPath_;
    QLineEdit* server_;
    QPushButton* pushButton_;
    QProgressBar* bar_;
    QLabel* status_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace amfield
