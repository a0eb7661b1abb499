#include "commissioning/BurnRecord.h"

#include <cstdint>
#include <utility>
#include <nlohmann/json.hpp>

namespace amfield {
namespace {

using nlohmann::json;

std::string dottedIp(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

json valuesJson(const BurnValues& v) {
    return json{{"ip", dottedIp(v.ipAdd)},
                {"ip_add", v.ipAdd},
                {"tpid1", v.tpid1},
                {"tpid2", v.tpid2},
                {"pevlan", v.pevlan},
                {"cevlan", v.cevlan},
                {"device_name", v.deviceName},
                {"port_name", v.portName}};
}

std::optional<std::uint32_t> number(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_unsigned())
        return std::nullopt;
    const auto value = it->get<std::uint64_t>();
    if (value > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<std::string> text(const json& object, const char* key) {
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
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<BurnValues> sentBurnValues(std::string_view detailsJson) {
    const json document = json::parse(detailsJson, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object())
        return std::nullopt;
    const auto sent = document.find("sent");
    if (sent == document.end() || !sent->is_object())
        return std::nullopt;
    const auto ipAdd = number(*sent, "ip_add");
    const auto tpid1 = number(*sent, "tpid1");
    const auto tpid2 = number(*sent, "tpid2");
    const auto pevlan = number(*sent, "pevlan");
    const auto cevlan = number(*sent, "cevlan");
    const auto deviceName = text(*sent, "device_name");
    const auto portName = text(*sent, "port_name");
    if (!ipAdd || !tpid1 || !tpid2 || !pevlan || !cevlan || !deviceName || !portName)
        return std::nullopt;
    return BurnValues{*ipAdd, *tpid1, *tpid2, *pevlan, *cevlan, *deviceName, *portName};
}

std::string shownDetailsJson(std::string_view title, std::string_view text) {
    const json document{{"title", std::string(title)}, {"text", std::string(text)}};
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

std::string scalarText(const json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return "-";
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The burn items by their keys in the details, and their names for the operator.
constexpr std::pair<const char*, const char*> kItemNames[] = {{"ip", N_("IP")},
                                                              {"tpid1", N_("TPID1")},
                                                              {"tpid2", N_("TPID2")},
                                                              {"pevlan", N_("Pevlan")},
                                                              {"cevlan", N_("Cevlan")},
                                                              {"device_name", N_("Device Name")},
                                                              {"port_name", N_("Port Name")}};

std::string itemName(const std::string& key, const Translator& language) {
    for (const auto& [known, name] : kItemNames) {
        if (key == known)
            return language.tr(name);
    }
    return key;
}

std::string valuesLine(const json& values, const Translator& language) {
    if (!values.is_object())
        return language.tr("none");
    std::string line;
    for (const auto& [key, name] : kItemNames) {
        const auto it = values.find(key);
        line += (line.empty() ? "" : ", ") + language.tr(name) + " " +
                (it == values.end() ? std::string("-") : scalarText(*it));
    }
    return line;
}

// An item's result: "stored", or the alert its reply raised (kept as it was shown).
std::string resultText(const json& result, const Translator& language) {
    const std::string text = scalarText(result);
    return text == "stored" ? language.tr("stored") : text;
}

}  // namespace

std::string describeRecordDetails(std::string_view detailsJson, const Translator& language) {
    const json document = json::parse(detailsJson, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object())
        return std::string(detailsJson);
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
        const std::string verification = scalarText(document.value("verification", json("")));
        text += "\n" + language.tr("Verification: %1",
                                   verification.empty() ? language.tr("matched") : verification);
        return text;
    }
    if (document.contains("title") || document.contains("text"))
        return language.tr("Shown: %1", scalarText(document.value("title", json("")))) + "\n" +
               scalarText(document.value("text", json("")));
    return std::string(detailsJson);
}

}  // namespace amfield
