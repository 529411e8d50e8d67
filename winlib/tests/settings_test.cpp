// The tools' settings file: values kept and read back as the Qt settings
// class kept them, written whole over what another program left, and never
// written when the file is not the tools' own (a link, junk, what someone
// else wrote), so that the user's file stays as it was, byte for byte.
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <random>

namespace {

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class ToolSettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString File() const { return dir.filePath("Velmar/velmar-tools.ini"); }
};

TEST_F(ToolSettingsTest, ValuesReadBackAsTheyWereSet)
{
    const QVariant values[] = {
        QString("/dev/ttyUSB0"),
        QString("rfc2217://[::1]:2000"),
        QString(),
        QString(" leading and trailing "),
        QString("a, b; c = d # e [f]"),
        QString("quote \" and backslash \\ and \\\\.\\COM20"),
        QString("@Size(1 2) is a text here"),
        QString("@@"),
        QString("two\nlines\tand a tab\x01"),
        QString::fromUtf8("порт №3"),
        QSize(1000, 534),
        QPoint(-5, 7),
        QRect(1, 2, 3, 4),
        QVariantList{120, 80, 400},
        QStringList{"only one"},
        QStringList{"a,b", "\"c\"", " d "},
    };
    for (const QVariant& v : values) {
        SCOPED_TRACE(winlib::SettingsText(v).toStdString());
        // Through the text alone, and through the file.
        const auto back = winlib::SettingsValue(winlib::SettingsText(v));
        ASSERT_TRUE(back.has_value());
        {
            winlib::ToolSettingsFile s(File());
            s.setValue("LineWindow/value", v);
            ASSERT_TRUE(s.sync());
        }
        const winlib::ToolSettingsFile again(File());
        EXPECT_TRUE(again.Refusal().isEmpty()) << again.Refusal().toStdString();
        const QVariant read = again.value("LineWindow/value");
        for (const QVariant& got : {*back, read}) {
            if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList)
                EXPECT_EQ(got.toStringList(), v.toStringList());
            else if (v.typeId() == QMetaType::QString)
                EXPECT_EQ(got.toString(), v.toString());
            else
                EXPECT_EQ(got, v);
        }
    }
}

// A file the Qt settings class wrote (as the programs did before) is the
// tools' own, and every value in it reads as it did there.
TEST_F(ToolSettingsTest, AFileTheQtSettingsClassWroteIsReadAsOurs)
{
    {
        QSettings q(File(), QSettings::IniFormat);
        q.setValue("Ports/Com1", "\\\\.\\COM20");
        q.setValue("Ports/Com2", "socket://10.0.0.5:4001");
        q.setValue("Ports/Com3", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        q.setValue("LineWindow/size", QSize(1000, 534));
        q.setValue("LineWindow/columns", QVariantList{130, 60, 44, 90, 200});
        q.setValue("LineWindow/splitter", QVariantList{300, 120});
    }
    const winlib::ToolSettingsFile s(File());
    EXPECT_TRUE(s.Refusal().isEmpty()) << s.Refusal().toStdString() << "\n" << Read(File()).toStdString();
    EXPECT_EQ(s.value("Ports/Com1").toString(), "\\\\.\\COM20");
    EXPECT_EQ(s.value("Ports/Com2").toString(), "socket://10.0.0.5:4001");
    EXPECT_EQ(s.value("Ports/Com3").toString(), "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    EXPECT_EQ(s.value("LineWindow/size").toSize(), QSize(1000, 534));
    const QVariantList columns = s.value("LineWindow/columns").toList();
    ASSERT_EQ(columns.size(), 5);
    EXPECT_EQ(columns[4].toInt(), 200);
    EXPECT_EQ(s.value("LineWindow/splitter").toList().value(1).toInt(), 120);
    EXPECT_TRUE(s.UnreadableKeys().isEmpty());
}

// Files that are not the tools' own: each is read no further than it is
// ours, said why, and never written, whatever is set and synced.
TEST_F(ToolSettingsTest, AFileThatIsNotOursIsNeverWritten)
{
    std::mt19937 random(7);
    QByteArray junk(64 * 1024, '\0');
    for (char& b : junk)
        b = char(random());
    const QByteArray big = "[Ports]\n" + QByteArray(70 * 1024, ' ') + "\nCom1=/dev/ttyS0\n";
    const struct {
        const char* what;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"binary junk", junk, "is not a text file of these tools"},
        {"a program", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0", 11) + "[Ports]\nCom1=/dev/ttyS0\n",
         "is not a text file of these tools"},
        {"a group of someone else's", "[Ports]\nCom1=/dev/ttyS0\n[Mail]\nserver=x\n",
         "line 3, holds what these tools do not write ([Mail])"},
        {"keys outside a group", "user=me\n[Ports]\nCom1=/dev/ttyS0\n", "line 1, holds what these tools do not write"},
        {"a key that is not ours", "[Ports]\nCom1=/dev/ttyS0\nCom9=/dev/ttyS9\n", "line 3"},
        {"a comment", "; my ports\n[Ports]\nCom1=/dev/ttyS0\n", "line 1"},
        {"a line without =", "[Ports]\nCom1=/dev/ttyS0\njust words\n",
         "line 3, holds what these tools do not write (just words)"},
        {"a heading left open", "[Ports\nCom1=/dev/ttyS0\n", "line 1"},
        {"far too large", big, "is far larger than these tools write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(File(), c.bytes);
        {
            winlib::ToolSettingsFile s(File());
            EXPECT_TRUE(s.Refusal().contains(c.reason)) << s.Refusal().toStdString();
            EXPECT_TRUE(s.Refusal().contains(QDir::toNativeSeparators(File())));
            EXPECT_FALSE(s.contains("Ports/Com1"));  // nothing of it is taken for ours
            s.setValue("Ports/Com2", "/dev/ttyS1");
            s.remove("LineWindow");
            QString why;
            EXPECT_FALSE(s.sync(&why));
            EXPECT_EQ(why, s.Refusal());
            s.setValue("LineWindow/size", QSize(10, 10));  // and at the end, as the Line window leaves it
        }
        EXPECT_EQ(Read(File()), c.bytes);
    }
    // A folder where the file should be.
    QFile::remove(File());
    ASSERT_TRUE(QDir().mkpath(File()));
    winlib::ToolSettingsFile s(File());
    EXPECT_TRUE(s.Refusal().contains("is not a plain file")) << s.Refusal().toStdString();
    s.setValue("Ports/Com2", "/dev/ttyS1");
    EXPECT_FALSE(s.sync());
    EXPECT_TRUE(QFileInfo(File()).isDir());
}

#ifndef _WIN32  // links there need a right that a test run does not have
// A link to another file of the user's: that file stays byte for byte,
// the link stays a link, whether what it leads to looks like ours or not.
TEST_F(ToolSettingsTest, ALinkIsNeverWrittenThrough)
{
    const QString other = dir.filePath("notes.txt");
    const QByteArray mine[] = {
        "shopping\nmilk\n\neggs = 12\n",
        "[Ports]\nCom1=/dev/ttyS0\n",  // a file of ours elsewhere: read, still not written
    };
    for (const QByteArray& bytes : mine) {
        SCOPED_TRACE(bytes.toStdString());
        Write(other, bytes);
        QFile::remove(File());
        QDir().mkpath(QFileInfo(File()).path());
        std::filesystem::create_symlink(other.toStdString(), File().toStdString());
        {
            const auto s = std::make_unique<winlib::ToolSettingsFile>(File());
            EXPECT_TRUE(s->Refusal().contains("is a link to")) << s->Refusal().toStdString();
            EXPECT_TRUE(s->Refusal().contains(other)) << s->Refusal().toStdString();
            s->setValue("Ports/Com2", "/dev/ttyS1");
            QString why;
            EXPECT_FALSE(s->sync(&why));
            EXPECT_TRUE(why.contains("nothing is written")) << why.toStdString();
        }
        EXPECT_EQ(Read(other), bytes);
        EXPECT_TRUE(QFileInfo(File()).isSymLink());
    }
    // What the link leads to is read where it is ours.
    EXPECT_EQ(winlib::ToolSettingsFile(File()).value("Ports/Com1").toString(), "/dev/ttyS0");
    // A link to a pipe that nobody writes neither holds the program nor is written.
    const QString pipe = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    QFile::remove(File());
    std::filesystem::create_symlink(pipe.toStdString(), File().toStdString());
    winlib::ToolSettingsFile s(File());
    EXPECT_TRUE(s.Refusal().contains("is a link to")) << s.Refusal().toStdString();
    s.setValue("Ports/Com2", "/dev/ttyS1");
    EXPECT_FALSE(s.sync());
    EXPECT_TRUE(QFileInfo(File()).isSymLink());
}
#endif

// A value that cannot be read stays in the file as it stands while other
// keys change; set again, it goes.
TEST_F(ToolSettingsTest, AValueThatCannotBeReadIsKeptAsItIs)
{
    const QByteArray com1 = "Com1=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x13QMap)";
    const QByteArray com4 = "Com4=\"never closed";
    Write(File(), "[Ports]\n" + com1 + "\nCom2=/dev/ttyS0\n" + com4 + "\n");
    {
        winlib::ToolSettingsFile s(File());
        EXPECT_TRUE(s.Refusal().isEmpty()) << s.Refusal().toStdString();
        EXPECT_EQ(s.UnreadableKeys(), (QStringList{"Ports/Com1", "Ports/Com4"}));
        EXPECT_TRUE(s.contains("Ports/Com1"));
        EXPECT_FALSE(s.Readable("Ports/Com1"));
        EXPECT_EQ(s.value("Ports/Com1", "fallback").toString(), "fallback");
        s.setValue("Ports/Com3", "/dev/ttyS3");
        s.remove("Ports/Com2");
        ASSERT_TRUE(s.sync());
    }
    EXPECT_EQ(Read(File()), "[Ports]\n" + com1 + "\nCom3=/dev/ttyS3\n" + com4 + "\n");
    {
        winlib::ToolSettingsFile s(File());
        s.setValue("Ports/Com1", "/dev/ttyS1");
    }
    EXPECT_EQ(Read(File()), "[Ports]\nCom1=/dev/ttyS1\nCom3=/dev/ttyS3\n" + com4 + "\n");
}

// Two programs with the file open: each writes its own keys over what the
// other left, and nothing of either is lost.
TEST_F(ToolSettingsTest, EachWriterKeepsWhatAnotherWroteMeanwhile)
{
    winlib::ToolSettingsFile first(File());
    winlib::ToolSettingsFile second(File());
    first.setValue("Ports/Com1", "/dev/ttyS1");
    second.beginGroup("LineWindow");
    second.setValue("size", QSize(800, 600));
    second.endGroup();
    ASSERT_TRUE(first.sync());
    ASSERT_TRUE(second.sync());
    first.remove("Ports");
    ASSERT_TRUE(first.sync());
    const winlib::ToolSettingsFile after(File());
    EXPECT_FALSE(after.contains("Ports/Com1"));
    EXPECT_EQ(after.value("LineWindow/size").toSize(), QSize(800, 600));
    EXPECT_EQ(Read(File()), "[LineWindow]\nsize=@Size(800 600)\n");
    // Nothing set: nothing written, not even an empty file.
    QTemporaryDir other;
    { winlib::ToolSettingsFile quiet(other.filePath("Velmar/velmar-tools.ini")); }
    EXPECT_FALSE(QFile::exists(other.filePath("Velmar/velmar-tools.ini")));
}

}  // namespace
