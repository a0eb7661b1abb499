// Visits every screen of the running application against its in-process emulator (--demo) and
// saves a screenshot of each: the AM state screen, an AM's other functions, the basic-information
// dialog, the self-check result, the burn form, the burn's progress bar and success, a rejected
// field, the settings menu, help, about, the language page and the link-failure alert; then a wide
// window (the AM state screen, the burn form) and the largest text size (the AM state screen, an
// AM's page, the electronic label, the self-check overlay, the burn form and a rejected field);
// then a site plan (the plan screen before and after Burn plan, also on the smallest phone
// window, the records, their export's alert on that window, and one record's details); last, the
// AM state screen as a site's dashboard in auto mode (cards pending, burning, verified, failed and
// not in the plan) and the plan screen with a failed AM's retry button. Runs nested event loops on
// the GUI thread; every wait is bounded. The texts are those of the language the application runs
// in.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <string>

namespace amfield {

class AmfieldApplication;

class ScreenshotTour {
public:
    // Each picture's file name starts with `prefix` ("zh-01-am-state.png").
    ScreenshotTour(AmfieldApplication& app, const QString& directory, QString prefix = {});
    // True when every screenshot was taken; the first step that failed is printed.
    bool run();

private:
    bool steps();
    bool wideWindow();
    bool largestText();
    bool siteCommissioning();
    bool siteDashboard();
    // Writes `csv` into the tour's folder as `name` and loads it as the site plan.
    bool loadPlan(const QString& name, const QByteArray& csv);
    // A shot of what is in front on the smallest phone window (320×568), then back to the size
    // before.
    bool smallPhone(const char* name);
    bool openPort();
    bool backToRoot();
    bool waitFor(const std::function<bool()>& ready, int timeoutMs, const char* what);
    void settle(int ms);
    bool shoot(const char* name);
    bool press(const std::string& id);
    bool pressRow(int row);
    bool pressRightButton();
    bool pressBack();
    bool answerTopModal(int index);
    bool topIs(const char* kind) const;
    // An alert with these texts (as written in the sources; compared in the language in use).
    bool alertShown(const char* title, const char* message = nullptr) const;
    void type(const std::string& id, const QString& text);

    AmfieldApplication& app_;
    QDir dir_;
    QString prefix_;
    QTemporaryDir folder_;  // the plans and the records of the tour
};

}  // namespace amfield
