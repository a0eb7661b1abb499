// The languages an operator can choose. `Original` shows every text as the system was built
// with it (titles and buttons in English, alerts in Chinese); `English` and `Chinese` show every
// text in one language.
#pragma once

#include <optional>
#include <string_view>

namespace amfield {

enum class Language { Original, English, Chinese };

// The name used by --lang and in stored settings: "original", "en", "zh".
std::string_view languageCode(Language language);
// The language of a name; nothing for an unknown name.
std::optional<Language> languageOfCode(std::string_view code);

}  // namespace amfield
