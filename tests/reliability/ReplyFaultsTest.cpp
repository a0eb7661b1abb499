// Every reply an AM sends, damaged every way the box can damage it (a wrong CRC, a wrong tag, a
// body cut in half, a failure result code), on both envelopes: the operator sees the one alert
// that belongs to it and is never left under an overlay or told of a success; the link goes on.
#include <gtest/gtest.h>

#include "screens/AMBurningViewController.h"
#include "screens/AMOtherFunctionViewController.h"
#include "tests/reliability/RelayedHandset.h"

namespace amfield::testing {
namespace {

using Kind = emulator::ReplyFault::Kind;

// BadCrc, WrongTag and Fails are set in the emulator; CutInHalf is applied by the relay instead,
// as damage() shows.
enum class Damage { BadCrc, WrongTag, CutInHalf, Fails };

// Used only for the trace label; "?" is reached only for a value outside the enum.
const char* damageName(Damage d) {
    switch (d) {
        case Damage::BadCrc:
            return "BadCrc";
        case Damage::WrongTag:
            return "WrongTag";
        case Damage::CutInHalf:
            return "CutInHalf";
        case Damage::Fails:
            return "Fails";
    }
    return "?";
}

// One damaged reply and what the operator must see for it.
struct Row {
    // In kOtherFunctionRows the button pressed; in the other tables it only labels the trace.
    const char* name;
    // The reply code damaged: given to setReplyFault, or matched by the relay against
    // replyCodeOfFrame.
    int code;
    Damage damage;
    const char* title;
    const char* message;
};

// Which envelope the replies travel in.
struct Channel {
    const char* name;
    // True makes the relay drop every KR, so replies come as box messages; false lets the GE link
    // come up for management packets.
    bool boxMessagesOnly;
};

// Each test runs once per Channel.
class ReplyFaults : public RelayedHandset, public ::testing::WithParamInterface<Channel> {
protected:
    // CutInHalf cannot be set in the emulator; it sets cutReplyCode, which the relay's rewrite
    // reads on its own thread as frames pass to the handset.
    void damage(const Row& row) {
        switch (row.damage) {
            case Damage::BadCrc:
                box.setReplyFault(row.code, {Kind::BadCrc});
                break;
            case Damage::WrongTag:
                box.setReplyFault(row.code, {Kind::WrongTag});
                break;
            case Damage::Fails:
                box.setReplyFault(row.code, {Kind::ResultCode, 3});
                break;
            case Damage::CutInHalf:
                cutReplyCode = row.code;
                break;
        }
    }
    // Both kinds of damage are undone, or the next row's request would still meet this row's
    // fault.
    void repair() {
        box.clearFaults();
        cutReplyCode = -1;
    }
    // A wrong CRC exists only on box messages.
    bool applies(const Row& row) const {
        // For example, a BadCrc row on the ManagementPackets channel gives false and is skipped.
        return row.damage != Damage::BadCrc || GetParam().boxMessagesOnly;
    }
    // After `act` (which sends the request), exactly one new alert with the row's title and
    // message, and no overlay.
    void expectOneAlert(const Row& row, const std::function<bool()>& act) {
        // Example: with 2 alerts already shown, runUntil waits for a third, and after syncWithBox
        // lets late replies arrive the count must still be 3, so a second alert fails the row.
        SCOPED_TRACE(std::string(row.name) + " " + damageName(row.damage));
        damage(row);
        ASSERT_TRUE(act());
        const std::size_t before = ui.alerts().size();
        ASSERT_TRUE(runUntil([&] { return ui.alerts().size() > before; }));
        ASSERT_TRUE(syncWithBox());
        ASSERT_EQ(ui.alerts().size(), before + 1);
        EXPECT_EQ(lastAlert()->title(), row.title);
        EXPECT_EQ(lastAlert()->message(), row.message);
        EXPECT_EQ(ui.visibleOverlay(), nullptr);
        // Dismissed before repair so the next row starts on a clear screen with no damage left.
        ui.answerAlert(0);
        repair();
    }
};

constexpr const char* kErr = "错误";

// CutInHalf expects the same message as WrongTag; only codes 135 and 137 have a Fails row, and
// those carry the title "ERROR".
const Row kOtherFunctionRows[] = {
    {"AMInfoUIButton", 4, Damage::BadCrc, kErr,
     "读取AM基本信息的应答报文的CRC校验失败, 请重新读取!"},
    {"AMInfoUIButton", 4, Damage::WrongTag, kErr, "读取AM基本信息应答报文的Tag错误!"},
    {"AMInfoUIButton", 4, Damage::CutInHalf, kErr, "读取AM基本信息应答报文的Tag错误!"},
    {"AMElabelUIButton", 24, Damage::BadCrc, kErr,
     "查询ESN的应答报文的CRC校验失败, 请重新查询ESN!"},
    {"AMElabelUIButton", 24, Damage::WrongTag, kErr, "应答报文的Tag错误, 请重新查询!"},
    {"AMElabelUIButton", 24, Damage::CutInHalf, kErr, "应答报文的Tag错误, 请重新查询!"},
    {"AMCheckUIButton", 133, Damage::BadCrc, kErr,
     "读取AM自检结果的应答报文的CRC校验失败, 请重新读取!"},
    {"AMCheckUIButton", 133, Damage::WrongTag, kErr, "读AM自检结果的Tag错误!"},
    {"AMCheckUIButton", 133, Damage::CutInHalf, kErr, "读AM自检结果的Tag错误!"},
    {"AMDefEncUIButton", 135, Damage::BadCrc, kErr, "还原缺省密钥的应答报文的CRC校验失败!"},
    {"AMDefEncUIButton", 135, Damage::WrongTag, kErr, "还原缺省密钥应答报文的Tag错误!"},
    {"AMDefEncUIButton", 135, Damage::CutInHalf, kErr, "还原缺省密钥应答报文的Tag错误!"},
    {"AMDefEncUIButton", 135, Damage::Fails, "ERROR", "Set Default Key Failure!"},
    {"AMDefaultUIButton", 137, Damage::BadCrc, kErr, "恢复出厂设置的应答报文的CRC校验失败!"},
    {"AMDefaultUIButton", 137, Damage::WrongTag, kErr, "恢复出厂设置的应答报文的Tag错误!"},
    {"AMDefaultUIButton", 137, Damage::CutInHalf, kErr, "恢复出厂设置的应答报文的Tag错误!"},
    {"AMDefaultUIButton", 137, Damage::Fails, "ERROR", "Restore Factory Failure!"},
};

// Walks every applicable row on the other-function screen of port 1, then the cut optical record,
// then checks the read loop.
TEST_P(ReplyFaults, OtherFunctionRepliesGiveTheirOneAlert) {
    ASSERT_TRUE(startRelayed(GetParam().boxMessagesOnly));
    ASSERT_TRUE(openPort(1));
    const bool ge = !GetParam().boxMessagesOnly;
    for (const Row& row : kOtherFunctionRows) {
        if (!applies(row))
            continue;
        if (ge) {
            ASSERT_TRUE(waitForGELink(1));  // a set default key takes it down until the next KR
        }
        expectOneAlert(row, [&] {
            if (!ui.press(row.name))
                return false;
            // Only the factory restore (137) asks for confirmation first; the other buttons send
            // their request on press.
            if (row.code != 137)
                return true;
            // "YES" to the factory restore sends it.
            return ui.answerAlert(1) && runUntil([&] { return ui.visibleOverlay() != nullptr; });
        });
        // No damaged reply may move the operator off the other-function screen.
        ASSERT_EQ(ui.top()->kind(), std::string(AMOtherFunctionViewController::kKind));
    }
    // The optical-module record cut in half shows the fields it holds whole, the others empty.
    cutOptical = true;
    // Counted before the press so waitForDialog waits for a new dialog rather than one already
    // open.
    const std::size_t dialogs = ui.dialogs().size();
    ASSERT_TRUE(ui.press("lightVersionButton"));
    ASSERT_TRUE(waitForDialog(dialogs + 1));
    EXPECT_EQ(ui.dialogs().back()->message(),
              "Software version: OM-SW-1.1\nAPP version: OM-APP-2.1\nBIOS version: BIOS-3.1\n"
              "Parameter version: \nSerial number: \nProduction Date: \n"
              "Transmission distance(km): ");
    // Reset before anything else reads the optical module, so later reads arrive whole.
    cutOptical = false;
    ui.closeDialog();
    EXPECT_EQ(ui.visibleOverlay(), nullptr);
    EXPECT_TRUE(readLoopRuns(3));
}

// Every burned field, each with all four damages.
const Row kBurnRows[] = {
    {"IP", 89, Damage::BadCrc, kErr, "烧录IP的应答报文的CRC校验失败!"},
    {"IP", 89, Damage::WrongTag, kErr, "烧录IP应答报文的Tag错误!"},
    {"IP", 89, Damage::CutInHalf, kErr, "烧录IP应答报文的Tag错误!"},
    {"IP", 89, Damage::Fails, kErr, "烧录IP失败!"},
    {"TPID1", 101, Damage::BadCrc, kErr, "烧录TPID1的应答报文的CRC校验失败!"},
    {"TPID1", 101, Damage::WrongTag, kErr, "烧录TPID1应答报文的Tag错误!"},
    {"TPID1", 101, Damage::CutInHalf, kErr, "烧录TPID1应答报文的Tag错误!"},
    {"TPID1", 101, Damage::Fails, kErr, "烧录TPID1失败!"},
    {"TPID2", 105, Damage::BadCrc, kErr, "烧录TPID2的应答报文的CRC校验失败!"},
    {"TPID2", 105, Damage::WrongTag, kErr, "烧录TPID2应答报文的Tag错误!"},
    {"TPID2", 105, Damage::CutInHalf, kErr, "烧录TPID2应答报文的Tag错误!"},
    {"TPID2", 105, Damage::Fails, kErr, "烧录TPID2失败!"},
    {"Pevlan", 93, Damage::BadCrc, kErr, "烧录Pevlan的应答报文的CRC校验失败!"},
    {"Pevlan", 93, Damage::WrongTag, kErr, "烧录Pevlan应答报文的Tag错误!"},
    {"Pevlan", 93, Damage::CutInHalf, kErr, "烧录Pevlan应答报文的Tag错误!"},
    {"Pevlan", 93, Damage::Fails, kErr, "烧录Pevlan失败!"},
    {"Cevlan", 97, Damage::BadCrc, kErr, "烧录Cevlan的应答报文的CRC校验失败!"},
    {"Cevlan", 97, Damage::WrongTag, kErr, "烧录Cevlan应答报文的Tag错误!"},
    {"Cevlan", 97, Damage::CutInHalf, kErr, "烧录Cevlan应答报文的Tag错误!"},
    {"Cevlan", 97, Damage::Fails, kErr, "烧录Cevlan失败!"},
    {"Devicename", 81, Damage::BadCrc, kErr, "烧录设备名称的应答报文的CRC校验失败!"},
    {"Devicename", 81, Damage::WrongTag, kErr, "烧录设备名称应答报文的Tag错误!"},
    {"Devicename", 81, Damage::CutInHalf, kErr, "烧录设备名称应答报文的Tag错误!"},
    {"Devicename", 81, Damage::Fails, kErr, "烧录设备名称失败!"},
    {"Ifname", 85, Damage::BadCrc, kErr, "烧录端口名称的应答报文的CRC校验失败!"},
    {"Ifname", 85, Damage::WrongTag, kErr, "烧录端口名称应答报文的Tag错误!"},
    {"Ifname", 85, Damage::CutInHalf, kErr, "烧录端口名称应答报文的Tag错误!"},
    {"Ifname", 85, Damage::Fails, kErr, "烧录端口名称失败!"},
};

// Damaged info reads made when the burning screen appears; these have no Fails row.
const Row kBurnScreenInfoRows[] = {
    {"AMInfoOnAppearing", 4, Damage::BadCrc, kErr,
     "读取AM基本信息的应答报文的CRC校验失败, 请重新读取!"},
    {"AMInfoOnAppearing", 4, Damage::WrongTag, kErr, "读取AM基本信息应答报文的Tag错误!"},
    {"AMInfoOnAppearing", 4, Damage::CutInHalf, kErr, "读取AM基本信息应答报文的Tag错误!"},
};

TEST_P(ReplyFaults, BurnResultsGiveTheirOneAlertAndNeverSuccess) {
    ASSERT_TRUE(startRelayed(GetParam().boxMessagesOnly));
    ASSERT_TRUE(openPort(2));
    // Each opening of the burning screen triggers the damaged read; popping back lets the next row
    // open it again.
    for (const Row& row : kBurnScreenInfoRows) {
        if (!applies(row))
            continue;
        expectOneAlert(row, [&] {
            return ui.press("burningButton") && waitForTop<AMBurningViewController>();
        });
        ui.navigation().popViewControllerAnimated(true);
    }
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForTop<AMBurningViewController>());
    auto burn = top<AMBurningViewController>();
    // Waits for the form to be filled from an undamaged info read, so each burn below sends real
    // values.
    ASSERT_TRUE(runUntil([&] { return burn->view().text("ipAddrTextField") == "192.168.1.12"; }));
    for (const Row& row : kBurnRows) {
        if (!applies(row))
            continue;
        // Only the row's code is damaged, yet exactly one alert may appear while the results for
        // the other fields still come in.
        expectOneAlert(row, [&] { return ui.press("burningButton"); });
        ASSERT_TRUE(syncWithBox());  // the six other results have been handled
        // A damaged field must never end in a success alert.
        EXPECT_EQ(alertCount("Burn Succeed!"), 0u);
        EXPECT_EQ(ui.visibleOverlay(), nullptr);
    }
    // Undamaged, the same form burns: the count starts again at every press.
    ASSERT_TRUE(ui.press("burningButton"));
    // With every fault repaired, the same form must now burn through.
    ASSERT_TRUE(waitForAlert("Burn Succeed!"));
    ASSERT_TRUE(syncWithBox());  // behind the read-back's reply
    EXPECT_EQ(lastAlert()->message(), "Burn Succeed!") << "the read-back agrees";
    EXPECT_TRUE(readLoopRuns(3));
}

// Two instances, named after the Channel so failures show which envelope carried the replies.
INSTANTIATE_TEST_SUITE_P(BothEnvelopes, ReplyFaults,
                         ::testing::Values(Channel{"BoxMessages", true},
                                           Channel{"ManagementPackets", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Discovery replies at the AM state screen: the ESN reply is checked with alerts, the MAC reply
// and the time synchronisation acknowledgement are dropped without a word.
struct DiscoveryRow {
    const char* name;
    int code;
    Damage damage;
    const char* message;  // nullptr: nothing is shown
    bool esnLearned;      // the port buttons come on while the fault lasts
};

// Uses startRelayed(false), so discovery runs with KRs passing and the GE link free to come up.
class DiscoveryFaults : public RelayedHandset,
                        public ::testing::WithParamInterface<DiscoveryRow> {};

// Faults are set before startRelayed so that the first discovery already meets them.
TEST_P(DiscoveryFaults, CheckedRepliesAlertOthersAreDroppedAndDiscoveryRecovers) {
    const DiscoveryRow row = GetParam();
    switch (row.damage) {
        case Damage::BadCrc:
            box.setReplyFault(row.code, {Kind::BadCrc});
            break;
        case Damage::WrongTag:
            box.setReplyFault(row.code, {Kind::WrongTag});
            break;
        case Damage::Fails:
            // Fails uses result code 0 here, unlike the 3 used by ReplyFaults::damage.
            box.setReplyFault(row.code, {Kind::ResultCode, 0});
            break;
        case Damage::CutInHalf:
            cutReplyCode = row.code;
            break;
    }
    // A short synchronisation interval lets several time synchronisations happen within the test's
    // waits.
    env.link.synchronizeIntervalSeconds = 0.3;
    // When the ESN is not learned the buttons never come on, so startRelayed gets only 1.0 s and
    // must return false; for EsnBadCrc it waits 1.0 s and expects false.
    EXPECT_EQ(startRelayed(false, row.esnLearned ? kWaitSeconds : 1.0), row.esnLearned);
    // For the time synchronisation rows, a time sync reaching the box for port 1 shows that
    // damaged acknowledgements were indeed sent back.
    if (row.code == 20) {
        EXPECT_TRUE(runUntil([&] { return box.lastTimeSync(1).has_value(); }))
            << "the damaged acknowledgements came";
    }
    ASSERT_TRUE(syncWithBox());
    // Discovery may repeat the query, so there can be several alerts; each must carry the row's
    // message, and all are dismissed.
    if (row.message) {
        ASSERT_FALSE(ui.alerts().empty());
        for (const auto& alert : ui.alerts()) {
            EXPECT_EQ(alert->title(), "错误");
            EXPECT_EQ(alert->message(), row.message);
        }
        while (ui.answerAlert(0)) {
        }
    } else {
        // The streamed message is evaluated only on failure, that is, when an alert exists, so
        // front() is never called on an empty list.
        EXPECT_TRUE(ui.alerts().empty()) << ui.alerts().front()->message();
    }
    // With the fault in place the MAC stays all zero; once cleared, unplugging and replugging port
    // 1 makes discovery ask again and the MAC arrives.
    if (row.code == 127) {
        // The MAC is asked only once per discovery: the AM is found again after a replug.
        EXPECT_EQ(env.globalVariable.aM1Mac, MacBytes{});
        box.clearFaults();
        cutReplyCode = -1;
        EXPECT_TRUE(readLoopRuns(1));
        EXPECT_TRUE(
            runUntil([&] { return env.globalVariable.aM1Mac == MacBytes{2, 0, 0, 0, 0, 1}; }));
    }
    // All damage is cleared for every row so discovery can finish; port 3's button then shows the
    // learned ESN.
    box.clearFaults();
    cutReplyCode = -1;
    ASSERT_TRUE(
        runUntil([&] { return root()->view().text("am3Button") == "PORT3 ESN: ESN-AM3-0001"; }));
    // Alerts raised while recovering are dismissed before the link checks.
    while (ui.answerAlert(0)) {
    }
    // On this default channel the GE link must come up once discovery has recovered.
    EXPECT_TRUE(waitForGELink(2));
    EXPECT_TRUE(readLoopRuns(3));
}

// Only the three damaged ESN replies show an alert; the ESN rows leave the buttons off, while the
// MAC and time sync rows let them come on.
INSTANTIATE_TEST_SUITE_P(
    EveryDiscoveryReply, DiscoveryFaults,
    ::testing::Values(DiscoveryRow{"EsnBadCrc", 24, Damage::BadCrc,
                                   "查询ESN的应答报文的CRC校验失败, 请重新查询ESN!", false},
                      DiscoveryRow{"EsnWrongTag", 24, Damage::WrongTag,
                                   "应答报文的Tag错误, 请重新查询!", false},
                      DiscoveryRow{"EsnCutInHalf", 24, Damage::CutInHalf,
                                   "应答报文的Tag错误, 请重新查询!", false},
                      DiscoveryRow{"EsnLabelStatusNotOne", 24, Damage::Fails, nullptr, false},
                      DiscoveryRow{"MacBadCrc", 127, Damage::BadCrc, nullptr, true},
                      DiscoveryRow{"MacWrongTag", 127, Damage::WrongTag, nullptr, true},
                      DiscoveryRow{"MacCutInHalf", 127, Damage::CutInHalf, nullptr, true},
                      DiscoveryRow{"TimeSyncBadCrc", 20, Damage::BadCrc, nullptr, true},
                      DiscoveryRow{"TimeSyncWrongTag", 20, Damage::WrongTag, nullptr, true},
                      DiscoveryRow{"TimeSyncCutInHalf", 20, Damage::CutInHalf, nullptr, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace amfield::testing
