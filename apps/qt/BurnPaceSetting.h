// Whether the operator burns one AM after another (for a box that cannot take three burns at
// once), kept between runs in the application's settings. GUI thread only.
#pragma once

#include <QString>

namespace amfield {

class BurnPaceSetting {
public:
    // `file` empty: the user's settings of the application.
    explicit BurnPaceSetting(QString file = {}) : file_(std::move(file)) {}

    // Off (three AMs at once) when nothing was saved.
    bool oneAtATime() const;
    // Saves the choice and writes it out at once.
    void saveOneAtATime(bool on) const;

private:
    QString file_;
};

}  // namespace amfield
