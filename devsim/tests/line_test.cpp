// The simulator's line: faults as the command line names them, and what each
// does to a reply as the program's side of the line sees it.
#include "devices.h"
#include "line.h"
#include "terminal_sim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Each row spells out the whole parsed result: the first number lands in Param, the second in
// PauseMs and the one after "*" in Times. Numbers left out come back as 0, except Times, where -1
// stands for no limit.
TEST(FaultSpec, ParsesWhatTheCommandLineAccepts)
{
    struct Case {
        const char* text;
        devsim::FaultKind kind;
        int param, pause, times;
    } cases[] = {
        {"silent", devsim::FaultKind::Silent, 0, 0, -1},
        {"short:3", devsim::FaultKind::Short, 3, 0, -1},
        {"split:5:200", devsim::FaultKind::Split, 5, 200, -1},
        {"burst:300", devsim::FaultKind::Burst, 300, 0, -1},
        {"garbage*2", devsim::FaultKind::Garbage, 0, 0, 2},
        {"late:250*1", devsim::FaultKind::Late, 250, 0, 1},
        {"vanish", devsim::FaultKind::Vanish, 0, 0, -1},
        {"none", devsim::FaultKind::None, 0, 0, -1},
    };
    for (const auto& c : cases) {
        const devsim::Fault f = devsim::ParseFault(c.text);
        EXPECT_EQ(f.Kind, c.kind) << c.text;
        EXPECT_EQ(f.Param, c.param) << c.text;
        EXPECT_EQ(f.PauseMs, c.pause) << c.text;
        EXPECT_EQ(f.Times, c.times) << c.text;
    }
    EXPECT_THROW(devsim::ParseFault("sometimes"), std::invalid_argument);
    // Values that would take the simulator's memory or time, or mean nothing.
    for (const char* bad : {"burst:99999999999", "burst:100000000", "late:-5", "late:9999999", "short:x",
                            "split:1:9999999", "short:3junk", "silent*0", "silent*", "garbage*x"}) {
        // "burst:100000000" fits in an int, so it has to be refused by a range check and not
        // merely by a failed conversion; "short:3junk" checks that text after a valid number is
        // not ignored.
        EXPECT_THROW(devsim::ParseFault(bad), std::invalid_argument) << bad;
    }
}

// The program's end of the line, raw.
class Program {
public:
    explicit Program(const std::string& path)
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t;
        tcgetattr(fd, &t);
        // Without raw mode the terminal would hold back "hello" until a newline came, and would
        // echo it to the simulator as if the program had sent it.
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    ~Program() { ::close(fd); }
    // Bytes until the line has been quiet for quietMs.
    std::string Read(int quietMs)
    {
        std::string got;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // The wait starts afresh after each chunk, so quietMs bounds the gap between chunks
            // and not the whole read.
            if (::poll(&p, 1, quietMs) <= 0)
                return got;
            char buf[512];
            const ssize_t k = ::read(fd, buf, sizeof buf);
            // After a hang-up poll returns at once, and this is what ends the loop.
            if (k <= 0)
                return got;
            got.append(buf, size_t(k));
        }
    }
    // Owned by the object and closed by its destructor; the tests use it directly to write and
    // poll.
    int fd;
};

TEST(FaultEffect, RepliesAreSpoiltAsAsked)
{
    devsim::PtyLine line;
    Program program(line.Path());

    line.SetFault(devsim::ParseFault("short:2*1"));
    line.Reply("hello");
    EXPECT_EQ(program.Read(50), "he");
    line.Reply("hello");  // the fault was for one reply only
    EXPECT_EQ(program.Read(50), "hello");

    line.SetFault(devsim::ParseFault("silent"));
    line.Reply("hello");
    EXPECT_EQ(program.Read(50), "");

    line.SetFault(devsim::ParseFault("burst:300"));
    line.Reply("}");
    const std::string burst = program.Read(50);
    // Fatal on a mismatch, because the next check indexes into the string.
    ASSERT_EQ(burst.size(), 300u);
    EXPECT_EQ(burst[0], '}');

    line.SetFault(devsim::ParseFault("garbage"));
    // Repeated, since a random byte that only now and then equals the real one could slip through
    // a single try.
    for (int i = 0; i < 50; ++i) {
        line.Reply("}");
        const std::string g = program.Read(20);
        ASSERT_EQ(g.size(), 1u);
        EXPECT_NE(g[0], '}');
    }

    line.SetFault(devsim::ParseFault("split:2:150"));
    // Replies from a second thread so that the pause can be watched while it happens. With 150 ms
    // between the parts, the 60 ms read ends inside the gap with "ab", and the 300 ms read
    // outlasts what is left of it and gets "cd".
    std::thread replier([&] { line.Reply("abcd"); });
    EXPECT_EQ(program.Read(60), "ab");  // quiet for longer than 60 ms in between
    EXPECT_EQ(program.Read(300), "cd");
    replier.join();
}

TEST(FaultEffect, VanishHangsUpTheProgramsSide)
{
    devsim::PtyLine line;
    Program program(line.Path());
    line.SetFault(devsim::ParseFault("vanish"));
    line.Reply("x");
    EXPECT_TRUE(line.Vanished());
    pollfd p{program.fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 200), 1);
    // poll reports POLLHUP although only POLLIN was asked for.
    EXPECT_TRUE(p.revents & POLLHUP);
    uint8_t b[8];
    EXPECT_EQ(line.Receive(b, sizeof b, 10), -1);
}

TEST(LineLog, RecordsEveryByteWithItsTime)
{
    devsim::PtyLine line;
    Program program(line.Path());
    uint8_t b[8];
    ASSERT_EQ(::write(program.fd, "ab", 2), 2);
    ASSERT_EQ(line.Receive(b, sizeof b, 500), 2);
    // Sleeps 30 ms but asks for only 20 ms between the entries below, as the first entry may be
    // stamped a little after its byte was written.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(::write(program.fd, "c", 1), 1);
    ASSERT_EQ(line.Receive(b, sizeof b, 500), 1);
    const auto log = line.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].Bytes, "ab");
    EXPECT_EQ(log[1].Bytes, "c");
    EXPECT_GE(log[1].Ms - log[0].Ms, 20.0);
    EXPECT_EQ(line.ReceivedBytes(), "abc");
}

TEST(Options, NumbersOutOfRangeAreRefused)
{
    devsim::Options o;
    // Too large for a 32-bit int; "12x" below tests trailing text instead, and 255 shows that a
    // sound value still passes.
    o.Values["events"] = "99999999999";
    EXPECT_THROW(devsim::MakeTerminal(o), std::invalid_argument);
    o.Values["events"] = "12x";
    EXPECT_THROW(devsim::MakeTerminal(o), std::invalid_argument);
    o.Values["events"] = "255";
    EXPECT_NO_THROW(devsim::MakeTerminal(o));
    devsim::Options cards;
    cards.Values["short-card"] = "3:99999999999";
    EXPECT_THROW(devsim::MakeCards(cards), std::invalid_argument);
}

// A reader that stopped reading leaves a burst half written; stopping the
// simulator must not wait for it, nor for a long late reply.
TEST(SimulatorStop, EndsAWriteNobodyReadsAndALongPause)
{
    // The burst is far more than a terminal's buffer holds, so with no reader the write stalls;
    // the late reply would take ten minutes.
    for (const char* fault : {"burst:1000000", "late:600000"}) {
        SCOPED_TRACE(fault);
        auto sim = std::make_unique<devsim::Simulator>(std::make_unique<devsim::Terminal>());
        sim->Line().SetFault(devsim::ParseFault(fault));
        Program program(sim->Path());
        ASSERT_EQ(::write(program.fd, "t", 1), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the reply is under way
        // Stop runs on its own thread so that a slow one shows up as a failed check after 5 s.
        auto stopped = std::async(std::launch::async, [&] { sim->Stop(); });
        EXPECT_EQ(stopped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        // The simulator must outlive the Stop call that uses it.
        stopped.wait();
    }
}

// The program itself: a usage error for a value out of range, and SIGTERM
// obeyed in the middle of a burst that nobody reads.
TEST(DevsimProgram, RefusesValuesOutOfRangeAndStopsWhenAsked)
{
    const std::string bin = DEVSIM_BIN;
    // system returns a wait status, from which WEXITSTATUS takes the exit code; 2 is the usage
    // error.
    EXPECT_EQ(WEXITSTATUS(std::system((bin + " --events 99999999999 >/dev/null 2>&1").c_str())), 2);
    EXPECT_EQ(WEXITSTATUS(std::system((bin + " --fault burst:1e9 >/dev/null 2>&1").c_str())), 2);

    // The process id keeps runs at the same time from sharing a link.
    const std::string link = "/tmp/devsim-stop-" + std::to_string(::getpid());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execl(bin.c_str(), bin.c_str(), "--fault", "burst:1000000", "--link", link.c_str(),
                static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit leaves without running the test process's exit
        // handlers in the child.
        _exit(127);
    }
    // The link's appearance is the sign that the simulator is up; waits at most 200 x 20 ms = 4 s.
    for (int i = 0; i < 200 && ::access(link.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        // Stays open until the child has been reaped, so that closing this end cannot be what
        // frees the stuck write.
        Program program(link);
        ASSERT_EQ(::write(program.fd, "t", 1), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(child, SIGTERM);
        int status = -1;
        pid_t done = 0;
        // With WNOHANG, waitpid gives 0 while the child still runs, so this polls for up to 5 s.
        for (int i = 0; i < 250 && done == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            done = ::waitpid(child, &status, WNOHANG);
        }
        if (done == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "devsim did not stop on SIGTERM";
        } else {
            // A process killed by an unhandled SIGTERM fails WIFEXITED, so this passes only if
            // devsim caught the signal and exited with 0.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
    }
    ::unlink(link.c_str());
}

}  // namespace
