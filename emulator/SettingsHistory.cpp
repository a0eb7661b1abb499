/*
 * Writes settings events as one line of space-separated words and reads such lines back. A line is
 * the order number and a verb. Plugged and unplugged add a port and an ESN; stored and refused add
 * these, a request name and seven settings words; answered adds intact or damaged instead of the
 * request name. A mark adds one label. Names travel as hex and ESNs as percent escapes, so each
 * field stays one word for the whitespace split in parseSettingsEvent.
 */
#include "emulator/SettingsHistory.h"

#include <array>
#include <sstream>
#include <utility>
#include <vector>

#include "protocol/NumberText.h"

namespace amfield::emulator {
namespace {

// Both name lookups use this table, so a kind and its text name are added together.
constexpr std::array<std::pair<FrameKind, const char*>, 8> kRequests{{
    {FrameKind::BurnIP, "BurnIP"},
    {FrameKind::BurnTPID1, "BurnTPID1"},
    {FrameKind::BurnTPID2, "BurnTPID2"},
    {FrameKind::BurnPevlan, "BurnPevlan"},
    {FrameKind::BurnCevlan, "BurnCevlan"},
    {FrameKind::BurnDevicename, "BurnDevicename"},
    {FrameKind::BurnIfname, "BurnIfname"},
    {FrameKind::ClearCfg, "ClearCfg"},
}};

const char* requestName(FrameKind kind) {
    for (const auto& [k, name] : kRequests) {
        if (k == kind)
            return name;
    }
    return "?";
}

std::optional<FrameKind> requestNamed(const std::string& name) {
    for (const auto& [kind, n] : kRequests) {
        if (name == n)
            return kind;
    }
    return std::nullopt;
}

// Names may hold any byte, spaces included: written as hex.
std::string hexText(const std::string& bytes) {
    // An empty name becomes "-", which fromHex reads back as empty and which hex output never
    // produces. For example, "ab" becomes "6162".
    if (bytes.empty())
        return "-";
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 0xF];
    }
    return out;
}

std::optional<std::string> fromHex(const std::string& text) {
    if (text == "-")
        return std::string();
    // Odd lengths are refused, and so are digits outside 0-9 and lowercase a-f (uppercase
    // included), matching what hexText writes.
    if (text.size() % 2 != 0)
        return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

// "esn=" and the ESN, readable where it is plain text and one word whatever it holds.
std::string esnWord(const std::string& esn) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out = "esn=";
    for (unsigned char c : esn) {
        // Printable ASCII other than space and '%' is kept. Any other byte becomes '%' and two
        // uppercase hex digits, so "A B" gives "esn=A%20B", "%" gives "esn=%25", and an empty ESN
        // gives "esn=".
        if (c > ' ' && c <= '~' && c != '%') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 0xF];
        }
    }
    return out;
}

std::optional<std::string> esnOf(const std::string& word) {
    if (word.rfind("esn=", 0) != 0)
        return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string esn;
    for (std::size_t i = 4; i < word.size(); ++i) {
        if (word[i] != '%') {
            esn += word[i];
            continue;
        }
        // An escape needs two uppercase hex digits after the '%'. A cut-off escape such as
        // "esn=A%2" rejects the whole word.
        const int high = i + 2 < word.size() ? digit(word[i + 1]) : -1;
        const int low = i + 2 < word.size() ? digit(word[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        esn += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return esn;
}

std::string settingsText(const AmSettings& s) {
    // The seven words come in the fixed order that parseSettings expects: IP, the two TPIDs, the
    // two VLANs, then the host and port names.
    return "ip=" + text::decimal(s.ip[0]) + "." + text::decimal(s.ip[1]) + "." +
           text::decimal(s.ip[2]) + "." + text::decimal(s.ip[3]) +
           " tpid1=" + text::decimal(s.tpid1) + " tpid2=" + text::decimal(s.tpid2) +
           " pevlan=" + text::decimal(s.pevlan) + " cevlan=" + text::decimal(s.cevlan) +
           " host=" + hexText(s.hostName) + " port=" + hexText(s.portName);
}

// "key=value" into value, when the key is `key`.
std::optional<std::string> valueOf(const std::string& word, const char* key) {
    const std::string prefix = std::string(key) + "=";
    if (word.rfind(prefix, 0) != 0)
        return std::nullopt;
    return word.substr(prefix.size());
}

std::optional<AmSettings> parseSettings(const std::vector<std::string>& w, std::size_t first) {
    // The settings must be exactly the last seven words, each with its key in settingsText's
    // order.
    if (w.size() != first + 7)
        return std::nullopt;
    AmSettings s;
    const auto ip = valueOf(w[first], "ip");
    if (!ip)
        return std::nullopt;
    std::istringstream dotted(*ip);
    for (std::size_t i = 0; i < 4; ++i) {
        std::string part;
        // Each of the four dotted parts must be present and parse as a byte, so "10.0.0" fails.
        if (!std::getline(dotted, part, '.'))
            return std::nullopt;
        const auto byte = text::parseDecimal<std::uint8_t>(part);
        if (!byte)
            return std::nullopt;
        s.ip[i] = *byte;
    }
    const auto tpid1 = valueOf(w[first + 1], "tpid1");
    const auto tpid2 = valueOf(w[first + 2], "tpid2");
    const auto pevlan = valueOf(w[first + 3], "pevlan");
    const auto cevlan = valueOf(w[first + 4], "cevlan");
    const auto host = valueOf(w[first + 5], "host");
    const auto port = valueOf(w[first + 6], "port");
    if (!tpid1 || !tpid2 || !pevlan || !cevlan || !host || !port)
        return std::nullopt;
    const auto t1 = text::parseDecimal<std::uint32_t>(*tpid1);
    const auto t2 = text::parseDecimal<std::uint32_t>(*tpid2);
    const auto pe = text::parseDecimal<std::uint16_t>(*pevlan);
    const auto ce = text::parseDecimal<std::uint16_t>(*cevlan);
    const auto hostName = fromHex(*host);
    const auto portName = fromHex(*port);
    if (!t1 || !t2 || !pe || !ce || !hostName || !portName)
        return std::nullopt;
    s.tpid1 = *t1;
    s.tpid2 = *t2;
    s.pevlan = *pe;
    s.cevlan = *ce;
    s.hostName = *hostName;
    s.portName = *portName;
    return s;
}

}  // namespace

bool changesSettings(FrameKind kind) {
    // Kinds outside the table are named "?", which matches no entry, so they give false.
    return requestNamed(requestName(kind)).has_value();
}

std::string formatSettingsEvent(const SettingsEvent& e) {
    std::string line = text::decimal(e.order) + " ";
    switch (e.kind) {
        case SettingsEvent::Kind::Stored:
        case SettingsEvent::Kind::Refused:
            return line + (e.kind == SettingsEvent::Kind::Stored ? "stored " : "refused ") +
                   text::decimal(e.port) + " " + esnWord(e.esn) + " " + requestName(e.request) +
                   " " + settingsText(e.settings);
        case SettingsEvent::Kind::Answered:
            return line + "answered " + text::decimal(e.port) + " " + esnWord(e.esn) + " " +
                   (e.intact ? "intact " : "damaged ") + settingsText(e.settings);
        case SettingsEvent::Kind::Mark:
            // The label is written as it stands, so it reads back only if it is one word with no
            // whitespace.
            return line + "mark " + e.label;
        case SettingsEvent::Kind::Plugged:
        case SettingsEvent::Kind::Unplugged:
            return line + (e.kind == SettingsEvent::Kind::Plugged ? "plugged " : "unplugged ") +
                   text::decimal(e.port) + " " + esnWord(e.esn);
    }
    return line;
}

std::optional<SettingsEvent> parseSettingsEvent(std::string_view line) {
    std::vector<std::string> w;
    std::istringstream in{std::string(line)};
    for (std::string word; in >> word;)
        w.push_back(word);
    if (w.size() < 3)
        return std::nullopt;
    const auto order = text::parseDecimal<std::uint64_t>(w[0]);
    if (!order)
        return std::nullopt;
    SettingsEvent e;
    e.order = *order;
    // A mark is exactly three words. Every other form needs a port from 1 to 3 and a readable ESN
    // word.
    if (w[1] == "mark" && w.size() == 3) {
        e.kind = SettingsEvent::Kind::Mark;
        e.label = w[2];
        return e;
    }
    if (w.size() < 4)
        return std::nullopt;
    const auto port = text::parseDecimal<int>(w[2]);
    auto esn = esnOf(w[3]);
    if (!port || *port < 1 || *port > 3 || !esn)
        return std::nullopt;
    e.port = *port;
    e.esn = std::move(*esn);
    // Plugged and unplugged lines are exactly four words. The other forms carry a fifth word and
    // then seven settings words, twelve in all.
    if ((w[1] == "plugged" || w[1] == "unplugged") && w.size() == 4) {
        e.kind = w[1] == "plugged" ? SettingsEvent::Kind::Plugged : SettingsEvent::Kind::Unplugged;
        return e;
    }
    if (w.size() < 5)
        return std::nullopt;
    if (w[1] == "stored" || w[1] == "refused") {
        e.kind = w[1] == "stored" ? SettingsEvent::Kind::Stored : SettingsEvent::Kind::Refused;
        const auto request = requestNamed(w[4]);
        if (!request)
            return std::nullopt;
        e.request = *request;
    } else if (w[1] == "answered" && (w[4] == "intact" || w[4] == "damaged")) {
        e.kind = SettingsEvent::Kind::Answered;
        e.intact = w[4] == "intact";
    } else {
        return std::nullopt;
    }
    // The settings always start at word 5, and a line with any word more or fewer is rejected.
    auto settings = parseSettings(w, 5);
    if (!settings)
        return std::nullopt;
    e.settings = std::move(*settings);
    return e;
}

}  // namespace amfield::emulator
