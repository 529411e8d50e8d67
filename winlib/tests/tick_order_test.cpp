// Input that arrives while a handler holds the window's thread (a blocking
// read) is handled before the next tick of a window timer, and ticks are
// neither lost nor doubled. The input is put into the window system's queue
// from another thread while the tick blocks, as a click or a key press on a
// real display arrives.
#include "queued_input.h"
#include "application.h"
#include "form.h"
#include "timer.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

// Readable lists in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using namespace std::chrono_literals;

class TickHost : public winlib::TForm {
public:
    TickHost() : TForm("Ticks")
    {
        stop = AddButton("Stop", "Stop", 10, 10, 60, 25, [this] {
            said << "stop";
            timer->SetEnabled(false);
        });
        start = AddButton("Start", "Start", 80, 10, 60, 25, [this] {
            said << "start";
            started = Clock::now();
            timer->SetEnabled(true);
        });
        edit = AddEdit("Edit", "1", 10, 40, 60, 21);
        timer = AddTimer("Timer", 100, false, [this] {
            said << "tick " + edit->text();
            ticks.push_back(Clock::now());
            if (block)
                block();
        });
        resize(200, 80);
    }
    QPushButton* stop;
    QPushButton* start;
    QLineEdit* edit;
    winlib::TTimer* timer;
    using Clock = std::chrono::steady_clock;
    QStringList said;
    std::vector<Clock::time_point> ticks;  // when each tick began
    Clock::time_point started;             // the last Start
    std::function<void()> block;

protected:
    void FormActivate() override {}
};

class TickOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    // The first tick holds the thread for half a second while `input` is
    // queued from another thread; later ticks pass at once.
    void BlockFirstTick(std::function<void()> input)
    {
        host.block = [this, input] {
            if (queued)
                return;
            queued = std::make_unique<testsupport::QueuedInput>(host.windowHandle(), input);
            std::this_thread::sleep_for(500ms);
            queued->WaitQueued();
        };
    }
    TickHost host;
    std::unique_ptr<testsupport::QueuedInput> queued;
};

TEST_F(TickOrder, AStopClickedDuringABlockingTickEndsTheTicksAtOnce)
{
    BlockFirstTick([this] { QTest::mouseClick(host.stop, Qt::LeftButton); });
    host.timer->SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.said.contains("stop"); }, 5000));
    QTest::qWait(400);  // four intervals: no tick may follow
    EXPECT_EQ(host.said, QStringList({"tick 1", "stop"}));
}

TEST_F(TickOrder, TextTypedDuringABlockingTickIsReadByTheNextTick)
{
    BlockFirstTick([this] {
        host.edit->selectAll();
        QTest::keyClicks(host.edit, "3");
    });
    host.timer->SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.said.size() >= 2; }, 5000));
    host.timer->SetEnabled(false);
    EXPECT_EQ(host.said.mid(0, 2), QStringList({"tick 1", "tick 3"}));
}

TEST_F(TickOrder, StopAndStartDuringABlockingTickWaitAFullIntervalAgain)
{
    // As when the timer is switched off and on: the next tick comes one
    // interval after the Start, not at once for the tick that was due.
    BlockFirstTick([this] {
        QTest::mouseClick(host.stop, Qt::LeftButton);
        QTest::mouseClick(host.start, Qt::LeftButton);
    });
    host.timer->setInterval(300);
    host.timer->SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.said.size() >= 4; }, 5000));
    host.timer->SetEnabled(false);
    EXPECT_EQ(host.said, QStringList({"tick 1", "stop", "start", "tick 1"}));
    // Bounded from the side that cannot come early.
    ASSERT_EQ(host.ticks.size(), 2u);
    EXPECT_GE(host.ticks[1] - host.started, 250ms);
}

TEST_F(TickOrder, ATickOutlastingTheIntervalIsFollowedByOneTickNotABurst)
{
    host.block = [&] {
        if (host.ticks.size() == 1)
            std::this_thread::sleep_for(700ms);
    };
    host.timer->SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.ticks.size() >= 2; }, 5000));
    const auto second = host.ticks[1];
    QTest::qWait(400);
    host.timer->SetEnabled(false);
    // Seven intervals passed during the first tick; none of them is made up.
    // Windows keeps its timer's own schedule, so the tick after the one that
    // was due may come early; counted in a window, a burst of seven cannot
    // hide, and a busy machine only makes fewer ticks.
    EXPECT_GE(host.ticks[1] - host.ticks[0], 700ms);
    const auto inWindow = std::count_if(host.ticks.begin(), host.ticks.end(), [&](auto t) {
        return t >= second && t < second + 300ms;
    });
    EXPECT_LE(inWindow, 5) << "ticks made up after the long one";
}

TEST_F(TickOrder, ATickIsNeverRunInsideAnother)
{
    // A handler that lets the window process its events inside a tick (as
    // pkl_set's search does) must not start the next tick there.
    int depth = 0, deepest = 0;
    host.block = [&] {
        deepest = std::max(deepest, ++depth);
        const auto until = std::chrono::steady_clock::now() + 350ms;
        while (std::chrono::steady_clock::now() < until)
            winlib::ProcessMessages();
        --depth;
    };
    host.timer->SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.ticks.size() >= 3; }, 5000));
    host.timer->SetEnabled(false);
    EXPECT_EQ(deepest, 1);
}

}  // namespace
