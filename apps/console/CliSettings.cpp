/*
 * Keeps amfield-cli's settings as a key-to-value map, read once from a text file and rewritten
 * whole on each set. The constructor takes trimmed `key=value` lines and skips blank lines, '#'
 * lines and lines without '='. set updates the map, then writes every entry in key order to
 * PATH.new and renames it over PATH. handsetId reads the "handset" key, and on the first call
 * makes a random UUID and stores it there.
 */
#include "apps/console/CliSettings.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "commissioning/Uuid.h"

namespace amfield {
namespace {

namespace fs = std::filesystem;

// Also strips '\r', so files with CRLF line ends read the same; an all-blank line gives empty.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string CliSettings::defaultPath() {
    // A relative XDG_CONFIG_HOME is ignored and HOME is used instead.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    fs::path base;
    if (xdg && xdg[0] == '/')
        base = xdg;
    else if (home && home[0] != '\0')
        base = fs::path(home) / ".config";
    else
        return {};
    return (base / "amfield" / "cli.conf").string();
}

CliSettings::CliSettings(std::string path) : path_(std::move(path)) {
    std::ifstream in(path_);
    std::string line;
    while (in && std::getline(in, line)) {
        const std::string text = trimmed(line);
        if (text.empty() || text.front() == '#')
            continue;
        const auto eq = text.find('=');
        if (eq == std::string::npos)
            continue;
        // Splits at the first '=', so "a = b=c" gives key "a" and value "b=c"; a repeated key
        // keeps its last value.
        values_[trimmed(text.substr(0, eq))] = trimmed(text.substr(eq + 1));
    }
}

std::optional<std::string> CliSettings::value(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> CliSettings::set(const std::string& key, std::string value) {
    for (char& c : value) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    // The map is updated before any write, so value() returns the new value for this run even when
    // saving fails.
    values_[key] = trimmed(value);
    if (path_.empty())
        return std::string("settings: neither XDG_CONFIG_HOME nor HOME is set");
    std::error_code ec;
    fs::create_directories(fs::path(path_).parent_path(), ec);
    const std::string fresh = path_ + ".new";
    {
        std::ofstream out(fresh, std::ios::trunc);
        out << "# amfield-cli settings\n";
        for (const auto& [k, v] : values_)
            out << k << '=' << v << '\n';
        out.flush();
        if (!out)
            return "settings " + path_ + ": cannot be written";
    }
    // The rename replaces the old file in one step.
    if (std::rename(fresh.c_str(), path_.c_str()) != 0)
        return "settings " + path_ + ": cannot be replaced";
    return std::nullopt;
}

std::string CliSettings::handsetId(std::string* problem) {
    if (auto id = value("handset"); id && !id->empty())
        return *id;
    std::string id = randomUuid().value_or("");
    // An empty id is returned and never stored, so a later call tries again.
    if (id.empty()) {
        if (problem)
            *problem = "no random handset id could be made";
        return id;
    }
    // If the write fails, the id is still in the map, so later calls in this run return the same
    // id.
    if (auto failed = set("handset", id); failed && problem)
        *problem = *failed;
    return id;
}

}  // namespace amfield
