// The operator's language, kept between runs in the application's settings (QSettings): the
// user's settings of amfield, or an explicit file (the tests and tools use a file of their own).
// GUI thread only.
#pragma once

#include <QString>

#include "i18n/Language.h"

namespace amfield {

class LanguageSetting {
public:
    // `file` empty: the user's settings of the application.
    explicit LanguageSetting(QString file = {}) : file_(std::move(file)) {}

    // The saved language; Original when none (or an unknown one) was saved.
    Language load() const;
    // Saves `language` and writes it out at once.
    void save(Language language) const;

private:
    QString file_;
};

}  // namespace amfield
