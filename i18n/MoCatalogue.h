// One compiled gettext catalogue (the .mo file that msgfmt writes), held in memory. Read with a
// reader of its own rather than through the C library's gettext, which translates nothing while
// the process locale is "C" and keeps its catalogues in process-wide state: here a catalogue is a
// plain value, whatever the locale, and several languages can live side by side.
//
// The format (GNU gettext, revision 0): a 28-byte header (magic 0x950412de in the file's byte
// order, revision, string count N, offset of the originals table, offset of the translations
// table, hash table size and offset), then two tables of N (length, offset) pairs, each pointing
// at a string. An original with a context is "context\x04msgid"; a plural original is
// "msgid\0plural" with the translations separated by zero bytes. Entry "" is the header.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace amfield {

struct MoCatalogueRead;

class MoCatalogue {
public:
    using Entries = std::map<std::string, std::string, std::less<>>;

    // Nothing is read outside `bytes`; a truncated or inconsistent file, or one whose header
    // declares a charset other than UTF-8, is refused with the reason.
    static MoCatalogueRead parse(std::span<const std::uint8_t> bytes);
    // The file at `path`, read whole and parsed.
    static MoCatalogueRead load(const std::string& path);

    // The translation of `key` (a msgid, or context "\x04" msgid); nullptr when the catalogue
    // has none. Untranslated entries (empty msgstr) are not held. For a plural entry, the
    // singular form.
    const std::string* find(std::string_view key) const;
    // Every translated entry but the header, by key.
    const Entries& entries() const { return entries_; }
    // The header's "Language:" field, e.g. "zh"; empty when it has none.
    const std::string& language() const { return language_; }

private:
    Entries entries_;
    std::string language_;
};

// A catalogue, or why the bytes are not one.
struct MoCatalogueRead {
    std::optional<MoCatalogue> catalogue;
    std::string error;
};

}  // namespace amfield
