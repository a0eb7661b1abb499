#include "commissioning/BurnRecord.h"

#include <cstdint>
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

namespace {

// The seven values of a values object, when they are there whole.
std::optional<BurnValues> valuesOf(const json& document, const char* key) {
    if (!document.is_object())
        return std::nullopt;
    const auto values = document.find(key);
    if (values == document.end() || !values->is_object())
        return std::nullopt;
    const auto ipAdd = number(*values, "ip_add");
    const auto tpid1 = number(*values, "tpid1");
    const auto tpid2 = number(*values, "tpid2");
    const auto pevlan = number(*values, "pevlan");
    const auto cevlan = number(*values, "cevlan");
    const auto deviceName = text(*values, "device_name");
    const auto portName = text(*values, "port_name");
    if (!ipAdd || !tpid1 || !tpid2 || !pevlan || !cevlan || !deviceName || !portName)
        return std::nullopt;
    return BurnValues{*ipAdd, *tpid1, *tpid2, *pevlan, *cevlan, *deviceName, *portName};
}

}  // namespace

std::optional<BurnValues> sentBurnValues(std::string_view detailsJson) {
    return valuesOf(json::parse(detailsJson, nullptr, /*allow_exceptions=*/false), "sent");
}

SentAndReadBack burnValuesOf(std::string_view detailsJson) {
    const json document = json::parse(detailsJson, nullptr, /*allow_exceptions=*/false);
    return {valuesOf(document, "sent"), valuesOf(document, "read_back")};
}

std::string dottedIpText(std::uint32_t address) {
    return dottedIp(address);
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

std::string valuesLine(const json& values) {
    if (!values.is_object())
        return "none";
    static constexpr std::pair<const char*, const char*> kShown[] = {{"ip", "IP"},
                                                                     {"tpid1", "TPID1"},
                                                                     {"tpid2", "TPID2"},
                                                                     {"pevlan", "Pevlan"},
                                                                     {"cevlan", "Cevlan"},
                                                                     {"device_name", "Device Name"},
                                                                     {"port_name", "Port Name"}};
    std::string line;
    for (const auto& [key, name] : kShown) {
        const auto it = values.find(key);
        line += (line.empty() ? "" : ", ") + std::string(name) + " " +
                (it == values.end() ? std::string("-") : scalarText(*it));
    }
    return line;
}

}  // namespace

std::string describeRecordDetails(std::string_view detailsJson) {
    const json document = json::parse(detailsJson, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object())
        return std::string(detailsJson);
    if (document.contains("sent")) {
        std::string text = "Sent: " + valuesLine(document["sent"]);
        if (const auto items = document.find("items");
            items != document.end() && items->is_array()) {
            for (const json& item : *items) {
                if (item.is_object())
                    text += "\n  " + scalarText(item.value("item", json())) + ": " +
                            scalarText(item.value("result", json()));
            }
        }
        text += "\nRead back: " + valuesLine(document.value("read_back", json()));
        const std::string verification = scalarText(document.value("verification", json("")));
        text += "\nVerification: " + (verification.empty() ? std::string("matched") : verification);
        return text;
    }
    if (document.contains("title") || document.contains("text"))
        return "Shown: " + scalarText(document.value("title", json(""))) + "\n" +
               scalarText(document.value("text", json("")));
    return std::string(detailsJson);
}

}  // namespace amfield
