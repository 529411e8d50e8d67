// The red lines the programs say why in: the whole reason is shown where it
// fits, else cut with "…", with a visible "more…", and whole in the tooltip
// and a click away; never cut without a sign.
#include "dialogs.h"
#include "reason_line.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A widget's picture in its own (logical) pixels, whatever the screen's
// scale: each pixel one the widget drew, not a blend.
inline QImage Picture(QWidget* w)
{
    return w->grab().toImage().scaled(w->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

const QString Permission = QString::fromUtf8(
    "/dev/ttyUSB0: Permission denied; it belongs to group dialout: add yourself with \"sudo usermod -aG "
    "dialout technician\", then log out and in again");

class ReasonLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        winlib::DialogHook::Install([](const QString&) { return true; });
        QFont f = line.font();
        f.setPixelSize(11);
        line.setFont(f);
    }
    void TearDown() override { winlib::DialogHook::Remove(); }
    // Lines of room, each as wide as width.
    void Room(int width, int lines)
    {
        line.setGeometry(0, 0, width, QFontMetrics(line.font()).lineSpacing() * lines + 2);
    }
    // Every line drawn fits the width, and the lines are no more than the
    // room; the "more…" too, clear of the text.
    void ExpectFits()
    {
        const QFontMetrics fm(line.font());
        const QStringList shown = line.ShownLines();
        EXPECT_LE(shown.size() * fm.lineSpacing(), line.height());
        for (const QString& l : shown)
            EXPECT_LE(fm.horizontalAdvance(l), line.width()) << l.toStdString();
        if (line.MoreShown()) {
            const QRect more = line.MoreRect();
            EXPECT_TRUE(line.contentsRect().contains(more));
            const int row = more.top() / fm.lineSpacing();
            if (row < shown.size()) {
                EXPECT_GE(more.left(), fm.horizontalAdvance(shown[row])) << "over the text";
            }
        }
    }
    // The pixels of r in the picture of the line that are not its background.
    int Inked(const QRect& r)
    {
        const QImage picture = Picture(&line);
        const QColor background = line.palette().color(line.backgroundRole());
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += picture.pixelColor(x, y) != background;
        return n;
    }
    winlib::TReasonLine line{nullptr};
};

TEST_F(ReasonLine, ShownWholeWhereItFitsAndCutWithASignWhereItDoesNot)
{
    // Room measured in the line's own font, which differs between systems.
    const QFontMetrics fm(line.font());
    const auto advance = [&](const QString& text) { return fm.horizontalAdvance(text); };
    int longestWord = 0;
    for (const QString& word : Permission.split(' '))
        longestWord = std::max(longestWord, advance(word));
    const QString path = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    const struct Case {
        const char* what;
        QString text;
        int width, lines;
        bool cut;
    } cases[] = {
        {"short, one line", "No such file or directory", advance("No such file or directory") + 20, 1, false},
        // A quarter of the text a line, with room for a word that does not
        // fit at a line's end: at most five lines.
        {"long, wrapped between words over six lines", Permission, advance(Permission) / 4 + longestWord, 6, false},
        {"long, one line", Permission, advance(Permission) / 2, 1, true},
        {"a device path with no room to break", path + ": No such file or directory", advance(path) / 4, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Room(c.width, c.lines);
        line.SetReason(c.text);
        ExpectFits();
        EXPECT_EQ(line.Cut(), c.cut);
        // A cut reason says there is more, in sight.
        EXPECT_EQ(line.MoreShown(), c.cut);
        const QString shown = line.ShownLines().join(' ');
        if (c.cut) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        } else {
            // Every word of it on the screen.
            QString joined = line.ShownLines().join(QString());
            EXPECT_EQ(joined.remove(' '), QString(c.text).remove(' '));
        }
        // Whole however it is shown: for the pointer, for a screen reader.
        EXPECT_EQ(line.toolTip(), c.text);
        EXPECT_EQ(line.text(), c.text);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&line)->text(QAccessible::Name), c.text);
    }
}

TEST_F(ReasonLine, AClickOnACutReasonShowsItWholeAndCopyable)
{
    Room(330, 1);
    line.show();
    line.SetReason(Permission);
    ASSERT_TRUE(line.Cut());
    EXPECT_EQ(line.cursor().shape(), Qt::PointingHandCursor);
    // The sign is drawn, in the link colour, where the line says.
    ASSERT_TRUE(line.MoreShown());
    const QRect more = line.MoreRect();
    EXPECT_GE(more.width(), QFontMetrics(line.font()).horizontalAdvance(winlib::TReasonLine::MoreText()));
    EXPECT_GT(Inked(more), 10);
    const QImage picture = Picture(&line);
    bool linkColour = false;
    for (int x = more.left(); x <= more.right(); ++x)
        for (int y = more.top(); y <= more.bottom(); ++y)
            linkColour = linkColour || picture.pixelColor(x, y) == line.palette().color(QPalette::Link);
    EXPECT_TRUE(linkColour);
    QTest::mouseClick(&line, Qt::LeftButton, {}, more.center());
    EXPECT_EQ(winlib::DialogHook::Notes(), QStringList{Permission});

    // All of it in view: a click shows nothing more.
    winlib::DialogHook::Clear();
    line.SetReason("No such file or directory");
    EXPECT_FALSE(line.Cut());
    EXPECT_FALSE(line.MoreShown());
    EXPECT_NE(line.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&line, Qt::LeftButton);
    EXPECT_TRUE(winlib::DialogHook::Notes().isEmpty());
}

TEST_F(ReasonLine, AShortFormShownWithTheWholeBehindIt)
{
    // A program may show the system's words without the device in front,
    // with the detail it has under them.
    Room(400, 1);
    line.SetReason("Permission denied", "/dev/ttyUSB0: Permission denied\nthe detail");
    EXPECT_FALSE(line.Cut());
    EXPECT_EQ(line.ShownLines(), QStringList{"Permission denied"});
    // Nothing cut, but more behind it: the sign says so, after the words.
    EXPECT_TRUE(line.MoreShown());
    ExpectFits();
    EXPECT_EQ(line.toolTip(), "/dev/ttyUSB0: Permission denied\nthe detail");
    line.show();
    QTest::mouseClick(&line, Qt::LeftButton);
    EXPECT_EQ(winlib::DialogHook::Notes(), QStringList{"/dev/ttyUSB0: Permission denied\nthe detail"});

    line.SetReason(QString());
    EXPECT_TRUE(line.ShownLines().isEmpty());
    EXPECT_FALSE(line.MoreShown());
    EXPECT_EQ(line.toolTip(), "");
}

TEST_F(ReasonLine, TheSignTakesASpareLineOrRoomOfTheLastOne)
{
    const QFontMetrics fm(line.font());
    const QString words = "Permission denied";
    const QString whole = "/dev/ttyUSB0: Permission denied";
    // The words just fit, the sign not beside them.
    const int width = fm.horizontalAdvance(words) + 2;
    Room(width, 2);
    line.SetReason(words, whole);
    EXPECT_EQ(line.ShownLines(), QStringList{words});
    EXPECT_FALSE(line.Cut());
    EXPECT_EQ(line.MoreRect().top(), fm.lineSpacing()) << "on the spare second line";
    ExpectFits();

    Room(width, 1);
    EXPECT_TRUE(line.Cut());
    EXPECT_TRUE(line.MoreShown());
    ASSERT_EQ(line.ShownLines().size(), 1);
    EXPECT_TRUE(line.ShownLines()[0].endsWith(QChar(0x2026)));
    EXPECT_LE(fm.horizontalAdvance(line.ShownLines()[0]) + fm.horizontalAdvance(winlib::TReasonLine::MoreText()),
              width);
    ExpectFits();
}

TEST_F(ReasonLine, InALayoutItTakesTheLinesOfRoomItIsGivenAndTheWidthItGets)
{
    // As a dialog's result line: three lines high, as wide as the dialog.
    QWidget dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* result = new winlib::TReasonLine(&dialog);
    result->setFont(line.font());
    result->SetLinesOfRoom(3);
    layout->addWidget(result);
    dialog.resize(260, 200);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QFontMetrics fm(result->font());
    EXPECT_GE(result->contentsRect().height(), 3 * fm.lineSpacing());
    EXPECT_LT(result->contentsRect().height(), 4 * fm.lineSpacing());
    result->SetReason(Permission + "; " + Permission);
    EXPECT_EQ(result->ShownLines().size(), 3);
    EXPECT_TRUE(result->MoreShown());
    // The dialog keeps its width: a long reason does not widen it.
    EXPECT_LE(result->width(), 260);
    EXPECT_LE(dialog.width(), 260);
}

}  // namespace
