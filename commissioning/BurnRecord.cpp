/*
 * Writes and reads the JSON details of burn records and shown-information records. valuesJson lays
 * out a BurnValues by walking kBurnItems, and valuesAt reads it back by the same walk, so the two
 * layouts match. Each item is stored under its key, except that the IP's number is stored under
 * "ip_add"; the dotted "ip" text is only for people and is never read back. Every writer dumps one
 * compact line. describeRecordDetails turns either shape of details into readable lines and
 * returns anything it does not recognise unchanged.
 */
#include "commissioning/BurnRecord.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>

#include "protocol/NumberText.h"

namespace amfield {
namespace {

using nlohmann::json;

// {"ip": dotted text, "ip_add": the address as a number, then each item under its key}.
json valuesJson(const BurnValues& v) {
    json values{{"ip", text::dottedQuad(v.ipAdd)}};
    for (const BurnItemEntry& entry : kBurnItems) {
        // Each entry has either a number member or a name member. The IP item's number is stored
        // under "ip_add", the key valuesAt reads it back from.
        if (entry.number)
            values[entry.item == BurnItem::IP ? "ip_add" : entry.key] = v.*entry.number;
        else
            values[entry.key] = v.*entry.name;
    }
    return values;
}

std::optional<std::uint32_t> number(const json& object, const char* key) {
    const auto it = object.find(key);
    // Only an unsigned JSON integer that fits in 32 bits is taken. A negative, fractional or
    // string value counts as missing, and so does a larger number such as 4294967296.
    if (it == object.end() || !it->is_number_unsigned())
        return std::nullopt;
    const auto value = it->get<std::uint64_t>();
    if (value > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<std::string> textAt(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::string burnDetailsJson(const BurnRecordDetails& details) {
    json items = json::array();
    for (const BurnItemResult& item : details.items)
        items.push_back(json{{"item", item.item}, {"result", item.result}});
    const json document{
        {"sent", valuesJson(details.sent)},
        {"items", std::move(items)},
        {"read_back", details.readBack ? valuesJson(*details.readBack) : json(nullptr)},
        {"verification", details.verification},
    };
    // The -1 indent writes a single line. error_handler_t::replace puts U+FFFD in place of invalid
    // UTF-8 instead of throwing.
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string burnItemResultJson(std::string_view item, std::string_view result) {
    const json document{{"item", std::string(item)}, {"result", std::string(result)}};
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

// The values object under `key` of a details document; nothing unless it is there whole.
std::optional<BurnValues> valuesAt(std::string_view detailsJson, const char* key) {
    // Parsing without exceptions turns bad text into a discarded value, which is not an object, so
    // malformed details give nothing.
    const json document = json::parse(detailsJson, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object())
        return std::nullopt;
    const auto sent = document.find(key);
    if (sent == document.end() || !sent->is_object())
        return std::nullopt;
    BurnValues values;
    // One missing or mistyped item makes the whole set nothing; a partly read set is never
    // returned.
    for (const BurnItemEntry& entry : kBurnItems) {
        if (entry.number) {
            const auto value = number(*sent, entry.item == BurnItem::IP ? "ip_add" : entry.key);
            if (!value)
                return std::nullopt;
            values.*entry.number = *value;
        } else {
            auto value = textAt(*sent, entry.key);
            if (!value)
                return std::nullopt;
            values.*entry.name = std::move(*value);
        }
    }
    return values;
}

}  // namespace

std::optional<BurnValues> sentBurnValues(std::string_view detailsJson) {
    return valuesAt(detailsJson, "sent");
}

std::optional<BurnValues> readBackBurnValues(std::string_view detailsJson) {
    return valuesAt(detailsJson, "read_back");
}

SentAndReadBack burnValuesOf(std::string_view detailsJson) {
    // The text is parsed twice, once for each key.
    return {valuesAt(detailsJson, "sent"), valuesAt(detailsJson, "read_back")};
}

std::string dottedIpText(std::uint32_t address) {
    return text::dottedQuad(address);
}

std::string shownDetailsJson(std::string_view title, std::string_view text,
                             const BurnValues* values) {
    json document{{"title", std::string(title)}, {"text", std::string(text)}};
    if (values)
        document["values"] = valuesJson(*values);
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<BurnValues> shownBurnValues(std::string_view detailsJson) {
    return valuesAt(detailsJson, "values");
}

namespace {

// A string comes out without quotes and null as "-". A number, boolean, object or array comes out
// as its compact JSON, so 4094 becomes "4094".
std::string scalarText(const json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return "-";
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The burn items by their keys in the details, and their names for the operator.

std::string itemName(const std::string& key, const Translator& language) {
    // A key that names no burn item is shown as it is, untranslated.
    if (const auto item = burnItemForKey(key))
        return language.tr(burnItemEntry(*item).label);
    return key;
}

// Values that are missing, null or not an object read as "none". Otherwise every burn item appears
// in kBurnItems order, looked up by entry.key only (never "ip_add"), with a missing key shown as
// "-".
std::string valuesLine(const json& values, const Translator& language) {
    if (!values.is_object())
        return language.tr("none");
    std::string line;
    for (const BurnItemEntry& entry : kBurnItems) {
        const auto it = values.find(entry.key);
        line += (line.empty() ? "" : ", ") + language.tr(entry.label) + " " +
                (it == values.end() ? std::string("-") : scalarText(*it));
    }
    return line;
}

// An item's result: "stored", or the alert its reply raised (kept as it was shown).
std::string resultText(const json& result, const Translator& language) {
    const std::string text = scalarText(result);
    // Only the exact word "stored" is translated; an alert text passes through as it was shown.
    return text == "stored" ? language.tr("stored") : text;
}

}  // namespace

std::string describeRecordDetails(std::string_view detailsJson, const Translator& language) {
    const json document = json::parse(detailsJson, nullptr, /*allow_exceptions=*/false);
    // Text that does not parse as a JSON object is returned as it is.
    if (!document.is_object())
        return std::string(detailsJson);
    // A "sent" key marks a burn's details; it is checked before the title/text form of shown
    // details.
    if (document.contains("sent")) {
        std::string text = language.tr("Sent: %1", valuesLine(document["sent"], language));
        if (const auto items = document.find("items");
            items != document.end() && items->is_array()) {
            for (const json& item : *items) {
                if (item.is_object()) {
                    text += "\n  " +
                            language.tr("%1: %2",
                                        itemName(scalarText(item.value("item", json())), language),
                                        resultText(item.value("result", json()), language));
                }
            }
        }
        text += "\n" + language.tr("Read back: %1",
                                   valuesLine(document.value("read_back", json()), language));
        // A missing verification defaults to "", which, like the empty string burnDetailsJson
        // writes for a matched read-back, is shown as "matched".
        const std::string verification = scalarText(document.value("verification", json("")));
        text += "\n" + language.tr("Verification: %1",
                                   verification.empty() ? language.tr("matched") : verification);
        return text;
    }
    // Shown details: a missing title or text prints as empty.
    if (document.contains("title") || document.contains("text"))
        return language.tr("Shown: %1", scalarText(document.value("title", json("")))) + "\n" +
               scalarText(document.value("text", json("")));
    return std::string(detailsJson);
}

}  // namespace amfield
