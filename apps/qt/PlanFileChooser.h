// The site plan chooser: a panel of the application's own, made to fit a phone's window, since the
// platform's file dialog is wider than a 390-pixel window and leaves Open and Cancel off-screen.
// It covers the application window and lists the plans opened lately, then the folder it shows:
// the way up, its subfolders and its .csv files. A folder opens in place at a tap; a plan is chosen
// with a double tap, Return or Open; Escape or Cancel gives up. GUI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>

#include "i18n/Translator.h"

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace amfield {

class PlanFileChooser : public QDialog {
    Q_OBJECT
public:
    // What a row of the list is.
    enum class Entry { Heading, RecentPlan, Folder, Plan };
    static constexpr int kPathRole = Qt::UserRole;
    static constexpr int kEntryRole = Qt::UserRole + 1;

    // Covers `window`. `recent`: the plans opened lately, newest first; `folder`: the one shown.
    PlanFileChooser(QWidget* window, const Translator& language, const QStringList& recent,
                    const QString& folder);

    // Runs the chooser over `window` until a plan is chosen (its path) or the operator gives up.
    static std::optional<QString> choose(QWidget* window, const Translator& language,
                                         const QStringList& recent, const QString& folder);

    // Lists `folder` (absolute) below the recent plans.
    void showFolder(const QString& folder);
    const QString& folder() const { return folder_; }
    // The plan chosen, once the chooser was accepted.
    const QString& chosenPath() const { return chosen_; }

    QListWidget* list() const { return list_; }
    QPushButton* openButton() const { return open_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The row for `path` (a plan, recent or not, or a folder), or null.
    QListWidgetItem* itemFor(const QString& path, Entry entry) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void addHeading(const QString& text);
    void addEntry(Entry entry, const QString& path, const QString& text);
    // A folder opens; a plan is chosen.
    void activate(QListWidgetItem* item);
    void coverWindow();

    QWidget* window_;
    const Translator& language_;
    QStringList recent_;
    QString folder_;
    QString chosen_;
    QListWidget* list_;
    QPushButton* open_;
    QPushButton* cancel_;
};

}  // namespace amfield
