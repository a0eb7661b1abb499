/*
 * Shows a frameless modal dialog over the window that lists the recent plans, then the current
 * folder's subfolders and CSV files, and returns the path the operator opens. Each list item
 * carries its kind in kEntryRole and its path in kPathRole. activate dispatches on the kind: a
 * folder rebuilds the list through showFolder, while a plan stores chosen_ and accepts the dialog.
 * choose wraps construction and exec.
 */
#include "apps/qt/PlanFileChooser.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "apps/qt/Theme.h"

namespace amfield {
namespace {

constexpr int kButtonHeight = 50;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

PlanFileChooser::PlanFileChooser(QWidget* window, const Translator& language,
                                 const QStringList& recent, const QString& folder)
    : QDialog(window, Qt::Dialog | Qt::FramelessWindowHint),
      window_(window),
      language_(language),
      recent_(recent) {
    setObjectName(QStringLiteral("planFileChooser"));
    setModal(true);
    // With the Window colour set just after, this fills the dialog's background with that colour.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, palette::kWindow);
    setPalette(p);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* title = new QLabel(q(language_.tr("Open Site Plan")), this);
    title->setObjectName(QStringLiteral("planChooserTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setMinimumHeight(52);
    title->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; padding: 8px; }")
                             .arg(palette::kNavigationBar.name(), palette::kNavigationText.name()));
    Theme::setFont(title, 17, QFont::DemiBold);
    layout->addWidget(title);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("planChooserList"));
    // A long name keeps its start and its end; the list never scrolls sideways.
    list_->setTextElideMode(Qt::ElideMiddle);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setFrameShape(QFrame::NoFrame);
    // Recent plans take two lines (name and folder) and headings use a smaller font, so rows
    // differ in height.
    list_->setUniformItemSizes(false);
    list_->setStyleSheet(QStringLiteral(
        "QListWidget { padding: 0 10px; } QListWidget::item { padding: 10px 6px; }"));
    Theme::setFont(list_, 16);
    layout->addWidget(list_, 1);

    auto* buttons = new QWidget(this);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    cancel_ = new QPushButton(q(language_.tr("Cancel")), buttons);
    cancel_->setObjectName(QStringLiteral("planChooserCancel"));
    open_ = new QPushButton(q(language_.tr("Open")), buttons);
    open_->setObjectName(QStringLiteral("planChooserOpen"));
    const QString style = QStringLiteral(
        "QPushButton { background: white; color: %1; border: none; border-top: 1px solid %2; }"
        "QPushButton:pressed { background: #E9EEF4; }"
        "QPushButton:disabled { color: %3; }");
    for (QPushButton* b : {cancel_, open_}) {
        // Return belongs to the list (it opens the row in front), never to a default button.
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumHeight(kButtonHeight);
        // The width hint is ignored and both buttons stretch by 1, so the two halves stay equal
        // whatever their text.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(style.arg(palette::kAccent.name(), palette::kSeparator.name(),
                                   palette::kOffline.name()) +
                         (b == cancel_
                              ? QStringLiteral("QPushButton { border-right: 1px solid %1; }")
                                    .arg(palette::kSeparator.name())
                              : QString()));
        row->addWidget(b, 1);
    }
    Theme::setFont(cancel_, 17);
    Theme::setFont(open_, 17, QFont::DemiBold);
    layout->addWidget(buttons);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Opens whatever row is current; the enabled state set below keeps headings out.
    connect(open_, &QPushButton::clicked, this, [this] { activate(list_->currentItem()); });
    connect(list_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { activate(item); });
    // A folder opens at a tap (once the tap is over: the list is rebuilt); a plan is chosen with
    // a double tap or Open.
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item->data(kEntryRole).toInt() != static_cast<int>(Entry::Folder))
            return;
        // The path is copied now, before clear() deletes the item.
        QMetaObject::invokeMethod(
            this, [this, path = item->data(kPathRole).toString()] { showFolder(path); },
            Qt::QueuedConnection);
    });
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // No current item, or a heading as the current item, disables Open.
        open_->setEnabled(item &&
                          item->data(kEntryRole).toInt() != static_cast<int>(Entry::Heading));
    });
    // Made absolute so that cdUp and the listed entries work with full paths.
    showFolder(QDir(folder).absolutePath());
    list_->setFocus();
    // Sized over the window here, and again when it is shown.
    coverWindow();
}

std::optional<QString> PlanFileChooser::choose(QWidget* window, const Translator& language,
                                               const QStringList& recent, const QString& folder) {
    // exec() blocks until accept or reject; the dialog lives only for this call.
    PlanFileChooser chooser(window, language, recent, folder);
    // Cancel, or any other rejection, gives no path.
    if (chooser.exec() != QDialog::Accepted)
        return std::nullopt;
    return chooser.chosenPath();
}

void PlanFileChooser::addHeading(const QString& text) {
    auto* item = new QListWidgetItem(text, list_);
    // With no flags a heading cannot be selected or clicked, so the operator never makes it
    // current.
    item->setFlags(Qt::NoItemFlags);
    item->setData(kEntryRole, static_cast<int>(Entry::Heading));
    item->setForeground(palette::kSecondaryText);
    QFont font = list_->font();
    // Four fifths of the list's pixel size, at least 1: a size of 16 gives 12.
    font.setPixelSize(std::max(1, font.pixelSize() * 4 / 5));
    font.setWeight(QFont::DemiBold);
    item->setFont(font);
}

void PlanFileChooser::addEntry(Entry entry, const QString& path, const QString& text) {
    auto* item = new QListWidgetItem(text, list_);
    item->setData(kPathRole, path);
    item->setData(kEntryRole, static_cast<int>(entry));
    // The tooltip shows the full path that an elided name may hide.
    item->setToolTip(path);
}

void PlanFileChooser::showFolder(const QString& folder) {
    folder_ = folder;
    // Rebuilt from scratch in this order: the recent heading and plans, the folder as a heading,
    // Up, subfolders, plans, and a note when there are no plans.
    list_->clear();
    if (!recent_.isEmpty()) {
        addHeading(q(language_.tr("Recent plans")));
        for (const QString& path : recent_) {
            const QFileInfo file(path);
            // Each recent path is shown as two lines, the file name above its folder.
            addEntry(Entry::RecentPlan, file.absoluteFilePath(),
                     file.fileName() + QLatin1Char('\n') + file.absolutePath());
        }
    }
    addHeading(QDir::toNativeSeparators(folder_));
    QDir dir(folder_);
    // cdUp fails at the filesystem's root, so no Up entry is added there.
    if (dir.cdUp())
        addEntry(Entry::Folder, dir.absolutePath(), QStringLiteral("‹ ") + q(language_.tr("Up")));
    const QDir here(folder_);
    const QFileInfoList folders =
        here.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name);
    for (const QFileInfo& f : folders)
        addEntry(Entry::Folder, f.absoluteFilePath(), f.fileName() + QLatin1Char('/'));
    const QFileInfoList plans =
        here.entryInfoList({QStringLiteral("*.csv"), QStringLiteral("*.CSV")},
                           QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& f : plans)
        addEntry(Entry::Plan, f.absoluteFilePath(), f.fileName());
    if (plans.isEmpty())
        addHeading(q(language_.tr("No plan (.csv) in this folder")));
    // The first plan of the folder, else the newest recent plan, is ready for Open.
    QListWidgetItem* first = nullptr;
    // The first Plan in list order is the folder's first CSV file by name.
    for (int i = 0; i < list_->count() && !first; ++i) {
        QListWidgetItem* item = list_->item(i);
        if (item->data(kEntryRole).toInt() == static_cast<int>(Entry::Plan))
            first = item;
    }
    if (!first && !recent_.isEmpty())
        first = list_->item(1);
    list_->setCurrentItem(first);
    // With no plan here and no recent plan, nothing is current and Open stays disabled until a
    // non-heading row becomes current.
    open_->setEnabled(first != nullptr);
    if (first)
        list_->scrollToItem(first);
}

// Finds the first row of the given kind with exactly this path, or returns null.
QListWidgetItem* PlanFileChooser::itemFor(const QString& path, Entry entry) const {
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        if (item->data(kEntryRole).toInt() == static_cast<int>(entry) &&
            item->data(kPathRole).toString() == path)
            return item;
    }
    return nullptr;
}

void PlanFileChooser::activate(QListWidgetItem* item) {
    if (!item)
        return;
    const QString path = item->data(kPathRole).toString();
    switch (static_cast<Entry>(item->data(kEntryRole).toInt())) {
        case Entry::Heading:
            return;
        case Entry::Folder:
            showFolder(path);
            return;
        case Entry::RecentPlan:
        case Entry::Plan:
            // Stored before accept() so that choose() can read it after exec() returns.
            chosen_ = path;
            accept();
            return;
    }
}

void PlanFileChooser::coverWindow() {
    if (!window_)
        return;
    // The dialog is a top-level window, so the window's top-left corner is mapped to screen
    // coordinates; the dialog then covers exactly the window's area.
    setGeometry(QRect(window_->mapToGlobal(QPoint(0, 0)), window_->size()));
}

void PlanFileChooser::showEvent(QShowEvent* event) {
    // Placed again at show time, so a window moved or resized after construction is still covered.
    coverWindow();
    QDialog::showEvent(event);
}

}  // namespace amfield
