// The saved port choices as velmar reads them without Qt, from a file that
// Qt's own settings wrote the way the Ports dialog writes it.
#include "tool_settings.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>


#include "port_choice.h"

namespace {

TEST(ToolSettings, ReadsEveryValueAsQtWroteIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + "/velmar-tools.ini";
    const std::vector<std::pair<QString, QString>> values = {
        {"Com1", "/dev/ttyUSB0"},
        {"Com2", "rfc2217://[::1]:2000"},
        {"Com3", "/dev/serial/by-id/usb-Maker_A, B; \"C\"=D-if00-port0"},
        {"Com4", "socket://шлюз.local:4001"},
        {"Com5", "@odd"},
        {"Com6", "back\\slash\ttab"},
        {"Com7", ""},
    };
    {
        QSettings s(path, QSettings::IniFormat);
        s.setValue("Line/Columns", "1,2,3");  // another section of the same file
        for (const auto& [k, v] : values)
            s.setValue("Ports/" + k, v);
        s.sync();
        ASSERT_EQ(s.status(), QSettings::NoError);
    }
    const auto read = velmar::ReadIniSection(path.toStdString(), "Ports");
    for (const auto& [k, v] : values) {
        const auto it = read.find(k.toStdString());
        ASSERT_NE(it, read.end()) << k.toStdString();
        EXPECT_EQ(it->second, v.toStdString()) << k.toStdString();
    }
    EXPECT_EQ(read.count("Columns"), 0u);
    EXPECT_TRUE(velmar::ReadIniSection(path.toStdString(), "Nothing").empty());
    EXPECT_TRUE(velmar::ReadIniSection((dir.path() + "/missing.ini").toStdString(), "Ports").empty());
}

// The file where the windows keep it, and the choices handed to the link:
// a choice the windows would leave out leaves the item automatic.
// A device as the Ports dialog stores one on this system.
#ifdef _WIN32
const std::string kDevice = "COM12";
#else
const std::string kDevice = "/dev/ttyACM7";
#endif

TEST(ToolSettings, TheWindowsFileGivesTheLinkItsChoices)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    qputenv("APPDATA", QDir::toNativeSeparators(dir.path()).toUtf8());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    {
        QSettings s(QSettings::IniFormat, QSettings::UserScope, "Velmar", "velmar-tools");
        s.setValue("Ports/Com2", QString::fromStdString(kDevice));
        s.setValue("Ports/Com3", "rfc2217://host with blanks:1");
        s.setValue("Ports/Com2Echo", "true");
        s.sync();
        EXPECT_EQ(QDir::cleanPath(s.fileName()),
                  QDir::cleanPath(QDir::fromNativeSeparators(QString::fromStdString(velmar::ToolSettingsPath()))));
    }
    const auto problems = velmar::LoadPortChoices(velmar::ToolSettingsPath());
    ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? std::string() : problems[0]);
    EXPECT_EQ(problems[0].rfind("Com3: the stored choice is left out (", 0), 0u) << problems[0];
    EXPECT_EQ(io6::PortChoice(2), kDevice);
    EXPECT_EQ(io6::PortChoice(3), "");
    EXPECT_EQ(io6::PortChoice(1), "");
    EXPECT_TRUE(io6::PortEchoChoice(2));
    EXPECT_FALSE(io6::PortEchoChoice(1));
    qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
