// The records for a team in the window: Setting > "Operator" names the operator in every record
// from then on and keeps the name; the handset id stays across starts; Setting > Records >
// "Push to server…" pushes to a real PostgreSQL server (the tests' throwaway cluster), asking for
// the password the server wants, with a progress bar, while the window stays live.
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "apps/qt/RecordsPushDialog.h"
#include "apps/qt/RecordsSetting.h"
#include "commissioning/RecordStore.h"
#include "commissioning/Uuid.h"
#include "tests/apps/qt/HandsetFixture.h"
#include "tests/support/PostgresCluster.h"

namespace amfield {
namespace {

class RecordsTeamWindow : public HandsetWindowTest {
protected:
    void adjustOptions(LaunchOptions& options) override {
        options.keepRecords = true;
        options.records = recordsPath();
        options.operatorName = operatorOption_;
    }
    std::string recordsPath() const {
        return dataDir_.filePath(QStringLiteral("records.sqlite")).toStdString();
    }
    // Runs `answer` on the first modal dialog of type T that opens within the next seconds, then
    // stops looking. The dialogs run nested event loops, so the answer must come from a timer.
    template <typename T>
    void answerNextDialog(std::function<void(T&)> answer) {
        auto* poll = new QTimer(&window());
        poll->setInterval(20);
        auto remaining = std::make_shared<int>(500);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, remaining] {
            if (auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget())) {
                poll->stop();
                poll->deleteLater();
                answer(*dialog);
            } else if (--*remaining == 0) {
                poll->stop();
                poll->deleteLater();
            }
        });
        poll->start();
    }
    void openSettings() {
        click(window().navigationBar()->rightButton());
        ASSERT_TRUE(waitForTop("SettingTableViewController"));
        ASSERT_TRUE(waitForSlide());
    }

    QTemporaryDir dataDir_;
    std::optional<std::string> operatorOption_;
};

TEST_F(RecordsTeamWindow, TheOperatorIsNamedInTheSettingsAndInEveryRecord) {
    app_->launch();
    ASSERT_TRUE(waitFor([&] { return portsOnline(); }));
    const std::string handset = RecordsSetting(settingsFile()).handsetId();
    EXPECT_EQ(app_->environment().site.origin.handset, handset);
    EXPECT_FALSE(handset.empty());

    openSettings();
    ASSERT_NE(element<QWidget>("operatorRow"), nullptr);
    answerNextDialog<QInputDialog>([](QInputDialog& d) {
        d.setTextValue(QStringLiteral("  Li  Wei "));
        d.accept();
    });
    click(element<QWidget>("operatorRow"));
    ASSERT_TRUE(waitFor([&] { return RecordsSetting(settingsFile()).operatorName() == "Li Wei"; }));
    EXPECT_EQ(app_->environment().site.origin.operatorName, "Li Wei");

    // A record made now carries the operator and the handset.
    click(window().navigationBar()->backButton());
    ASSERT_TRUE(waitForTop("AMStateInfoViewController"));
    ASSERT_TRUE(waitForSlide());
    click(element<QPushButton>("am1Button"));
    ASSERT_TRUE(waitForTop("AMOtherFunctionViewController"));
    ASSERT_TRUE(waitForSlide());
    click(element<QPushButton>("AMInfoUIButton"));
    ASSERT_TRUE(waitFor([&] {
        auto store = RecordStore::openForReading(recordsPath());
        auto all = store ? store.value()->query({})
                         : Result<std::vector<Record>, RecordsError>(RecordsError{"none"});
        return all && !all->empty() && all->front().operatorName == "Li Wei" &&
               all->front().handset == handset;
    }));

    // --operator at the next start names another operator and keeps it; the handset stays.
    operatorOption_ = "Zhang San";
    start();
    EXPECT_EQ(app_->environment().site.origin.operatorName, "Zhang San");
    EXPECT_EQ(RecordsSetting(settingsFile()).operatorName(), "Zhang San");
    EXPECT_EQ(app_->environment().site.origin.handset, handset);
}

TEST_F(RecordsTeamWindow, PushToServerAsksForThePasswordAndShowsProgress) {
    std::string why;
    const testing::PostgresCluster* cluster = testing::testCluster(&why);
    ASSERT_NE(cluster, nullptr) << why;
    auto database = testing::createTestDatabase(*cluster, "qtpush", &why);
    ASSERT_TRUE(database) << why;
    // Records made before this start, by another run of this handset.
    app_.reset();
    {
        auto store = RecordStore::open(recordsPath());
        ASSERT_TRUE(store);
        std::vector<Record> records;
        for (int i = 0; i < 4500; ++i) {
            Record r;
            r.id = randomUuid().value_or("");
            r.timeMs = 1'800'000'000'000 + i;
            r.esn = "ESN-" + std::to_string(i);
            r.operation = "am_info";
            r.outcome = "shown";
            records.push_back(r);
        }
        ASSERT_TRUE(store.value()->copyIn(records));
    }
    start();
    app_->launch();
    ASSERT_TRUE(waitFor([&] { return portsOnline(); }));
    openSettings();
    click(element<QWidget>("recordsRow"));
    ASSERT_TRUE(waitForTop("RecordsViewController"));
    ASSERT_TRUE(waitForSlide());

    const QString conninfo = QString::fromStdString(
        cluster->conninfo(*database, testing::kPusherRole));  // no password: asked for
    bool askedForPassword = false;
    QString status;
    int progressMaximum = 0, progressValue = 0;
    answerNextDialog<RecordsPushDialog>([&](RecordsPushDialog& dialog) {
        auto* server = dialog.findChild<QLineEdit*>(QStringLiteral("pushServerField"));
        auto* push = dialog.findChild<QPushButton*>(QStringLiteral("pushStartButton"));
        auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("pushProgress"));
        auto* label = dialog.findChild<QLabel*>(QStringLiteral("pushStatus"));
        ASSERT_TRUE(server && push && bar && label);
        server->setText(conninfo);
        answerNextDialog<QInputDialog>([&](QInputDialog& asked) {
            askedForPassword = true;
            asked.setTextValue(QString::fromLatin1(testing::kPusherPassword));
            asked.accept();
        });
        push->click();
        if (!QTest::qWaitFor([&] { return label->text().contains(QStringLiteral("already")); },
                             60000))
            ADD_FAILURE() << "the push did not end: " << label->text().toStdString();
        status = label->text();
        progressMaximum = bar->maximum();
        progressValue = bar->value();
        dialog.reject();
    });
    click(element<QPushButton>("pushButton"));
    ASSERT_TRUE(waitFor([&] { return !status.isEmpty(); }, 60000));
    EXPECT_TRUE(askedForPassword);
    EXPECT_EQ(status, QStringLiteral("4500 new, 0 already on the server"));
    EXPECT_EQ(progressValue, progressMaximum);
    EXPECT_EQ(testing::adminQuery(*cluster, *database, "SELECT count(*) FROM amfield_records"),
              std::vector<std::string>{"4500"});
    // The connection is kept without the password the operator typed.
    EXPECT_EQ(RecordsSetting(settingsFile()).server(), conninfo.toStdString());
    testing::adminQuery(*cluster, "postgres", "DROP DATABASE " + *database + " WITH (FORCE)");
}

}  // namespace
}  // namespace amfield
