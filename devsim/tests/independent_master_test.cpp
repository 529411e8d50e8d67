// The simulated sensor against a Modbus master that is not ours (Debian's
// mbpoll): a poll of an empty address, then one of the sensor's, answered
// at once with its four registers.
#include "line.h"
#include "sensor_sim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct MbpollRun {
    bool started = false;
    int status = -1;
    std::string output;
};

// mbpoll once: input registers 1 to 4 (its numbering) of one slave, 9600 8N1,
// 0.5 s time-out.
MbpollRun Mbpoll(const std::string& path, int address)
{
    const std::string a = std::to_string(address);
    std::vector<const char*> argv{"mbpoll", "-m", "rtu", "-a", a.c_str(), "-b", "9600", "-P", "none", "-t", "3",
                                  "-r", "1", "-c", "4", "-o", "0.5", "-1", path.c_str(), nullptr};
    MbpollRun r;
    int out[2];
    if (::pipe(out) < 0)
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, out[1], 2);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    pid_t pid;
    const int rc = posix_spawnp(&pid, "mbpoll", &fa, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return r;
    }
    r.started = true;
    char buf[512];
    for (ssize_t k; (k = ::read(out[0], buf, sizeof buf)) > 0;)
        r.output.append(buf, size_t(k));
    ::close(out[0]);
    ::waitpid(pid, &r.status, 0);
    return r;
}

bool Answered(const MbpollRun& r)
{
    return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0 && r.output.find("[4]:") != std::string::npos;
}

TEST(IndependentMaster, PollsTheSensorAtAnEvenAddressAfterAnEmptyOne)
{
    for (int at : {2, 10}) {
        SCOPED_TRACE("sensor at " + std::to_string(at));
        devsim::SensorState s;
        s.Address = at;
        devsim::Simulator sim(std::make_unique<devsim::Sensor>(s));

        const MbpollRun empty = Mbpoll(sim.Path(), at + 1);
        if (!empty.started)
            GTEST_SKIP() << "mbpoll is not installed (Debian: mbpoll)";
        EXPECT_FALSE(Answered(empty)) << empty.output;

        const MbpollRun ours = Mbpoll(sim.Path(), at);
        ASSERT_TRUE(Answered(ours)) << ours.output;
        // Identifier and speed code, gas and status, concentration, thresholds.
        for (const std::string& reg : {"[1]: \t" + std::to_string(at * 256 + 8), std::string("[2]: \t256"),
                                       std::string("[3]: \t42"), std::string("[4]: \t5170")})
            EXPECT_NE(ours.output.find(reg), std::string::npos) << reg << " in\n" << ours.output;
    }
}

}  // namespace
