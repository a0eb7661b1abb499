// The AM state and other-functions screens end to end: discovery, the three queries, the
// self-check read-out, maintenance, an AM going away and requests that get no answer.
#include <gtest/gtest.h>

#include "emulator/InboundFrame.h"
#include "link/Singleton.h"
#include "protocol/Envelope.h"
#include "protocol/GlobalVariable.h"
#include "screens/AMBurningViewController.h"
#include "screens/AMCheckNodeViewController.h"
#include "screens/AMOtherFunctionViewController.h"
#include "tests/support/HandsetOnEmulator.h"
#include "tests/support/SingletonForTests.h"

namespace amfield::testing {
namespace {

using emulator::FrameKind;

// Fixture that reads what the handset received and drives the other-functions screen's query
// buttons.
class OtherFunctionScreen : public HandsetOnEmulator {
protected:
    // The handset has received a box-message reply of `code` from the AM on `port`.
    bool replyReceived(int code, int port) const {
        // Frames shorter than 20 bytes are skipped, so reading byte 15 stays in range; the first
        // frame matching port, box-message subtype and code wins.
        for (const Bytes& f : handsetReceived()) {
            if (f.size() >= 20 && f[wire::kBoxHeaderPortOffset] == port &&
                f[wire::kBoxHeaderSubTypeOffset] == wire::kSubTypeBoxMessage && f[15] == code)
                return true;
        }
        return false;
    }
    // Counts only frames from index `from` on, so a receivedCount() snapshot taken before a press
    // keeps earlier traffic out of the count.
    std::size_t countOf(FrameKind kind, std::size_t from = 0) const {
        std::size_t n = 0;
        for (const auto& f : receivedFrames(from))
            n += f.kind == kind;
        return n;
    }
    // Presses a button of the other-functions screen, waits for the next result dialog and
    // closes it, as the operator does after reading it.
    const ResultDialogView* query(const std::string& buttonId) {
        // Baseline so the wait is for a new dialog, not one already recorded.
        const std::size_t before = ui.dialogs().size();
        // Any failing step (press refused, no new dialog, dialog not closed) yields nullptr;
        // otherwise the newest dialog is returned, still readable after closing because dialogs()
        // keeps it.
        if (!ui.press(buttonId) || !waitForDialog(before + 1) || !ui.closeDialog())
            return nullptr;
        return ui.dialogs().back().get();
    }
};

TEST_F(OtherFunctionScreen, DiscoveryShowsEachPortsEsn) {
    ASSERT_TRUE(startApp());
    const ScreenModel& view = root()->view();
    EXPECT_EQ(view.title, "AM State");
    EXPECT_EQ(view.text("am1Button"), "PORT1 ESN: ESN-AM1-0001");
    EXPECT_EQ(view.text("am2Button"), "PORT2 ESN: ESN-AM2-0001");
    EXPECT_EQ(view.text("am3Button"), "PORT3 ESN: ESN-AM3-0001");
    // The message after << is built only when the expectation fails, so front() is reached only
    // when there is a violation.
    EXPECT_TRUE(box.violations().empty()) << box.violations().front().describe();
}

TEST_F(OtherFunctionScreen, QueriesShowTheirExactDialogs) {
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(openPort(1));
    auto screen = top<AMOtherFunctionViewController>();
    EXPECT_EQ(screen->view().title, "AM1 Info");
    EXPECT_EQ(screen->view().text("AMTitleLabel"), "PORT1 ESN: ESN-AM1-0001");
    EXPECT_EQ(screen->view().rightBarButtonTitle, "Setting");

    // The MAC line comes from the identity store (learned at discovery); the reply has none.
    EXPECT_EQ(env.globalVariable.aM1Mac, (MacBytes{2, 0, 0, 0, 0, 1}));
    const ResultDialogView* info = query("AMInfoUIButton");
    ASSERT_NE(info, nullptr);
    // overlays() keeps each overlay shown; back() is this query's, hidden again once the reply
    // came.
    EXPECT_EQ(ui.overlays().back()->labelText(), "Getting basic info, waiting...");
    EXPECT_TRUE(ui.overlays().back()->isHidden());
    EXPECT_EQ(info->title(), "Basic Info");
    // The lines must match exactly and in order, with the MAC from the identity store as the last
    // line.
    EXPECT_EQ(info->message(),
              "IP Address: 192.168.1.11\nTPID1: 33024\nTPID2: 34984\nPevlan: 101\nCevlan: 201\n"
              "Host Name: AM-1\nPort Name: GE0/0/1\n"
              "Software Version Information: V100R002C01SPC101\nMAC Address: 02:00:00:00:00:01");
    EXPECT_EQ(info->buttonTitles(), std::vector<std::string>{"OK"});

    const ResultDialogView* label = query("AMElabelUIButton");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(ui.overlays().back()->labelText(), "Getting electronic label...");
    EXPECT_EQ(label->title(), "Electronic Label");
    EXPECT_EQ(label->message(),
              "ArchivesInfoVersion: V1.0\nBoardType: AM-GE4\nBarCode: ESN-AM1-0001\n"
              "Item: AM1-ITEM\nManufDate: 2023-05-11\nVendorName: AMFIELD\nIssueNumber: A01\n"
              "CLEICode: CLEI1\nBOM: BOM-1\nExInfo: port 1");

    const ResultDialogView* optical = query("lightVersionButton");
    ASSERT_NE(optical, nullptr);
    EXPECT_EQ(ui.overlays().back()->labelText(), "Getting Optical Module Info, waiting...");
    EXPECT_EQ(optical->title(), "Optical Module Info");
    EXPECT_EQ(optical->message(),
              "Software version: OM-SW-1.1\nAPP version: OM-APP-2.1\nBIOS version: BIOS-3.1\n"
              "Parameter version: PARA-4.1\nSerial number: SN00001\n"
              "Production Date: 2023-01-01\nTransmission distance(km): 10.000000");

    // After three queries, each closed by query(), nothing may stay open or covered.
    EXPECT_TRUE(ui.openAlerts().empty());
    EXPECT_EQ(ui.visibleOverlay(), nullptr);
    EXPECT_TRUE(box.violations().empty()) << box.violations().front().describe();
}

TEST_F(OtherFunctionScreen, QueriesFollowTheChannelTypeOfThePort) {
    // Port 2's keepalive stops, so its GE link lapses after one KR and its queries must go out as
    // box messages.
    box.stopKeepalive(2);
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(waitForGELink(1));
    // AM 2 answers the NA with one KR only; its link then runs out and stays down.
    ASSERT_TRUE(waitForGELink(2));
    // The query must not start before port 2 has really left GE, or it would still go on the
    // management channel.
    ASSERT_TRUE(runUntil([&] { return !env.singleton.isGE2(); }));
    for (int port : {1, 2}) {
        SCOPED_TRACE(port);
        // The first round left port 1's screen on top, so the second starts from the root.
        if (port == 2)
            ui.navigation().popToRootViewControllerAnimated(true);
        ASSERT_TRUE(openPort(port));
        // Snapshot so only frames sent for this round's query are inspected.
        const std::size_t from = receivedCount();
        ASSERT_NE(query("AMInfoUIButton"), nullptr);
        bool seen = false;
        for (const auto& f : receivedFrames(from)) {
            if (f.kind == FrameKind::AMInfoQuery) {
                seen = true;
                EXPECT_EQ(f.port, port);
                EXPECT_EQ(f.channelType,
                          port == 1 ? emulator::kChannelManagement : emulator::kChannelBoxMessage);
            }
        }
        EXPECT_TRUE(seen);
    }
}

TEST_F(OtherFunctionScreen, SelfCheckGathersEveryPage) {
    emulator::AmProfile am = emulator::defaultAmProfile(3);
    // Three nodes with a page size of 2 give two pages, of 2 and 1 nodes, asked for as pages 0 and
    // 1.
    am.checkNodes.resize(3);
    am.checkNodes[2].logTimesThreshold = 0x35;
    am.checkNodePageSize = 2;  // pages of 2 and 1 nodes
    box.setAm(3, am);
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(openPort(3));
    const std::size_t from = receivedCount();
    ASSERT_TRUE(ui.press("AMCheckUIButton"));
    // Right after the press, before any reply, the overlay already names page 1.
    EXPECT_EQ(ui.visibleOverlay()->labelText(), "Getting check result, waiting...");
    EXPECT_EQ(ui.visibleOverlay()->detailText(), "Page 1");
    ASSERT_TRUE(waitForTop<AMCheckNodeViewController>());
    // The hidden overlay keeps its last texts, so its detail reports the final page that was read.
    EXPECT_EQ(ui.overlays().back()->labelText(), "Getting check result, waiting...")
        << "the label stays as it was";
    EXPECT_EQ(ui.overlays().back()->detailText(), "Page 2") << "the page being read";

    auto result = top<AMCheckNodeViewController>();
    EXPECT_EQ(result->view().title, "AM3 Check Result");
    EXPECT_EQ(result->view().rightBarButtonTitle, "Setting");
    EXPECT_EQ(ui.visibleOverlay(), nullptr);
    // At a glance: the summary and one row per node, the node that failed recently marked.
    EXPECT_EQ(result->view().text(AMCheckNodeViewController::kSummaryLabel),
              "1 of 3 checks failed recently");
    const Element* table = result->view().find(AMCheckNodeViewController::kTableId);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columns, (std::vector<std::string>{"Device", "Check", "Last fail times",
                                                        "Thresholds (log / alarm)"}));
    EXPECT_EQ(table->rows, (std::vector<TableRow>{{{"CPU", "cpu-usage", "0", "3 / 5"}, false},
                                                  {{"MEM", "memory", "1", "2 / 4"}, true},
                                                  {{"FAN", "fan-speed", "0", "5 / 2"}, false}}));
    // The text view is absent until Details is pressed; table and text replace each other.
    EXPECT_EQ(result->view().find(AMCheckNodeViewController::kTextViewId), nullptr);

    // The AM's own text, one press away, and back.
    ASSERT_TRUE(ui.press(AMCheckNodeViewController::kDetailsButton));
    EXPECT_EQ(result->view().find(AMCheckNodeViewController::kTableId), nullptr);
    EXPECT_EQ(result->view().text(AMCheckNodeViewController::kDetailsButton), "Table");
    const std::string text = result->view().text(AMCheckNodeViewController::kTextViewId);
    // The AM numbers nodes within each page, so the third node, the only one on page 2, is again
    // Node0.
    EXPECT_EQ(text,
              "Node0\nDev name: CPU\nCheck name: cpu-usage\nLast failtimes: 0\n"
              "Log lasttime(s）: 10\nLog lasttime(ms）: 250\nLog times threshold: 3\n"
              "Alarm times threshold: 5\n"
              "Node1\nDev name: MEM\nCheck name: memory\nLast failtimes: 1\n"
              "Log lasttime(s）: 20\nLog lasttime(ms）: 500\nLog times threshold: 2\n"
              "Alarm times threshold: 4\n"
              "Node0\nDev name: FAN\nCheck name: fan-speed\nLast failtimes: 0\n"
              "Log lasttime(s）: 30\nLog lasttime(ms）: 0\nLog times threshold: 5\n"
              "Alarm times threshold: 2\n");
    // A second press restores the table with all three rows and renames the button back to
    // Details.
    ASSERT_TRUE(ui.press(AMCheckNodeViewController::kDetailsButton));
    EXPECT_EQ(result->view().find(AMCheckNodeViewController::kTableId)->rows.size(), 3u);
    EXPECT_EQ(result->view().text(AMCheckNodeViewController::kDetailsButton), "Details");

    // Page indices the handset asked for, in order; the query was sent once per page.
    std::vector<std::uint32_t> pages;
    for (const auto& f : receivedFrames(from)) {
        if (f.kind == FrameKind::CheckNodeQuery)
            pages.push_back(emulator::inspectFrame(f.raw).value);
    }
    EXPECT_EQ(pages, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_TRUE(box.violations().empty()) << box.violations().front().describe();
}

TEST_F(OtherFunctionScreen, MacAddressShowsTheMacDiscoveryLearnedWithoutARequest) {
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(openPort(2));
    const std::size_t from = receivedCount();
    ASSERT_TRUE(ui.press("AMMacUIButton"));
    // Checked at once, without waiting, so a dialog that needed a reply would fail here.
    ASSERT_EQ(ui.dialogs().size(), 1u) << "at once, from what the handset holds";
    EXPECT_EQ(ui.dialogs()[0]->title(), "MAC Address");
    EXPECT_EQ(ui.dialogs()[0]->message(), "MAC Address: 02:00:00:00:00:02");
    EXPECT_EQ(ui.visibleOverlay(), nullptr);
    ASSERT_TRUE(ui.closeDialog());
    // A query behind it shows that the MAC press itself sent nothing.
    ASSERT_TRUE(ui.press("AMInfoUIButton"));
    ASSERT_TRUE(waitForDialog(2));
    // The MAC press sent nothing, so only the Basic Info query counts.
    EXPECT_EQ(countOf(FrameKind::AMInfoQuery, from), 1u) << "only Basic Info asked the AM";
}

TEST_F(OtherFunctionScreen, BackDuringAQueryLeavesWithItsOverlayAndItsLateReplyShowsNothing) {
    box.stopKeepalive(1);  // box messages, whose port the test can read
    ASSERT_TRUE(startApp());
    // Waits until port 1 left GE while still online, so its replies come as box messages.
    ASSERT_TRUE(runUntil([&] { return !env.singleton.isGE1() && env.singleton.isOnline(1); }));
    ASSERT_TRUE(openPort(1));
    // Delays the information reply, so Back is pressed while the query still waits.
    box.setReplyFault(4, {emulator::ReplyFault::Kind::Delay, 0, 0.4});
    ASSERT_TRUE(ui.press("AMInfoUIButton"));
    ASSERT_NE(ui.visibleOverlay(), nullptr);
    // press returns false while the overlay covers the screen.
    EXPECT_FALSE(ui.press("AMElabelUIButton")) << "the overlay covers the screen";
    ASSERT_TRUE(ui.press("back")) << "the bar stays usable";
    EXPECT_EQ(ui.stackKinds(), std::vector<std::string>{"AMStateInfoViewController"});
    EXPECT_EQ(ui.visibleOverlay(), nullptr);
    // The late reply must really reach the handset; syncWithBox then lets it be handled before
    // nothing shown is checked.
    ASSERT_TRUE(runUntil([&] { return replyReceived(code::kAMInfoReply, 1); }, 3));
    ASSERT_TRUE(syncWithBox());
    EXPECT_TRUE(ui.dialogs().empty());
    EXPECT_TRUE(ui.alerts().empty()) << "no time limit outlives its screen";
}

TEST_F(OtherFunctionScreen, AReplyOfAnotherAMIsNeverShownAsThisAMs) {
    box.stopKeepalive(3);  // box messages, whose port the test can read
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(runUntil([&] { return !env.singleton.isGE3() && env.singleton.isOnline(3); }));
    ASSERT_TRUE(openPort(3));
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForTop<AMBurningViewController>());
    ASSERT_TRUE(runUntil([&] { return top<AMBurningViewController>()->formFilled(); }));
    // Baseline of information queries; a burn success triggers a read-back, one more such query to
    // AM 3, whose reply is delayed.
    const std::size_t readBacksBefore = countOf(FrameKind::AMInfoQuery);
    box.setReplyFault(4, {emulator::ReplyFault::Kind::Delay, 0, 0.5});  // AM 3's read-back
    ASSERT_TRUE(ui.press("burningButton"));
    ASSERT_TRUE(waitForAlert("Burn Succeed!"));
    ASSERT_TRUE(runUntil([&] { return countOf(FrameKind::AMInfoQuery) > readBacksBefore; }));
    ASSERT_TRUE(ui.answerAlert(0));
    ASSERT_TRUE(ui.press("back"));
    ASSERT_TRUE(ui.press("back"));
    ASSERT_TRUE(openPort(2));
    // Frames before this index are old; only what arrives after AM 2's page opened is searched.
    const std::size_t handled = handsetReceived().size();
    ASSERT_TRUE(runUntil(
        [&] {
            // Looks at bytes 5, 7 and 15 of each new frame of at least 20 bytes, again bounded so
            // byte 15 exists.
            for (std::size_t i = handled; i < handsetReceived().size(); ++i) {
                const Bytes& f = handsetReceived()[i];
                if (f.size() >= 20 && f[5] == 3 && f[7] == 1 && f[15] == code::kAMInfoReply)
                    return true;
            }
            return false;
        },
        3))
        << "AM 3's information reply arrives while AM 2's page is in front";
    ASSERT_TRUE(syncWithBox());
    EXPECT_TRUE(ui.dialogs().empty()) << ui.dialogs().front()->message();
    // alerts() counts every alert ever shown, so 1 means only the burn's success appeared.
    EXPECT_EQ(ui.alerts().size(), 1u) << "only the burn's success";
    EXPECT_EQ(ui.visibleOverlay(), nullptr);
}

TEST_F(OtherFunctionScreen, SetDefaultKeyClearsOnlyThatAMsGEFlag) {
    ASSERT_TRUE(startApp());
    // Every port must be in GE first, so the check below can tell which flag was cleared.
    for (int port = 1; port <= 3; ++port)
        ASSERT_TRUE(waitForGELink(port));
    ASSERT_TRUE(openPort(2));
    ASSERT_TRUE(ui.press("AMDefEncUIButton"));
    EXPECT_EQ(ui.visibleOverlay()->labelText(), "Setting default key, waiting...");
    // Checked the moment the result is handled, before the AM's next KR restores the link.
    ASSERT_TRUE(waitForAlert("Set Default Key Succeed"));
    Singleton& s = env.singleton;
    EXPECT_EQ(lastAlert()->title(), "OK");
    EXPECT_FALSE(s.isGE2());
    EXPECT_TRUE(s.isGE1());
    EXPECT_TRUE(s.isGE3());
    EXPECT_EQ(ui.visibleOverlay(), nullptr);
}

TEST_F(OtherFunctionScreen, FailedDefaultKeyChangesNoFlag) {
    // The default-key reply reports failure, so no flag may change.
    box.setReplyFault(135, {emulator::ReplyFault::Kind::ResultCode, 1});
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(waitForGELink(1));
    ASSERT_TRUE(openPort(1));
    ASSERT_TRUE(ui.press("AMDefEncUIButton"));
    ASSERT_TRUE(waitForAlert("Set Default Key Failure!"));
    EXPECT_EQ(lastAlert()->title(), "ERROR");
    EXPECT_TRUE(env.singleton.isGE1());
}

TEST_F(OtherFunctionScreen, RestoreFactoryAsksFirstAndSendsNothingOnNo) {
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(openPort(1));
    ASSERT_TRUE(ui.press("AMDefaultUIButton"));
    ASSERT_EQ(ui.openAlerts().size(), 1u);
    const auto confirm = ui.openAlerts().front();
    EXPECT_EQ(confirm->title(), "WARNING");
    EXPECT_EQ(confirm->message(), "Are you sure you want to restore factory？");
    EXPECT_EQ(confirm->buttonTitles(), (std::vector<std::string>{"NO", "YES"}));
    EXPECT_EQ(ui.visibleOverlay(), nullptr);

    ASSERT_TRUE(ui.answerAlert(0));
    ASSERT_TRUE(syncWithBox());  // the poll goes out behind anything "NO" might have sent
    EXPECT_EQ(countOf(FrameKind::ClearCfg), 0u);
    EXPECT_EQ(ui.visibleOverlay(), nullptr);
    // The confirmation itself is the one alert; no result alert followed the NO.
    EXPECT_EQ(ui.alerts().size(), 1u);

    ASSERT_TRUE(ui.press("AMDefaultUIButton"));
    // Button 1 is YES.
    ASSERT_TRUE(ui.answerAlert(1));
    ASSERT_TRUE(waitForAlert("Restore Factory Succeed"));
    EXPECT_EQ(ui.overlays().back()->labelText(), "Restoring factory, waiting...");
    // YES sent exactly one clear-config request.
    EXPECT_EQ(countOf(FrameKind::ClearCfg), 1u);
}

TEST_F(OtherFunctionScreen, UnpluggedAMReturnsToTheAMStateScreen) {
    // Also while a query is waiting for its answer: the overlay goes with the screen.
    box.setReplyFault(4, {emulator::ReplyFault::Kind::Drop});
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(openPort(2));
    ASSERT_TRUE(ui.press("AMInfoUIButton"));
    ASSERT_NE(ui.visibleOverlay(), nullptr);
    box.unplug(2);
    // Leaving the screen takes the overlay with it, checked right after the stack is down to the
    // root.
    ASSERT_TRUE(runUntil([&] { return ui.stackKinds().size() == 1; }));
    EXPECT_EQ(ui.stackKinds(), std::vector<std::string>{"AMStateInfoViewController"});
    EXPECT_EQ(ui.visibleOverlay(), nullptr);
    // The AM state screen redraws its buttons with the next report it receives itself.
    ASSERT_TRUE(runUntil([&] { return root()->view().text("am2Button") == "PORT2 Offline"; }));
    EXPECT_FALSE(root()->view().isEnabled("am2Button"));
    EXPECT_TRUE(ui.openAlerts().empty());
}

TEST_F(OtherFunctionScreen, OfflineAMIsRefusedBeforeSending) {
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(openPort(2));
    // Flag the AM offline without the report that would leave the screen.
    SingletonForTests::port(env.singleton, 2).AM = kPortOffline;
    const std::size_t from = receivedCount();
    ASSERT_TRUE(ui.press("AMElabelUIButton"));
    EXPECT_EQ(lastAlert()->title(), "错误");
    EXPECT_EQ(lastAlert()->message(), "AM2已断开!");
    EXPECT_EQ(ui.visibleOverlay(), nullptr);
    // Refused before sending: no label query was sent after the press.
    EXPECT_EQ(countOf(FrameKind::ElabelQuery, from), 0u);
}

TEST_F(OtherFunctionScreen, UnansweredRequestLiftsTheOverlayAfterTheTimeout) {
    struct Row {
        const char* button;
        int replyCode;
    };
    // Shortened limit; each row waits at most 2 seconds for the overlay to lift and checks at
    // least 0.3 seconds passed.
    env.requestTimeoutSeconds = 0.3;
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(openPort(1));
    for (const Row& row :
         {Row{"AMInfoUIButton", 4}, Row{"AMCheckUIButton", 133}, Row{"AMDefEncUIButton", 135}}) {
        SCOPED_TRACE(row.button);
        // Drops the reply this button's request waits for, so only the time limit can end it.
        box.setReplyFault(row.replyCode, {emulator::ReplyFault::Kind::Drop});
        const std::size_t alertsBefore = ui.alerts().size();
        const auto pressed = std::chrono::steady_clock::now();
        ASSERT_TRUE(ui.press(row.button));
        ASSERT_NE(ui.visibleOverlay(), nullptr);
        ASSERT_TRUE(runUntil([&] { return ui.visibleOverlay() == nullptr; }, 2.0));
        EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count(),
                  0.3)
            << "not before the limit";
        ASSERT_EQ(ui.alerts().size(), alertsBefore + 1);
        EXPECT_EQ(lastAlert()->title(), "错误");
        EXPECT_EQ(lastAlert()->message(), "请求超时, 请重新操作!");
        // Cleared so the next row and the final query get their answers; answerAlert then closes
        // the timeout alert.
        box.clearReplyFault(row.replyCode);
        ui.answerAlert(0);
    }
    // The time limit ends with the answer: a query answered in time shows no timeout alert later.
    ASSERT_NE(query("AMElabelUIButton"), nullptr);
    // The answered query left nothing pending that could still run out.
    EXPECT_FALSE(top<AMOtherFunctionViewController>()->awaitingReply());
}

}  // namespace
}  // namespace amfield::testing
