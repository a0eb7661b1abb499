// The site plans opened lately, newest first, kept between runs in the application's settings
// (QSettings, key plans/recent): the user's settings of amfield, or an explicit file (the tests
// use a file of their own). GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

namespace amfield {

class RecentPlans {
public:
    static constexpr int kKept = 8;

    // `file` empty: the user's settings of the application.
    explicit RecentPlans(QString file = {}) : file_(std::move(file)) {}

    // Newest first; only the plans whose file still exists.
    QStringList load() const;
    // Puts `path` (made absolute) first, drops it from further down and keeps the newest kKept;
    // written out at once.
    void add(const QString& path) const;

private:
    QString file_;
};

}  // namespace amfield
