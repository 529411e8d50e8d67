// velmar's figures, printed, not asserted:
//  1. from the start of the program to its first byte on the line, beside a
//     bare program that only opens the port with the link and sends the same
//     request (both started the same way, against the same simulated sensor);
//  2. one sensor read end to end (start, open, read, exit), beside mbpoll (a
//     Modbus master built on libmodbus) making the same function-4 read;
//  3. a census over silent addresses against 768 ms per address (the read's
//     bound), and over addresses with a sensor present among them.
// Options: --runs N (runs of 1 and 2), --silent N (addresses of 3; 255 for
// the whole bus, about 3 min 16 s).
#include "line.h"
#include "sensor_sim.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Runs argv to its end with its output thrown away; its wall time in ms, or
// -1 when it could not start or ended with another status than `want`.
double Spawn(const std::vector<std::string>& args, int want = 0)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const auto t0 = Clock::now();
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double ms = MsSince(t0);
    return WIFEXITED(status) && WEXITSTATUS(status) == want ? ms : -1;
}

// From the spawn to the first byte the device received, in ms.
double FirstByte(devsim::Simulator& sim, const std::vector<std::string>& args)
{
    sim.Line().ClearLog();
    const double startMs = sim.Line().SinceOpenMs();
    if (Spawn(args) < 0)
        return -1;
    sim.Line().WaitReceived(1, 2000);
    const auto log = sim.Line().Log();
    return log.empty() ? -1 : log.front().Ms - startMs;
}

double Median(std::vector<double> v)
{
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

devsim::SensorState At(int address)
{
    devsim::SensorState s;
    s.Address = address;
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 20, silent = 16;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--runs"))
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--silent"))
            silent = std::clamp(std::atoi(argv[i + 1]), 2, 255);
    }
    const std::string velmar = VELMAR_EXE, bare = BARE_OPEN_EXE;
    setenv("HOME", "/nonexistent", 1);

    devsim::Simulator sim(std::make_unique<devsim::Sensor>(At(7)));
    const std::string port = sim.Path();

    std::vector<double> v, b;
    for (int i = 0; i < runs; ++i) {
        v.push_back(FirstByte(sim, {velmar, "sensor", "read", "--address", "7", "--port", port}));
        b.push_back(FirstByte(sim, {bare, port}));
    }
    const double mv = Median(v), mb = Median(b);
    std::printf("1. start to the first byte on the line, median of %d runs:\n", runs);
    std::printf("   velmar sensor read   %7.2f ms\n   the bare link's open %7.2f ms\n   difference           %7.2f ms"
                " (goal: within 5 ms)\n",
                mv, mb, mv - mb);

    std::vector<double> vr, mr;
    for (int i = 0; i < runs; ++i) {
        vr.push_back(Spawn({velmar, "sensor", "read", "--address", "7", "--port", port}));
        mr.push_back(Spawn({"mbpoll", "-m", "rtu", "-a", "7", "-b", "9600", "-P", "none", "-t", "3", "-r", "1", "-c",
                            "4", "-1", "-q", port}));
    }
    const double mvr = Median(vr), mmr = Median(mr);
    std::printf("2. one sensor read end to end (start, open, read, exit), median of %d runs:\n", runs);
    std::printf("   velmar sensor read   %7.2f ms\n", mvr);
    if (mmr < 0)
        std::printf("   mbpoll               did not run (is it installed?)\n");
    else
        std::printf("   mbpoll               %7.2f ms\n   ratio                %7.3f (goal: at most 1.0)\n", mmr,
                    mvr / mmr);

    const double bound = 3 + 3 * 255.0;  // the sensor's read time-out for one silent read, ms
    sim.As<devsim::Sensor>().SetFault({devsim::SensorFault::Silent});
    const double quiet = Spawn({velmar, "sensor", "census", "--from", "1", "--to", std::to_string(silent), "--port", port}, 1);
    sim.As<devsim::Sensor>().SetFault({});
    std::printf("3. census of %d silent addresses: %.0f ms, %d x %.0f ms = %.0f ms, ratio %.4f (goal: within 1%%)\n",
                silent, quiet, silent, bound, silent * bound, quiet / (silent * bound));
    // The sensor at 7 among them: it costs one reply, not a time-out. (The
    // census finds it, so it exits 0; a run without a find exits 1.)
    const double present = Spawn({velmar, "sensor", "census", "--from", "1", "--to", std::to_string(silent), "--port", port});
    std::printf("   with the sensor at 7 among them: %.0f ms, %.0f ms less than all silent (a time-out is %.0f ms)\n",
                present, quiet - present, bound);
    return 0;
}
