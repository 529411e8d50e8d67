// A program's window on Windows against its simulated device, beside the
// same window on Linux: the session of window_scene.cpp runs here against
// the device on a pseudo-terminal, then the Windows build runs it under Wine
// (<program>_win_window_tests.exe --scene) with the prefix's COM1 leading to
// a fresh device of the same kind. Both windows must show the same, and
// both devices must have received the same bytes, of which the first
// requests are checked here as the device's protocol has them.
// Built once per program, like window_scene.cpp.
//
// VELMAR_WIN_BIN names the Windows build's bin folder (./run test sets it);
// without it the Windows half is skipped.
#include "window_scene.h"

#include "line.h"
#if defined(SCENE_VELMAR_EVENT) || defined(SCENE_VELMAR_SET)
#include "terminal_sim.h"
#elif defined(SCENE_CARDBUF)
#include "cards_sim.h"
#else
#include "sensor_sim.h"
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::unique_ptr<devsim::Device> MakeDevice()
{
#if defined(SCENE_VELMAR_EVENT)
    auto t = std::make_unique<devsim::Terminal>();
    t->SetEvents(devsim::SampleLog(5, 3));
    // A stopped clock, so that both sessions read the same time.
    t->FreezeClock({0x45, 0x30, 0x12, 0x01, 0x25, 0x12, 0x23});
    return t;
#elif defined(SCENE_VELMAR_SET)
    return std::make_unique<devsim::Terminal>();
#elif defined(SCENE_CARDBUF)
    auto c = std::make_unique<devsim::CardTerminal>(1);
    c->SetFrozen(true);
    return c;
#else
    return std::make_unique<devsim::Sensor>();
#endif
}

std::string Hex(const std::string& bytes)
{
    std::string s;
    char buf[4];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
    }
    return s;
}

struct Outcome {
    std::vector<std::string> lines;
    std::string received;
};

// What the device received once the line has been quiet for a while.
std::string Settled(devsim::PtyLine& line)
{
    std::string last = line.ReceivedBytes();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::string now = line.ReceivedBytes();
        if (now == last)
            return now;
        last = now;
    }
}

Outcome OnLinux()
{
    devsim::Simulator sim(MakeDevice());
    ::setenv("IO6_COM1", sim.Path().c_str(), 1);
    Outcome o;
    o.lines = winscene::Run();
    ::unsetenv("IO6_COM1");
    o.received = Settled(sim.Line());
    return o;
}

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

Outcome OnWindows(const fs::path& exe)
{
    devsim::Simulator sim(MakeDevice());
    const fs::path runner = fs::path(VELMAR_SOURCE_DIR) / "scripts" / "wine-run.sh";
    const std::string cmd = "VELMAR_WINE_COM1=" + Quote(fs::canonical(sim.Path()).string()) + " " +
                            Quote(runner.string()) + " " + Quote(exe.string()) + " --scene";
    Outcome o;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, p)) {
            std::string s(buf);
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
                s.pop_back();
            o.lines.push_back(s);
        }
        EXPECT_EQ(::pclose(p), 0) << cmd;
    }
    o.received = Settled(sim.Line());
    return o;
}

// The first requests as the protocol has them (hex), and the last.
void MeetsTheProtocol(const std::string& received)
{
    const std::string hex = Hex(received);
#if defined(SCENE_VELMAR_EVENT)
    EXPECT_EQ(received, "tquqe");  // probe, count, clock, count and dump
#elif defined(SCENE_VELMAR_SET)
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0], 't');  // the probe first
#elif defined(SCENE_CARDBUF)
    EXPECT_EQ(hex.substr(0, 16), "010430030008" "0ECC");  // identifier of card 1
    EXPECT_NE(hex.find("0104410000" "10E5FA"), std::string::npos);  // buffer of card 2
    EXPECT_EQ(hex.substr(hex.size() - 16), "010630150001" "56CE");  // the closing write
#else
    EXPECT_EQ(hex.substr(0, 4), "0004");  // the search probes address 0 first
    EXPECT_EQ(hex.substr(hex.size() - 16, 4), "0104");  // and reads the sensor at 1
#endif
}

TEST(WindowsWindow, TheSessionGoesAsOnLinuxAndReachesTheDevice)
{
    const Outcome lin = OnLinux();
    MeetsTheProtocol(lin.received);
    ASSERT_FALSE(lin.lines.empty());
    for (const auto& l : lin.lines)
        std::printf("  linux: %s\n", l.c_str());

    const char* bin = std::getenv("VELMAR_WIN_BIN");
    if (!bin || !*bin)
        GTEST_SKIP() << "VELMAR_WIN_BIN names no Windows build";
    const fs::path exe = fs::path(bin) / (std::string(winscene::Program()) + "_win_window_tests.exe");
    ASSERT_TRUE(fs::exists(exe)) << exe;
    const Outcome win = OnWindows(exe);
    EXPECT_EQ(win.lines, lin.lines);
    EXPECT_EQ(Hex(win.received), Hex(lin.received));
    MeetsTheProtocol(win.received);
}

}  // namespace
