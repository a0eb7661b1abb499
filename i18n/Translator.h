// The one function through which every text that the operator reads passes. The texts in the
// sources are the original ones and serve as the catalogue's keys (msgids), so a translator
// without a catalogue shows every text exactly as written: the `original` language.
//
// Texts built from parts are format strings with numbered placeholders (%1 to %99, as in Qt), so
// that a translation may reorder them: tr("PORT%1 ESN: %2", port, esn). Values are substituted
// once, never re-read as placeholders. xgettext extracts tr's first argument, trContext's second
// (with its context) and the argument of N_ (a text marked where it is written, translated where
// it is shown); each is checked as a qt-format string by msgfmt --check.
//
// Immutable once built; copies share the catalogue. Safe to use from any thread.
#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "i18n/MoCatalogue.h"

namespace amfield {

// Marks a text for the catalogue where it is written (in a table), without translating it.
constexpr const char* N_(const char* text) {
    return text;
}

// `format` with every %N (1 to 99) replaced by args[N-1]; a placeholder without an argument, and a
// '%' that begins none, stay as they are.
std::string formatText(std::string_view format, const std::vector<std::string>& args);

// A text to be translated where it is shown rather than where it is made: the catalogue key (marked
// with N_ where it is written) and the values of its placeholders. The layers below the screens
// (the plan reader) report in these, so that what they say reads in the language of whoever shows
// it, and a value (a file name, a cell) is never taken for a key.
struct DeferredText {
    std::string msgid;
    std::vector<std::string> args;

    // `msgid` must be a literal marked with N_; the arguments are texts or integers.
    template <typename... Args>
    static DeferredText of(const char* msgid, const Args&... args) {
        return DeferredText{msgid, {argumentText(args)...}};
    }
    bool operator==(const DeferredText&) const = default;

private:
    static std::string argumentText(std::string_view text) { return std::string(text); }
    template <std::integral T>
    requires(!std::same_as<T, bool>) static std::string argumentText(T value) {
        return std::to_string(value);
    }
};

class Translator {
public:
    // Original: every text as written.
    Translator() = default;
    explicit Translator(std::shared_ptr<const MoCatalogue> catalogue)
        : catalogue_(std::move(catalogue)) {}

    // The translator that leaves every text as written.
    static const Translator& original();

    // The translation of `msgid`, or msgid itself when the catalogue has none.
    std::string tr(std::string_view msgid) const { return std::string(lookup(msgid)); }
    // The translated format with the arguments (texts or integers) put in.
    template <typename... Args>
    requires(sizeof...(Args) > 0) std::string tr(std::string_view msgid, const Args&... args)
    const { return formatText(lookup(msgid), {argumentText(args)...}); }
    // A text made elsewhere, translated here.
    std::string tr(const DeferredText& text) const {
        return formatText(lookup(text.msgid), text.args);
    }
    // The same text in another role (msgctxt), e.g. trContext("button", "OK").
    std::string trContext(std::string_view context, std::string_view msgid) const;

    // The catalogue, or nullptr for `original`.
    const MoCatalogue* catalogue() const { return catalogue_.get(); }

private:
    std::string_view lookup(std::string_view key) const;

    static std::string argumentText(std::string_view text) { return std::string(text); }
    template <std::integral T>
    requires(!std::same_as<T, bool>) static std::string argumentText(T value) {
        return std::to_string(value);
    }

    std::shared_ptr<const MoCatalogue> catalogue_;
};

}  // namespace amfield
