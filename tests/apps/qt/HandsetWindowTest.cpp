// The handset application with real widgets, offscreen, against the burner-box emulator running
// in-process (--demo): the operator's main paths through the window, clicked and typed.
#include "link/Singleton.h"
#include "protocol/GlobalVariable.h"
#include "tests/apps/qt/HandsetFixture.h"

namespace amfield {
namespace {

TEST_F(HandsetWindowTest, DiscoveryTitlesAndEnablesThePortButtonsAndAPortOpensItsScreen) {
    app_->launch();
    ASSERT_EQ(topKind(), QStringLiteral("AMStateInfoViewController"));
    // Launch shows the AM state screen straight away, and the three port buttons stay disabled
    // until the in-process box has been discovered.
    EXPECT_EQ(window().navigationBar()->title(), QStringLiteral("AM State"));
    EXPECT_EQ(window().navigationBar()->rightButton()->text(), QStringLiteral("Setting"));
    EXPECT_FALSE(window().navigationBar()->backButton()->isVisible());
    for (const char* id : {"am1Button", "am2Button", "am3Button"})
        EXPECT_FALSE(element<QPushButton>(id)->isEnabled()) << id << " before discovery";

    // portsOnline is true only when all three port buttons exist and are enabled; waitFor polls it
    // for up to kWaitMs, which is 10000 ms.
    ASSERT_TRUE(waitFor([&] { return portsOnline(); }));
    for (int port = 1; port <= 3; ++port) {
        const std::string id = "am" + std::to_string(port) + "Button";
        // Each title joins the port number and the ESN the emulator holds for that port. For
        // example, port 3 reads "PORT3 ESN: " followed by box().am(3).esn.
        EXPECT_EQ(element<QPushButton>(id.c_str())->text().toStdString(),
                  "PORT" + std::to_string(port) + " ESN: " + box().am(port).esn);
    }

    click(element<QPushButton>("am2Button"));
    ASSERT_TRUE(waitForTop("AMOtherFunctionViewController"));
    EXPECT_EQ(window().navigationBar()->title(), QStringLiteral("AM2 Info"));
    EXPECT_TRUE(window().navigationBar()->backButton()->isVisible());
    EXPECT_EQ(element<QLabel>("AMTitleLabel")->text().toStdString(),
              "PORT2 ESN: " + box().am(2).esn);
}

TEST_F(HandsetWindowTest, BasicInformationShowsTheOverlayThenTheDialogWithItsText) {
    // The profile is a local copy: it is changed and written back with setAm before launch, so the
    // AM answers the basic-information query with these values.
    emulator::AmProfile am = box().am(1);
    am.settings.ip = {10, 20, 30, 40};
    am.settings.tpid1 = 33024;
    am.settings.tpid2 = 37120;
    am.settings.pevlan = 100;
    am.settings.cevlan = 4094;
    am.settings.hostName = "OLT-7";
    am.settings.portName = "GE0/1";
    am.softwareVersion = {"V100", "R002", "C01", "SPC101"};
    box().setAm(1, am);
    launchAndOpenPort(1);

    click(element<QPushButton>("AMInfoUIButton"));
    // The overlay is read straight after the click without waiting, so it must appear before any
    // reply arrives.
    ProgressHud* hud = window().visibleProgressOverlay();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->labelText(), QStringLiteral("Getting basic info, waiting..."));
    EXPECT_FALSE(hud->showsBar());
    EXPECT_EQ(hud->parentWidget(), window().topScreen()) << "the overlay covers the screen";
    EXPECT_EQ(hud->geometry(), window().topScreen()->rect());
    // Under the overlay the screen takes no touch.
    click(element<QPushButton>("burningButton"));

    // The dialog takes the overlay's place once the reply arrives. The AM screen is still on top,
    // so the click on burningButton under the overlay had no effect.
    ASSERT_TRUE(waitFor([&] { return qobject_cast<ResultDialogPanel*>(window().topModal()); }));
    auto* dialog = qobject_cast<ResultDialogPanel*>(window().topModal());
    EXPECT_EQ(window().visibleProgressOverlay(), nullptr);
    EXPECT_EQ(topKind(), QStringLiteral("AMOtherFunctionViewController"));
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Basic Info"));
    // The four software version parts are joined with no separator: V100, R002, C01 and SPC101
    // give V100R002C01SPC101. The IP bytes are joined with dots.
    EXPECT_EQ(dialog->messageLabel()->text(),
              QStringLiteral("IP Address: 10.20.30.40\nTPID1: 33024\nTPID2: 37120\n"
                             "Pevlan: 100\nCevlan: 4094\nHost Name: OLT-7\nPort Name: GE0/1\n"
                             "Software Version Information: V100R002C01SPC101\n"
                             "MAC Address: 02:00:00:00:00:01"));
    // The content view's geometry: 280 wide, message at 10,60 and 260 wide, as tall as its nine
    // lines need, and the view 10 taller than the message.
    const QRect message = dialog->messageLabel()->geometry();
    EXPECT_EQ(dialog->contentView()->width(), 280);
    EXPECT_EQ(dialog->titleLabel()->geometry(), QRect(0, 10, 280, 40));
    EXPECT_EQ(message.topLeft(), QPoint(10, 60));
    EXPECT_EQ(message.width(), 260);
    // The label must be at least nine line spacings tall, less 2 px.
    EXPECT_GE(message.height(), 9 * dialog->messageLabel()->fontMetrics().lineSpacing() - 2);
    // bottom() is the last pixel row, so bottom()+1 is the message's lower edge. For example, a
    // message from 60 to 249 gives 250 + 10 = 260.
    EXPECT_EQ(dialog->contentView()->height(), message.bottom() + 1 + 10);
    EXPECT_EQ(dialog->messageLabel()->font().pixelSize(), 17);
    EXPECT_EQ(dialog->titleLabel()->font().pixelSize(), 18);

    click(dialog->buttons().front());
    EXPECT_TRUE(waitFor([&] { return window().topModal() == nullptr; }));
}

TEST_F(HandsetWindowTest, AlertsAreShownOneAtATimeInTheOrderRaised) {
    openBurnForm();
    // The AM confirms TPID1 late and loses it meanwhile: "Burn Succeed!" is raised, and then the
    // read-back's failure while the first is still on screen.
    box().setReplyFault(101, {emulator::ReplyFault::Kind::Delay, 0, 0.5});
    type("tpid1TextField", QStringLiteral("100"));
    click(element<QPushButton>("burningButton"));
    // The 100 ms pause lets the burn start before the AM's tpid1 is set to 0. The read-back then
    // finds 0 instead of the typed 100, and verification fails.
    QTest::qWait(100);
    emulator::AmProfile am = box().am(1);
    am.settings.tpid1 = 0;
    box().setAm(1, am);
    ASSERT_TRUE(waitFor([&] { return alert() && alert()->message() == "Burn Succeed!"; }));
    // ui().modals() counts every alert raised, and window().modals() counts the panels on screen.
    // Two against one shows that the second alert waits in a queue instead of being stacked.
    ASSERT_TRUE(waitFor([&] { return app_->ui().modals().size() == 2; }))
        << "the read-back failure is raised behind the success";
    EXPECT_EQ(alert()->message(), QStringLiteral("Burn Succeed!")) << "the first stays in front";
    EXPECT_EQ(window().modals().size(), 1u) << "one panel at a time";
    // Answering the success alert brings the queued verification failure forward.
    click(alert()->buttons().front());
    ASSERT_TRUE(waitFor([&] { return alert() && alert()->message() != "Burn Succeed!"; }));
    EXPECT_EQ(alert()->title(), QStringLiteral("错误"));
    EXPECT_EQ(alert()->message(), QStringLiteral("TPID1烧录验证失败!"));
    click(alert()->buttons().front());
    EXPECT_TRUE(waitFor([&] { return window().topModal() == nullptr; }));
}

TEST_F(HandsetWindowTest, ResultDialogTallerThanTheWindowScrolls) {
    app_->launch();
    QStringList lines;
    for (int i = 0; i < 80; ++i)
        lines << QStringLiteral("Node%1 Dev name: CPU").arg(i);
    // The dialog is raised directly through the UI, without opening a port, with 80 lines that
    // make its content view taller than the window.
    app_->ui().showResultDialog(
        std::make_shared<ResultDialogView>("Check", lines.join('\n').toStdString()));
    auto* dialog = qobject_cast<ResultDialogPanel*>(window().topModal());
    ASSERT_NE(dialog, nullptr);
    EXPECT_GT(dialog->contentView()->height(), window().height());
    // The card must stay inside the window and start at y ≥ 0 even though its content is taller.
    EXPECT_LE(dialog->card()->height(), window().height());
    EXPECT_GE(dialog->card()->y(), 0);
}

TEST_F(HandsetWindowTest, TypedFormBurnsWithTheProgressBarAndVerifiesQuietly) {
    openBurnForm();
    type("ipAddrTextField", QStringLiteral("192.168.7.9"));
    type("tpid1TextField", QStringLiteral("33024"));
    type("tpid2TextField", QStringLiteral("34984"));
    type("pevlanTextField", QStringLiteral("12"));
    type("cevlanTextField", QStringLiteral("4094"));
    type("devNameTextView", QStringLiteral("Hall-3"));
    type("portNameTextView", QStringLiteral("GE0/0/7"));
    // The input hints are a bitmask; the check passes when the ImhFormattedNumbersOnly bit is set,
    // whatever other bits are set.
    EXPECT_TRUE(element<QLineEdit>("pevlanTextField")->inputMethodHints() &
                Qt::ImhFormattedNumbersOnly);

    // The count of AMInfoQuery frames before Burn is the baseline; a higher count later proves the
    // read-back was sent.
    const auto readBacksBefore = box().receivedCount(emulator::FrameKind::AMInfoQuery);
    click(element<QPushButton>("burningButton"));
    ProgressHud* hud = window().visibleProgressOverlay();
    ASSERT_NE(hud, nullptr);
    // Unlike the basic-information overlay, the burn overlay shows a progress bar.
    EXPECT_TRUE(hud->showsBar());
    EXPECT_EQ(hud->labelText(), QStringLiteral("Burning，please waiting..."));

    ASSERT_TRUE(waitFor([&] { return alert() && alert()->message() == "Burn Succeed!"; }));
    EXPECT_EQ(alert()->title(), QStringLiteral("OK"));
    EXPECT_EQ(window().visibleProgressOverlay(), nullptr);
    click(alert()->buttons().front());

    // The read-back goes out and agrees: no alert follows.
    ASSERT_TRUE(waitFor(
        [&] { return box().receivedCount(emulator::FrameKind::AMInfoQuery) > readBacksBefore; }));
    // The 300 ms wait gives a mismatched read-back time to raise an alert before the test checks
    // that none appeared.
    QTest::qWait(300);
    EXPECT_EQ(window().topModal(), nullptr);
    // The emulator's stored settings show what was written. The typed IP, tpid1, cevlan and both
    // names are checked; tpid2 and pevlan are not.
    const emulator::AmSettings burned = box().am(1).settings;
    EXPECT_EQ(burned.ip, (wire::Ipv4{192, 168, 7, 9}));
    EXPECT_EQ(burned.tpid1, 33024u);
    EXPECT_EQ(burned.cevlan, 4094);
    EXPECT_EQ(burned.hostName, "Hall-3");
    EXPECT_EQ(burned.portName, "GE0/0/7");
}

// Each row gives a suffix for the test name, the element id of the field, the text typed into it
// and the alert message expected.
struct RejectedField {
    const char* name;
    const char* field;
    const char* text;
    const char* message;
};

// gtest uses this PrintTo to show a row as its field and typed text in failure output.
void PrintTo(const RejectedField& row, std::ostream* os) {
    *os << row.field << " = \"" << row.text << '"';
}

class RejectedFieldTest : public HandsetWindowTest,
                          public ::testing::WithParamInterface<RejectedField> {};

TEST_P(RejectedFieldTest, ShowsTheErrorAndTakesTheFocus) {
    openBurnForm();
    const RejectedField& row = GetParam();
    type(row.field, QString::fromUtf8(row.text));
    // The count of BurnIP frames must not change: a rejected field sends nothing to the box.
    const auto burnsBefore = box().receivedCount(emulator::FrameKind::BurnIP);
    click(element<QPushButton>("burningButton"));

    // The alert is checked without waiting, so validation raises it during the click, before any
    // overlay appears.
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), QStringLiteral("错误!"));
    EXPECT_EQ(alert()->message(), QString::fromUtf8(row.message));
    ASSERT_EQ(alert()->buttons().size(), 1u);
    EXPECT_EQ(alert()->buttons().front()->text(), QStringLiteral("OK"));
    EXPECT_EQ(QApplication::focusWidget(), window().topScreen()->elementWidget(row.field));
    EXPECT_EQ(window().visibleProgressOverlay(), nullptr);

    // Return answers the alert; the field keeps the focus and the text as typed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return window().topModal() == nullptr; }));
    EXPECT_EQ(QApplication::focusWidget(), window().topScreen()->elementWidget(row.field));
    // The 100 ms wait leaves time for any burn frame to reach the box before the counts are
    // compared.
    QTest::qWait(100);
    EXPECT_EQ(box().receivedCount(emulator::FrameKind::BurnIP), burnsBefore);
}

// "256" is out of an address byte's range. "12a" holds a letter. The port name is 32 characters,
// one more than the 31 the message allows.
INSTANTIATE_TEST_SUITE_P(
    Form, RejectedFieldTest,
    ::testing::Values(RejectedField{"BadAddress", "ipAddrTextField", "256.1.1.1", "IP地址校验失败"},
                      RejectedField{"Tpid1Letters", "tpid1TextField", "12a",
                                    "VLANTYPE1含非法字符，请输入纯数字！"},
                      RejectedField{"PortNameTooLong", "portNameTextView",
                                    "GE0/0/1-uplink-to-the-core-switc",
                                    "端口名称不能超过31个字符"}),
    [](const ::testing::TestParamInfo<RejectedField>& info) { return info.param.name; });

TEST_F(HandsetWindowTest, UnpluggedAmReturnsToTheAmStateScreen) {
    launchAndOpenPort(2);
    click(element<QPushButton>("burningButton"));
    ASSERT_TRUE(waitForTop("AMBurningViewController"));

    // Unplugging port 2 while its burn form is open pops the stack back to the root. Port 2
    // becomes disabled and reads "PORT2 Offline", while port 1 stays enabled.
    box().unplug(2);
    ASSERT_TRUE(waitForTop("AMStateInfoViewController"));
    ASSERT_TRUE(waitFor([&] { return !element<QPushButton>("am2Button")->isEnabled(); }));
    EXPECT_EQ(element<QPushButton>("am2Button")->text(), QStringLiteral("PORT2 Offline"));
    EXPECT_TRUE(element<QPushButton>("am1Button")->isEnabled());
    EXPECT_FALSE(window().navigationBar()->backButton()->isVisible());
}

TEST_F(HandsetWindowTest, LinkFailureAlertReconnectsWithItsButton) {
    launchAndOpenPort(3);
    // A session count above this baseline later proves that the reconnect button opened a new
    // session with the box.
    const auto sessionsBefore = box().sessionIds().size();
    // CloseNow drops the stream under the open AM screen, which raises the link-failure alert.
    box().injectStreamFault(emulator::StreamFault::CloseNow);

    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->title(), QStringLiteral("错误"));
    EXPECT_EQ(alert()->message(), kLinkFailure);
    ASSERT_EQ(alert()->buttons().size(), 1u);
    EXPECT_EQ(alert()->buttons().front()->text(), QStringLiteral("重新连接烧录器"));

    // From the AM's screen the button returns to the AM state screen, which reports the failure
    // itself; its button reconnects.
    click(alert()->buttons().front());
    ASSERT_TRUE(waitForTop("AMStateInfoViewController"));
    ASSERT_TRUE(waitFor([&] { return alert() && alert()->message() == kLinkFailure; }));
    click(alert()->buttons().front());
    ASSERT_TRUE(waitFor([&] { return box().sessionIds().size() > sessionsBefore; }));
    EXPECT_TRUE(waitFor([&] { return portsOnline(); }));
    EXPECT_EQ(window().topModal(), nullptr);
}

TEST_F(HandsetWindowTest, TextSizeShortcutsReapplyTheBodyFont) {
    app_->launch();
    auto* port = element<QPushButton>("am1Button");
    const int before = port->font().pixelSize();
    // The port button starts at the theme's body size, because SetUp resets the text size before
    // each test.
    EXPECT_EQ(before, Theme::bodyPixelSize());
    // The shortcuts resize widgets that are already on screen. Two Ctrl+- presses after one Ctrl+=
    // must leave the size below where it began.
    QTest::keyClick(&window(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_GT(port->font().pixelSize(), before);
    QTest::keyClick(&window(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(&window(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_LT(port->font().pixelSize(), before);
}

}  // namespace
}  // namespace amfield
