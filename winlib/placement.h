// Where the tools' windows open: beside the program's window, on its
// screen, never over it (a window manager that places windows itself, or
// none at all, would put them at 0,0 over the program).
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace winlib {

// To the owner's right, else left, below or above, at the preferred size
// where that fits, else as large as the room allows but no smaller than
// minimum; only a program's window that leaves no such room anywhere is
// partly covered, from the screen's edge. Frame rectangles.
QRect PlaceBeside(const QRect& owner, const QSize& preferred, const QSize& minimum, const QRect& screen, int gap = 8);
// Moves and sizes a top-level tool window (not yet shown) by PlaceBeside
// beside owner's window, at its present size if it fits, and never smaller
// than minimum or what its layout needs.
void OpenBeside(QWidget* tool, QWidget* owner, const QSize& minimum = QSize(320, 200));

}  // namespace winlib
