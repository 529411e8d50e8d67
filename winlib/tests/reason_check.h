// For window tests: a reason line that says why something failed shows what
// fits of the reason, cut with "…" where it must be, within its own room and
// over no other control, says "more…" in sight wherever a click shows more,
// and gives the whole reason in its tooltip and on that click.
#pragma once

#include "dialogs.h"
#include "reason_line.h"

#include <QTest>
#include <gtest/gtest.h>

namespace testsupport {

inline void ExpectReasonReachable(winlib::TReasonLine* line, const QString& whole)
{
    ASSERT_NE(line, nullptr);
    const QFontMetrics fm(line->font());
    const QRect room = line->contentsRect();
    const QStringList shown = line->ShownLines();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_LE(int(shown.size()) * fm.lineSpacing(), room.height());
    for (const QString& l : shown)
        EXPECT_LE(fm.horizontalAdvance(l), room.width()) << l.toStdString();
    if (line->Cut()) {
        EXPECT_TRUE(shown.back().endsWith(QChar(0x2026))) << shown.back().toStdString();
    } else {
        EXPECT_EQ(shown.join(QString()).remove(' '), line->text().remove(' '));
    }
    // The sign wherever the whole holds more than the line shows, in the room.
    EXPECT_EQ(line->MoreShown(), line->Cut() || line->text() != whole);
    if (line->MoreShown()) {
        const QRect more = line->MoreRect();
        EXPECT_TRUE(room.contains(more));
        EXPECT_GE(more.width(), fm.horizontalAdvance(winlib::TReasonLine::MoreText()));
    }
    // Uncut for a screen reader, whole for the pointer and a click.
    EXPECT_FALSE(line->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(line->toolTip(), whole);
    winlib::DialogHook::Clear();
    QTest::mouseClick(line, Qt::LeftButton);
    if (line->Cut() || line->text() != whole) {
        EXPECT_EQ(winlib::DialogHook::Notes(), QStringList{whole});
    }
    // In the window, over none of the program's own controls.
    const QWidget* parent = line->parentWidget();
    EXPECT_TRUE(parent->rect().contains(line->geometry()));
    for (const QObject* o : parent->children()) {
        const auto* w = qobject_cast<const QWidget*>(o);
        if (w && w != line && !w->isWindow() && w->isVisibleTo(parent) && !w->geometry().isEmpty()) {
            EXPECT_FALSE(w->geometry().intersects(line->geometry())) << w->objectName().toStdString();
        }
    }
}

}  // namespace testsupport
