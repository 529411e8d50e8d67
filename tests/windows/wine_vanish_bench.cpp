// What a far end that vanishes during a read costs the processor under Wine,
// against a far end that merely stays silent for the same read. The Windows
// link (io6_win_link_cases.exe, IO6_WIN_CASES) reads with pkl_set's
// time-outs: a byte comes, then the second read waits its 768 ms while the
// far end either stays silent or closes its side 20 ms in. Printed per run:
// the read's own time (measured in the program), the processor time of the
// program's process (Wine's own code in it included) and of the Wine
// server. Prints its figures; a plain program, not a test.
//   IO6_WIN_CASES=build-win/bin/io6_win_link_cases.exe build/bin/wine_vanish_bench [RUNS]
#include "line.h"

#include <chrono>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

double Ms(const timeval& t)
{
    return t.tv_sec * 1000.0 + t.tv_usec / 1000.0;
}

// Processor time so far of the Wine server of the prefix, in ms: the server
// works in a folder named after the prefix's device and inode.
double ServerMs(const fs::path& prefix)
{
    struct stat st {};
    if (::stat(prefix.c_str(), &st) != 0)
        return 0;
    char id[64];
    std::snprintf(id, sizeof id, "server-%lx-%lx", (unsigned long)st.st_dev, (unsigned long)st.st_ino);
    const long tick = ::sysconf(_SC_CLK_TCK);
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::ifstream comm(e.path() / "comm");
        std::string name;
        if (!(comm >> name) || name.rfind("wineserver", 0) != 0)
            continue;
        std::error_code ec;
        if (fs::read_symlink(e.path() / "cwd", ec).filename() != id)
            continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string field;
        std::vector<std::string> f;
        while (rest >> field)
            f.push_back(field);
        if (f.size() > 12)
            return (std::stod(f[11]) + std::stod(f[12])) * 1000.0 / double(tick);
    }
    return 0;
}

struct Run {
    double readMs = -1;  // the second read, as the program measured it
    double processMs = 0;
    double serverMs = 0;
    double wallMs = 0;
};

Run Once(const std::string& exe, bool vanish)
{
    devsim::PtyLine peer;
    const std::string runner = std::string(VELMAR_SOURCE_DIR) + "/scripts/wine-run.sh";
    const std::string com1 = "VELMAR_WINE_COM1=" + fs::canonical(peer.Path()).string();
    std::vector<std::string> args = {runner, exe, "profile:sensor", "open:9600", "mark", "readstr", "readstr"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e)
        envs.emplace_back(*e);
    envs.push_back(com1);
    std::vector<char*> envp;
    for (auto& e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string out = fs::temp_directory_path() / ("vanish_bench_" + std::to_string(::getpid()) + ".txt");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const fs::path prefix = std::getenv("WINEPREFIX") ? fs::path(std::getenv("WINEPREFIX"))
                                                      : fs::path(exe).parent_path().parent_path() / "wine";
    const double server0 = ServerMs(prefix);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Run r;
    if (posix_spawn(&pid, runner.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0)
        return r;
    posix_spawn_file_actions_destroy(&fa);

    // The far end: the mark, one byte, then silence or a vanished line.
    std::string seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (seen.find('!') == std::string::npos && std::chrono::steady_clock::now() < until) {
        uint8_t buf[64];
        peer.Receive(buf, sizeof buf, 20);
        seen = peer.ReceivedBytes();
    }
    peer.Send("}");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (vanish)
        peer.Vanish();

    int status = 0;
    rusage use{};
    ::wait4(pid, &status, 0, &use);
    r.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    r.processMs = Ms(use.ru_utime) + Ms(use.ru_stime);
    r.serverMs = ServerMs(prefix) - server0;
    std::ifstream printed(out);
    int reads = 0;
    for (std::string line; std::getline(printed, line);) {
        if (line.rfind("readstr", 0) == 0 && ++reads == 2) {
            const size_t at = line.find(" ms=");
            if (at != std::string::npos)
                r.readMs = std::stod(line.substr(at + 4));
        }
    }
    fs::remove(out);
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* exe = std::getenv("IO6_WIN_CASES");
    if (!exe || !*exe) {
        std::fprintf(stderr, "IO6_WIN_CASES must name io6_win_link_cases.exe\n");
        return 2;
    }
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    std::printf("%-9s %10s %14s %12s %10s\n", "far end", "read ms", "process cpu ms", "server cpu ms", "wall ms");
    Once(exe, false);  // the prefix and the server up first
    for (int i = 0; i < runs; ++i) {
        for (bool vanish : {false, true}) {
            const Run r = Once(exe, vanish);
            std::printf("%-9s %10.1f %14.1f %12.1f %10.1f\n", vanish ? "vanished" : "silent", r.readMs, r.processMs,
                        r.serverMs, r.wallMs);
            std::fflush(stdout);
        }
    }
    return 0;
}
