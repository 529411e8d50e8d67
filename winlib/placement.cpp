#include "placement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <array>
#include <vector>

namespace winlib {

namespace {

enum class Side { Right, Left, Below, Above };

// The free part of the screen on one side of the owner, gap included.
QRect Room(Side side, const QRect& owner, const QRect& screen, int gap)
{
    switch (side) {
    case Side::Right: return QRect(QPoint(owner.right() + 1 + gap, screen.top()), screen.bottomRight());
    case Side::Left: return QRect(screen.topLeft(), QPoint(owner.left() - 1 - gap, screen.bottom()));
    case Side::Below: return QRect(QPoint(screen.left(), owner.bottom() + 1 + gap), screen.bottomRight());
    case Side::Above: return QRect(screen.topLeft(), QPoint(screen.right(), owner.top() - 1 - gap));
    }
    return {};
}

int Clamp(int v, int lo, int hi)
{
    return std::max(lo, std::min(v, hi));
}

// A window of this size in the room, against the owner's edge, lined up
// with the owner's top (beside it) or left edge (above or below it).
QRect Put(Side side, const QSize& size, const QRect& room, const QRect& owner)
{
    QRect r(QPoint(), size);
    switch (side) {
    case Side::Right: r.moveLeft(room.left()); break;
    case Side::Left: r.moveRight(room.right()); break;
    case Side::Below: r.moveTop(room.top()); break;
    case Side::Above: r.moveBottom(room.bottom()); break;
    }
    if (side == Side::Right || side == Side::Left)
        r.moveTop(Clamp(owner.top(), room.top(), room.bottom() + 1 - size.height()));
    else
        r.moveLeft(Clamp(owner.left(), room.left(), room.right() + 1 - size.width()));
    return r;
}

}  // namespace

QRect PlaceBeside(const QRect& owner, const QSize& preferred, const QSize& minimum, const QRect& screen, int gap)
{
    constexpr std::array<Side, 4> sides{Side::Right, Side::Left, Side::Below, Side::Above};
    const QSize want = preferred.boundedTo(screen.size());
    const QSize least = minimum.boundedTo(want);
    // The whole window beside the owner, the right first.
    for (Side s : sides) {
        const QRect room = Room(s, owner, screen, gap);
        if (room.width() >= want.width() && room.height() >= want.height())
            return Put(s, want, room, owner);
    }
    // Smaller, but no smaller than it can be used: where most of it fits.
    int best = -1;
    QRect placed;
    for (Side s : sides) {
        const QRect room = Room(s, owner, screen, gap);
        if (room.width() < least.width() || room.height() < least.height())
            continue;
        const QSize size = want.boundedTo(room.size());
        if (size.width() * size.height() > best) {
            best = size.width() * size.height();
            placed = Put(s, size, room, owner);
        }
    }
    if (best >= 0)
        return placed;
    // No room at all (the owner fills the screen): against the screen's
    // edges, where it covers the least of the owner.
    const auto covered = [&](const QRect& r) {
        const QRect both = r.intersected(owner);
        return both.isEmpty() ? 0 : both.width() * both.height();
    };
    std::vector<QRect> candidates;
    for (Side s : sides) {
        QRect edge = screen;
        switch (s) {
        case Side::Right: edge.setLeft(screen.right() + 1 - want.width()); break;
        case Side::Left: edge.setRight(screen.left() - 1 + want.width()); break;
        case Side::Below: edge.setTop(screen.bottom() + 1 - want.height()); break;
        case Side::Above: edge.setBottom(screen.top() - 1 + want.height()); break;
        }
        candidates.push_back(Put(s, want, edge, owner));
    }
    for (const QPoint corner : {screen.topLeft(), screen.topRight(), screen.bottomLeft(), screen.bottomRight()}) {
        QRect r(QPoint(), want);
        r.moveLeft(corner.x() == screen.left() ? screen.left() : screen.right() + 1 - want.width());
        r.moveTop(corner.y() == screen.top() ? screen.top() : screen.bottom() + 1 - want.height());
        candidates.push_back(r);
    }
    return *std::min_element(candidates.begin(), candidates.end(),
                             [&](const QRect& a, const QRect& b) { return covered(a) < covered(b); });
}

void OpenBeside(QWidget* tool, QWidget* owner, const QSize& minimum)
{
    QWidget* main = owner->window();
    QScreen* screen = main->screen();
    if (!screen)
        return;
    // Frames as the owner's: the tool has none yet that could be measured
    // (none at all without a window manager).
    const QRect ownerFrame = main->frameGeometry();
    const QRect ownerInner = main->geometry();
    const QMargins frame(ownerInner.left() - ownerFrame.left(), ownerInner.top() - ownerFrame.top(),
                         ownerFrame.right() - ownerInner.right(), ownerFrame.bottom() - ownerInner.bottom());
    // No smaller than its layout can be laid out in.
    const QSize inner = minimum.expandedTo(tool->minimumSize()).expandedTo(tool->minimumSizeHint());
    const QSize least = inner.grownBy(frame);
    const QRect at = PlaceBeside(ownerFrame, tool->size().grownBy(frame), least, screen->availableGeometry());
    // A top-level's position is its frame's; its size is the inside.
    tool->move(at.topLeft());
    tool->resize(at.size().shrunkBy(frame).expandedTo(inner));
}

}  // namespace winlib
