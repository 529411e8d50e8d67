// pkl_set's figures, printed, not asserted:
//  1. an address search over silent addresses with the program's own
//     time-outs, against the bound of 768 ms per silent address, with the CPU
//     time it used. 16 addresses (0..15) keep the run near 12 s; the ratio
//     is the same for the whole sweep of 255 (about 3 min 16 s).
//  2. one sensor read (function 4, input registers 0..3 of the sensor at 7)
//     as pkl_set makes it, beside the same read made by mbpoll (a Modbus
//     master built on libmodbus) and by libmodbus in this process, against
//     the same simulated sensor.
// Options: --silent N (addresses in the sweep), --reads N (reads of each kind).
#include "sensor_protocol.h"

#include "line.h"
#include "sensor_sim.h"

#include <modbus.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double CpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Stats {
    double min = 0, median = 0, max = 0;
    size_t n = 0;
};

Stats Summarise(std::vector<double> v)
{
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.n = v.size();
    s.min = v.front();
    s.max = v.back();
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return s;
}

void PrintStats(const char* what, const Stats& s)
{
    if (s.n == 0) {
        std::printf("  %-44s no successful read\n", what);
        return;
    }
    std::printf("  %-44s median %7.2f ms  (min %.2f, max %.2f, %zu reads)\n", what, s.median, s.min, s.max, s.n);
}

int Arg(int argc, char** argv, const char* name, int def)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    return def;
}

// --- 1. the sweep ---------------------------------------------------------------------------

void Sweep(int silent)
{
    devsim::PtyLine line;  // nothing answers on it
    setenv("IO6_COM1", line.Path().c_str(), 1);
    io6::TComLink link(io6::SensorLinkProfile);
    pkl::TSensorProtocol proto(link);
    link.NCom = 1;
    if (!link.OpenCom(2048, 2048, 9600)) {
        std::printf("sweep: cannot open %s: %s\n", line.Path().c_str(), link.LastError().c_str());
        return;
    }
    const io6::LinkProfile& p = link.Profile();
    const double boundPerAddressMs = double(p.ReadPerByte) * io6::TComLink::StrMax + p.ReadConstant;

    pkl::SearchReports reports;
    int probes = 0;
    reports.ProbeCount = [&](int) { ++probes; };
    reports.NextAddress = [&](int a) {
        if (a >= silent)
            proto.StopSearch();  // the loop ends before probing a
    };
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    proto.Search(reports);
    const double ms = MsSince(t0);
    const double cpu = CpuSeconds() - cpu0;
    const double bound = boundPerAddressMs * probes;

    std::printf("search sweep over %d silent addresses (0..%d), pkl_set's time-outs (%d, %d, %d ms):\n", probes,
                probes - 1, p.ReadInterval, p.ReadPerByte, p.ReadConstant);
    std::printf("  elapsed %.3f s, bound %d x %.0f ms = %.3f s, ratio %.4f\n", ms / 1000, probes,
                boundPerAddressMs, bound / 1000, ms / bound);
    std::printf("  CPU time used %.4f s (%.2f %% of the elapsed time)\n", cpu, 100 * cpu / (ms / 1000));
    std::printf("  a whole sweep of 255 silent addresses at this ratio: %.1f s\n",
                255 * boundPerAddressMs * (ms / bound) / 1000);
    unsetenv("IO6_COM1");
}

// --- 2. one read, three ways -----------------------------------------------------------------

// Runs mbpoll once; its wall time in ms, or a negative value when it failed.
double RunMbpoll(const std::string& path, std::string* output)
{
    const char* argv[] = {"mbpoll", "-m", "rtu", "-a", "7", "-b", "9600", "-P", "none", "-t", "3",
                          "-r", "1", "-c", "4", "-1", path.c_str(), nullptr};
    int out[2];
    if (::pipe(out) < 0)
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, out[1], 2);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    pid_t pid;
    const auto t0 = Clock::now();
    const int rc = posix_spawnp(&pid, "mbpoll", &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return -1;
    }
    std::string text;
    char buf[512];
    for (ssize_t k; (k = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, size_t(k));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double ms = MsSince(t0);
    if (output)
        *output = text;
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && text.find("[4]:") != std::string::npos;
    return ok ? ms : -1;
}

void Reads(int count)
{
    devsim::SensorState state;
    state.Address = 7;
    devsim::Simulator sim(std::make_unique<devsim::Sensor>(state));
    setenv("IO6_COM1", sim.Path().c_str(), 1);

    std::vector<double> ours;
    {
        io6::TComLink link(io6::SensorLinkProfile);
        pkl::TSensorProtocol proto(link);
        link.NCom = 1;
        if (!link.OpenCom(2048, 2048, 9600)) {
            std::printf("read: cannot open %s: %s\n", sim.Path().c_str(), link.LastError().c_str());
            return;
        }
        proto.ReadSensor(7);  // the first exchange of a fresh port
        for (int i = 0; i < count; ++i) {
            const auto t0 = Clock::now();
            const int n = proto.ReadSensor(7).Count;
            const double ms = MsSince(t0);
            if (n == 13)
                ours.push_back(ms);
        }
    }  // closed: the others need the port to themselves

    std::vector<double> mbpoll;
    std::string firstOutput;
    for (int i = 0; i < count; ++i) {
        const double ms = RunMbpoll(sim.Path(), i == 0 ? &firstOutput : nullptr);
        if (ms >= 0)
            mbpoll.push_back(ms);
    }

    std::vector<double> libmodbus;
    if (modbus_t* ctx = modbus_new_rtu(sim.Path().c_str(), 9600, 'N', 8, 1)) {
        modbus_set_slave(ctx, 7);
        if (modbus_connect(ctx) == 0) {
            uint16_t regs[4];
            modbus_read_input_registers(ctx, 0, 4, regs);
            for (int i = 0; i < count; ++i) {
                const auto t0 = Clock::now();
                const int n = modbus_read_input_registers(ctx, 0, 4, regs);
                const double ms = MsSince(t0);
                if (n == 4)
                    libmodbus.push_back(ms);
            }
            modbus_close(ctx);
        }
        modbus_free(ctx);
    }

    std::printf("one sensor read, function 4, input registers 0..3 of the simulated sensor at 7, 9600 baud:\n");
    PrintStats("pkl_set (request, reply, 3 ms of silence)", Summarise(ours));
    PrintStats("mbpoll (a whole run: start, open, read, exit)", Summarise(mbpoll));
    PrintStats("libmodbus master in this process", Summarise(libmodbus));
    if (mbpoll.empty())
        std::printf("  mbpoll said:\n%s\n", firstOutput.c_str());
    std::printf("  the simulator takes about 4 ms of silence to see the end of a request, in every case\n");
    unsetenv("IO6_COM1");
}

}  // namespace

int main(int argc, char** argv)
{
    const int silent = std::clamp(Arg(argc, argv, "--silent", 16), 1, 255);
    const int reads = std::clamp(Arg(argc, argv, "--reads", 20), 1, 1000);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Reads(reads);
    Sweep(silent);
    return 0;
}
