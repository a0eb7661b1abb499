/*
 * Maps each Language to its short code and back; the reverse lookup tries every enumerator through
 * languageCode, so both directions always agree and an unknown code gives nullopt.
 */
#include "i18n/Language.h"

namespace amfield {

std::string_view languageCode(Language language) {
    switch (language) {
        case Language::English:
            return "en";
        case Language::Chinese:
            return "zh";
        case Language::Original:
            break;
    }
    return "original";
}

std::optional<Language> languageOfCode(std::string_view code) {
    for (Language language : {Language::Original, Language::English, Language::Chinese}) {
        if (code == languageCode(language))
            return language;
    }
    return std::nullopt;
}

}  // namespace amfield
