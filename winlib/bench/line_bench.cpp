// What the line monitor costs the programs, with the Line window open
// (offscreen) and --line-log writing every entry:
//   (a) how long after the last reply byte ReadStr returns, for the read
//       intervals of 3, 25 and 125 ms, beside the same link without window
//       and log (goal: within 1 ms of the interval at the median, as without);
//   (b) the CPU time of a silent 768 ms read, and of the window idling on its
//       timer (goal: under 1 %);
//   (c) how long the window holds the program's thread when it takes a
//       batch: a one-second poll's two entries, a 32000-byte dump, and a
//       backlog of a full record when it is opened late.
// Runs on a pseudo-terminal; every figure is printed, nothing is judged here.
#include "bench_figures.h"
#include "line_window.h"
#include "application.h"
#include "form.h"

#include "device_maps.h"
#include "line.h"
#include "modbus_frame.h"
#include "terminal_set.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using bench::Clock;
using bench::CpuMs;
using bench::Max;
using bench::Median;
using bench::Ms;


// The tables each program hands its monitor.
linemon::Protocol TablesOf(const io6::LinkProfile& profile)
{
    const std::string program = profile.Program;
    if (program == "velmar_set")
        return linemon::Protocol::Terminal(protocols::terminal_set::Commands);
    if (program == "cardbuf")
        return linemon::Protocol::ModbusMaster(&linemon::CardLineMap());
    if (program == "pkl_set")
        return linemon::Protocol::ModbusMaster(&linemon::SensorLineMap());
    return linemon::Protocol::Terminal();
}

// A program's window as the four build theirs, the monitor attached last.
class Host : public winlib::TForm {
public:
    explicit Host(const io6::LinkProfile& profile, bool monitor) : TForm("bench"), link(profile)
    {
        if (monitor)
            this->monitor = winlib::AttachLineMonitor(*this, link, TablesOf(profile));
    }
    io6::TComLink link;
    winlib::LineMonitor* monitor = nullptr;

protected:
    void FormActivate() override {}
};

struct Setup {
    std::unique_ptr<devsim::PtyLine> peer;
    std::unique_ptr<Host> host;
};

// The link on a fresh line; with the monitor: the window shown and the log on.
Setup Make(const io6::LinkProfile& p, bool monitor, const QString& logPath)
{
    Setup s;
    s.peer = std::make_unique<devsim::PtyLine>();
    setenv("IO6_COM1", s.peer->Path().c_str(), 1);
    winlib::SetCommandLine({monitor ? logPath.toStdString() : std::string()});
    s.host = std::make_unique<Host>(p, monitor);
    s.host->show();
    if (monitor)
        s.host->monitor->Open();
    QTest::qWait(50);
    if (!s.host->link.OpenCom(2048, 2048, 9600)) {
        std::fprintf(stderr, "cannot open %s: %s\n", s.peer->Path().c_str(), s.host->link.LastError().c_str());
        std::exit(1);
    }
    return s;
}

// 25 replies; between them the window gets its turn as in a program.
std::vector<double> ReplyEnds(Setup& s)
{
    std::vector<double> after;
    for (int i = 0; i < 25; ++i) {
        std::atomic<int64_t> lastByte{0};
        s.host->link.WriteBuf(8);
        std::thread talker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            s.peer->Send("0123456789");
            lastByte = Clock::now().time_since_epoch().count();
        });
        io6::Bytes text;
        s.host->link.ReadStr(text);
        const auto done = Clock::now();
        talker.join();
        after.push_back(Ms(done - Clock::time_point(Clock::duration(lastByte.load()))));
        QTest::qWait(winlib::LineWindow::PullIntervalMs / 3);
    }
    return after;
}

io6::LineEntry Entry(io6::LineDir dir, std::string bytes)
{
    io6::LineEntry e;
    e.Dir = dir;
    e.Op = dir == io6::LineDir::Tx ? "WriteBuf" : "ReadStr";
    e.Requested = dir == io6::LineDir::Tx ? int(bytes.size()) : 255;
    e.Result = int(bytes.size());
    e.End = dir == io6::LineDir::Tx ? io6::LineEnd::Complete : io6::LineEnd::Interval;
    e.StartNs = io6::LineClockNs();
    e.FirstNs = e.StartNs + 1000;
    e.LastNs = e.FirstNs + 1000;
    e.EndNs = e.LastNs + 25000000;
    e.Bytes = std::move(bytes);
    return e;
}

// The time the window takes to pull what came and to draw it.
double Batch(winlib::LineWindow* w)
{
    const auto t0 = Clock::now();
    w->Pull();
    QCoreApplication::processEvents();
    return Ms(Clock::now() - t0);
}

}  // namespace

int main(int argc, char** argv)
{
    winlib::THeadlessApplication app(argc, argv);
    QTemporaryDir dir;
    const QString log = dir.filePath("line.log");
    const io6::LinkProfile* profiles[] = {&io6::SensorLinkProfile, &io6::SetLinkProfile, &io6::EventLinkProfile};

    std::printf("(a) end of a reply: time from the last byte to ReadStr's return, 25 replies each;\n"
                "    the Line window open and --line-log on, beside the bare link\n");
    std::printf("    %-14s %9s %14s %14s %12s %22s\n", "program", "interval", "bare median", "line median",
                "line max", "line median - interval");
    for (const auto* p : profiles) {
        Setup bare = Make(*p, false, log);
        const std::vector<double> b = ReplyEnds(bare);
        bare = {};
        Setup line = Make(*p, true, log);
        const std::vector<double> l = ReplyEnds(line);
        std::printf("    %-14s %6d ms %11.3f ms %11.3f ms %9.3f ms %+19.3f ms\n", p->Program, p->ReadInterval, Median(b),
                    Median(l), Max(l), Median(l) - p->ReadInterval);
    }

    std::printf("\n(b) CPU time with the window open\n");
    {
        Setup s = Make(io6::SensorLinkProfile, true, log);
        io6::Bytes text;
        double cpu0 = CpuMs();
        auto t0 = Clock::now();
        s.host->link.ReadStr(text);
        double took = Ms(Clock::now() - t0);
        double cpu = CpuMs() - cpu0;
        std::printf("    silent ReadStr (pkl_set, bound 768 ms): %.1f ms, cpu %.3f ms = %.3f %%\n", took, cpu,
                    100.0 * cpu / took);
        for (bool open : {true, false}) {
            if (!open)
                s.host->monitor->Window()->hide();
            QEventLoop loop;
            QTimer::singleShot(3000, &loop, &QEventLoop::quit);
            cpu0 = CpuMs();
            t0 = Clock::now();
            loop.exec();
            took = Ms(Clock::now() - t0);
            cpu = CpuMs() - cpu0;
            std::printf("    the event loop idle for 3 s (as app.exec() waits), %s: cpu %.3f ms = %.3f %%\n",
                        open ? "the window open on its 150 ms timer" : "the window closed              ", cpu,
                        100.0 * cpu / took);
        }
    }

    std::printf("\n(c) the program's thread held by one batch of the window (pull, decode, draw)\n");
    {
        Setup s = Make(io6::CardLinkProfile, true, log);
        winlib::LineWindow* w = s.host->monitor->Window();
        io6::LineRecord& rec = s.host->link.Record();
        std::string reply = std::string("\x01\x04\x20", 3) + std::string(32, '\x11');
        const uint16_t crc = io6::ModbusCrc(reply);
        reply += char(crc & 0xFF);
        reply += char(crc >> 8);
        const std::string request("\x01\x04\x40\x00\x00\x10\xE4\x06", 8);
        // An hour of one-second polls, one batch per poll, the view filling up.
        std::vector<double> polls;
        for (int i = 0; i < 3600; ++i) {
            rec.Add(Entry(io6::LineDir::Tx, request));
            rec.Add(Entry(io6::LineDir::Rx, reply));
            polls.push_back(Batch(w));
        }
        std::printf("    a poll's two entries, 3600 batches:   median %.3f ms, max %.3f ms (view %d rows)\n",
                    Median(polls), Max(polls), w->Model()->HeldRows());
        rec.Add(Entry(io6::LineDir::Tx, "e"));
        rec.Add(Entry(io6::LineDir::Rx, std::string(32000, '\x21')));
        std::printf("    a 32000-byte dump:                    %.3f ms\n", Batch(w));
    }
    {
        Setup s = Make(io6::CardLinkProfile, false, log);
        io6::LineRecord& rec = s.host->link.Record();
        const std::string request("\x01\x04\x40\x00\x00\x10\xE4\x06", 8);
        for (size_t i = 0; i < io6::LineRecord::DefaultMaxEntries; ++i)
            rec.Add(Entry(io6::LineDir::Tx, request));
        winlib::LineWindow w(s.host->link, linemon::LineClock::Now(), nullptr, io6::LineRecord::DefaultMaxEntries,
                             io6::LineRecord::DefaultMaxBytes, TablesOf(io6::CardLinkProfile));
        w.show();
        std::vector<double> chunks;
        const auto t0 = Clock::now();
        while (w.Model()->HeldRows() < int(rec.Entries().size()))
            chunks.push_back(Batch(&w));
        std::printf("    opened late on a full record (%zu entries): %zu batches of at most %d, each at most %.3f ms, "
                    "%.1f ms in all\n",
                    rec.Entries().size(), chunks.size(), winlib::LineWindow::PullBudget, Max(chunks),
                    Ms(Clock::now() - t0));
    }
    return 0;
}
