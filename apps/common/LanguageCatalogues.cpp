/*
 * Finds and loads the compiled message catalogue for a language. catalogueFolders builds the
 * search list, starting from the running executable when /proc/self/exe can be read and then two
 * built-in folders. loadTranslator takes the first regular file LANG/LC_MESSAGES/amfield.mo along
 * that list.
 */
#include "apps/common/LanguageCatalogues.h"

#include <filesystem>
#include <system_error>

namespace amfield {

std::vector<std::string> catalogueFolders() {
    std::vector<std::string> folders;
    std::error_code error;
    // If the link cannot be read, this folder is left out; from /opt/x/bin/amfield the two
    // parent_path calls give /opt/x/share/locale.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        folders.push_back((program.parent_path().parent_path() / "share" / "locale").string());
    folders.emplace_back(AMFIELD_INSTALL_LOCALEDIR);
    folders.emplace_back(AMFIELD_BUILD_LOCALEDIR);
    return folders;
}

TranslatorLoad loadTranslator(Language language, const std::vector<std::string>& folders) {
    // Original needs no file and never fails.
    if (language == Language::Original)
        return {Translator(), {}};
    const std::string relative = std::string(languageCode(language)) + "/LC_MESSAGES/amfield.mo";
    std::string searched;
    for (const std::string& folder : folders) {
        const std::filesystem::path path = std::filesystem::path(folder) / relative;
        std::error_code error;
        // An error while checking counts as absent, and the path is added to the list given in the
        // error.
        if (!std::filesystem::is_regular_file(path, error)) {
            searched += (searched.empty() ? "" : ", ") + path.string();
            continue;
        }
        auto read = MoCatalogue::load(path.string());
        // A file that exists but cannot be loaded ends the search; later folders are not tried.
        if (!read.catalogue)
            return {std::nullopt, read.error};
        return {Translator(std::make_shared<const MoCatalogue>(std::move(*read.catalogue))), {}};
    }
    return {std::nullopt, "no " + std::string(languageCode(language)) + " catalogue (looked for " +
                              searched + ")"};
}

}  // namespace amfield
