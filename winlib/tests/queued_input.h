// For window tests: input that arrives while the window's thread is held (by
// a blocking read), as a click or a key press on a real display does while
// the program is busy.
//
// Another thread puts one event into the window system's queue (the same
// queue a display's clicks and keys go through) while the window's thread is
// held; when that thread takes the event from the queue, the input it stands
// for (clicks, typing) is delivered there and then. So the input takes its
// place in the order of events as real input would, which is what a test of
// that order needs. (Qt's test entry waits on its thread until the event has
// been taken, and two such waits at once lock up; hence one event standing
// for all the input.)
#pragma once

#include <QCoreApplication>
#include <QInputDevice>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

class QueuedInput : public QObject {
public:
    // The event goes into the queue `after` from now; input runs on the
    // window's thread when the event is taken.
    QueuedInput(QWindow* window, std::function<void()> input, std::chrono::milliseconds after = {})
        : input_(std::move(input))
    {
        QCoreApplication::instance()->installEventFilter(this);
        // Made here, on the window's thread: the first key event makes it.
        QInputDevice::primaryKeyboard();
        thread_ = std::thread([this, window, after] {
            std::this_thread::sleep_for(after);
            queued_ = true;
            qt_handleKeyEvent(window, QEvent::KeyPress, Marker, Qt::NoModifier);
        });
    }
    QueuedInput(const QueuedInput&) = delete;
    QueuedInput& operator=(const QueuedInput&) = delete;
    // Only once the window's thread is free again (it takes the event).
    ~QueuedInput() override
    {
        thread_.join();
        QCoreApplication::instance()->removeEventFilter(this);
    }

    // On the window's thread while it is held: returns once the event is in
    // the queue (give the other thread a moment past its start).
    void WaitQueued() const
    {
        while (!queued_)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    bool Delivered() const { return delivered_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Marker && !delivered_) {
            delivered_ = true;
            input_();
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    static constexpr Qt::Key Marker = Qt::Key_F35;  // on no keyboard the programs know
    std::function<void()> input_;
    std::thread thread_;
    std::atomic<bool> queued_{false};
    bool delivered_ = false;
};

}  // namespace testsupport
