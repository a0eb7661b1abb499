// GoogleTest with a QApplication: the widgets need one. Offscreen unless the environment says
// otherwise, so that listing and running the tests needs no display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

#include "apps/qt/Theme.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // Whatever a test leaves in settings goes to a test location, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    amfield::Theme::install(app);
    return RUN_ALL_TESTS();
}
