// devsim: plays a device on a pseudo-terminal for the programs, the tests and
// the demos. Prints the device path, serves until interrupted, and can write
// every byte it received, with its time, to a log.
#include <atomic>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include "devices.h"

namespace {

// Turns the command line into options, builds the chosen device and serves it on its own thread
// until a signal arrives or the line vanishes. The signal handler only sets this flag, which the
// main loop polls every 50 ms. Help, version and finished runs exit with 0, usage errors with 2
// and failures at run time with 1.
std::atomic<bool> g_stop{false};

void OnSignal(int)
{
    g_stop = true;
}

void Usage()
{
    std::cout << "usage: devsim [--device NAME] [--link PATH] [--log FILE] [--echo] [--fault FAULT] [options]\n"
                 "       devsim --help | --version\n"
                 "  --device NAME    terminal (default), sensor or cards\n"
                 "  --link PATH      also make the line reachable as PATH (a symlink)\n"
                 "  --log FILE       write every received byte with its time to FILE\n"
                 "  --echo [part:N]  hand every request back before the reply, as a two-wire\n"
                 "                   converter that hears itself does (part:N: only its first N bytes)\n"
                 "  --fault FAULT    spoil replies: "
              << devsim::FaultHelp() << "\n";
    for (const auto& k : devsim::DeviceKinds())
        std::cout << "\n" << k.Name << ":\n" << k.Help;
}

void WriteLog(const std::string& path, const std::vector<devsim::Received>& log)
{
    std::ofstream out(path, std::ios::trunc);
    for (const auto& r : log) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%10.3f ms ", r.Ms);
        out << stamp;
        // Unsigned matters here: a negative char would widen to FFFFFFF0 instead of F0 and be cut
        // off in the small buffer.
        for (unsigned char c : r.Bytes) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X ", c);
            out << hex;
        }
        out << "\n";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    devsim::Options opts;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        }
        if (a == "--version") {
            std::cout << "devsim " << VELMAR_SUITE_VERSION << "\n";
            return 0;
        }
        if (a.rfind("--", 0) != 0) {
            std::cerr << "devsim: unexpected argument " << a << "\n";
            return 2;
        }
        a = a.substr(2);
        if (auto eq = a.find('='); eq != std::string::npos)
            opts.Values[a.substr(0, eq)] = a.substr(eq + 1);
        else if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0)
            opts.Values[a] = argv[++i];
        else
            opts.Values[a] = "1";
    }
    const std::string name = opts.Get("device", "terminal");
    const devsim::DeviceKind* kind = nullptr;
    for (const auto& k : devsim::DeviceKinds())
        if (k.Name == name)
            kind = &k;
    if (!kind) {
        std::cerr << "devsim: no device named " << name << "\n";
        return 2;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);
    try {
        devsim::Simulator sim(kind->Make(opts));
        if (opts.Has("fault"))
            sim.Line().SetFault(devsim::ParseFault(opts.Get("fault")));
        if (opts.Has("echo"))
            sim.Line().SetEcho(devsim::ParseEcho(opts.Get("echo")));
        if (opts.Has("link"))
            sim.Line().Link(opts.Get("link"));
        std::cout << "devsim: " << name << " on " << sim.Path() << "\n";
        if (opts.Has("link"))
            std::cout << "devsim: also reachable as " << opts.Get("link") << "\n";
        std::cout << "devsim: point a program at it with IO6_COM1=" << (opts.Has("link") ? opts.Get("link") : sim.Path())
                  << "\n"
                  << std::flush;
        while (!g_stop && !sim.Line().Vanished())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sim.Stop();
        if (opts.Has("log"))
            WriteLog(opts.Get("log"), sim.Line().Log());
    } catch (const std::logic_error& e) {
        // A value the option does not take: a usage error, like an unknown option.
        std::cerr << "devsim: " << e.what() << " (devsim --help lists the options)\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "devsim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
