// The operator's text size, kept between runs in the application's settings (QSettings): the
// user's settings of amfield, or an explicit file (the tests and tools use a file of their own).
// GUI thread only.
#pragma once

#include <QString>

namespace amfield {

class TextSizeSetting {
public:
    // `file` empty: the user's settings of the application.
    explicit TextSizeSetting(QString file = {}) : file_(std::move(file)) {}

    // The saved step of Theme's ladder (0, the default, when none was saved).
    int load() const;
    // Saves `step` and writes it out at once.
    void save(int step) const;

private:
    QString file_;
};

}  // namespace amfield
