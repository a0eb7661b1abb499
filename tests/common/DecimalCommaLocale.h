// Puts the process under a locale that writes numbers with a decimal comma for the lifetime of the
// object: the C library's locale set to de_DE.UTF-8, as a Qt application sets it from the
// environment, and a C++ global locale with the decimal comma and the digit grouping of de_DE.
// Both return to "C" and the classic locale afterwards. The C library's locale is the one the
// build made with localedef (AMFIELD_TEST_LOCPATH, read through LOCPATH) or else one the system
// has. The C++ locale is built from its facet rather than by name: glibc's newlocale leaks its
// search path when LOCPATH is set. Not thread-safe: for single-threaded test bodies.
#pragma once

#include <clocale>
#include <cstdlib>
#include <locale>
#include <optional>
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
            if (std::setlocale(LC_ALL, name) &&
                std::localeconv()->decimal_point == std::string(",")) {
                name_ = name;
                break;
            }
        }
        if (name_.empty()) {
            std::setlocale(LC_ALL, "C");
            problem_ =
                "no locale with a decimal comma (de_DE.UTF-8) could be set: the build makes one "
                "with localedef from Debian's `locales` package (scripts/setup-debian.sh installs "
                "it)";
            return;
        }
        std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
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
    // The C library's locale.
    const std::string& name() const {
        return name_;
    }

private:
    class CommaNumpunct : public std::numpunct<char> {
    protected:
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };

    std::optional<std::string> previousLocPath_;
    std::string problem_;
    std::string name_;
};

}  // namespace amfield::testing
