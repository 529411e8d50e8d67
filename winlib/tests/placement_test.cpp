// Where the tools' windows open: beside the program's window, on its screen,
// never over it while there is room.
#include "line_window.h"
#include "form.h"
#include "placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QRect FullHd(0, 0, 1920, 1080);

TEST(PlaceBeside, WhereThereIsRoomAndWhereThereIsNot)
{
    const QSize pref(900, 480), least(400, 300);
    const struct Case {
        const char* what;
        QRect owner;
        QRect screen;
        QRect want;
    } cases[] = {
        {"room on the right: there, lined up with the top", QRect(100, 100, 608, 418), FullHd,
         QRect(716, 100, 900, 480)},
        {"no room on the right: on the left", QRect(1200, 300, 608, 418), FullHd, QRect(292, 300, 900, 480)},
        {"neither side: below, lined up with the left edge", QRect(400, 50, 1100, 418), FullHd,
         QRect(400, 476, 900, 480)},
        {"only above", QRect(400, 600, 1100, 470), FullHd, QRect(400, 112, 900, 480)},
        {"too near the bottom to line up: pulled up onto the screen", QRect(10, 900, 600, 170), FullHd,
         QRect(618, 600, 900, 480)},
        {"below, too near the right edge to line up: pulled left", QRect(300, 20, 690, 300), QRect(0, 0, 1000, 1080),
         QRect(100, 328, 900, 480)},
        {"a second screen to the left of the first", QRect(-1800, 100, 608, 418), QRect(-1920, 0, 1920, 1080),
         QRect(-1184, 100, 900, 480)},
        {"less room than the window wants: as much as there is", QRect(0, 0, 744, 521), QRect(0, 0, 1366, 768),
         QRect(752, 0, 614, 480)},
        {"room for none of it: at the screen's edge, over as little as can be", QRect(0, 0, 1300, 700),
         QRect(0, 0, 1366, 768), QRect(466, 288, 900, 480)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect got = winlib::PlaceBeside(c.owner, pref, least, c.screen);
        EXPECT_EQ(got, c.want) << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
        EXPECT_TRUE(c.screen.contains(got));
        if (std::string(c.what).find("none") == std::string::npos) {
            EXPECT_FALSE(got.intersects(c.owner));
        }
    }
}

// A program's window as the four build theirs.
class Owner : public winlib::TForm {
public:
    Owner() : TForm("Owner"), link(io6::CardLinkProfile)
    {
        monitor = winlib::AttachLineMonitor(*this, link);
        resize(300, 200);
    }
    io6::TComLink link;
    winlib::LineMonitor* monitor;

protected:
    void FormActivate() override {}
};

TEST(OpenBeside, TheLineWindowOpensBesideTheProgramOnItsScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GE(screen.width(), 640);  // the offscreen platform's own screen
    for (const QPoint at : {QPoint(0, 0), screen.topRight() - QPoint(299, 0)}) {
        Owner form;
        form.move(at);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.monitor->Open();
        QWidget* line = form.monitor->Window();
        ASSERT_TRUE(line->isVisible());
        const QRect placed = line->frameGeometry();
        SCOPED_TRACE(QString("placed %1,%2 %3x%4 on a screen of %5x%6 at %7,%8")
                         .arg(placed.x())
                         .arg(placed.y())
                         .arg(placed.width())
                         .arg(placed.height())
                         .arg(screen.width())
                         .arg(screen.height())
                         .arg(screen.x())
                         .arg(screen.y())
                         .toStdString());
        // Beside the program where the screen has room for the window at its
        // first size (twenty rows); on a smaller screen (Wine's own) it may
        // cover part of the program, never leave the screen.
        const QRect program = form.frameGeometry();
        const bool room = screen.width() - program.width() >= placed.width() ||
                          screen.height() - program.height() >= placed.height();
        if (room) {
            EXPECT_FALSE(placed.intersects(program));
        }
        // On the screen; a screen narrower than the window's own controls
        // (Wine's fonts make them about 840 px) gets the window at its left edge.
        if (line->minimumSizeHint().width() < screen.width()) {
            EXPECT_TRUE(screen.contains(placed));
        } else {
            EXPECT_EQ(placed.left(), screen.left());
            EXPECT_GE(placed.top(), screen.top());
            EXPECT_LE(placed.bottom(), screen.bottom());
        }
        EXPECT_GE(line->width(), line->minimumSizeHint().width());
        // Moved by the operator, it stays where it was put when opened again.
        line->move(placed.topLeft() + QPoint(5, 5));
        const QPoint moved = line->pos();
        line->hide();
        form.monitor->Open();
        EXPECT_EQ(line->pos(), moved);
    }
}

}  // namespace
