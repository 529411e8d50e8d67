// main() of every window test program: the offscreen platform (no display
// needed, unless the caller chose another), the application object, the
// tools' settings in a folder of the run's own (never the user's), English,
// then the tests.
#include "language.h"
#include "settings.h"
#include "application.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QTemporaryDir settings;
    winlib::KeepToolSettingsIn(settings.path());
    winlib::TApplication app(argc, argv);
    // The tests read the tools' texts in English, whatever the machine's
    // language; the tests of the Russian texts choose it themselves.
    winlib::UseLanguage(winlib::Language::English);
    return RUN_ALL_TESTS();
}
