// A burn job on its own, below every screen: the link with its real transport against a scripted
// box on loopback, the burn service and the site session with records in a folder of the test.
// No screen code is linked. The box answers only what each test sends, in the orders and with the
// faults of a slow or failing AM.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "commissioning/BurnRecord.h"
#include "site/BurnOutcomeText.h"
#include "site/BurnService.h"
#include "site/SiteSession.h"
#include "tests/link/LinkFixture.h"
#include "tests/protocol/ReplyBodies.h"

namespace amfield::testing {
namespace {

// The identity that discover() gives port 1; startWithAM uses it every time, so each burn in a
// test is for the same AM.
const MacBytes kMac1{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr std::uint32_t kAmId = 0x0102;
constexpr std::uint16_t kSubId = 3;

// What the service tells, in order ("started", "progress 3", "stored", "ended REASON").
class Journal : public BurnServiceListener {
public:
    // Journal's events are kept as text so that tests can check their order by position. The
    // outcomes vector gets one entry per burnEnded, in the same order, so outcomes[i] belongs to
    // the i-th "ended" event.
    void burnStarted(BurnJob&) override { events.push_back("started"); }
    void burnProgress(BurnJob& job) override {
        // It logs the job's stored count at the time of each progress call, so the count of stored
        // items shows up in the event text.
        events.push_back("progress " + std::to_string(job.stored()));
    }
    void burnStored(BurnJob&) override { events.push_back("stored"); }
    void burnEnded(BurnJob& job, const BurnOutcome& outcome) override {
        events.push_back(std::string("ended ") + reasonCode(outcome.reason));
        outcomes.push_back(outcome);
    }
    std::vector<std::string> events;
    std::vector<BurnOutcome> outcomes;
};

// These are the values one plan row would burn. The tests compare them against what the records
// and read-backs hold, so changing one field here changes what the AM is expected to echo.
BurnValues plannedValues() {
    BurnValues v;
    v.ipAdd = 0x0A000001;
    v.tpid1 = 33024;
    v.tpid2 = 34984;
    v.pevlan = 11;
    v.cevlan = 21;
    v.deviceName = "SITE-A1";
    v.portName = "GE0/1/1";
    return v;
}

// It builds the information reply that an AM holding `v` would send. The IP is split most
// significant byte first, so 0x0A000001 becomes {10, 0, 0, 1}. Only the first version string is
// non-empty.
AMInfoFields infoHolding(const BurnValues& v) {
    AMInfoFields f;
    f.ip = {static_cast<std::uint8_t>(v.ipAdd >> 24), static_cast<std::uint8_t>(v.ipAdd >> 16),
            static_cast<std::uint8_t>(v.ipAdd >> 8), static_cast<std::uint8_t>(v.ipAdd)};
    f.tpid1 = v.tpid1;
    f.tpid2 = v.tpid2;
    f.pevlan = static_cast<std::uint16_t>(v.pevlan);
    f.cevlan = static_cast<std::uint16_t>(v.cevlan);
    f.host = v.deviceName;
    f.port = v.portName;
    f.version = {"V1", "", "", ""};
    return f;
}

// This selects how port 1's requests and replies are wrapped. Tests that don't pass it run with
// BoxMessage.
enum class Envelope { BoxMessage, ManagementPacket };

// Each test gets a real link to a loopback peer, a burn service that watches that link, and a site
// session that writes records to a SQLite file in the test's own folder.
class BurnJobTest : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder name joins the test name and the process id, so parallel runs and separate
        // tests never share a records file.
        dir_ = std::filesystem::temp_directory_path() /
               ("amfield-burnjob-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        // This clears anything left behind by an earlier run with the same name before the store
        // opens.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        auto records = RecordStore::open((dir_ / "records.sqlite").string());
        ASSERT_TRUE(records);
        site->setRecords(std::move(records.value()));
        site->setClock(&clock);
        link.addObserver(service);
        // The site is added before the journal, and both listen to the same service.
        service->addListener(site);
        service->addListener(journal);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Port 1 online and identified; over management packets when `envelope` says so.
    void startWithAM(Envelope envelope = Envelope::BoxMessage) {
        // This brings port 1 online and identifies it. On the management path it also feeds the
        // frames that must turn `s` into GE1 before any request goes out in that envelope.
        start();
        deliver(amStateReply(0, 0, 1, 1));
        discover(1, "ESN-AM1", kMac1);
        if (envelope == Envelope::ManagementPacket) {
            deliver(nsFrame(1, kAmId, kSubId, "ESN-AM1"));
            deliver(krFrame(1, kAmId, kSubId, 5));
            ASSERT_TRUE(s.isGE1());
        }
        // This is set last. reply() and waitForBurnRequests() read it to choose the matching
        // envelope and request name.
        envelope_ = envelope;
    }
    // A reply of `code` from the AM on port 1, in the envelope its requests go in.
    Bytes reply(std::uint8_t code, const Bytes& body) {
        // Each management reply uses a new sequence number. Starting from 100 with a
        // pre-increment, the first reply carries 101.
        if (envelope_ == Envelope::ManagementPacket)
            return managementReply(1, code, kAmId, kSubId, ++sequence_, body);
        return wire::buildBoxMessageFrame(1, code, body);
    }
    // With the defaults (code 0, tag 1) the result is a success. The failure cases below change
    // only the code, which gives not-stored, or only the tag, which gives wrong-tag.
    Bytes result(BurnItem item, std::uint32_t code = 0, std::uint16_t tag = 1) {
        // The reply code comes from the item's entry in kBurnItems, so each item's result arrives
        // under its own code.
        return reply(burnItemEntry(item).replyCode, resultBody(tag, code));
    }
    Bytes info(const BurnValues& held) {
        return reply(code::kAMInfoReply, amInfoBody(infoHolding(held)));
    }
    void deliverResults(std::initializer_list<BurnItem> items) {
        for (BurnItem item : items)
            deliver(result(item));
    }
    // This delivers one success for every entry in kBurnItems, in table order.
    void deliverAllResults() {
        for (const BurnItemEntry& entry : kBurnItems)
            deliver(result(entry.item));
    }
    // The burn's seven requests have reached the box (`n` burns so far).
    void waitForBurnRequests(int n = 1) {
        // The request name depends on the envelope. `n` counts burns, not single requests, because
        // the test expects all of one burn's requests together.
        const std::string ip =
            (envelope_ == Envelope::ManagementPacket ? "mgmt:3/88@1" : "box:88@1");
        ASSERT_TRUE(waitForKind(ip, n));
    }
    std::vector<Record> records() {
        // Append order lets tests index the records by position, so records()[0] is the oldest.
        RecordQuery q;
        q.appendOrder = true;
        auto all = site->records()->query(q);
        std::vector<Record> out;
        // Information records are dropped, so the list holds only burn, burn-item and verify
        // records.
        for (const Record& r : all.value())
            if (r.operation != operation::kAmInfo)
                out.push_back(r);
        return out;
    }
    // This waits until at least `n` outcomes have been told. Because `n` is a total across the
    // whole test, a second burn waits with ended(2).
    bool ended(std::size_t n = 1) {
        return waitFor([&] { return journal->outcomes.size() >= n; });
    }

    std::filesystem::path dir_;
    // It is declared before `site` and `service`, so it is already set when the service's context
    // is built from it.
    double timeLimit = 5.0;
    std::shared_ptr<SiteSession> site = std::make_shared<SiteSession>();
    // The context uses the members declared above it, so this declaration must stay below
    // link-related members, `site` and `timeLimit`.
    std::shared_ptr<BurnService> service = std::make_shared<BurnService>(
        BurnServiceContext{link, s, g, *site, settings, Translator::original(), timeLimit});
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    Envelope envelope_ = Envelope::BoxMessage;
    // This is the starting point for the management reply sequence numbers that reply() hands out.
    std::uint32_t sequence_ = 100;
};

// It runs the same burn test once in each envelope.
class BurnJobEnvelopes : public BurnJobTest, public ::testing::WithParamInterface<Envelope> {};

TEST_P(BurnJobEnvelopes, SevenResultsInAnyOrderThenAMatchingReadBackVerify) {
    startWithAM(GetParam());
    auto job = service->start(1, plannedValues());
    ASSERT_NE(job, nullptr);
    waitForBurnRequests();
    // Every item's request went in one write, before any result.
    deliverResults({BurnItem::Ifname, BurnItem::TPID2, BurnItem::IP, BurnItem::Cevlan});
    // After four of the seven results, the job holds four stored items and is still Burning.
    EXPECT_EQ(job->stored(), 4);
    EXPECT_EQ(job->stage(), BurnStage::Burning);
    deliverResults({BurnItem::Devicename, BurnItem::Pevlan, BurnItem::TPID1});
    // The seventh result moves the job straight to Verifying. The read-back request that follows
    // is what the next line waits for.
    ASSERT_EQ(job->stage(), BurnStage::Verifying);
    // The read-back is asked for once the seven are stored.
    ASSERT_TRUE(waitForKind(GetParam() == Envelope::ManagementPacket ? "mgmt:3/3@1" : "box:3@1"));
    deliver(info(plannedValues()));
    ASSERT_TRUE(ended());
    EXPECT_EQ(journal->outcomes[0].reason, BurnReason::Verified);
    EXPECT_EQ(journal->events.front(), "started");
    // "stored" must come directly before the final "ended" event, with no progress events between
    // them.
    EXPECT_EQ(journal->events[journal->events.size() - 2], "stored");
    EXPECT_EQ(journal->events.back(), "ended verified");

    // Recorded before they were told: the seven stored, then the verification, one burn id.
    const auto recorded = records();
    // A verified burn leaves two records. The first is the success of the seven stored items; the
    // second is the verification, whose details hold both the sent values and the read-back
    // values.
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].outcome, outcome::kSucceeded);
    EXPECT_EQ(recorded[1].outcome, outcome::kVerified);
    EXPECT_EQ(recorded[0].burnId, job->burnId());
    EXPECT_EQ(recorded[1].burnId, job->burnId());
    EXPECT_FALSE(job->burnId().empty());
    EXPECT_EQ(recorded[1].esn, "ESN-AM1");
    EXPECT_EQ(sentBurnValues(recorded[1].details), plannedValues());
    EXPECT_EQ(readBackBurnValues(recorded[1].details), plannedValues());
}

INSTANTIATE_TEST_SUITE_P(BothEnvelopes, BurnJobEnvelopes,
                         ::testing::Values(Envelope::BoxMessage, Envelope::ManagementPacket));

// Each case sends one failing result, choosing its item, tag and code, and names the reason and
// the alert text it expects.
struct ItemFailure {
    const char* name;
    BurnItem item;
    std::uint16_t tag;
    std::uint32_t code;
    BurnReason reason;
    const char* alert;
};

class BurnJobItemFailures : public BurnJobTest,
                            public ::testing::WithParamInterface<ItemFailure> {};

// A failed item ends the burn with its alert; the results that come after it are recorded on
// their own, so the records tell what the AM holds.
TEST_P(BurnJobItemFailures, AFailedItemEndsTheBurnAndTheResultsAfterItAreStillRecorded) {
    const ItemFailure f = GetParam();
    startWithAM();
    auto job = service->start(1, plannedValues());
    waitForBurnRequests();
    // Only the failing item's result is sent before the outcome, so the burn ends on that one
    // result.
    deliver(result(f.item, f.code, f.tag));
    ASSERT_TRUE(ended());
    EXPECT_EQ(journal->outcomes[0].reason, f.reason);
    EXPECT_EQ(journal->outcomes[0].item, f.item);
    EXPECT_EQ(burnOutcomeText(journal->outcomes[0], 1, Translator::original()), f.alert);
    // The other six results arrive after the burn has ended. The checks below expect each of them
    // to be recorded as a separate burn-item record.
    for (const BurnItemEntry& entry : kBurnItems) {
        if (entry.item != f.item)
            deliver(result(entry.item));
    }
    // Pending writes are flushed so that the count of read-back requests includes everything the
    // service sent.
    flushWrites();
    EXPECT_EQ(count("box:3@1"), 0) << "no read-back after a failure";
    const auto recorded = records();
    // The failed burn record comes first, followed by the six later item records, making seven in
    // total.
    ASSERT_EQ(recorded.size(), 7u);
    EXPECT_EQ(recorded[0].operation, operation::kBurn);
    EXPECT_EQ(recorded[0].outcome, outcome::kFailed);
    EXPECT_EQ(recorded[0].alert, f.alert);
    for (std::size_t i = 1; i < recorded.size(); ++i) {
        EXPECT_EQ(recorded[i].operation, operation::kBurnItem);
        EXPECT_EQ(recorded[i].outcome, outcome::kSucceeded);
        EXPECT_EQ(recorded[i].burnId, job->burnId());
    }
    // The job counts as settled only after every item it asked for has a result, including the
    // late ones.
    EXPECT_TRUE(job->settled());
}

// The name lambda turns each case's name into its test name, so a failure shows which item failed.
INSTANTIATE_TEST_SUITE_P(
    EachItem, BurnJobItemFailures,
    ::testing::Values(ItemFailure{"IpNotStored", BurnItem::IP, 1, 5, BurnReason::ItemNotStored,
                                  "烧录IP失败!"},
                      ItemFailure{"Tpid1NotStored", BurnItem::TPID1, 1, 1,
                                  BurnReason::ItemNotStored, "烧录TPID1失败!"},
                      ItemFailure{"Tpid2WrongTag", BurnItem::TPID2, 2, 0, BurnReason::ItemWrongTag,
                                  "烧录TPID2应答报文的Tag错误!"},
                      ItemFailure{"PevlanNotStored", BurnItem::Pevlan, 1, 9,
                                  BurnReason::ItemNotStored, "烧录Pevlan失败!"},
                      ItemFailure{"CevlanNotStored", BurnItem::Cevlan, 1, 1,
                                  BurnReason::ItemNotStored, "烧录Cevlan失败!"},
                      ItemFailure{"DeviceNameNotStored", BurnItem::Devicename, 1, 1,
                                  BurnReason::ItemNotStored, "烧录设备名称失败!"},
                      ItemFailure{"PortNameWrongTag", BurnItem::Ifname, 7, 0,
                                  BurnReason::ItemWrongTag, "烧录端口名称应答报文的Tag错误!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BurnJobTest, AResultWithAFailedCheckEndsTheBurnWithTheItemsCrcMessage) {
    startWithAM();
    service->start(1, plannedValues());
    waitForBurnRequests();
    // The result is damaged after it is built, so only its check fails while its item and tag stay
    // the same.
    Bytes frame = result(BurnItem::Cevlan);
    // XOR with 0xFF flips every bit, so the byte always differs from the correct value.
    frame[12 + 6] ^= 0xFF;  // the box message's CRC
    deliver(frame);
    ASSERT_TRUE(ended());
    EXPECT_EQ(journal->outcomes[0].reason, BurnReason::ItemCheckFailed);
    EXPECT_EQ(burnOutcomeText(journal->outcomes[0], 1, Translator::original()),
              "烧录Cevlan的应答报文的CRC校验失败!");
}

// A burn counts only its own results: a late success of an earlier burn never stores a later one,
// and a late failure of an earlier burn fails the burn whose own request of the item is owed.
TEST_F(BurnJobTest, ALateResultOfAnEarlierBurnIsThatBurnsAndItsFailureFailsTheNextToo) {
    // This short limit makes the first burn time out while its IP result is still owed.
    timeLimit = 0.3;
    startWithAM();
    auto first = service->start(1, plannedValues());
    waitForBurnRequests();
    deliverResults({BurnItem::TPID1, BurnItem::TPID2, BurnItem::Pevlan, BurnItem::Cevlan,
                    BurnItem::Devicename, BurnItem::Ifname});
    ASSERT_TRUE(ended());
    EXPECT_EQ(journal->outcomes[0].reason, BurnReason::Timeout);
    auto second = service->start(1, plannedValues());
    ASSERT_NE(second, nullptr);
    waitForBurnRequests(2);
    deliverResults({BurnItem::TPID1, BurnItem::TPID2, BurnItem::Pevlan, BurnItem::Cevlan,
                    BurnItem::Devicename, BurnItem::Ifname});
    // The tag and item are the same as the second burn's IP result, so this refusal is counted as
    // owed to both burns.
    deliver(result(BurnItem::IP, 1));  // the first burn's IP, late, and refused
    // The late refusal is not counted as stored, so the second burn's stored count stays at 6.
    EXPECT_EQ(second->stored(), 6);
    ASSERT_TRUE(ended(2));
    EXPECT_EQ(journal->outcomes[1].reason, BurnReason::ItemNotStored)
        << "its own IP result may be the one that failed";
    EXPECT_EQ(second->stage(), BurnStage::Ended);
    // The second burn's own IP result, a success, is recorded as its late result: no success.
    deliver(result(BurnItem::IP));
    EXPECT_EQ(journal->outcomes.size(), 2u);
    EXPECT_EQ(std::count(journal->events.begin(), journal->events.end(), "stored"), 0);
}

TEST_F(BurnJobTest, ABurnThatTimedOutIsStoredWhenItsLastResultComesAfterAll) {
    timeLimit = 0.3;
    startWithAM();
    auto job = service->start(1, plannedValues());
    waitForBurnRequests();
    deliverResults({BurnItem::TPID1, BurnItem::TPID2, BurnItem::Pevlan, BurnItem::Cevlan,
                    BurnItem::Devicename, BurnItem::Ifname});
    ASSERT_TRUE(ended());
    // The owed IP result completes all seven results after the timeout, which moves the same job
    // to Verifying. Its verification is then told as a second outcome.
    deliver(result(BurnItem::IP));
    EXPECT_EQ(job->stage(), BurnStage::Verifying);
    deliver(info(plannedValues()));
    ASSERT_TRUE(ended(2));
    EXPECT_EQ(journal->outcomes[1].reason, BurnReason::Verified);
}

TEST_F(BurnJobTest, AReadBackThatComesTooLateIsNeverTakenForTheNextBurnsReadBack) {
    timeLimit = 0.3;
    startWithAM();
    service->start(1, plannedValues());
    waitForBurnRequests();
    // No information reply is sent, so the 0.3-second limit ends the burn during its read-back
    // with stored still true.
    deliverAllResults();
    ASSERT_TRUE(ended());
    EXPECT_EQ(journal->outcomes[0].reason, BurnReason::ReadBackTimeout);
    EXPECT_TRUE(journal->outcomes[0].stored);
    EXPECT_EQ(burnOutcomeText(journal->outcomes[0], 1, Translator::original()),
              kReadBackTimeoutMessage);
    // The records hold no read-back for it: the values are not known.
    EXPECT_FALSE(readBackBurnValues(records().back().details).has_value());

    // Another burn with other values; the late read-back of the first (the old values) comes
    // before its own, which holds the new values.
    BurnValues other = plannedValues();
    other.cevlan = 99;
    service->start(1, other);
    waitForBurnRequests(2);
    deliverAllResults();
    // This reply holds the first burn's values and differs from `other` only in cevlan (11 against
    // 99). The second burn must let it pass without ending.
    deliver(info(plannedValues()));  // the first burn's read-back, late
    EXPECT_EQ(journal->outcomes.size(), 1u) << "not the second burn's read-back";
    deliver(info(other));
    ASSERT_TRUE(ended(2));
    EXPECT_EQ(journal->outcomes[1].reason, BurnReason::Verified);
}

// `change` changes one field of a reply that would otherwise match, which produces a mismatch or
// an unreadable reply.
struct ReadBackCase {
    const char* name;
    std::function<void(AMInfoFields&)> change;
    BurnReason reason;
    const char* alert;
};

class BurnJobReadBacks : public BurnJobTest, public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(BurnJobReadBacks, AReadBackOfOtherValuesOrDamagedFailsWithItsMessage) {
    startWithAM();
    service->start(1, plannedValues());
    waitForBurnRequests();
    deliverAllResults();
    AMInfoFields held = infoHolding(plannedValues());
    // The mutation is applied to a copy that holds the planned values, so each case differs from a
    // matching read-back only by its own change.
    GetParam().change(held);
    deliver(reply(code::kAMInfoReply, amInfoBody(held)));
    ASSERT_TRUE(ended());
    EXPECT_EQ(journal->outcomes[0].reason, GetParam().reason);
    EXPECT_TRUE(journal->outcomes[0].stored);
    const std::string alert = burnOutcomeText(journal->outcomes[0], 1, Translator::original());
    EXPECT_EQ(alert, GetParam().alert);
    // The alert text in the record is the same as the one built from the outcome.
    EXPECT_EQ(records().back().alert, alert);
    EXPECT_EQ(records().back().outcome, outcome::kFailed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BurnJobReadBacks,
    ::testing::Values(
        ReadBackCase{"OtherPevlan", [](AMInfoFields& f) { f.pevlan = 12; },
                     BurnReason::ReadBackDiffers, "Pevlan烧录验证失败!"},
        ReadBackCase{"OtherPortName", [](AMInfoFields& f) { f.port = "GE0/1/2"; },
                     BurnReason::ReadBackDiffers, "端口名称烧录验证失败!"},
        ReadBackCase{"VersionLength119", [](AMInfoFields& f) { f.versionLength = 119; },
                     BurnReason::ReadBackUnreadable, "读取PORT信息失败, 无法验证烧录是否正确!"},
        ReadBackCase{"WrongBasicTag", [](AMInfoFields& f) { f.basicTag = 22; },
                     BurnReason::ReadBackUnreadable, "读取AM基本信息应答报文的Tag错误!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BurnJobTest, TheAMGoingOfflineOrTheLinkGoingEndsTheBurn) {
    startWithAM();
    auto job = service->start(1, plannedValues());
    waitForBurnRequests();
    deliverResults({BurnItem::IP});
    // This state reply differs from the one startWithAM delivered, and the checks below expect
    // port 1 to be offline after it. The burn had only its IP result at that point.
    deliver(amStateReply(0, 1, 1, 1));
    ASSERT_TRUE(ended());
    EXPECT_EQ(journal->outcomes[0].reason, BurnReason::Offline);
    EXPECT_EQ(records().back().alert, "AM1已断开!");
    EXPECT_EQ(records().back().reason, "offline");
    EXPECT_FALSE(service->busy(1));
    // start() returns null, rather than a job, while the port is offline.
    EXPECT_EQ(service->start(1, plannedValues()), nullptr) << "nothing is burned while offline";

    // Port 1 is brought back and identified again before the second burn. Without this, start()
    // would return null again.
    deliver(amStateReply(0, 0, 1, 1));
    discover(1, "ESN-AM1", kMac1);
    service->start(1, plannedValues());
    waitForBurnRequests(2);
    // Closing the peer while the burn waits for results ends it as LinkLost.
    peer.closeConnection();
    ASSERT_TRUE(ended(2));
    EXPECT_EQ(journal->outcomes[1].reason, BurnReason::LinkLost);
    EXPECT_EQ(records().back().alert, "无法连接烧录器，请检查您的网络设置！");
}

TEST_F(BurnJobTest, ARecordThatCannotBeWrittenIsToldWithTheOutcome) {
    startWithAM();
    // A reading-only store replaces the writable one, so every record write this job makes fails.
    auto readOnly = RecordStore::openForReading((dir_ / "records.sqlite").string());
    ASSERT_TRUE(readOnly);
    site->setRecords(std::move(readOnly.value()));
    auto job = service->start(1, plannedValues());
    waitForBurnRequests();
    deliverAllResults();
    // The problem from storing the seven results is already visible on the job before the
    // read-back.
    EXPECT_TRUE(job->storedRecordProblem().has_value());
    deliver(info(plannedValues()));
    ASSERT_TRUE(ended());
    ASSERT_TRUE(journal->outcomes[0].recordProblem.has_value());
    // The outcome carries the problem text, so whoever is told of the outcome also learns that the
    // record was not kept.
    EXPECT_NE(journal->outcomes[0].recordProblem->find("open for reading only"), std::string::npos);
}

TEST_F(BurnJobTest, ReadingFirstWritesNothingWhenTheAMHoldsTheValuesAlready) {
    startWithAM();
    // With the option set to true, the job asks for information before writing anything. The first
    // request awaited is the information request, not a burn request.
    auto job = service->start(1, plannedValues(), BurnJob::Options{true});
    ASSERT_TRUE(waitForKind("box:3@1"));
    deliver(info(plannedValues()));
    ASSERT_TRUE(ended());
    // The AM already holds the planned values, so the job ends as AlreadySet, leaving a single
    // verify record and no burn requests.
    EXPECT_EQ(journal->outcomes[0].reason, BurnReason::AlreadySet);
    flushWrites();
    EXPECT_EQ(count("box:88@1"), 0) << "nothing written";
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].operation, operation::kVerify);
    EXPECT_EQ(records()[0].outcome, outcome::kVerified);

    // Holding other values, the AM is burned.
    BurnValues other = plannedValues();
    // One differing field is enough for the information reply to differ from the values asked for.
    other.tpid1 = 1;
    service->start(1, other, BurnJob::Options{true});
    ASSERT_TRUE(waitForKind("box:3@1", 2));
    deliver(info(plannedValues()));
    // This waits for the first set of burn requests in the whole test, since the earlier job wrote
    // nothing.
    waitForBurnRequests();
}

}  // namespace
}  // namespace amfield::testing
