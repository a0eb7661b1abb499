// Compiled catalogues on arbitrary bytes: a catalogue read must find every entry it holds, and
// nothing is read outside the input.
#include <cstddef>
#include <cstdint>
#include <span>

#include "i18n/MoCatalogue.h"
#include "i18n/Translator.h"

using namespace amfield;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto read = MoCatalogue::parse(std::span<const std::uint8_t>(data, size));
    if (!read.catalogue) {
        if (read.error.empty())
            __builtin_trap();
        return 0;
    }
    for (const auto& [key, text] : read.catalogue->entries()) {
        const std::string* found = read.catalogue->find(key);
        if (!found || *found != text || text.empty())
            __builtin_trap();
    }
    // The translations as format strings: values go in, nothing is read past the text.
    const Translator translator(std::make_shared<const MoCatalogue>(*read.catalogue));
    for (const auto& [key, text] : read.catalogue->entries())
        (void)translator.tr(key, 1, "two", "three");
    return 0;
}
