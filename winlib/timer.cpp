#include "timer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>

namespace winlib {

namespace {

// How long a tick lets the input that waits go first, at most, when more
// keeps coming (a handler the input starts may take longer, and does).
constexpr int InputFirstMs = 20;

}  // namespace

TTimer::TTimer(QObject* parent, int intervalMs) : QTimer(parent)
{
    setInterval(intervalMs);
    // Paced exchanges need the interval kept to the millisecond; a tick that
    // outlasts it is followed by one more, not a burst.
    setTimerType(Qt::PreciseTimer);
    connect(this, &QTimer::timeout, this, &TTimer::Tick);
}

void TTimer::SetEnabled(bool on)
{
    if (on && !isActive()) {
        start();
        ++switched_;
    } else if (!on && isActive()) {
        stop();
        ++switched_;
    }
}

void TTimer::Tick()
{
    if (inTick_)
        return;
    // Qt hands out a due timer before the input queued while the last
    // handler held the thread; a window system hands out its timer message
    // only when no other message waits, and the programs were built for
    // that order: a Stop clicked during a silent read must end the polling
    // before one more request goes out. So the input goes first, here.
    const QPointer<TTimer> self(this);
    const unsigned switched = switched_;
    inTick_ = true;
    const auto done = qScopeGuard([self] {
        if (self)
            self->inTick_ = false;
    });
    QCoreApplication::processEvents(QEventLoop::AllEvents, InputFirstMs);
    // That input closed the window, or switched the timer off (and perhaps
    // on again, which starts a new interval): this tick is gone.
    if (!self || switched_ != switched || !isActive())
        return;
    if (OnTimer)
        OnTimer();
}

}  // namespace winlib
