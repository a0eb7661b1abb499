// Commissioning a site in the window: the plan's AMs marked on their port cards, the plan screen's
// bar and rows, Burn plan to the end with its records, and records that cannot be opened told at
// the start; the AM state screen as the site's dashboard: the auto switch, the cards' colours by
// their AM's state, the retry button of a failed AM.
#include <QProgressBar>
#include <QRegularExpression>
#include <chrono>
#include <fstream>

#include "apps/qt/DisclosureRow.h"
#include "apps/qt/PortButton.h"
#include "apps/qt/SwitchButton.h"
#include "commissioning/RecordStore.h"
#include "commissioning/UtcTime.h"
#include "emulator/AmProfile.h"
#include "protocol/MessageFormat.h"
#include "screens/SitePlanViewController.h"
#include "tests/apps/qt/HandsetFixture.h"

namespace amfield {
namespace {

constexpr const char* kPlan =
    "esn,ip,tpid1,tpid2,pevlan,cevlan,device_name,port_name,note\n"
    "ESN-AM1-0001,10.0.0.1,33024,34984,11,21,North-AM1,GE0/1/1,\"Rack A, shelf 1\"\n"
    "ESN-AM2-0001,10.0.0.2,33024,34984,12,22,North-AM2,GE0/1/2,\n"
    "ESN-AM3-0001,10.0.0.3,33024,34984,13,23,North-AM3,GE0/1/3,\n";

class SiteCommissioningWindow : public HandsetWindowTest {
protected:
    void adjustOptions(LaunchOptions& options) override {
        std::ofstream(dataDir_.filePath(QStringLiteral("plan.csv")).toStdString()) << kPlan;
        options.plan = dataDir_.filePath(QStringLiteral("plan.csv")).toStdString();
        options.keepRecords = true;
        options.records = recordsPath();
    }
    virtual std::string recordsPath() const {
        return dataDir_.filePath(QStringLiteral("records.sqlite")).toStdString();
    }
    QProgressBar* bar() { return element<QProgressBar>("planProgress"); }
    PortButton* card(int port) {
        return element<PortButton>(("am" + std::to_string(port) + "Button").c_str());
    }
    bool allCards(ElementTone tone) {
        for (int port = 1; port <= 3; ++port) {
            if (!card(port) || card(port)->tone() != tone)
                return false;
        }
        return true;
    }

    QTemporaryDir dataDir_;
};

// Where a card shows its face and nothing else: above the lamp's halo and the text block.
QColor drawnFace(QWidget* card) {
    const QImage image = card->grab().toImage();
    return image.pixelColor(card->width() / 2, 8);
}

bool greenCard(const QColor& c) {
    return c.green() > c.red() + 60 && c.green() > c.blue() + 30;
}
bool redCard(const QColor& c) {
    return c.red() > c.green() + 80 && c.red() > c.blue() + 80;
}
bool amberCard(const QColor& c) {
    return c.red() > 200 && c.green() > 140 && c.blue() < 80;
}
bool greyCard(const QColor& c) {
    return std::abs(c.red() - c.blue()) < 16 && c.red() < 240 && c.red() > 180;
}
bool whiteCard(const QColor& c) {
    return c.red() > 250 && c.green() > 250 && c.blue() > 250;
}

// The switch's track where the knob is not: its colour says on or off.
QColor drawnTrack(SwitchButton* button) {
    const QRectF track = SwitchButton::trackRect(button->size());
    const double x = button->isChecked() ? track.left() + 6 : track.right() - 6;
    return button->grab().toImage().pixelColor(QPointF(x, track.center().y()).toPoint());
}

TEST(PortCardTone, TheCardIsDrawnInTheColourOfItsTone) {
    struct Case {
        const char* name;
        ElementTone tone;
        bool (*looks)(const QColor&);
    };
    const Case cases[] = {
        {"nothing to tell", ElementTone::Plain, whiteCard},
        {"burning", ElementTone::Working, amberCard},
        {"verified", ElementTone::Good, greenCard},
        {"failed", ElementTone::Bad, redCard},
        {"not in plan", ElementTone::Muted, greyCard},
    };
    PortButton offline(QStringLiteral("1"));
    offline.setEnabled(false);
    for (const Case& c : cases) {
        PortButton card(QStringLiteral("1"));
        card.setText(QStringLiteral("PORT1 ESN: ESN-AM1-0001"));
        card.setCaption(QStringLiteral("AM ONLINE"));
        card.setDetail(QStringLiteral("Plan: North-AM1 · burning 3/7"));
        card.setTone(c.tone);
        card.resize(358, card.heightForWidth(358));
        const QColor face = drawnFace(&card);
        EXPECT_EQ(face, card.faceColour()) << c.name;
        EXPECT_TRUE(c.looks(face)) << c.name << ": " << face.name().toStdString();
        // The AM's state in the plan reads larger and bolder than the card's caption.
        const QFont detail = card.shownDetail().font;
        EXPECT_GE(detail.weight(), QFont::DemiBold) << c.name;
        EXPECT_GT(detail.pixelSize(), Theme::font(13).pixelSize()) << c.name;
        // A card that cannot be opened yet keeps the colour of its AM's state (the link knows
        // the AM before the box's next report enables the card); with nothing to tell it is drawn
        // as an offline port.
        card.setEnabled(false);
        offline.resize(card.size());
        if (c.tone == ElementTone::Plain) {
            EXPECT_EQ(card.faceColour(), offline.faceColour()) << c.name;
            EXPECT_EQ(drawnFace(&card), drawnFace(&offline)) << c.name;
        } else {
            EXPECT_EQ(drawnFace(&card), face) << c.name;
            EXPECT_NE(drawnFace(&card), drawnFace(&offline)) << c.name;
        }
    }
}

// The time of the AM's latest record that holds its row: a verified burn, or a read that found the
// values already there.
std::string verifiedAt(const std::string& records, const std::string& esn) {
    auto store = RecordStore::openForReading(records);
    if (!store)
        return "no records";
    RecordQuery query;
    query.esn = esn;
    auto found = store.value()->query(query);
    if (!found)
        return "no records";
    for (const Record& r : found.value()) {
        if (r.operation == operation::kVerify ||
            (r.operation == operation::kBurn && r.outcome == outcome::kVerified))
            return localTimeOfDay(r.timeMs);
    }
    return "no verified record";
}

// Each state of an AM in the plan as its card shows it: the text whole (each part on a line of its
// own, nothing elided or shrunk, the card tall enough for all of it), the tone and the face drawn.
struct CardState {
    const char* name;
    int port;
    std::string detail;
    ElementTone tone;
    bool (*looks)(const QColor&);
};

void expectCard(PortButton* card, const CardState& c) {
    ASSERT_NE(card, nullptr) << c.name;
    EXPECT_EQ(card->detail().toStdString(), c.detail) << c.name;
    EXPECT_EQ(card->tone(), c.tone) << c.name;
    const QColor face = drawnFace(card);
    EXPECT_TRUE(c.looks(face)) << c.name << ": " << face.name().toStdString();
    const WholeWordText shown = card->shownDetail();
    EXPECT_EQ(shown.text, QString::fromStdString(c.detail).replace(QStringLiteral(" · "), "\n"))
        << c.name;
    EXPECT_GT(shown.font.pixelSize(), Theme::font(13).pixelSize()) << c.name;
    // The screen's layout follows a new text at once (the next pass of the event loop).
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return card->height() >= card->heightForWidth(card->width()); }, 1000))
        << c.name << ": " << card->height() << " high, " << card->heightForWidth(card->width())
        << " needed";
}

// The AM state screen as the site's dashboard, through every state an AM of the plan can be in.
TEST_F(SiteCommissioningWindow, TheDashboardShowsEachAMsStateInThePlanAtAGlance) {
    emulator::AmProfile am1 = box().am(1);  // holds its row's values already
    am1.settings.ip = {10, 0, 0, 1};
    am1.settings.tpid1 = 33024;
    am1.settings.tpid2 = 34984;
    am1.settings.pevlan = 11;
    am1.settings.cevlan = 21;
    am1.settings.hostName = "North-AM1";
    am1.settings.portName = "GE0/1/1";
    box().setAm(1, am1);
    const emulator::AmProfile am3 = box().am(3);
    box().queueAm(emulator::siteAmProfile(9));  // a spare that is not in the plan on PORT3
    ASSERT_EQ(box().swap(3).outcome, emulator::SwapResult::Outcome::Swapped);
    app_->launch();
    ASSERT_TRUE(waitFor([&] { return portsOnline() && card(3)->detail().startsWith("Not"); }));

    // Above the cards: the plan's name with how many of its rows are verified, and the switch.
    auto* summary = element<QLabel>("planSummaryLabel");
    auto* autoSwitch = element<SwitchButton>("autoSwitch");
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(autoSwitch, nullptr);
    EXPECT_EQ(summary->text(), QStringLiteral("plan.csv — 0 of 3 verified, 0 rejected"));
    EXPECT_EQ(autoSwitch->text(), QStringLiteral("Auto burn: off"));
    const auto top = [&](QWidget* w) { return w->mapTo(&window(), QPoint(0, 0)).y(); };
    EXPECT_LE(top(summary) + summary->height(), top(autoSwitch));
    EXPECT_LE(top(autoSwitch) + autoSwitch->height(), top(card(1)));
    const CardState before[] = {
        {"pending", 1, "Plan: North-AM1 · pending", ElementTone::Plain, whiteCard},
        {"pending", 2, "Plan: North-AM2 · pending", ElementTone::Plain, whiteCard},
        {"not in plan", 3, "Not in plan: never burned", ElementTone::Muted, greyCard},
    };
    for (const CardState& c : before)
        expectCard(card(c.port), c);

    // Auto mode with the box refusing port names: AM 1 is read and left as it is, AM 2 fails
    // and waits, the spare is never written.
    emulator::ReplyFault refused;
    refused.kind = emulator::ReplyFault::Kind::ResultCode;
    refused.value = 1;
    box().setReplyFault(code::kIfnameReply, refused);
    click(autoSwitch);
    ASSERT_TRUE(waitFor(
        [&] { return card(1)->tone() == ElementTone::Good && card(2)->tone() == ElementTone::Bad; },
        30000));
    EXPECT_EQ(summary->text(), QStringLiteral("plan.csv — 1 of 3 verified, 0 rejected"));
    const CardState afterAuto[] = {
        {"already set", 1,
         "Plan: North-AM1 · already set " + verifiedAt(recordsPath(), "ESN-AM1-0001"),
         ElementTone::Good, greenCard},
        {"failed", 2, "Plan: North-AM2 · failed: 烧录端口名称失败! (re-plug or retry)",
         ElementTone::Bad, redCard},
        {"not in plan", 3, "Not in plan: never burned", ElementTone::Muted, greyCard},
    };
    for (const CardState& c : afterAuto)
        expectCard(card(c.port), c);
    EXPECT_EQ(box().receivedCount(emulator::FrameKind::BurnIP), 1u) << "AM 2's burn only";

    // The spare swapped for AM 3, which takes its time over each request: caught while burning,
    // then verified.
    box().clearFaults();
    box().setAmLatency(std::chrono::milliseconds(300));
    box().queueAm(am3);
    ASSERT_EQ(box().swap(3).outcome, emulator::SwapResult::Outcome::Swapped);
    ASSERT_TRUE(waitFor(
        [&] {
            return card(3)->tone() == ElementTone::Working &&
                   card(3)->detail().contains(QRegularExpression(" · burning [1-6]/7$"));
        },
        30000))
        << card(3)->detail().toStdString();
    const std::string burning = card(3)->detail().toStdString();
    expectCard(card(3), {"burning", 3, burning, ElementTone::Working, amberCard});
    ASSERT_TRUE(waitFor([&] { return card(3)->tone() == ElementTone::Good; }, 30000));
    expectCard(card(3), {"verified", 3,
                         "Plan: North-AM3 · verified " + verifiedAt(recordsPath(), "ESN-AM3-0001"),
                         ElementTone::Good, greenCard});
    EXPECT_EQ(summary->text(), QStringLiteral("plan.csv — 2 of 3 verified, 0 rejected"));
    // The failed AM still waits for its re-plug or retry.
    expectCard(card(2), afterAuto[1]);
}

TEST_F(SiteCommissioningWindow, TheAutoSwitchTurnsAutoModeOnAndTheCardsTurnGreen) {
    app_->launch();
    ASSERT_TRUE(waitFor([&] { return portsOnline(); }));
    auto* autoSwitch = element<SwitchButton>("autoSwitch");
    ASSERT_NE(autoSwitch, nullptr);
    EXPECT_FALSE(autoSwitch->isChecked());
    EXPECT_EQ(autoSwitch->text(), QStringLiteral("Auto burn: off"));
    EXPECT_FALSE(greenCard(drawnTrack(autoSwitch)));
    EXPECT_TRUE(allCards(ElementTone::Plain)) << "pending: nothing burned yet";
    EXPECT_TRUE(whiteCard(drawnFace(card(1))));
    AppEnvironment& env = app_->environment();
    ASSERT_FALSE(env.autoBurn.enabled());

    click(autoSwitch);
    EXPECT_TRUE(env.autoBurn.enabled());
    EXPECT_TRUE(autoSwitch->isChecked());
    EXPECT_EQ(autoSwitch->text(), QStringLiteral("Auto burn: on"));
    EXPECT_EQ(drawnTrack(autoSwitch), palette::kOnline);

    // No tap more: the three AMs are burned and verified, and their cards turn green.
    ASSERT_TRUE(waitFor([&] { return allCards(ElementTone::Good); }, 30000));
    for (int port = 1; port <= 3; ++port) {
        EXPECT_TRUE(card(port)->detail().contains(QStringLiteral(" · verified ")))
            << card(port)->detail().toStdString();
        EXPECT_TRUE(greenCard(drawnFace(card(port)))) << port;
    }
    EXPECT_EQ(element<QLabel>("planSummaryLabel")->text(),
              QStringLiteral("plan.csv — 3 of 3 verified, 0 rejected"));

    // The keyboard turns it off as a click would.
    autoSwitch->setFocus(Qt::TabFocusReason);
    QTest::keyClick(autoSwitch, Qt::Key_Space);
    EXPECT_FALSE(env.autoBurn.enabled());
    EXPECT_FALSE(autoSwitch->isChecked());
    EXPECT_EQ(autoSwitch->text(), QStringLiteral("Auto burn: off"));
}

TEST_F(SiteCommissioningWindow, AFailedAMTurnsItsCardRedAndItsRowGetsARetryButton) {
    app_->launch();
    ASSERT_TRUE(waitFor([&] { return portsOnline(); }));
    emulator::ReplyFault refused;  // every AM refuses its port name
    refused.kind = emulator::ReplyFault::Kind::ResultCode;
    refused.value = 1;
    box().setReplyFault(code::kIfnameReply, refused);
    click(element<SwitchButton>("autoSwitch"));
    ASSERT_TRUE(waitFor([&] { return allCards(ElementTone::Bad); }, 30000));
    EXPECT_TRUE(redCard(drawnFace(card(2))));
    EXPECT_TRUE(card(2)->detail().endsWith(QStringLiteral("(re-plug or retry)")))
        << card(2)->detail().toStdString();

    click(element<QPushButton>("burningbyFileUIButton"));
    ASSERT_TRUE(waitForTop("SitePlanViewController"));
    ASSERT_TRUE(waitForSlide());
    auto* planSwitch = element<SwitchButton>("planAutoSwitch");
    ASSERT_NE(planSwitch, nullptr);
    EXPECT_TRUE(planSwitch->isChecked());
    for (const char* id : {"retryRow2", "retryRow3", "retryRow4"})
        EXPECT_NE(element<QPushButton>(id), nullptr) << id;

    // The box takes port names again: the row's button burns its AM once more, and only that one.
    box().clearFaults();
    auto* retry = element<QPushButton>("retryRow3");
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));
    click(retry);
    ASSERT_TRUE(waitFor(
        [&] {
            auto* row = element<DisclosureRow>("planRow3");
            return row && row->text().startsWith(QStringLiteral("ESN-AM2-0001 — verified"));
        },
        30000));
    EXPECT_EQ(element<QPushButton>("retryRow3"), nullptr);
    EXPECT_NE(element<QPushButton>("retryRow2"), nullptr);
    EXPECT_EQ(box().am(2).settings.portName, "GE0/1/2");
    EXPECT_NE(box().am(1).settings.portName, "GE0/1/1") << "not retried: refused still";
}

TEST_F(SiteCommissioningWindow, BurnPlanVerifiesEveryAMAndTheScreenFollows) {
    app_->launch();
    ASSERT_TRUE(waitFor([&] { return portsOnline(); }));
    auto* port2 = element<PortButton>("am2Button");
    ASSERT_NE(port2, nullptr);
    EXPECT_EQ(port2->detail(), QStringLiteral("Plan: North-AM2 · pending"));
    EXPECT_EQ(port2->shownDetail().text, QStringLiteral("Plan: North-AM2\npending"));

    click(element<QPushButton>("burningbyFileUIButton"));
    ASSERT_TRUE(waitForTop("SitePlanViewController"));
    ASSERT_TRUE(waitForSlide());
    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(bar()->text(), QStringLiteral("0 of 3 verified, 0 rejected"));
    EXPECT_EQ(bar()->value(), 0);
    auto* row = element<DisclosureRow>("planRow2");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->text().startsWith(QStringLiteral("ESN-AM1-0001 — online PORT1\n")))
        << row->text().toStdString();

    click(element<QPushButton>("burnPlanButton"));
    ASSERT_TRUE(waitFor(
        [&] {
            return alert() &&
                   alert()->message().startsWith(QStringLiteral("3 of 3 verified, 0 rejected\n"));
        },
        30000));
    EXPECT_EQ(alert()->title(), QStringLiteral("Site Plan"));
    EXPECT_EQ(topKind(), QStringLiteral("SitePlanViewController"));
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_EQ(bar()->text(), QStringLiteral("3 of 3 verified, 0 rejected"));
    EXPECT_TRUE(element<DisclosureRow>("planRow4")
                    ->text()
                    .startsWith(QStringLiteral("ESN-AM3-0001 — verified 20")));
    EXPECT_EQ(box().am(3).settings.hostName, "North-AM3");

    auto store = RecordStore::openForReading(recordsPath());
    ASSERT_TRUE(store);
    RecordQuery verified;
    verified.esn = "ESN-AM2-0001";
    auto records = store.value()->query(verified);
    ASSERT_TRUE(records);
    ASSERT_FALSE(records.value().empty());
    EXPECT_EQ(records.value().front().outcome, outcome::kVerified);
}

// A plan opened while the AM state screen is shown: the switch appears above the cards as a switch.
TEST_F(HandsetWindowTest, APlanOpenedLaterBringsTheSwitchAboveTheCards) {
    app_->launch();
    ASSERT_TRUE(waitFor([&] { return portsOnline(); }));
    EXPECT_EQ(element<QWidget>("autoSwitch"), nullptr) << "no plan: no switch";
    const QString plan = settingsDir_.filePath(QStringLiteral("later.csv"));
    std::ofstream(plan.toStdString()) << kPlan;
    ASSERT_TRUE(loadPlanFile(app_->environment(), plan.toStdString()));
    ASSERT_TRUE(waitFor([&] { return element<QWidget>("autoSwitch") != nullptr; }));
    auto* autoSwitch = element<SwitchButton>("autoSwitch");
    ASSERT_NE(autoSwitch, nullptr) << "drawn as a switch";
    EXPECT_EQ(autoSwitch->text(), QStringLiteral("Auto burn: off"));
    auto* first = element<QWidget>("am1Button");
    EXPECT_LE(autoSwitch->mapTo(&window(), QPoint(0, autoSwitch->height())).y(),
              first->mapTo(&window(), QPoint(0, 0)).y());
}

class RecordsUnavailableWindow : public SiteCommissioningWindow {
protected:
    std::string recordsPath() const override {
        return dataDir_.filePath(QStringLiteral("missing/records.sqlite")).toStdString();
    }
};

TEST_F(RecordsUnavailableWindow, TheStartSaysSoAndThePlanScreenShowsIt) {
    app_->launch();
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->title(), QStringLiteral("Records"));
    EXPECT_TRUE(alert()->message().startsWith(QStringLiteral("Running without records: records ")))
        << alert()->message().toStdString();
    click(alert()->buttons().front());
    ASSERT_TRUE(waitFor([&] { return portsOnline(); }));
    click(element<QPushButton>("burningbyFileUIButton"));
    ASSERT_TRUE(waitForTop("SitePlanViewController"));
    auto* label = element<QWidget>("planRecordsLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisibleTo(window().topScreen()));
}

}  // namespace
}  // namespace amfield
