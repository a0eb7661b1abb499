// The command line that amfield and amfield-cli share: each row is an argument list and either
// the options it gives or the error text both programs print.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "apps/common/HandsetOptions.h"

namespace amfield {
namespace {

// One row of the table: a test name, the argument list, and then either a predicate on the parsed
// options (with error null) or the exact error text (with holds null).
struct OptionsCase {
    const char* name;
    std::vector<std::string> arguments;
    std::function<bool(const HandsetOptions&)> holds;  // for arguments that parse
    const char* error;                                 // for arguments that do not
};

// gtest prints a parameter through PrintTo, so a failing row is reported by its name instead of as
// raw bytes.
void PrintTo(const OptionsCase& c, std::ostream* os) {
    *os << c.name;
}

class HandsetCommandLine : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(HandsetCommandLine, GivesTheOptionsOrTheError) {
    const OptionsCase& c = GetParam();
    const HandsetOptionsParse parsed = parseHandsetOptions(c.arguments);
    // A row with an error must give no options at all, not options together with an error.
    if (c.error) {
        EXPECT_FALSE(parsed.options.has_value());
        EXPECT_EQ(parsed.error, c.error);
    } else {
        // ASSERT stops the row here, so c.holds never dereferences options that are absent.
        ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
        EXPECT_TRUE(c.holds(*parsed.options));
    }
}

// True only when no option field is set; the "None" row uses it to show that an empty command line
// leaves every option unset.
bool nothingSet(const HandsetOptions& o) {
    return !o.help && !o.helpAll && !o.version && !o.demo && !o.box && !o.fullScreen && !o.plan &&
           !o.records && !o.trace && !o.language;
}

// The last lambda names each generated test after its row, e.g.
// Table/HandsetCommandLine.GivesTheOptionsOrTheError/BoxIpv6. Other rows show that a box without a
// port gets 2222, that brackets are stripped from an IPv6 host, that 99999 is refused as a port,
// and that the first error is reported even after --help.
INSTANTIATE_TEST_SUITE_P(
    Table, HandsetCommandLine,
    ::testing::Values(
        OptionsCase{"None", {}, nothingSet, nullptr},
        OptionsCase{"Help", {"--help"}, [](auto& o) { return o.help && !o.helpAll; }, nullptr},
        OptionsCase{"HelpShort", {"-h"}, [](auto& o) { return o.help; }, nullptr},
        OptionsCase{
            "HelpAll", {"--help-all"}, [](auto& o) { return o.helpAll && !o.help; }, nullptr},
        OptionsCase{"Version", {"--version"}, [](auto& o) { return o.version; }, nullptr},
        OptionsCase{"VersionShort", {"-v"}, [](auto& o) { return o.version; }, nullptr},
        OptionsCase{"Demo", {"--demo"}, [](auto& o) { return o.demo && !o.box; }, nullptr},
        OptionsCase{"FullScreen", {"--fullscreen"}, [](auto& o) { return o.fullScreen; }, nullptr},
        OptionsCase{
            "BoxWithPort",
            {"--box", "192.168.4.1:2300"},
            [](auto& o) { return o.box && o.box->host == "192.168.4.1" && o.box->port == 2300; },
            nullptr},
        OptionsCase{
            "BoxDefaultPort",
            {"--box=box.local"},
            [](auto& o) { return o.box && o.box->host == "box.local" && o.box->port == 2222; },
            nullptr},
        OptionsCase{"BoxIpv6",
                    {"--box", "[::1]:40007"},
                    [](auto& o) { return o.box && o.box->host == "::1" && o.box->port == 40007; },
                    nullptr},
        OptionsCase{"Files",
                    {"--plan", "p.csv", "--records=r.sqlite", "--trace", "t.trace"},
                    [](auto& o) {
                        // The value can follow as the next argument or after "="; both forms fill
                        // the same fields.
                        return o.plan == "p.csv" && o.records == "r.sqlite" && o.trace == "t.trace";
                    },
                    nullptr},
        OptionsCase{"ValueThatLooksLikeAnOption",
                    {"--plan", "--demo"},
                    [](auto& o) { return o.plan == "--demo" && !o.demo; },
                    nullptr},
        OptionsCase{"LaterOverridesEarlier",
                    {"--lang", "en", "--lang=zh"},
                    [](auto& o) { return o.language == Language::Chinese; },
                    nullptr},
        OptionsCase{"LanguageOriginal",
                    {"--lang", "original"},
                    [](auto& o) { return o.language == Language::Original; },
                    nullptr},
        OptionsCase{
            "UnknownLanguage", {"--lang", "fr"}, nullptr, "--lang: not original, en or zh: fr"},
        OptionsCase{"LanguageWithoutName", {"--lang"}, nullptr, "--lang needs original, en or zh"},
        OptionsCase{"BoxWithoutAddress", {"--box"}, nullptr, "--box needs HOST[:PORT]"},
        OptionsCase{"PlanWithoutFile", {"--plan"}, nullptr, "--plan needs FILE"},
        OptionsCase{"RecordsWithoutPath", {"--records"}, nullptr, "--records needs PATH"},
        OptionsCase{"TraceWithoutFile", {"--demo", "--trace"}, nullptr, "--trace needs FILE"},
        OptionsCase{"UnknownOption", {"--fast"}, nullptr, "unknown option: --fast"},
        OptionsCase{"QtOptionNotTakenByQt", {"-platform"}, nullptr, "unknown option: -platform"},
        OptionsCase{"UnexpectedArgument", {"plan.csv"}, nullptr, "unexpected argument: plan.csv"},
        OptionsCase{"SwitchWithValue", {"--demo=yes"}, nullptr, "--demo takes no value"},
        OptionsCase{"BadBox",
                    {"--box", "127.0.0.1:99999"},
                    nullptr,
                    "--box: not HOST, HOST:PORT or [IPV6]:PORT: 127.0.0.1:99999"},
        OptionsCase{"EmptyBox", {"--box="}, nullptr, "--box: not HOST, HOST:PORT or [IPV6]:PORT: "},
        OptionsCase{"DemoAndBox",
                    {"--demo", "--box", "127.0.0.1"},
                    nullptr,
                    "--demo and --box exclude each other"},
        OptionsCase{"BoxAndDemo",
                    {"--box", "127.0.0.1", "--demo"},
                    nullptr,
                    "--demo and --box exclude each other"},
        OptionsCase{"ErrorBeforeHelp", {"--help", "--fast"}, nullptr, "unknown option: --fast"}),
    [](const ::testing::TestParamInfo<OptionsCase>& info) { return info.param.name; });

// Both --help texts list every option of the table, with its value.
TEST(HandsetUsage, BothProgramsListEveryOptionOfTheTable) {
    // Both programs are checked against the one shared table, handsetOptions().
    for (const HandsetProgram program : {HandsetProgram::Amfield, HandsetProgram::AmfieldCli}) {
        const std::string usage = handsetUsage(program);
        SCOPED_TRACE(std::string(programName(program)));
        // rfind(prefix, 0) == 0 checks that the usage text begins with the Usage line.
        EXPECT_EQ(usage.rfind("Usage: " + std::string(programName(program)) + " [OPTION]...", 0),
                  0u);
        for (const HandsetOption& option : handsetOptions()) {
            std::string words = std::string(option.name);
            // A switch has an empty value, so only its name is searched for; an option that takes
            // a value is searched for as "NAME VALUE".
            if (!option.value.empty())
                words += " " + std::string(option.value);
            // The words must follow two spaces or ", " and must be followed by a space. Because of
            // the trailing space, "--help" is not matched inside "--help-all".
            const bool listed = usage.find("  " + words + " ") != std::string::npos ||
                                usage.find(", " + words + " ") != std::string::npos;
            EXPECT_TRUE(listed) << words;
        }
    }
}

// The options part, made from the table, is the same text in both and fits an 80-column terminal.
TEST(HandsetUsage, OptionsPartIsSharedAndFitsAnEightyColumnTerminal) {
    // The options part starts at the "  --demo" line and runs up to the next blank line. Both
    // programs' texts are cut the same way.
    const auto optionsPart = [](const std::string& usage) {
        const std::size_t begin = usage.find("  --demo");
        const std::size_t end = usage.find("\n\n", begin);
        return usage.substr(begin, end - begin);
    };
    const std::string part = optionsPart(handsetUsage(HandsetProgram::Amfield));
    EXPECT_EQ(part, optionsPart(handsetUsage(HandsetProgram::AmfieldCli)));
    // Each line is measured without its newline. A limit of 79 characters leaves the 80th column
    // free.
    std::size_t start = 0;
    while (start < part.size()) {
        // The last line has no newline; taking the minimum with size() turns find's npos into the
        // end of the text.
        const std::size_t end = std::min(part.find('\n', start), part.size());
        EXPECT_LE(end - start, 79u) << part.substr(start, end - start);
        start = end + 1;
    }
}

// Long and short names share one set of words: each word may belong to only one option, or the
// parser could not tell which option is meant.
TEST(HandsetOptionsTable, EveryWordIsTakenOnce) {
    std::set<std::string_view> words;
    for (const HandsetOption& option : handsetOptions()) {
        // insert's .second is false when the word is already in the set.
        EXPECT_TRUE(words.insert(option.name).second) << option.name;
        if (!option.shortName.empty())
            EXPECT_TRUE(words.insert(option.shortName).second) << option.shortName;
    }
}

// The parser's bare message gets the program's name in front of it and a second line that points
// to --help; both lines end in a newline.
TEST(HandsetOptionsErrorText, NamesTheProgramAndPointsToHelp) {
    EXPECT_EQ(handsetOptionsErrorText(HandsetProgram::AmfieldCli, "unknown option: --fast"),
              "amfield-cli: unknown option: --fast\n(amfield-cli --help lists the options)\n");
    EXPECT_EQ(handsetOptionsErrorText(HandsetProgram::Amfield, "unknown option: --fast"),
              "amfield: unknown option: --fast\n(amfield --help lists the options)\n");
}

}  // namespace
}  // namespace amfield
