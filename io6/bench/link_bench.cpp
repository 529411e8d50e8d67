// How closely the link keeps its read time-outs, and what waiting costs.
//   (a) how long after the last reply byte ReadStr returns, for read
//       intervals of 3, 25 and 125 ms (goal: within 1 ms of the interval at
//       the median);
//   (b) how long a silent ReadStr takes against its bound (per byte x 255 +
//       constant) for each program's time-outs;
//   (c) the CPU time spent during a silent 768 ms read (goal: under 1 % of
//       the wall time).
// Runs on a pseudo-terminal; "--quick" leaves out the 32 s silent read.
#include "bench_figures.h"
#include "link.h"
#include "line.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using bench::Clock;
using bench::CpuMs;
using bench::Max;
using bench::Median;
using bench::Ms;


io6::TComLink* Open(const io6::LinkProfile& p, devsim::PtyLine& peer)
{
    setenv("IO6_COM1", peer.Path().c_str(), 1);
    auto* link = new io6::TComLink(p);
    if (!link->OpenCom(2048, 2048, 9600)) {
        std::fprintf(stderr, "cannot open %s: %s\n", peer.Path().c_str(), link->LastError().c_str());
        std::exit(1);
    }
    return link;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const io6::LinkProfile* profiles[] = {&io6::SensorLinkProfile, &io6::SetLinkProfile, &io6::EventLinkProfile};

    std::printf("(a) end of a reply: time from the last byte to ReadStr's return, 25 replies each\n");
    std::printf("    %-14s %9s %12s %12s %12s\n", "program", "interval", "median", "min", "max");
    for (const auto* p : profiles) {
        devsim::PtyLine peer;
        std::unique_ptr<io6::TComLink> link(Open(*p, peer));
        std::vector<double> after;
        for (int i = 0; i < 25; ++i) {
            std::atomic<int64_t> lastByte{0};
            std::thread talker([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                peer.Send("0123456789");
                lastByte = Clock::now().time_since_epoch().count();
            });
            io6::Bytes text;
            link->ReadStr(text);
            const auto done = Clock::now();
            talker.join();
            after.push_back(Ms(done - Clock::time_point(Clock::duration(lastByte.load()))));
        }
        std::printf("    %-14s %6d ms %9.3f ms %9.3f ms %9.3f ms   (median %+.3f ms from the interval)\n",
                    p->Program, p->ReadInterval, Median(after), *std::min_element(after.begin(), after.end()),
                    *std::max_element(after.begin(), after.end()), Median(after) - p->ReadInterval);
    }

    std::printf("\n(b) silent ReadStr against its bound, (c) CPU time while waiting\n");
    std::printf("    %-14s %10s %12s %8s %12s %8s\n", "program", "bound", "took", "ratio", "cpu", "cpu/wall");
    for (const auto* p : profiles) {
        const int bound = p->ReadPerByte * 255 + p->ReadConstant;
        if (quick && bound > 10000) {
            std::printf("    %-14s %7d ms   (left out with --quick)\n", p->Program, bound);
            continue;
        }
        devsim::PtyLine peer;
        std::unique_ptr<io6::TComLink> link(Open(*p, peer));
        io6::Bytes text;
        const double cpu0 = CpuMs();
        const auto t0 = Clock::now();
        link->ReadStr(text);
        const double took = Ms(Clock::now() - t0);
        const double cpu = CpuMs() - cpu0;
        std::printf("    %-14s %7d ms %9.1f ms %8.4f %9.3f ms %7.3f %%\n", p->Program, bound, took, took / bound, cpu,
                    100.0 * cpu / took);
    }
    return 0;
}
