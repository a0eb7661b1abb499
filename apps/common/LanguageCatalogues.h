// The operator's language for a run: the compiled catalogue of the chosen language, found where
// the build or the installation put it, made into the translator that the screens use.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "i18n/Language.h"
#include "i18n/Translator.h"

namespace amfield {

// The folders searched for LANG/LC_MESSAGES/amfield.mo, in order: ../share/locale from the
// program's own folder (an installation moved elsewhere), the installation's locale folder, and
// the build tree's (a program run where it was built).
std::vector<std::string> catalogueFolders();

struct TranslatorLoad {
    std::optional<Translator> translator;
    std::string error;  // why there is none
};

// The translator of `language`: the original texts for Language::Original (no file is read),
// otherwise the first catalogue of that language found in `folders`.
TranslatorLoad loadTranslator(Language language,
                              const std::vector<std::string>& folders = catalogueFolders());

}  // namespace amfield
