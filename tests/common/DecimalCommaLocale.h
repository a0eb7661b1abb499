// Puts the process under a locale that writes numbers with a decimal comma (de_DE.UTF-8) for the
// lifetime of the object: the C library's locale, as a Qt application sets it from the
// environment, and the C++ global locale. Both return to "C" and the classic locale afterwards.
// The locale is the one the build made with localedef (AMFIELD_TEST_LOCPATH, read through
// LOCPATH) or else one the system has. Not thread-safe: for single-threaded test bodies.
#pragma once

#include <clocale>
#include <cstdlib>
#include <locale>
#include <optional>
#include <stdexcept>
#include <string>

namespace amfield::testing {

class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        if (const char* previous = std::getenv("LOCPATH"))
            previousLocPath_ = previous;
#ifdef AMFIELD_TEST_LOCPATH
        ::setenv("LOCPATH", AMFIELD_TEST_LOCPATH, 1);
#endif
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (enter(name))
                return;
        }
        problem_ =
            "no locale with a decimal comma (de_DE.UTF-8) could be set: the build makes one with "
            "localedef from Debian's `locales` package (scripts/setup-debian.sh installs it)";
    }

    ~DecimalCommaLocale() {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
        if (previousLocPath_)
            ::setenv("LOCPATH", previousLocPath_->c_str(), 1);
        else
            ::unsetenv("LOCPATH");
    }

    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    // Empty when the locale is in force, else why it is not.
    const std::string& problem() const {
        return problem_;
    }
    const std::string& name() const {
        return name_;
    }

private:
    bool enter(const char* name) {
        try {
            std::locale::global(std::locale(name));  // sets the C library's locale too
        } catch (const std::runtime_error&) {
            return false;
        }
        std::setlocale(LC_ALL, name);
        if (std::localeconv()->decimal_point != std::string(",")) {
            std::locale::global(std::locale::classic());
            std::setlocale(LC_ALL, "C");
            return false;
        }
        name_ = name;
        return true;
    }

    std::optional<std::string> previousLocPath_;
    std::string problem_;
    std::string name_;
};

}  // namespace amfield::testing
