// The burn screen end to end: the form filled from the AM, the seven items in one write on both
// channel types, the progress in sevenths, the read-back, failed items and unanswered burns.
#include <gtest/gtest.h>

#include "link/Singleton.h"
#include "screens/AMBurningViewController.h"
#include "tests/support/HandsetOnEmulator.h"

namespace amfield::testing {
namespace {

using emulator::FrameKind;

// The seven burn frame kinds in the order one burn sends them; the loop in
// BurnsAndVerifiesOverEitherChannelType compares the i-th burn frame received against entry i.
constexpr FrameKind kBurnOrder[] = {
    FrameKind::BurnIP,     FrameKind::BurnTPID1,      FrameKind::BurnTPID2, FrameKind::BurnPevlan,
    FrameKind::BurnCevlan, FrameKind::BurnDevicename, FrameKind::BurnIfname};

// A linear scan over the seven kinds, used to pick burn frames out of all received traffic, which
// also holds queries and keepalives.
bool isBurnFrame(FrameKind kind) {
    for (FrameKind k : kBurnOrder) {
        if (k == kind)
            return true;
    }
    return false;
}

// Most helpers take `from`, an index that a test reads from receivedCount() just before it acts.
// Only frames received after that point are counted, so frames from starting the app and opening
// the screen are left out.
class BurnScreen : public HandsetOnEmulator {
protected:
    // Opens the burn screen of `port` and waits until its form holds the AM's current values.
    std::shared_ptr<AMBurningViewController> openBurnScreen(int port) {
        // Each step returns nullptr on failure, so callers need one ASSERT_NE instead of a check
        // per step.
        if (!openPort(port))
            return nullptr;
        // The same button id opens the burn screen from the port screen and, once there, starts a
        // burn.
        if (!ui.press("burningButton") || !waitForTop<AMBurningViewController>())
            return nullptr;
        auto screen = top<AMBurningViewController>();
        // Waiting for formFilled keeps a test from burning before the AM's values have arrived;
        // BurnWaitsForTheFormToHoldTheAMsValues shows that Burn is refused until then.
        if (!runUntil([&] { return screen->formFilled(); }))
            return nullptr;
        return screen;
    }
    std::size_t countOf(FrameKind kind, std::size_t from = 0) const {
        std::size_t n = 0;
        // A bool adds as 0 or 1, so the sum is the number of matching frames.
        for (const auto& f : receivedFrames(from))
            n += f.kind == kind;
        return n;
    }
    void fillForm(const std::vector<std::pair<std::string, std::string>>& fields) {
        for (const auto& [id, text] : fields)
            ui.type(id, text);
    }
    // The burn frames received from `from` on, in order.
    std::vector<emulator::ReceivedFrame> burnFrames(std::size_t from) const {
        std::vector<emulator::ReceivedFrame> out;
        for (const auto& f : receivedFrames(from)) {
            if (isBurnFrame(f.kind))
                out.push_back(f);
        }
        return out;
    }
    // Makes `port` talk box messages: its AM answers the NA with one KR only, then the link
    // runs out.
    bool useBoxMessages(int port) {
        // The link has to come up as GE first; the wait then runs until the singleton stops
        // calling the port GE. Callers stop the port's keepalive before startApp so that the link
        // does run out.
        return waitForGELink(port) && runUntil([this, port] { return !env.singleton.isGE(port); });
    }
    void expectNoViolations() {
        // gtest streams the message only when the expectation fails, so front() is reached only
        // when the list is not empty.
        EXPECT_TRUE(box.violations().empty()) << box.violations().front().describe();
    }
};

TEST_F(BurnScreen, FormShowsTheAMsValuesOnAppearing) {
    ASSERT_TRUE(startApp());
    auto screen = openBurnScreen(1);
    ASSERT_NE(screen, nullptr);
    const ScreenModel& v = screen->view();
    EXPECT_EQ(v.title, "Burn");
    EXPECT_EQ(v.rightBarButtonTitle, "Setting");
    EXPECT_EQ(v.text("AMTitleLabel"), "PORT1 ESN: ESN-AM1-0001");
    EXPECT_EQ(v.text("ipAddrTextField"), "192.168.1.11");
    EXPECT_EQ(v.text("tpid1TextField"), "33024");
    EXPECT_EQ(v.text("tpid2TextField"), "34984");
    EXPECT_EQ(v.text("pevlanTextField"), "101");
    EXPECT_EQ(v.text("cevlanTextField"), "201");
    EXPECT_EQ(v.text("devNameTextView"), "AM-1");
    EXPECT_EQ(v.text("portNameTextView"), "GE0/0/1");
    EXPECT_EQ(v.find("tpid1TextField")->inputHint, InputHint::NumbersAndPunctuation);
    EXPECT_EQ(v.find("devNameTextView")->borderColour, (Rgb{215, 215, 215}));
    EXPECT_TRUE(ui.alerts().empty());
}

// Port 1 stays on the management channel and port 2 is moved to box messages, so the same burn is
// checked on both channel types.
TEST_F(BurnScreen, BurnsAndVerifiesOverEitherChannelType) {
    struct Row {
        int port;
        int channelType;
    };
    // Stopped before startApp so that useBoxMessages(2) can see port 2's GE link run out.
    box.stopKeepalive(2);
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(waitForGELink(1));
    ASSERT_TRUE(useBoxMessages(2));
    for (const Row row :
         {Row{1, emulator::kChannelManagement}, Row{2, emulator::kChannelBoxMessage}}) {
        SCOPED_TRACE(row.port);
        // Modals, the navigation stack and recorded UI state from the previous row are cleared, so
        // each row's alert and progress checks see only its own burn.
        closeModals();
        ui.navigation().popToRootViewControllerAnimated(false);
        ui.clear();
        auto screen = openBurnScreen(row.port);
        ASSERT_NE(screen, nullptr);
        // TPID2 is typed with a leading space; the AM's kept value of 200 below shows the space is
        // accepted and dropped.
        fillForm({{"ipAddrTextField", "10.20.30.40"},
                  {"tpid1TextField", "100"},
                  {"tpid2TextField", " 200"},
                  {"pevlanTextField", "300"},
                  {"cevlanTextField", "4094"},
                  {"devNameTextView", "host-x"},
                  {"portNameTextView", "if-y"}});
        const std::size_t from = receivedCount();
        ASSERT_TRUE(ui.press("burningButton"));
        const auto hud = ui.visibleOverlay();
        ASSERT_NE(hud, nullptr);
        EXPECT_EQ(hud->mode(), ProgressOverlay::Mode::DeterminateHorizontalBar);
        EXPECT_EQ(hud->labelText(), "Burning，please waiting...");

        ASSERT_TRUE(waitForAlert("Burn Succeed!"));
        EXPECT_EQ(lastAlert()->title(), "OK");
        EXPECT_EQ(ui.visibleOverlay(), nullptr);
        std::vector<float> sevenths;
        // The expected progress is 0/7, 1/7, ..., 7/7: eight values, one step for each confirmed
        // item.
        for (int i = 0; i <= 7; ++i)
            sevenths.push_back(static_cast<float>(i) / 7.0f);
        EXPECT_EQ(ui.progressSteps(), sevenths);

        // One buffer: the seven frames arrive back to back, in order, on the port's channel.
        const auto frames = receivedFrames(from);
        // Other frames may come before the burn, so the check starts at the first burn frame and
        // needs at least seven frames from there.
        auto first = std::find_if(frames.begin(), frames.end(),
                                  [](const auto& f) { return isBurnFrame(f.kind); });
        ASSERT_GE(frames.end() - first, 7);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(first[i].kind, kBurnOrder[i]) << i;
            EXPECT_EQ(first[i].port, row.port);
            EXPECT_EQ(first[i].channelType, row.channelType);
        }
        // Exactly seven burn frames in all, so no item was sent twice.
        EXPECT_EQ(burnFrames(from).size(), 7u);

        // The read-back: asked once more, and every item agrees (no further alert).
        ASSERT_TRUE(runUntil([&] { return countOf(FrameKind::AMInfoQuery, from) == 1; }));
        ASSERT_TRUE(syncWithBox());
        // Only "Burn Succeed!" was shown, so every read-back item matched what was typed.
        EXPECT_EQ(ui.alerts().size(), 1u) << lastAlert()->message();
        const emulator::AmSettings kept = box.am(row.port).settings;
        EXPECT_EQ(kept.ip, (wire::Ipv4{10, 20, 30, 40}));
        EXPECT_EQ(kept.tpid1, 100u);
        EXPECT_EQ(kept.tpid2, 200u);
        EXPECT_EQ(kept.pevlan, 300u);
        EXPECT_EQ(kept.cevlan, 4094u);
        EXPECT_EQ(kept.hostName, "host-x");
        EXPECT_EQ(kept.portName, "if-y");
    }
    expectNoViolations();
}

TEST_F(BurnScreen, AllEmptyFormAsksFirstAndYesBurnsZeros) {
    emulator::AmProfile blank = emulator::defaultAmProfile(1);
    // Default settings leave the AM's values empty, so the filled form is blank and every burn
    // item would be empty.
    blank.settings = emulator::AmSettings{};
    box.setAm(1, blank);
    ASSERT_TRUE(startApp());
    auto screen = openBurnScreen(1);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->view().text("tpid1TextField"), "");

    std::size_t from = receivedCount();
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_EQ(ui.openAlerts().size(), 1u);
    EXPECT_EQ(lastAlert()->title(), "WARNING");
    EXPECT_EQ(lastAlert()->message(), "All burned items are null，continue？");
    EXPECT_EQ(lastAlert()->buttonTitles(), (std::vector<std::string>{"NO", "YES"}));
    // Button 0 is "NO": nothing is burned and no overlay stays up.
    ASSERT_TRUE(ui.answerAlert(0));
    ASSERT_TRUE(syncWithBox());  // the poll goes out behind anything "NO" might have sent
    EXPECT_TRUE(burnFrames(from).empty());
    EXPECT_EQ(ui.visibleOverlay(), nullptr);

    from = receivedCount();
    ASSERT_TRUE(ui.press("burningButton"));
    // Button 1 is "YES": the empty form is burned as it stands.
    ASSERT_TRUE(ui.answerAlert(1));
    ASSERT_TRUE(waitForAlert("Burn Succeed!"));
    const auto frames = burnFrames(from);
    ASSERT_EQ(frames.size(), 7u);
    // Each of the seven frames carries value 0 and an empty name, as the blank form held.
    for (const auto& f : frames) {
        const auto inspected = emulator::inspectFrame(f.raw);
        EXPECT_EQ(inspected.value, 0u) << emulator::frameKindName(f.kind);
        EXPECT_EQ(inspected.name, "") << emulator::frameKindName(f.kind);
    }
    // Empty names read back empty: verified.
    ASSERT_TRUE(runUntil([&] { return countOf(FrameKind::AMInfoQuery, from) == 1; }));
    ASSERT_TRUE(syncWithBox());
    EXPECT_EQ(lastAlert()->message(), "Burn Succeed!");
    expectNoViolations();
}

TEST_F(BurnScreen, FailedItemShowsItsMessageAndNeverCompletes) {
    struct Row {
        int replyCode;
        emulator::ReplyFault fault;
        const char* message;
    };
    // Each row pairs a reply code with the fault the box injects and the alert the handset must
    // show for it.
    const Row rows[] = {
        {105, {emulator::ReplyFault::Kind::ResultCode, 5}, "烧录TPID2失败!"},
        {97, {emulator::ReplyFault::Kind::ResultCode, 1}, "烧录Cevlan失败!"},
        {89, {emulator::ReplyFault::Kind::WrongTag}, "烧录IP应答报文的Tag错误!"},
        {81, {emulator::ReplyFault::Kind::BadCrc}, "烧录设备名称的应答报文的CRC校验失败!"},
    };
    // Only box-message frames carry the CRC that the BadCrc row breaks, so port 1 is moved off the
    // management channel.
    box.stopKeepalive(1);  // box messages, so that a CRC can be wrong
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(useBoxMessages(1));
    auto screen = openBurnScreen(1);
    ASSERT_NE(screen, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        // Clearing first leaves exactly one faulted reply per row.
        box.clearFaults();
        box.setReplyFault(row.replyCode, row.fault);
        closeModals();
        ui.clear();
        const std::size_t from = receivedCount();
        ASSERT_TRUE(ui.press("burningButton"));
        ASSERT_TRUE(waitForAlert(row.message));
        EXPECT_EQ(lastAlert()->title(), "错误");
        ASSERT_TRUE(syncWithBox());  // the other six results have been handled
        EXPECT_EQ(alertCount("Burn Succeed!"), 0u);
        EXPECT_EQ(ui.alerts().size(), 1u);
        EXPECT_EQ(ui.visibleOverlay(), nullptr);
        // The other six items were still confirmed, so progress stops at six of seven and never
        // reaches the success step.
        EXPECT_EQ(screen->currentLength, 6);
        // A failed burn is never read back.
        EXPECT_EQ(countOf(FrameKind::AMInfoQuery, from), 0u);
    }
}

TEST_F(BurnScreen, ReadBackCatchesAnItemTheAMDidNotKeep) {
    ASSERT_TRUE(startApp());
    auto screen = openBurnScreen(1);
    ASSERT_NE(screen, nullptr);
    // The AM confirms TPID1 late and loses it in the meantime.
    box.setReplyFault(101, {emulator::ReplyFault::Kind::Delay, 0, 0.8});
    ui.type("tpid1TextField", "100");
    ASSERT_TRUE(ui.press("burningButton"));
    // Six items are confirmed and TPID1 is still held back; the changes below land before the last
    // confirmation and before the read-back.
    ASSERT_TRUE(runUntil([&] { return screen->currentLength == 6; }));
    emulator::AmProfile am = box.am(1);
    am.settings.tpid1 = 0;
    am.settings.cevlan = 1;  // differs too, but is compared after TPID1
    box.setAm(1, am);
    ASSERT_TRUE(waitForAlert("Burn Succeed!"));
    ASSERT_TRUE(waitForAlert("TPID1烧录验证失败!"));
    EXPECT_EQ(lastAlert()->title(), "错误");
    ASSERT_TRUE(syncWithBox());
    // Two alerts, success and the TPID1 failure: the read-back reports only the first mismatch, so
    // the cevlan mismatch adds no third.
    EXPECT_EQ(ui.alerts().size(), 2u);
}

TEST_F(BurnScreen, ANameTheAMCannotHoldIsRefusedAndANameItDidNotKeepIsCaught) {
    ASSERT_TRUE(startApp());
    auto screen = openBurnScreen(1);
    ASSERT_NE(screen, nullptr);
    // The AM stores 8-bit text: "设备" would be burned as garbage and reported as burned.
    const std::size_t from = receivedCount();
    // The check happens before any frame is sent: one alert, focus moves back to the field, and no
    // device name frame goes out.
    ui.type("devNameTextView", "设备");
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_EQ(ui.alerts().size(), 1u);
    EXPECT_EQ(ui.alerts()[0]->title(), "错误!");
    EXPECT_EQ(ui.alerts()[0]->message(), "宿主设备名称只能包含可打印的ASCII字符");
    EXPECT_EQ(screen->view().firstResponder(), "devNameTextView");
    EXPECT_EQ(countOf(FrameKind::BurnDevicename, from), 0u);
    ASSERT_TRUE(ui.answerAlert(0));

    // The AM confirms the device name late and has lost it meanwhile.
    box.setReplyFault(81, {emulator::ReplyFault::Kind::Delay, 0, 0.8});
    ui.type("devNameTextView", "Hall-3");
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(runUntil([&] { return screen->currentLength == 6; }));
    emulator::AmProfile am = box.am(1);
    // "Hall" is not "Hall-3", so the read-back must catch the name even though its burn was
    // confirmed.
    am.settings.hostName = "Hall";
    box.setAm(1, am);
    ASSERT_TRUE(waitForAlert("Burn Succeed!"));
    // The success alert is answered first; the verification alert comes after it.
    ASSERT_TRUE(ui.answerAlert(0));
    ASSERT_TRUE(waitForAlert("设备名称烧录验证失败!"));
}

TEST_F(BurnScreen, AnotherBurnsLateSuccessNeverMakesAFailedBurnSucceed) {
    // The limit of 0.3 s is shorter than the 0.8 s delay on the IP reply, so the first burn times
    // out while its success is still on the way.
    env.requestTimeoutSeconds = 0.3;
    ASSERT_TRUE(startApp());
    auto screen = openBurnScreen(1);
    ASSERT_NE(screen, nullptr);
    // The IP result of the first burn leaves after its time limit ...
    box.setReplyFault(89, {emulator::ReplyFault::Kind::Delay, 0, 0.8});
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForAlert("请求超时, 请重新操作!"));
    ASSERT_TRUE(ui.answerAlert(0));
    // ... and the second burn's own IP result is a failure.
    box.setReplyFault(89, {emulator::ReplyFault::Kind::ResultCode, 1});
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForAlert("烧录IP失败!"));
    // The late IP success of the first burn is owed until it arrives; the wait lasts until none is
    // owed.
    const auto owedIP = [&] { return env.boxLink.owedReplies(1, code::kIPReply); };
    ASSERT_TRUE(runUntil([&] { return owedIP() == 0; }, 3)) << "the late success has come";
    ASSERT_TRUE(syncWithBox());
    // Six successes of the second burn plus the first burn's late IP success would add up to seven
    // if results were not kept per burn.
    EXPECT_EQ(alertCount("Burn Succeed!"), 0u) << "six results of its own and an earlier success";

    // With the late result in, the next burn is counted on its own results.
    box.clearFaults();
    // A timeout leaves no pending success to carry over, so this burn needs all seven of its own
    // confirmations.
    closeModals();
    ASSERT_TRUE(ui.press("burningButton"));
    EXPECT_TRUE(waitForAlert("Burn Succeed!"));
}

TEST_F(BurnScreen, BurnWaitsForTheFormToHoldTheAMsValues) {
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(openPort(1));
    // Reply 4 answers the AM info query; delaying it keeps the form unfilled while the test acts.
    box.setReplyFault(4, {emulator::ReplyFault::Kind::Delay, 0, 0.5});
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForTop<AMBurningViewController>());
    auto screen = top<AMBurningViewController>();
    // Typed before the values arrive: Burn is not taken (it would write 0 into the other items).
    ASSERT_TRUE(ui.type("tpid1TextField", "100"));
    EXPECT_FALSE(screen->view().isEnabled("burningButton"));
    EXPECT_EQ(screen->view().text("formStatusLabel"), "Reading the AM's current values…");
    const std::size_t from = receivedCount();
    // press returns false because the disabled button does not take the press.
    EXPECT_FALSE(ui.press("burningButton"));
    ASSERT_TRUE(runUntil([&] { return screen->formFilled(); }));
    EXPECT_EQ(screen->view().text("ipAddrTextField"), "192.168.1.11");
    // The fill writes the AM's values into the other fields but keeps what was typed before it
    // arrived.
    EXPECT_EQ(screen->view().text("tpid1TextField"), "100") << "what was typed stays";
    EXPECT_EQ(screen->view().text("formStatusLabel"), "");
    EXPECT_EQ(countOf(FrameKind::BurnIP, from), 0u);
    box.clearFaults();
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForAlert("Burn Succeed!"));
    EXPECT_EQ(box.am(1).settings.tpid1, 100u);
    // Cevlan was not typed, so the AM's own 201 is burned back instead of the 0 an early burn
    // would have sent.
    EXPECT_EQ(box.am(1).settings.cevlan, 201u) << "the AM's own value, not 0";
}

TEST_F(BurnScreen, AFillThatNeverComesOrFailsIsReportedAndBurnIsThenTakenAsTyped) {
    struct Row {
        const char* name;
        emulator::ReplyFault fault;
        const char* message;
    };
    const Row rows[] = {
        {"dropped", {emulator::ReplyFault::Kind::Drop}, "请求超时, 请重新操作!"},
        {"wrong tag", {emulator::ReplyFault::Kind::WrongTag}, "读取AM基本信息应答报文的Tag错误!"},
    };
    env.requestTimeoutSeconds = 0.3;
    ASSERT_TRUE(startApp());
    // alertCount covers the whole run and alerts are not cleared between rows, so the expected
    // count grows by one per row.
    std::size_t succeeded = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        closeModals();
        ui.navigation().popToRootViewControllerAnimated(false);
        ASSERT_TRUE(openPort(1));
        box.setReplyFault(4, row.fault);
        ASSERT_TRUE(ui.press("burningButton"));
        ASSERT_TRUE(waitForTop<AMBurningViewController>());
        auto screen = top<AMBurningViewController>();
        // The fill's reply is faulted, so the form is not filled when the screen appears.
        EXPECT_FALSE(screen->formFilled());
        ASSERT_TRUE(waitForAlert(row.message, 2));
        // A failed fill is treated as finished: Burn becomes enabled and nothing from the AM is
        // shown in the fields.
        EXPECT_TRUE(screen->formFilled());
        EXPECT_TRUE(screen->view().isEnabled("burningButton"));
        EXPECT_EQ(screen->view().text("ipAddrTextField"), "") << "nothing was filled";
        box.clearFaults();
        ASSERT_TRUE(ui.answerAlert(0));
        // Only the IP is typed; the burn goes ahead with the form as it stands.
        ASSERT_TRUE(ui.type("ipAddrTextField", "192.168.1.11"));
        ASSERT_TRUE(ui.press("burningButton"));
        ++succeeded;
        ASSERT_TRUE(runUntil([&] { return alertCount("Burn Succeed!") == succeeded; }));
        // The read-back is over before the next row. (After a fill whose reply never came, the
        // read-back's reply is taken as the fill's, which may yet come: the read-back ends by
        // its time limit, and the next request is answered again.)
        ASSERT_TRUE(runUntil([&] { return !screen->burning(); }));
        ASSERT_TRUE(syncWithBox());
    }
}

TEST_F(BurnScreen, UnansweredBurnLiftsTheOverlayAfterTheTimeout) {
    env.requestTimeoutSeconds = 0.3;
    // The IP confirmation, the first of the seven, is dropped, so the burn never gets past its
    // first item.
    box.setReplyFault(89, {emulator::ReplyFault::Kind::Drop});
    ASSERT_TRUE(startApp());
    auto screen = openBurnScreen(1);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_NE(ui.visibleOverlay(), nullptr);
    ASSERT_TRUE(waitForAlert("请求超时, 请重新操作!", 2.0));
    EXPECT_EQ(lastAlert()->title(), "错误");
    // The timeout alert removes the progress overlay, and no success is reported.
    EXPECT_EQ(ui.visibleOverlay(), nullptr);
    EXPECT_EQ(alertCount("Burn Succeed!"), 0u);
}

TEST_F(BurnScreen, UnansweredReadBackEndsWithTheTimeoutAlert) {
    env.requestTimeoutSeconds = 0.3;
    ASSERT_TRUE(startApp());
    auto screen = openBurnScreen(1);
    ASSERT_NE(screen, nullptr);
    // Dropped only after the form is filled, so the burn goes through and only the read-back's AM
    // info reply is lost.
    box.setReplyFault(4, {emulator::ReplyFault::Kind::Drop});
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForAlert("Burn Succeed!"));
    // While it is awaited the screen says so; when it never comes, the alert says what did not.
    EXPECT_EQ(screen->view().text("formStatusLabel"), "Verifying…");
    ASSERT_TRUE(waitForAlert("回读超时: 未收到AM的基本信息, 烧录的值无法验证!", 2.0));
    EXPECT_EQ(lastAlert()->title(), "错误");
    // The status label is cleared once the read-back timeout alert shows.
    EXPECT_EQ(screen->view().text("formStatusLabel"), "");
}

TEST_F(BurnScreen, UnpluggedAMLeavesTheScreenEvenWhileBurning) {
    // The dropped IP reply keeps the burn and its overlay running when the AM is unplugged.
    box.setReplyFault(89, {emulator::ReplyFault::Kind::Drop});
    ASSERT_TRUE(startApp());
    auto screen = openBurnScreen(3);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_NE(ui.visibleOverlay(), nullptr);
    box.unplug(3);
    // Only the root screen is left, the overlay is gone, and no alert is opened for the lost AM or
    // the stopped burn.
    ASSERT_TRUE(runUntil([&] { return ui.stackKinds().size() == 1; }));
    EXPECT_EQ(ui.visibleOverlay(), nullptr);
    EXPECT_TRUE(ui.openAlerts().empty());
}

}  // namespace
}  // namespace amfield::testing
