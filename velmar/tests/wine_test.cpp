// The Windows build's velmar.exe under Wine, its COM1 a pseudo-terminal of
// the simulator: one job of each device, the bytes on the line the same as
// the Linux build's. VELMAR_WIN_BIN names the Windows build's bin folder
// (./run test sets it); without it these are skipped.
#include "velmar_run.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "cards_sim.h"
#include "line.h"
#include "modbus_frames.h"
#include "sensor_sim.h"
#include "terminal_sim.h"

namespace {

namespace fs = std::filesystem;

struct Job {
    const char* Name;
    std::function<std::unique_ptr<devsim::Device>()> Device;
    std::vector<std::string> Args;
    const char* Says;  // in what it prints
};

devsim::SensorState At5()
{
    devsim::SensorState s;
    s.Address = 5;
    return s;
}

const Job kJobs[] = {
    {"sensor", [] { return std::make_unique<devsim::Sensor>(At5()); }, {"sensor", "read", "--address", "5"},
     "address 5: ID 5"},
    {"terminal", [] { return std::make_unique<devsim::Terminal>(); }, {"param", "get", "th1"}, "200 400 600"},
    {"cards", [] { return std::make_unique<devsim::CardTerminal>(); }, {"cards", "ids", "--cards", "2"}, "card 2:"},
};

std::string Settled(devsim::Simulator& sim)
{
    size_t n;
    do {
        n = sim.Line().ReceivedBytes().size();
        sim.Line().WaitReceived(n + 1, 300);
    } while (sim.Line().ReceivedBytes().size() != n);
    return sim.Line().ReceivedBytes();
}

TEST(VelmarUnderWine, OneJobOfEachDeviceGoesAsOnLinux)
{
    const char* bin = std::getenv("VELMAR_WIN_BIN");
    if (!bin || !*bin)
        GTEST_SKIP() << "VELMAR_WIN_BIN names no Windows build";
    const fs::path exe = fs::path(bin) / "velmar.exe";
    ASSERT_TRUE(fs::exists(exe)) << exe;
    const std::string wineRun = std::string(VELMAR_SOURCE_DIR) + "/scripts/wine-run.sh";
    for (const Job& job : kJobs) {
        SCOPED_TRACE(job.Name);
        devsim::Simulator lin(job.Device());
        const VelmarResult l = RunVelmar(job.Args, {{"IO6_COM1", lin.Path()}, {"HOME", "/nonexistent"}});
        ASSERT_EQ(l.Status, 0) << l.Err;

        devsim::Simulator win(job.Device());
        char real[PATH_MAX];
        ASSERT_NE(::realpath(win.Path().c_str(), real), nullptr);
        std::vector<std::string> args{exe.string()};
        args.insert(args.end(), job.Args.begin(), job.Args.end());
        const VelmarResult w = RunProgram(wineRun, args, {{"VELMAR_WINE_COM1", real}});
        EXPECT_EQ(w.Status, 0) << w.Err;
        EXPECT_NE(w.Out.find(job.Says), std::string::npos) << w.Out;
        EXPECT_EQ(Hex(Settled(win)), Hex(Settled(lin)));
    }
}

}  // namespace
