// The window in each language: --lang, or the language kept in the settings, decides the texts of
// the AM state screen, a refused field and the link-failure alert; the settings menu's language
// page stores a choice for the next start.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "apps/qt/AlertPanel.h"
#include "apps/qt/AmfieldApplication.h"
#include "apps/qt/AppWindow.h"
#include "apps/qt/LanguageSetting.h"
#include "apps/qt/NavigationBar.h"
#include "apps/qt/ScreenWidget.h"
#include "apps/qt/Theme.h"
#include "emulator/BurnerBoxEmulator.h"

namespace amfield {
namespace {

// Upper bound in milliseconds for every waitFor below; QTest::qWaitFor keeps processing events
// until the condition holds or this time passes.
constexpr int kWaitMs = 10000;

// One row per language, holding the texts the window is expected to show; each field is UTF-8 and
// is compared through QString::fromUtf8.
struct WindowLanguage {
    const char* name;
    Language language;
    const char* amStateTitle;
    const char* setting;
    const char* port1Prefix;
    const char* refusalTitle;
    const char* refusal;
    const char* okButton;
    const char* linkTitle;
    const char* linkLost;
    const char* reconnect;
};

// Original and English share the AM State title and the port prefix but differ in the settings
// button and both alerts, so each row checks its own texts.
const WindowLanguage kWindowLanguages[] = {
    {"Original", Language::Original, "AM State", "Setting", "PORT1 ESN: ", "错误!",
     "VLANTYPE1长度为2bytes", "OK", "错误", "无法连接烧录器，请检查您的网络设置！",
     "重新连接烧录器"},
    {"English", Language::English, "AM State", "Settings", "PORT1 ESN: ", "Error!",
     "VLANTYPE1 is 2 bytes long (0 to 65535)", "OK", "Error",
     "Cannot connect to the burner box. Please check your network settings!",
     "Reconnect to the burner box"},
    {"Chinese", Language::Chinese, "AM状态", "设置", "端口1 ESN: ", "错误!",
     "VLANTYPE1长度为2字节（0~65535）", "确定", "错误", "无法连接烧录器，请检查您的网络设置！",
     "重新连接烧录器"},
};

// Lets GoogleTest print a parameter by its name in failure messages instead of dumping the
// struct's pointers.
void PrintTo(const WindowLanguage& language, std::ostream* os) {
    *os << language.name;
}

class LanguageWindow : public ::testing::Test {
protected:
    // Each test starts from the shared default text size and gets its own empty temporary
    // directory, so a language stored by one test never reaches another.
    void SetUp() override {
        Theme::resetTextSize();
        ASSERT_TRUE(settingsDir_.isValid());
        settingsFile_ = settingsDir_.filePath(QStringLiteral("amfield.ini"));
    }
    void TearDown() override { app_.reset(); }

    // Starts the demo application with no launch block and the temporary settings file; an empty
    // lang means no --lang, so the stored language decides. If prepare fails, its error text is
    // printed.
    void start(std::optional<Language> lang) {
        LaunchOptions options;
        options.demo = true;
        options.launchBlockSeconds = 0;
        options.settingsFile = settingsFile_;
        options.language = lang;
        app_ = std::make_unique<AmfieldApplication>(options);
        QString error;
        ASSERT_TRUE(app_->prepare(&error)) << error.toStdString();
        app_->launch();
    }
    AppWindow& window() { return app_->window(); }
    // Gives an empty string when no screen is on top, so waitForTop keeps waiting instead of
    // failing.
    QString topKind() {
        ScreenWidget* top = window().topScreen();
        return top ? top->objectName() : QString();
    }
    // Null when there is no top screen or the element is not a T.
    template <typename T>
    T* element(const char* id) {
        ScreenWidget* top = window().topScreen();
        return top ? qobject_cast<T*>(top->elementWidget(id)) : nullptr;
    }
    // Null when no modal is shown or the modal is not an AlertPanel.
    AlertPanel* alert() { return qobject_cast<AlertPanel*>(window().topModal()); }
    bool waitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, kWaitMs);
    }
    bool waitForTop(const char* kind) {
        return waitFor([&] { return topKind() == QLatin1String(kind); });
    }
    // Asserts the widget exists, then clicks its centre.
    void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

    QTemporaryDir settingsDir_;
    QString settingsFile_;
    std::unique_ptr<AmfieldApplication> app_;
};

class LanguageWindowTexts : public LanguageWindow,
                            public ::testing::WithParamInterface<WindowLanguage> {};

// Walks AM state, then port 1, then burning, then a refused field, then a lost link, checking each
// text in the parameter's language.
TEST_P(LanguageWindowTexts, AMStateRefusedFieldAndLinkFailure) {
    const WindowLanguage& l = GetParam();
    start(l.language);
    EXPECT_EQ(window().navigationBar()->title(), QString::fromUtf8(l.amStateTitle));
    EXPECT_EQ(window().navigationBar()->rightButton()->text(), QString::fromUtf8(l.setting));
    // Port 1's button stays disabled until the port is online; only then does it carry the port
    // text.
    ASSERT_TRUE(waitFor([&] {
        auto* port = element<QPushButton>("am1Button");
        return port && port->isEnabled();
    }));
    EXPECT_TRUE(
        element<QPushButton>("am1Button")->text().startsWith(QString::fromUtf8(l.port1Prefix)))
        << element<QPushButton>("am1Button")->text().toStdString();

    click(element<QPushButton>("am1Button"));
    ASSERT_TRUE(waitForTop("AMOtherFunctionViewController"));
    click(element<QPushButton>("burningButton"));
    ASSERT_TRUE(waitForTop("AMBurningViewController"));
    // Waits until the burning button is enabled again before typing.
    ASSERT_TRUE(waitFor([&] { return element<QPushButton>("burningButton")->isEnabled(); }));
    auto* tpid1 = element<QLineEdit>("tpid1TextField");
    ASSERT_NE(tpid1, nullptr);
    tpid1->clear();
    // 65536 is one past the 0 to 65535 range named in the English refusal, so pressing burn is
    // refused with a one-button alert.
    QTest::keyClicks(tpid1, QStringLiteral("65536"));
    click(element<QPushButton>("burningButton"));
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->title(), QString::fromUtf8(l.refusalTitle));
    EXPECT_EQ(alert()->message(), QString::fromUtf8(l.refusal));
    ASSERT_EQ(alert()->buttons().size(), 1u);
    EXPECT_EQ(alert()->buttons().front()->text(), QString::fromUtf8(l.okButton));
    click(alert()->buttons().front());
    // The refusal must be gone first, so the alert awaited next can only be the link failure.
    ASSERT_TRUE(waitFor([&] { return window().topModal() == nullptr; }));

    // Closes the emulator's stream; the window answers with an alert whose single button offers to
    // reconnect.
    app_->emulator()->injectStreamFault(emulator::StreamFault::CloseNow);
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->title(), QString::fromUtf8(l.linkTitle));
    EXPECT_EQ(alert()->message(), QString::fromUtf8(l.linkLost));
    ASSERT_EQ(alert()->buttons().size(), 1u);
    EXPECT_EQ(alert()->buttons().front()->text(), QString::fromUtf8(l.reconnect));
}

// Names each instance after the row, e.g.
// Window/LanguageWindowTexts.AMStateRefusedFieldAndLinkFailure/English.
INSTANTIATE_TEST_SUITE_P(Window, LanguageWindowTexts, ::testing::ValuesIn(kWindowLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

// Chinese is stored, so a start without --lang shows it; a start with --lang English shows English
// yet leaves the stored Chinese untouched.
TEST_F(LanguageWindow, TheStoredLanguageIsUsedUnlessLangNamesAnother) {
    LanguageSetting(settingsFile_).save(Language::Chinese);
    start(std::nullopt);
    EXPECT_EQ(window().navigationBar()->title(), QStringLiteral("AM状态"));
    EXPECT_EQ(app_->environment().language, Language::Chinese);
    // The first application is destroyed before the second starts.
    app_.reset();

    start(Language::English);
    EXPECT_EQ(window().navigationBar()->rightButton()->text(), QStringLiteral("Settings"));
    EXPECT_EQ(LanguageSetting(settingsFile_).load(), Language::Chinese) << "--lang stores nothing";
}

// Choosing Chinese on the language page stores it at once, but the running window stays in its
// language until the next start.
TEST_F(LanguageWindow, TheLanguagePageStoresTheChoiceForTheNextStart) {
    start(std::nullopt);
    ASSERT_TRUE(waitFor([&] {
        auto* port = element<QPushButton>("am1Button");
        return port && port->isEnabled();
    }));
    click(window().navigationBar()->rightButton());
    ASSERT_TRUE(waitForTop("SettingTableViewController"));
    ASSERT_NE(element<QWidget>("languageRow"), nullptr) << "the window offers the language row";
    click(element<QWidget>("languageRow"));
    ASSERT_TRUE(waitForTop("LanguageViewController"));
    EXPECT_EQ(window().navigationBar()->title(), QStringLiteral("Language"));
    click(element<QWidget>("languageZhRow"));
    EXPECT_EQ(LanguageSetting(settingsFile_).load(), Language::Chinese);
    EXPECT_EQ(window().navigationBar()->title(), QStringLiteral("Language"))
        << "the window in use keeps its language";
    app_.reset();

    start(std::nullopt);
    EXPECT_EQ(window().navigationBar()->title(), QStringLiteral("AM状态")) << "the next start";
}

// Writes a value LanguageSetting does not know straight under display/language; the window then
// shows the Original texts.
TEST_F(LanguageWindow, AnUnknownStoredLanguageMeansTheOriginal) {
    QSettings(settingsFile_, QSettings::IniFormat).setValue("display/language", "tlh");
    start(std::nullopt);
    EXPECT_EQ(window().navigationBar()->title(), QStringLiteral("AM State"));
    EXPECT_EQ(window().navigationBar()->rightButton()->text(), QStringLiteral("Setting"));
}

}  // namespace
}  // namespace amfield
