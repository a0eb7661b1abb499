// amfield-cli's settings between runs: this installation's handset id and the operator's name,
// in a small text file of `key=value` lines ('#' starts a comment), by default
// $XDG_CONFIG_HOME/amfield/cli.conf (else ~/.config/amfield/cli.conf). The Qt front end keeps the
// same settings in its own file (QSettings), so the two programs are two installations.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "protocol/Result.h"

namespace amfield {

class CliSettings {
public:
    // $XDG_CONFIG_HOME/amfield/cli.conf, else ~/.config/amfield/cli.conf; empty when neither
    // XDG_CONFIG_HOME (absolute) nor HOME is set.
    static std::string defaultPath();

    // Reads the file at `path`; a missing or unreadable file reads as no settings.
    explicit CliSettings(std::string path);

    const std::string& path() const { return path_; }
    std::optional<std::string> value(const std::string& key) const;
    // Sets `key` and writes the file out at once (a new file beside it, renamed over it, so a
    // crash leaves the old or the new one). Line breaks in `value` become spaces. Why not, on
    // failure.
    std::optional<std::string> set(const std::string& key, std::string value);

    // The handset id kept here, made (a random UUID) and kept at the first call. When it cannot
    // be kept the id is still returned and `problem` says why.
    std::string handsetId(std::string* problem = nullptr);

private:
    std::string path_;
    std::map<std::string, std::string> values_;
};

}  // namespace amfield
