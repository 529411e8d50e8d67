// What a lost port's return costs and how soon it is noticed, in cardbuf
// polling every second (figures printed, not asserted; goals in brackets):
//   Wait   processor time of the whole program while the adapter is out,
//          over 10 s with polling on and 10 s with it off, which is the
//          watch's own (under 0.1 % of a core);
//   Back   from the adapter's name being there again to the port open again
//          (ReopenLost's open entry), 20 times;
//   Server the same for a serial server started again, which is tried with
//          a back-off (1 s, 2 s, ...), so its figure is the back-off's.
#include "bench_figures.h"
#include "cards_sim.h"
#include "line.h"
#include "net_servers.h"
#include "velmar_main_420.h"
#include "dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

using cardbuf::TForm1;

namespace {

namespace fs = std::filesystem;
using bench::Clock;

int64_t LastOpenNs(const io6::TComLink& link)
{
    const auto& entries = link.Record().Entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->Dir == io6::LineDir::Open && it->Ok)
            return it->EndNs;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path dir = fs::temp_directory_path() / ("cardbuf_return_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string name = (dir / "ttyUSB0").string();
    auto plug = [&] {
        auto sim = std::make_unique<devsim::Simulator>(std::make_unique<devsim::CardTerminal>(1));
        sim->Line().Link(name);
        return sim;
    };
    auto sim = plug();
    setenv("IO6_COM1", name.c_str(), 1);
    winlib::DialogHook::Install([](const QString&) { return true; });
    auto form = std::make_unique<TForm1>();
    form->ActivateNow();
    form->findChild<QPushButton*>("Button4")->click();
    form->findChild<QPushButton*>("Button2")->click();
    QTest::qWait(1500);

    auto share = [](int ms) {
        const double cpu0 = bench::CpuMs();
        const auto t0 = Clock::now();
        QTest::qWait(ms);
        return 100.0 * (bench::CpuMs() - cpu0) / bench::Ms(Clock::now() - t0);
    };
    // The program's own idle cost, port open and polling off, to set the
    // watch's figures against.
    form->findChild<QPushButton*>("Button3")->click();
    const double base = share(10000);
    form->findChild<QPushButton*>("Button2")->click();
    QTest::qWait(1200);
    std::printf("Idle    port open, polling off: %.3f %% of a core over 10 s (the program's own)\n", base);

    sim->Line().Vanish();
    sim.reset();
    if (!QTest::qWaitFor([&] { return form->Link.PortLost(); }, 3000))
        return 1;
    const double polling = share(10000);
    form->findChild<QPushButton*>("Button3")->click();
    const double idle = share(10000);
    std::printf("Wait    adapter out: %.3f %% of a core with polling on (its ticks), %.3f %% with polling off "
                "(the watch alone; goal under 0.1 %%), over 10 s each\n",
                polling, idle);
    form->findChild<QPushButton*>("Button2")->click();

    std::vector<double> back;
    for (int i = 0; i < 20; ++i) {
        const int64_t pluggedNs = io6::LineClockNs();
        sim = plug();
        if (!QTest::qWaitFor([&] { return !form->Link.PortLost(); }, 5000)) {
            std::printf("Back    the port did not come back\n");
            return 1;
        }
        back.push_back((LastOpenNs(form->Link) - pluggedNs) / 1e6);
        sim->Line().Vanish();
        sim.reset();
        (void)QTest::qWaitFor([&] { return form->Link.PortLost(); }, 3000);
    }
    std::printf("Back    name there again to port open: median %.2f ms, max %.2f ms (20 returns)\n",
                bench::Median(back), bench::Max(back));

    sim = plug();
    (void)QTest::qWaitFor([&] { return !form->Link.PortLost(); }, 5000);
    {
        nettest::Ser2Net server(sim->Path());
        setenv("IO6_COM1", server.RawUrl().c_str(), 1);
        form->findChild<QPushButton*>("Button4")->click();
        QTest::qWait(1200);
        server.Stop();
        if (!QTest::qWaitFor([&] { return form->Link.PortLost(); }, 5000))
            return 1;
        form->findChild<QPushButton*>("Button3")->click();
        const double cpu1 = bench::CpuMs();
        const auto t1 = Clock::now();
        QTest::qWait(20000);
        const double ms1 = bench::Ms(Clock::now() - t1);
        const int64_t startedNs = io6::LineClockNs();
        server.Restart(sim->Path());
        if (!QTest::qWaitFor([&] { return !form->Link.PortLost(); }, 60000)) {
            std::printf("Server  the server's port did not come back\n");
            return 1;
        }
        std::printf("Server  waiting, polling off: %.3f %% of a core over %.0f ms; restarted to port open: %.0f ms "
                    "(the back-off's next try)\n",
                    100.0 * (bench::CpuMs() - cpu1) / ms1, ms1, (LastOpenNs(form->Link) - startedNs) / 1e6);
    }
    form.reset();
    sim.reset();
    fs::remove_all(dir);
    return 0;
}
