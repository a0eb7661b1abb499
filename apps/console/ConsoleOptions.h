// The command line of amfield-cli.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "i18n/Language.h"
#include "link/DefaultGateway.h"

namespace amfield {

struct ConsoleOptions {
    bool help = false;
    bool version = false;
    // Start the emulated burner box in this process and connect to it.
    bool demo = false;
    // `--box HOST[:PORT]`: connect there instead of the Wi-Fi default gateway.
    std::optional<BoxAddress> box;
    // `--plan FILE`: the site plan to burn from.
    std::optional<std::string> plan;
    // `--records PATH`: the records instead of the default place.
    std::optional<std::string> records;
    // `--trace FILE`: every frame sent and received, for amfield-decode --trace.
    std::optional<std::string> trace;
    // `--lang original|en|zh`: the language of the screens' texts (the CLI's own words stay).
    Language language = Language::Original;
    // `--operator NAME`: who works the handset, kept in the settings for the next runs.
    std::optional<std::string> operatorName;

    // The options, or the message that explains what is wrong with them.
    struct Parsed;
    static Parsed parse(const std::vector<std::string>& arguments);
    static std::string usage();
};

struct ConsoleOptions::Parsed {
    std::optional<ConsoleOptions> options;
    std::string error;
};

}  // namespace amfield
