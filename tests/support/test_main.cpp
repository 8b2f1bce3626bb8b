// Test entry point: a Qt application on the offscreen platform, with settings and temporary files
// kept in a folder of this run so that no test touches the user's own.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>

#include "platform/settings.h"
#include "platform/ui/gui_keyboard.h"
#include "platform/temp_files.h"

#ifdef QV_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    platform::GuiKeyboardState keyboard;
    platform::ScopedKeyboard scopedKeyboard(keyboard);
    QTemporaryDir scratch;
    if (!scratch.isValid()) return 2;
    platform::useSettingsFile(scratch.filePath("settings.ini"));
    platform::setPrivateTempDir((scratch.path() + "/private").toStdString());
    const int result = RUN_ALL_TESTS();
    // The settings object writes its file when destroyed; at exit that came after the scratch
    // folder was removed and made it again, left behind by every run.
    platform::useSettingsFile(scratch.filePath("settings.ini"));
    return result;
}
