/*
 * Implements placeholder substitution and catalogue lookups for Translator. A translator without a
 * catalogue returns its input unchanged. Otherwise the key is looked up, with msgid as the
 * fallback; for trContext the key is the context, a 0x04 byte, then the msgid.
 */
#include "i18n/Translator.h"

namespace amfield {
namespace {

constexpr char kContextSeparator = '\x04';

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string formatText(std::string_view format, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(format.size());
    for (std::size_t i = 0; i < format.size();) {
        // A '%' followed by '0', a non-digit or nothing is copied literally.
        if (format[i] != '%' || i + 1 >= format.size() || !isDigit(format[i + 1]) ||
            format[i + 1] == '0') {
            out.push_back(format[i++]);
            continue;
        }
        std::size_t digits = 1;
        std::size_t number = static_cast<std::size_t>(format[i + 1] - '0');
        // At most two digits are read, so "%123" is placeholder 12 followed by "3".
        if (i + 2 < format.size() && isDigit(format[i + 2])) {
            number = number * 10 + static_cast<std::size_t>(format[i + 2] - '0');
            digits = 2;
        }
        // With two args, "%3" stays "%3". Substituted values are appended and never rescanned.
        if (number > args.size()) {
            out.append(format.substr(i, digits + 1));
        } else {
            out += args[number - 1];
        }
        i += digits + 1;
    }
    return out;
}

const Translator& Translator::original() {
    static const Translator kOriginal;
    return kOriginal;
}

std::string Translator::trContext(std::string_view context, std::string_view msgid) const {
    if (!catalogue_)
        return std::string(msgid);
    std::string key;
    key.reserve(context.size() + 1 + msgid.size());
    key.append(context).push_back(kContextSeparator);
    key.append(msgid);
    const std::string* text = catalogue_->find(key);
    return text ? *text : std::string(msgid);
}

std::string_view Translator::lookup(std::string_view key) const {
    if (!catalogue_)
        return key;
    const std::string* text = catalogue_->find(key);
    return text ? std::string_view(*text) : key;
}

}  // namespace amfield
