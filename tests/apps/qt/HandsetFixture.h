// The handset application with real widgets, offscreen, against the burner-box emulator running
// in-process (--demo): the fixture the front-end tests share. Each test has settings of its own
// (a temporary file), so that nothing reaches the user's settings and no test sees another's text
// size.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "apps/qt/AlertPanel.h"
#include "apps/qt/AmfieldApplication.h"
#include "apps/qt/AppWindow.h"
#include "apps/qt/NavigationBar.h"
#include "apps/qt/ProgressHud.h"
#include "apps/qt/ResultDialogPanel.h"
#include "apps/qt/ScreenWidget.h"
#include "apps/qt/Theme.h"
#include "emulator/BurnerBoxEmulator.h"

namespace amfield {

inline constexpr int kWaitMs = 10000;
inline const QString kLinkFailure = QStringLiteral("无法连接烧录器，请检查您的网络设置！");

class HandsetWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settingsDir_.isValid());
        Theme::resetTextSize();
        Theme::setButtonFocusShown(false);
        start();
    }
    void TearDown() override {
        app_.reset();
        Theme::resetTextSize();
    }
    // A new handset with a new demo box, keeping the settings file: a restart.
    void start() {
        app_.reset();
        LaunchOptions options;
        options.demo = true;
        options.launchBlockSeconds = 0;
        options.settingsFile = settingsFile();
        adjustOptions(options);
        app_ = std::make_unique<AmfieldApplication>(options);
        // A phone's screen, whatever size the offscreen platform's screen has.
        app_->window().resize(AppWindow::kPhoneWidth, AppWindow::kPhoneHeight);
        QString error;
        ASSERT_TRUE(app_->prepare(&error)) << error.toStdString();
    }
    // A test's own launch options on top of the fixture's (a plan, records).
    virtual void adjustOptions(LaunchOptions& options) {}
    QString settingsFile() const { return settingsDir_.filePath(QStringLiteral("amfield.conf")); }

    AppWindow& window() { return app_->window(); }
    emulator::BurnerBoxEmulator& box() { return *app_->emulator(); }
    QString topKind() {
        ScreenWidget* top = window().topScreen();
        return top ? top->objectName() : QString();
    }
    template <typename T>
    T* element(const char* id) {
        ScreenWidget* top = window().topScreen();
        return top ? qobject_cast<T*>(top->elementWidget(id)) : nullptr;
    }
    AlertPanel* alert() { return qobject_cast<AlertPanel*>(window().topModal()); }
    bool waitFor(const std::function<bool()>& condition, int ms = kWaitMs) {
        return QTest::qWaitFor(condition, ms);
    }
    bool waitForTop(const char* kind) {
        return waitFor([&] { return topKind() == QLatin1String(kind); });
    }
    // The screen in front has slid into place: it takes clicks where it is drawn.
    bool waitForSlide() {
        return waitFor([&] {
            return window().topScreen() && !window().inTransition() &&
                   window().topScreen()->x() == 0;
        });
    }
    bool portsOnline() {
        for (const char* id : {"am1Button", "am2Button", "am3Button"}) {
            auto* b = element<QPushButton>(id);
            if (!b || !b->isEnabled())
                return false;
        }
        return true;
    }
    void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    void launchAndOpenPort(int port) {
        app_->launch();
        ASSERT_TRUE(waitFor([&] { return portsOnline(); }));
        click(element<QPushButton>(("am" + std::to_string(port) + "Button").c_str()));
        ASSERT_TRUE(waitForTop("AMOtherFunctionViewController"));
    }
    void openBurnForm() {
        launchAndOpenPort(1);
        click(element<QPushButton>("burningButton"));
        ASSERT_TRUE(waitForTop("AMBurningViewController"));
        // The form fills from the AM's basic information.
        ASSERT_TRUE(
            waitFor([&] { return !element<QLineEdit>("ipAddrTextField")->text().isEmpty(); }));
        ASSERT_TRUE(waitForSlide());
    }
    void type(const char* id, const QString& text) {
        QWidget* w = window().topScreen()->elementWidget(id);
        ASSERT_NE(w, nullptr) << id;
        if (auto* line = qobject_cast<QLineEdit*>(w))
            line->clear();
        else if (auto* area = qobject_cast<QPlainTextEdit*>(w))
            area->clear();
        QTest::keyClicks(w, text);
    }

    QTemporaryDir settingsDir_;
    std::unique_ptr<AmfieldApplication> app_;
};

}  // namespace amfield
