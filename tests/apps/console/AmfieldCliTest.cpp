// amfield-cli as the operator runs it: a child process fed through a pipe, against the emulated
// burner box on a loopback port. Every step is synchronised on the program's own output, and
// every wait is bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "CliProcess.h"
#include "apps/console/CommandHelp.h"
#include "emulator/BurnerBoxEmulator.h"

namespace amfield {
namespace {

using testing::CliProcess;

// The start-up blocks for 2.0 s before the AM state screen exists; discovery follows within a
// poll or two.
constexpr double kStartUpSeconds = 12.0;
constexpr double kStepSeconds = 8.0;

bool startsWith(const std::string& line, const std::string& prefix) {
    return line.rfind(prefix, 0) == 0;
}

auto prefix(const std::string& p) {
    return [p](const std::string& line) { return startsWith(line, p); };
}

std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& p) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found), prefix(p));
    return found;
}

// A command line that either program answers at once, without starting; "{program}" in the
// first line stands for the program's name. Both take the same options (apps/common's table).
struct OptionCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* firstLine;
};

struct Program {
    const char* name;
    const char* path;  // empty when it was not built
};

const Program kPrograms[] = {
    {"amfield-cli", AMFIELD_CLI_PATH},
    {"amfield", AMFIELD_QT_PATH},
};

std::string withProgram(std::string text, const std::string& program) {
    const std::string placeholder = "{program}";
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder))
        text.replace(at, placeholder.size(), program);
    return text;
}

class ProgramOptions : public ::testing::TestWithParam<std::tuple<Program, OptionCase>> {
protected:
    void SetUp() override {
        if (*std::get<0>(GetParam()).path == '\0')
            GTEST_SKIP() << "amfield was not built (AMFIELD_BUILD_QT=OFF)";
        // amfield needs a Qt platform before it reads its options; none needs a display. Qt
        // also wants a runtime folder of the user's, or it says so before anything else.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        char folder[] = "/tmp/amfield-runtime-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        runtimeFolder_ = folder;
        ::setenv("XDG_RUNTIME_DIR", folder, 1);
    }
    void TearDown() override {
        if (!runtimeFolder_.empty())
            std::filesystem::remove_all(runtimeFolder_);
    }

    std::string runtimeFolder_;
};

TEST_P(ProgramOptions, AnswerAtOnceWithoutStarting) {
    const auto& [program, c] = GetParam();
    CliProcess cli(program.path, c.arguments);
    ASSERT_TRUE(cli.started());
    cli.closeInput();
    EXPECT_EQ(cli.waitForExit(10.0), c.status) << cli.transcript();
    ASSERT_FALSE(cli.lines().empty());
    EXPECT_EQ(cli.lines().front(), withProgram(c.firstLine, program.name));
    EXPECT_TRUE(std::none_of(cli.lines().begin(), cli.lines().end(), prefix("screen:")));
}

INSTANTIATE_TEST_SUITE_P(
    Options, ProgramOptions,
    ::testing::Combine(
        ::testing::ValuesIn(kPrograms),
        ::testing::Values(
            OptionCase{"Help", {"--help"}, 0, "Usage: {program} [OPTION]..."},
            OptionCase{"Version", {"--version"}, 0, "{program} 1.0.0 build 1"},
            OptionCase{"UnknownLanguage",
                       {"--lang", "fr"},
                       2,
                       "{program}: --lang: not original, en or zh: fr"},
            OptionCase{
                "LanguageWithoutName", {"--lang"}, 2, "{program}: --lang needs original, en or zh"},
            OptionCase{"UnknownOption", {"--fast"}, 2, "{program}: unknown option: --fast"},
            OptionCase{"BadBox",
                       {"--box", "127.0.0.1:99999"},
                       2,
                       "{program}: --box: not HOST, HOST:PORT or [IPV6]:PORT: 127.0.0.1:99999"},
            OptionCase{"DemoAndBox",
                       {"--demo", "--box", "127.0.0.1"},
                       2,
                       "{program}: --demo and --box exclude each other"},
            OptionCase{
                "PlanThatCannotBeRead",
                {"--demo", "--plan", "/nonexistent/plan.csv"},
                2,
                "{program}: /nonexistent/plan.csv: cannot be read (No such file or directory)"},
            OptionCase{
                "TraceThatCannotBeCreated",
                {"--demo", "--trace", "/nonexistent/trace.txt"},
                2,
                "{program}: trace /nonexistent/trace.txt: cannot be created (No such file or "
                "directory)"})),
    [](const auto& info) {
        std::string program = std::get<0>(info.param).name;
        program.erase(std::remove(program.begin(), program.end(), '-'), program.end());
        return program + "_" + std::get<1>(info.param).name;
    });

// amfield's --help-all lists Qt's own options after the table's, as Qt's parser always did;
// amfield-cli has none to add and shows its --help.
TEST(ProgramHelpAll, AmfieldAddsQtsOptionsAndTheCliShowsItsHelp) {
    CliProcess cli(AMFIELD_CLI_PATH, {"--help-all"});
    cli.closeInput();
    EXPECT_EQ(cli.waitForExit(10.0), 0);
    ASSERT_FALSE(cli.lines().empty());
    EXPECT_EQ(cli.lines().front(), "Usage: amfield-cli [OPTION]...");
    if (*AMFIELD_QT_PATH == '\0')
        GTEST_SKIP() << "amfield was not built";
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char folder[] = "/tmp/amfield-runtime-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    ::setenv("XDG_RUNTIME_DIR", folder, 1);
    CliProcess gui(AMFIELD_QT_PATH, {"--help-all"});
    gui.closeInput();
    EXPECT_EQ(gui.waitForExit(10.0), 0);
    const std::string text = gui.transcript();
    EXPECT_NE(text.find("-platform"), std::string::npos) << text;
    EXPECT_NE(text.find("--box <HOST[:PORT]>"), std::string::npos) << text;
    std::filesystem::remove_all(folder);
}

class AmfieldCliSession : public ::testing::Test {
protected:
    void SetUp() override {
        emulator::BurnerBoxEmulator::Options options;
        options.listenAddress = "127.0.0.1";
        options.port = 0;
        auto started = box_.start(options);
        ASSERT_TRUE(started.ok());
        port_ = started.value();
    }

    emulator::BurnerBoxEmulator box_;
    std::uint16_t port_ = 0;
};

// Discovery, a query, a burn with its read-back, a refused field and a lost link, in one run.
TEST_F(AmfieldCliSession, OperatorSessionThroughAPipe) {
    CliProcess cli(AMFIELD_CLI_PATH, {"--box", "127.0.0.1:" + std::to_string(port_)});
    ASSERT_TRUE(cli.started());

    // Discovery: every port's button shows its AM's ESN and can be pressed.
    cli.send(
        "wait enabled am1Button\nwait enabled am2Button\nwait enabled am3Button\n"
        "echo discovered\nshow");
    ASSERT_TRUE(cli.waitForLine("echo: discovered", kStartUpSeconds)) << cli.transcript();
    ASSERT_TRUE(cli.waitForLine("> show", kStepSeconds));
    EXPECT_EQ(cli.nextLines(6, kStepSeconds),
              (std::vector<std::string>{
                  R"(screen: AMStateInfoViewController "AM State")",
                  R"(  1) am1Button "PORT1 ESN: ESN-AM1-0001" [AM ONLINE])",
                  R"(  2) am2Button "PORT2 ESN: ESN-AM2-0001" [AM ONLINE])",
                  R"(  3) am3Button "PORT3 ESN: ESN-AM3-0001" [AM ONLINE])",
                  R"(  4) burningbyFileUIButton "Burn by File")",
                  "  5) Setting",
              }));

    // One query: the basic information of AM 1, exactly as the dialog shows it.
    cli.send(
        "press am1Button\nwait screen AMOtherFunctionViewController\n"
        "press AMInfoUIButton\nwait dialog");
    ASSERT_TRUE(cli.waitForLine("nav: push AMOtherFunctionViewController", kStepSeconds))
        << cli.transcript();
    ASSERT_TRUE(cli.waitForLine("overlay: Getting basic info, waiting...", kStepSeconds));
    ASSERT_TRUE(cli.waitForLine("hidden", kStepSeconds));
    ASSERT_TRUE(cli.waitForLine("dialog: Basic Info", kStepSeconds)) << cli.transcript();
    EXPECT_EQ(cli.nextLines(10, kStepSeconds),
              (std::vector<std::string>{
                  "  | IP Address: 192.168.1.11",
                  "  | TPID1: 33024",
                  "  | TPID2: 34984",
                  "  | Pevlan: 101",
                  "  | Cevlan: 201",
                  "  | Host Name: AM-1",
                  "  | Port Name: GE0/0/1",
                  "  | Software Version Information: V100R002C01SPC101",
                  "  | MAC Address: 02:00:00:00:00:01",
                  "  [0] OK",
              }));

    // One burn: the form is filled from the AM, edited field by field, and burned; a second
    // press while the bar covers the screen is refused.
    cli.send(
        "ok\npress burningButton\nwait screen AMBurningViewController\n"
        "wait text portNameTextView GE0/0/1\n"
        "ip=192.168.1.20\ntpid1=100\ntpid2=\npevlan=300\ncevlan=4094\n"
        "devname=AM-ONE\nportname=GE0/0/9\n"
        "press burningButton\npress burningButton\nwait alert");
    ASSERT_TRUE(cli.waitForLine("nav: push AMBurningViewController", kStepSeconds))
        << cli.transcript();
    ASSERT_TRUE(cli.waitForLine(R"(field: portNameTextView "GE0/0/9")", kStepSeconds))
        << cli.transcript();
    ASSERT_TRUE(cli.waitForLine("pressed: burningButton", kStepSeconds)) << cli.transcript();
    ASSERT_TRUE(cli.waitForLine("alert: OK / Burn Succeed!", kStepSeconds)) << cli.transcript();
    const std::vector<std::string> burn = cli.linesSince(0);
    EXPECT_EQ(matching(burn, "refused: press burningButton"),
              std::vector<std::string>{
                  "refused: press burningButton: the progress overlay covers the screen"});
    EXPECT_EQ(matching(burn, "overlay: Burning"),
              std::vector<std::string>{"overlay: Burning，please waiting... 0/7 (0%)"});
    EXPECT_EQ(matching(burn, "progress: "),
              (std::vector<std::string>{"progress: 1/7 (14%)", "progress: 2/7 (28%)",
                                        "progress: 3/7 (42%)", "progress: 4/7 (57%)",
                                        "progress: 5/7 (71%)", "progress: 6/7 (85%)",
                                        "progress: 7/7 (100%)"}));

    // The read-back of the first burn reaches the screen before any reply to a second burn
    // (one ordered stream): a differing item would show its "错误" alert in between.
    const std::size_t firstBurnDone = cli.cursor();
    cli.send("answer 0\npress burningButton\nwait alert");
    ASSERT_TRUE(cli.waitForLine("alert: OK / Burn Succeed!", kStepSeconds)) << cli.transcript();
    EXPECT_TRUE(matching(cli.linesSince(firstBurnDone), "alert: 错误").empty()) << cli.transcript();
    emulator::AmSettings burned;
    burned.ip = {192, 168, 1, 20};
    burned.tpid1 = 100;
    burned.tpid2 = 0;
    burned.pevlan = 300;
    burned.cevlan = 4094;
    burned.hostName = "AM-ONE";
    burned.portName = "GE0/0/9";
    EXPECT_EQ(box_.am(1).settings, burned);
    EXPECT_GE(box_.receivedCount(emulator::FrameKind::AMInfoQuery), 3u);

    // One refused field: the alert names it, the field takes the focus, nothing is sent.
    const auto burnsBefore = box_.receivedCount(emulator::FrameKind::BurnTPID1);
    cli.send("answer 0\ntpid1=65536\npress burningButton\nwait alert\nok\necho refused");
    ASSERT_TRUE(cli.waitForLine("pressed: burningButton", kStepSeconds)) << cli.transcript();
    EXPECT_EQ(cli.nextLines(3, kStepSeconds), (std::vector<std::string>{
                                                  "alert: 错误! / VLANTYPE1长度为2bytes",
                                                  "  [0] OK",
                                                  "focus: tpid1TextField",
                                              }));
    ASSERT_TRUE(cli.waitForLine("echo: refused", kStepSeconds)) << cli.transcript();
    EXPECT_EQ(box_.receivedCount(emulator::FrameKind::BurnTPID1), burnsBefore);

    // The link is lost on the burn screen: its alert leads back to the AM state screen, which
    // reports the failure again; that alert's button reconnects and discovery starts over.
    box_.injectStreamFault(emulator::StreamFault::CloseNow);
    cli.send(
        "wait alert\nanswer 0\nwait screen AMStateInfoViewController\nwait alert\nanswer 0\n"
        "wait text am1Button Offline\nwait enabled am1Button\necho reconnected");
    ASSERT_TRUE(cli.waitForLine("alert: 错误 / 无法连接烧录器，请检查您的网络设置！", kStepSeconds))
        << cli.transcript();
    EXPECT_EQ(cli.nextLines(1, kStepSeconds), std::vector<std::string>{"  [0] 重新连接烧录器"});
    ASSERT_TRUE(cli.waitForLine("answered: [0] 重新连接烧录器 (错误)", kStepSeconds));
    ASSERT_TRUE(cli.waitForLine("alert: 错误 / 无法连接烧录器，请检查您的网络设置！", kStepSeconds))
        << cli.transcript();
    ASSERT_TRUE(cli.waitForLine("nav: pop to AMStateInfoViewController", kStepSeconds));
    ASSERT_TRUE(cli.waitForLine("answered: [0] 重新连接烧录器 (错误)", kStepSeconds));
    ASSERT_TRUE(cli.waitForLine(R"(button: am1Button "PORT1 Offline" (disabled))", kStepSeconds))
        << cli.transcript();
    ASSERT_TRUE(
        cli.waitForLine(R"(button: am1Button "PORT1 ESN: ESN-AM1-0001" (enabled))", kStepSeconds))
        << cli.transcript();
    ASSERT_TRUE(cli.waitForLine("echo: reconnected", kStepSeconds)) << cli.transcript();
    EXPECT_EQ(box_.sessionIds().size(), 2u);
    EXPECT_EQ(box_.connectedSessions(), 1);

    // The end of input ends the run.
    cli.closeInput();
    EXPECT_EQ(cli.waitForExit(kStepSeconds), 0) << cli.transcript();
    const std::vector<std::string> all = cli.lines();
    EXPECT_TRUE(matching(all, "timeout:").empty()) << cli.transcript();
    EXPECT_TRUE(matching(all, "error:").empty()) << cli.transcript();
    EXPECT_TRUE(box_.violations().empty()) << box_.violations().front().describe();
}

// The same steps in each language: the AM state screen, a refused field and the link-failure
// alert read in the chosen language, while the program's own words (prefixes, element ids,
// screen kinds, commands) stay as they are.
struct CliLanguage {
    const char* name;
    const char* lang;
    std::vector<std::string> amStateScreen;
    std::vector<std::string> refusal;
    std::vector<std::string> linkFailure;
};

const CliLanguage kCliLanguages[] = {
    {"Original",
     "original",
     {R"(screen: AMStateInfoViewController "AM State")",
      R"(  1) am1Button "PORT1 ESN: ESN-AM1-0001" [AM ONLINE])",
      R"(  2) am2Button "PORT2 ESN: ESN-AM2-0001" [AM ONLINE])",
      R"(  3) am3Button "PORT3 ESN: ESN-AM3-0001" [AM ONLINE])",
      R"(  4) burningbyFileUIButton "Burn by File")", "  5) Setting"},
     {"alert: 错误! / VLANTYPE1长度为2bytes", "  [0] OK", "focus: tpid1TextField"},
     {"alert: 错误 / 无法连接烧录器，请检查您的网络设置！", "  [0] 重新连接烧录器"}},
    {"English",
     "en",
     {R"(screen: AMStateInfoViewController "AM State")",
      R"(  1) am1Button "PORT1 ESN: ESN-AM1-0001" [AM ONLINE])",
      R"(  2) am2Button "PORT2 ESN: ESN-AM2-0001" [AM ONLINE])",
      R"(  3) am3Button "PORT3 ESN: ESN-AM3-0001" [AM ONLINE])",
      R"(  4) burningbyFileUIButton "Burn by File")", "  5) Settings"},
     {"alert: Error! / VLANTYPE1 is 2 bytes long (0 to 65535)", "  [0] OK",
      "focus: tpid1TextField"},
     {"alert: Error / Cannot connect to the burner box. Please check your network settings!",
      "  [0] Reconnect to the burner box"}},
    {"Chinese",
     "zh",
     {R"(screen: AMStateInfoViewController "AM状态")",
      R"(  1) am1Button "端口1 ESN: ESN-AM1-0001" [AM在线])",
      R"(  2) am2Button "端口2 ESN: ESN-AM2-0001" [AM在线])",
      R"(  3) am3Button "端口3 ESN: ESN-AM3-0001" [AM在线])",
      R"(  4) burningbyFileUIButton "按文件烧录")", "  5) 设置"},
     {"alert: 错误! / VLANTYPE1长度为2字节（0~65535）", "  [0] 确定", "focus: tpid1TextField"},
     {"alert: 错误 / 无法连接烧录器，请检查您的网络设置！", "  [0] 重新连接烧录器"}},
};

void PrintTo(const CliLanguage& language, std::ostream* os) {
    *os << language.name;
}

class AmfieldCliLanguages : public AmfieldCliSession,
                            public ::testing::WithParamInterface<CliLanguage> {};

TEST_P(AmfieldCliLanguages, ScreensAlertsAndRefusalsInTheLanguage) {
    const CliLanguage& l = GetParam();
    CliProcess cli(AMFIELD_CLI_PATH,
                   {"--box", "127.0.0.1:" + std::to_string(port_), "--lang", l.lang});
    ASSERT_TRUE(cli.started());
    cli.send(
        "wait enabled am1Button\nwait enabled am2Button\nwait enabled am3Button\n"
        "echo discovered\nshow");
    ASSERT_TRUE(cli.waitForLine("echo: discovered", kStartUpSeconds)) << cli.transcript();
    ASSERT_TRUE(cli.waitForLine("> show", kStepSeconds));
    EXPECT_EQ(cli.nextLines(6, kStepSeconds), l.amStateScreen);

    cli.send(
        "press am1Button\nwait screen AMOtherFunctionViewController\npress burningButton\n"
        "wait screen AMBurningViewController\nwait text portNameTextView GE0/0/1\necho filled");
    ASSERT_TRUE(cli.waitForLine("echo: filled", kStepSeconds)) << cli.transcript();
    cli.send("tpid1=65536\npress burningButton\nwait alert");
    ASSERT_TRUE(cli.waitForLine("pressed: burningButton", kStepSeconds)) << cli.transcript();
    EXPECT_EQ(cli.nextLines(3, kStepSeconds), l.refusal) << cli.transcript();

    box_.injectStreamFault(emulator::StreamFault::CloseNow);
    cli.send("answer 0\nwait alert");
    ASSERT_TRUE(cli.waitForLine(l.linkFailure.front(), kStepSeconds)) << cli.transcript();
    EXPECT_EQ(cli.nextLines(1, kStepSeconds), std::vector<std::string>{l.linkFailure.back()});

    cli.closeInput();
    EXPECT_EQ(cli.waitForExit(kStepSeconds), 0) << cli.transcript();
    // Every line starts with one of the program's own words, whatever the language.
    const std::vector<std::string> kPrefixes = {
        "start:", "box:",     "nav:",     "screen:",   "  ",     "title:",  "button:",
        "label:", "field:",   "text:",    "row:",      "alert:", "dialog:", "overlay:",
        "hidden", "focus:",   "pressed:", "answered:", "echo:",  "> ",      "progress:",
        "image:", "refused:", "records:", "state:",    "plan:",  "trace:"};
    for (const std::string& line : cli.lines()) {
        EXPECT_TRUE(std::any_of(kPrefixes.begin(), kPrefixes.end(), [&](const std::string& p) {
            return startsWith(line, p);
        })) << line;
    }
    EXPECT_TRUE(matching(cli.lines(), "error:").empty()) << cli.transcript();
    EXPECT_TRUE(matching(cli.lines(), "timeout:").empty()) << cli.transcript();
}

INSTANTIATE_TEST_SUITE_P(Languages, AmfieldCliLanguages, ::testing::ValuesIn(kCliLanguages),
                         [](const ::testing::TestParamInfo<CliLanguage>& info) {
                             return info.param.name;
                         });

// A whole script written at once to --demo: a wait that runs out is reported and sets the exit
// status, and the end of input lets the query in flight finish before the program ends.
TEST(AmfieldCliDemo, ScriptRunsToTheEndOfInput) {
    CliProcess cli(AMFIELD_CLI_PATH, {"--demo"});
    ASSERT_TRUE(cli.started());
    cli.send(
        "wait enabled am3Button\n"
        "wait text am3Button never 0.2\n"
        "press am3Button\n"
        "wait screen AMOtherFunctionViewController\n"
        "press lightVersionButton");
    cli.closeInput();
    EXPECT_EQ(cli.waitForExit(kStartUpSeconds), 1) << cli.transcript();
    ASSERT_TRUE(cli.waitForLine(prefix("box: 127.0.0.1:"), 0));
    ASSERT_TRUE(cli.waitForLine(R"(timeout: wait text am3Button "never" (0.2 s))", 0))
        << cli.transcript();
    ASSERT_TRUE(cli.waitForLine("overlay: Getting Optical Module Info, waiting...", 0));
    ASSERT_TRUE(cli.waitForLine("hidden", 0));
    ASSERT_TRUE(cli.waitForLine("dialog: Optical Module Info", 0)) << cli.transcript();
    EXPECT_EQ(cli.nextLines(8, 0), (std::vector<std::string>{
                                       "  | Software version: OM-SW-1.3",
                                       "  | APP version: OM-APP-2.3",
                                       "  | BIOS version: BIOS-3.3",
                                       "  | Parameter version: PARA-4.3",
                                       "  | Serial number: SN00003",
                                       "  | Production Date: 2023-01-03",
                                       "  | Transmission distance(km): 30.000000",
                                       "  [0] OK",
                                   }));
}

// The lines of a command list: from the line after `header` up to the first line that is not
// indented.
std::vector<std::string> commandList(const std::vector<std::string>& lines,
                                     const std::string& header) {
    auto it = std::find(lines.begin(), lines.end(), header);
    std::vector<std::string> list;
    if (it == lines.end())
        return list;
    for (++it; it != lines.end() && startsWith(*it, "  "); ++it)
        list.push_back(*it);
    return list;
}

// `help` in a run and --help (and so the man page, which help2man makes from it) list the same
// commands, the site plan's among them, from the one table.
TEST_F(AmfieldCliSession, HelpAndTheHelpOptionListTheSameCommands) {
    CliProcess options(AMFIELD_CLI_PATH, {"--help"});
    ASSERT_TRUE(options.started());
    options.closeInput();
    ASSERT_EQ(options.waitForExit(5.0), 0) << options.transcript();
    const auto listed = commandList(
        options.lines(), "Commands (one a line on standard input; `help` lists them too):");

    CliProcess cli(AMFIELD_CLI_PATH, {"--box", "127.0.0.1:" + std::to_string(port_)});
    ASSERT_TRUE(cli.started());
    cli.send("help\nquit");
    cli.closeInput();
    ASSERT_EQ(cli.waitForExit(kStartUpSeconds), 0) << cli.transcript();
    EXPECT_EQ(commandList(cli.lines(), "commands:"), listed);
    for (const char* command : {"  show ", "  wait text ID TEXT [S] ", "  plan ", "  plan burn "})
        EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), prefix(command)))
            << command << " is not listed:\n"
            << options.transcript();
}

// Each command of the table is one that the program takes: none of them is refused as unknown.
TEST_F(AmfieldCliSession, EveryCommandListedIsKnown) {
    CliProcess cli(AMFIELD_CLI_PATH, {"--box", "127.0.0.1:" + std::to_string(port_)});
    ASSERT_TRUE(cli.started());
    std::string script;
    const auto commands = amfieldCliCommands();
    ASSERT_GT(commands.size(), 15u);
    for (const CommandHelp& row : commands) {
        const std::string usage(row.usage);
        const std::string firstWord = usage.substr(0, usage.find(' '));
        if (firstWord != "quit")
            script += firstWord + "\n";
    }
    cli.send(script + "quit");
    cli.closeInput();
    ASSERT_EQ(cli.waitForExit(kStartUpSeconds), 0) << cli.transcript();
    EXPECT_TRUE(
        std::none_of(cli.lines().begin(), cli.lines().end(), prefix("error: unknown command")))
        << cli.transcript();
    EXPECT_TRUE(cli.waitForLine("commands:", 0)) << "help ran";
    EXPECT_TRUE(cli.waitForLine("plan: no site plan (start with --plan FILE)", 0))
        << cli.transcript();
}

}  // namespace
}  // namespace amfield
