/*
 * Parses a compiled gettext catalogue into a map from msgid to translation. load reads the file in
 * chunks under a size cap and hands the bytes to parse. parse uses Reader to find the byte order
 * from the magic word, checks the revision and bounds-checks both string tables, then walks the N
 * original/translation pairs. The pair with an empty msgid is the header: it is checked for a
 * UTF-8 charset and searched for its Language field. Every other translated pair is stored in the
 * map.
 */
#include "i18n/MoCatalogue.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <vector>

namespace amfield {
namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::size_t kHeaderSize = 28;
// Byte offsets of the header words that parse reads, counted from the start of the file.
constexpr std::size_t kRevision = 4, kCount = 8, kOriginals = 12, kTranslations = 16;
constexpr std::size_t kTableEntrySize = 8;  // length, offset
// Large enough for any catalogue of this program, small enough that a corrupt file cannot make
// the reader allocate without bound.
constexpr std::uint64_t kMaxFileSize = 16 * 1024 * 1024;

// A bounds-checked view of the catalogue bytes. detectByteOrder must run first, because word()
// decodes according to bigEndian_, which only that call sets.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Little-endian is tried first, then big-endian. A file shorter than the header fails before
    // any word is read, which is what keeps parse's later word() calls at fixed header offsets
    // inside the bytes.
    bool detectByteOrder() {
        if (bytes_.size() < kHeaderSize)
            return false;
        bigEndian_ = false;
        if (word(0) == kMagic)
            return true;
        bigEndian_ = true;
        return word(0) == kMagic;
    }

    // The 32-bit word at `offset`; the caller has checked that it lies within the bytes.
    std::uint32_t word(std::size_t offset) const {
        const std::uint8_t* p = bytes_.data() + offset;
        if (bigEndian_)
            return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                   std::uint32_t{p[2]} << 8 | p[3];
        return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 |
               p[0];
    }

    // offset is compared with the size first, so the subtraction cannot wrap and no sum can
    // overflow. For example, with 100 bytes, offset 96 and length 8 fail because 8 > 4.
    bool fits(std::uint64_t offset, std::uint64_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }

    // String `index` of the table at `table`; nothing when it lies outside the bytes.
    std::optional<std::string_view> string(std::uint32_t table, std::uint32_t index) const {
        // Widened to 64 bits so that table plus index times 8 cannot wrap around; index 0x20000000
        // gives 0x100000000 rather than 0.
        const std::uint64_t entry = std::uint64_t{table} + std::uint64_t{index} * kTableEntrySize;
        if (!fits(entry, kTableEntrySize))
            return std::nullopt;
        const std::uint32_t length = word(entry);
        const std::uint32_t offset = word(entry + 4);
        if (!fits(offset, length))
            return std::nullopt;
        return std::string_view(reinterpret_cast<const char*>(bytes_.data()) + offset, length);
    }

private:
    std::span<const std::uint8_t> bytes_;
    bool bigEndian_ = false;
};

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The value of the header field `name` ("Language"), or nothing.
std::optional<std::string_view> headerField(std::string_view header, std::string_view name) {
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find('\n', start);
        if (end == std::string_view::npos)
            end = header.size();
        const std::string_view line = header.substr(start, end - start);
        // The size test guarantees that line[name.size()] exists before it is read.
        if (line.size() > name.size() && line.substr(0, name.size()) == name &&
            line[name.size()] == ':') {
            std::string_view value = line.substr(name.size() + 1);
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            return value;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// The header's charset is UTF-8, or the header names none.
bool declaresUtf8(std::string_view header) {
    const auto type = headerField(header, "Content-Type");
    if (!type)
        return true;
    // The value is lowercased so that "charset=UTF-8" matches. Only the start of the text after
    // "charset=" is compared, so anything that follows the name does not matter.
    const std::string value = lowered(*type);
    const auto at = value.find("charset=");
    if (at == std::string::npos)
        return true;
    const std::string charset = value.substr(at + 8);
    return charset.rfind("utf-8", 0) == 0 || charset.rfind("utf8", 0) == 0;
}

MoCatalogueRead failed(std::string why) {
    return {std::nullopt, std::move(why)};
}

}  // namespace

MoCatalogueRead MoCatalogue::parse(std::span<const std::uint8_t> bytes) {
    Reader reader(bytes);
    if (!reader.detectByteOrder())
        return failed("not a compiled gettext catalogue (no .mo magic number)");
    // The major revision is the upper 16 bits; majors 0 and 1 are accepted whatever the minor.
    const std::uint32_t majorRevision = reader.word(kRevision) >> 16;
    if (majorRevision > 1)
        return failed("unknown .mo revision " + std::to_string(majorRevision));
    const std::uint32_t count = reader.word(kCount);
    const std::uint32_t originals = reader.word(kOriginals);
    const std::uint32_t translations = reader.word(kTranslations);
    // A 64-bit product, so any 32-bit count times 8 fits.
    const std::uint64_t tableSize = std::uint64_t{count} * kTableEntrySize;
    if (!reader.fits(originals, tableSize) || !reader.fits(translations, tableSize))
        return failed("the string tables lie beyond the end of the file");

    MoCatalogue catalogue;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto original = reader.string(originals, i);
        const auto translation = reader.string(translations, i);
        if (!original || !translation)
            return failed("string " + std::to_string(i) + " lies beyond the end of the file");
        // A plural entry: the singular msgid and the first form.
        const std::string_view key = original->substr(0, original->find('\0'));
        const std::string_view text = translation->substr(0, translation->find('\0'));
        // The empty-msgid entry is the header; it only sets language_ and is never stored as a
        // translation.
        if (key.empty()) {
            if (!declaresUtf8(*translation))
                return failed("the catalogue's charset is not UTF-8");
            if (auto language = headerField(*translation, "Language"))
                catalogue.language_ = std::string(*language);
            continue;
        }
        // An empty msgstr means untranslated. Leaving it out makes find return nullptr, so callers
        // fall back to the msgid.
        if (text.empty())
            continue;
        // If a key appears twice, the later entry replaces the earlier one.
        catalogue.entries_.insert_or_assign(std::string(key), std::string(text));
    }
    return {std::move(catalogue), {}};
}

// The 64 KiB chunks are checked against kMaxFileSize as they arrive, so an oversized file is
// refused before it is held whole.
MoCatalogueRead MoCatalogue::load(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return failed("cannot open " + path);
    std::vector<std::uint8_t> bytes;
    char buffer[65536];
    // The gcount test keeps the final partial chunk: read() reports failure when it reaches end of
    // file even though it stored bytes.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + file.gcount());
        if (bytes.size() > kMaxFileSize)
            return failed(path + " is too large for a catalogue");
    }
    // End of file sets failbit, not badbit, so only a real read error is refused here.
    if (file.bad())
        return failed("cannot read " + path);
    auto read = parse(bytes);
    if (!read.catalogue)
        read.error = path + ": " + read.error;
    return read;
}

// The std::less<> comparator lets a string_view key be looked up without building a std::string.
const std::string* MoCatalogue::find(std::string_view key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace amfield
