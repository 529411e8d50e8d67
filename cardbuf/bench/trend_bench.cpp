// The trend's figures, printed, not asserted (the goals in brackets):
//   Day        a simulated day of one-second ticks fed straight to the
//              model: what it holds and the heap it takes, hour by hour
//              (bounded: flat after the first 65 minutes);
//   Add, View  one tick added to a full model, and the thinned view of a
//              60-minute span;
//   Frame      the trend window with a full 60-minute span of sixteen
//              series drawn offscreen into an image, with and without the
//              data update before it (under 16 ms a frame), and the same for
//              a card that answers every other tick (48 lines a column);
//   Tick       against the simulated terminal, the polling's own timer:
//              how late each request goes out against the one-second
//              schedule and how long the form's tick takes, without the
//              trend and with it open and recording (no more than 1 ms
//              later with the trend).
// "--quick" shortens the tick runs; other options are Google Benchmark's.
#include "bench_figures.h"
#include "cards_sim.h"
#include "line.h"
#include "trend_window.h"
#include "velmar_main_420.h"
#include "application.h"
#include "timer.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QtCharts/QChartView>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

using cardbuf::TForm1;
using cardbuf::TrendWindow;

namespace {

using bench::Clock;
using bench::CpuMs;
using bench::Max;
using bench::Median;
using bench::Ms;

using cardbuf::TickSample;
using cardbuf::TrendModel;

bool g_quick = false;

const Clock::time_point kOrigin = Clock::now();

// The tick of second t as the form hands it on: the simulated terminal's
// moving buffer, a card change every ten minutes, a silent card now and then.
TickSample Sample(int64_t t, int everySilent = 97, Clock::time_point origin = kOrigin)
{
    TickSample s;
    s.Mono = origin + std::chrono::seconds(t);
    s.Wall = std::chrono::system_clock::now();
    s.CardNo = int32_t(1 + t / 600 % 8);
    s.Count = everySilent > 0 && t % everySilent == 0 ? 0 : 37;
    s.HasRow = true;
    const devsim::CardTerminal::Buffer words = devsim::CardTerminal::SampleBuffer(s.CardNo, t);
    for (int k = 0; k < 16; ++k) {
        s.Words[size_t(k)] = words[size_t(k)];
        s.Texts[size_t(k)] = cardbuf::BufferCellText(words[size_t(k)]);
    }
    return s;
}

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

void BM_Day(benchmark::State& state)
{
    for (auto _ : state) {
        const size_t heap0 = HeapInUse();
        auto model = std::make_unique<TrendModel>(kOrigin);
        size_t mostRows = 0, mostBytes = 0, heapAt2h = 0, heapMost = 0;
        std::printf("    Day: hour  points  model bytes  heap growth\n");
        const auto t0 = Clock::now();
        for (int64_t t = 1; t <= 24 * 3600; ++t) {
            model->Add(Sample(t));
            mostRows = std::max(mostRows, model->Rows().size());
            mostBytes = std::max(mostBytes, model->MemoryBytes());
            if (t % 3600 == 0) {
                const size_t heap = HeapInUse() - heap0;
                heapMost = std::max(heapMost, heap);
                if (t == 2 * 3600)
                    heapAt2h = heap;
                if (t / 3600 <= 3 || t / 3600 % 6 == 0)
                    std::printf("         %4lld  %6zu  %11zu  %11zu\n", (long long)(t / 3600), model->Rows().size(),
                                model->MemoryBytes(), heap);
            }
        }
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        state.counters["points_most"] = double(mostRows);
        state.counters["model_bytes_most"] = double(mostBytes);
        state.counters["heap_at_2h"] = double(heapAt2h);
        state.counters["heap_most"] = double(heapMost);
        state.counters["day_fed_in_s"] = secs;
    }
}
BENCHMARK(BM_Day)->Iterations(1)->Unit(benchmark::kMillisecond);

std::unique_ptr<TrendModel> FullModel(int everySilent = 97)
{
    auto m = std::make_unique<TrendModel>(kOrigin);
    for (int64_t t = 1; t <= 2 * 3600; ++t)
        m->Add(Sample(t, everySilent));
    return m;
}

void BM_Add(benchmark::State& state)
{
    auto m = FullModel();
    int64_t t = 2 * 3600;
    for (auto _ : state)
        m->Add(Sample(++t));
}
BENCHMARK(BM_Add);

void BM_View60min(benchmark::State& state)
{
    auto m = FullModel();
    const double to = m->LastSeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(m->Window(to - 3600, to, 400, TrendWindow::MaxLines));
}
BENCHMARK(BM_View60min)->Unit(benchmark::kMicrosecond);

// The trend window as it stands after an hour of polling, span 60 minutes.
struct FullTrend {
    explicit FullTrend(int everySilent)
    {
        owner.resize(10, 10);
        trend = new TrendWindow(&owner, kOrigin);
        trend->resize(900, 560);
        trend->show();
        (void)QTest::qWaitForWindowExposed(trend);
        trend->SetSpan(60);
        for (int64_t t = 1; t <= 3600; ++t)
            trend->Tick(Sample(t, everySilent));
        trend->Redraw();
        QCoreApplication::processEvents();
        image = QImage(trend->ChartView()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    void Frame()
    {
        QPainter p(&image);
        trend->ChartView()->render(&p);
    }
    QWidget owner;
    TrendWindow* trend;
    QImage image;
};

void BM_Frame60min(benchmark::State& state)
{
    FullTrend f(int(state.range(0)));
    f.Frame();
    for (auto _ : state)
        f.Frame();
    state.counters["lines_per_column"] = double(f.trend->LastView().Lines.size());
    state.counters["points_per_column"] = [&] {
        size_t n = 0;
        for (const auto& l : f.trend->LastView().Lines)
            n += l.Points[0].size();
        return double(n);
    }();
}
BENCHMARK(BM_Frame60min)->Arg(0)->Arg(97)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_RedrawAndFrame60min(benchmark::State& state)
{
    FullTrend f(int(state.range(0)));
    int64_t t = 3600;
    for (auto _ : state) {
        f.trend->Tick(Sample(++t, int(state.range(0))));
        f.trend->Redraw();
        f.Frame();
    }
}
BENCHMARK(BM_RedrawAndFrame60min)->Arg(0)->Arg(97)->Arg(2)->Unit(benchmark::kMillisecond);

// --- the tick against the simulated terminal ---------------------------------------

struct TickRun {
    std::vector<double> late;   // ms each request went out after its second
    std::vector<double> tick;   // ms the form's tick took
    std::vector<double> inner;  // ms of it spent in the trend
};


TickRun Poll(int ticks, bool withTrend)
{
    devsim::Simulator sim(std::make_unique<devsim::CardTerminal>(1));
    setenv("IO6_COM1", sim.Path().c_str(), 1);
    TForm1 form;
    form.show();
    form.ActivateNow();
    form.findChild<QPushButton*>("Button4")->click();
    const std::string csv = (std::filesystem::temp_directory_path() /
                             ("cardbuf_bench_" + std::to_string(getpid()) + ".csv")).string();
    TickRun run;
    TrendWindow* trend = nullptr;
    if (withTrend) {
        // Open as after an hour of polling: a full span to draw.
        const Clock::time_point hourAgo = Clock::now() - std::chrono::seconds(3600);
        trend = new TrendWindow(&form, hourAgo);
        trend->resize(900, 560);
        trend->show();
        trend->SetSpan(60);
        for (int64_t t = 1; t < 3600; ++t)
            trend->Tick(Sample(t, 97, hourAgo));
        trend->StartRecording(QString::fromStdString(csv));
        form.OnStop = [trend] { trend->Stopped(); };
        form.OnTick = [&run, trend](const TickSample& s) {
            const auto t0 = Clock::now();
            trend->Tick(s);
            run.inner.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        };
    }
    // The form's tick, timed from outside.
    auto* timer = form.findChild<winlib::TTimer*>("Timer1");
    auto tick = timer->OnTimer;
    timer->OnTimer = [&run, tick] {
        const auto t0 = Clock::now();
        tick();
        run.tick.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    };
    sim.Line().ClearLog();
    form.findChild<QPushButton*>("Button2")->click();
    while (int(run.tick.size()) < ticks)
        QTest::qWait(50);
    form.findChild<QPushButton*>("Button3")->click();

    // When each request's first byte came, against a one-second schedule
    // from the first.
    std::vector<double> starts;
    size_t bytes = 0;
    for (const devsim::Received& r : sim.Line().Log()) {
        if (bytes % 8 == 0)
            starts.push_back(r.Ms);
        bytes += r.Bytes.size();
    }
    // Against the earliest of them, so that a late first request does not
    // make the others look early.
    double earliest = 0;
    for (size_t i = 0; i < starts.size(); ++i)
        earliest = std::min(earliest, starts[i] - starts[0] - 1000.0 * double(i));
    for (size_t i = 0; i < starts.size(); ++i)
        run.late.push_back(starts[i] - starts[0] - 1000.0 * double(i) - earliest);
    if (trend)
        trend->StopRecording();
    std::filesystem::remove(csv);
    return run;
}

void BM_Tick(benchmark::State& state)
{
    const bool withTrend = state.range(0) != 0;
    const int ticks = g_quick ? 6 : 20;
    for (auto _ : state) {
        const TickRun r = Poll(ticks, withTrend);
        state.counters["late_median_ms"] = Median(r.late);
        state.counters["late_max_ms"] = Max(r.late);
        state.counters["tick_median_ms"] = Median(r.tick);
        state.counters["tick_max_ms"] = Max(r.tick);
        if (withTrend) {
            state.counters["in_trend_median_ms"] = Median(r.inner);
            state.counters["in_trend_max_ms"] = Max(r.inner);
        }
    }
}
BENCHMARK(BM_Tick)->ArgName("trend")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            g_quick = true;
        else
            args.push_back(argv[i]);
    }
    int n = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    winlib::THeadlessApplication app(n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
