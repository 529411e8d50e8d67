// A window timer whose ticks arrive on the window's thread, after the
// input that waits: a click or a key press that came while a handler held
// the thread (a blocking read) is handled before the next tick, and a tick
// that input stopped or restarted does not come. Ticks never run inside one
// another, and one that outlasts the interval is followed by one more, not
// a burst.
#pragma once

#include <QTimer>

#include <functional>

namespace winlib {

class TTimer : public QTimer {
public:
    TTimer(QObject* parent, int intervalMs);
    bool Enabled() const { return isActive(); }
    void SetEnabled(bool on);
    std::function<void()> OnTimer;

private:
    void Tick();
    bool inTick_ = false;
    unsigned switched_ = 0;  // counts SetEnabled's switches on and off
};

}  // namespace winlib
