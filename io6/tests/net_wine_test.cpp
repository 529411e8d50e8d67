// The Windows link's network ports (Winsock) under Wine, against ser2net on
// loopback in front of a pseudo-terminal, beside the Linux link on the same
// words (link_script.h): an exchange with 0xFF both ways through each mode,
// the far end's speed after an RFC 2217 open, and a refused connection.
// IO6_WIN_CASES names the Windows build of io6_win_link_cases.exe; without
// it only the Linux half runs.
#include "line.h"
#include "link_script.h"
#include "net_servers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The length is given because the second byte is zero: built from the bare literal, the string
// would stop after the first 0xFF.
const std::string kRequest("\xFF\x00\xFF!", 4);

std::string Reply()
{
    // Bytes 0, 3, 6 and so on up to 198 are 0xFF, 67 of them; the others are their own index, so
    // LF (10), CR (13), XON (17) and XOFF (19) must also pass unchanged.
    std::string r;
    for (int i = 0; i < 200; ++i)
        r += char(i % 3 == 0 ? 0xFF : i);
    return r;
}

// The far end: waits for the request, notes the line's speed, answers.
class Peer {
public:
    Peer()
    {
        thread_ = std::thread([this] {
            uint8_t buf[256];
            // Also ends on stop_, so a link that never sends cannot leave the destructor waiting
            // in join().
            while (!stop_ && line.ReceivedBytes().size() < kRequest.size())
                line.Receive(buf, sizeof buf, 10);
            if (stop_)
                return;
            // Both ends of a pseudo-terminal share one termios, so a second descriptor on the path
            // reads the speed the server set. O_NOCTTY keeps the line from becoming the test's
            // controlling terminal.
            const int fd = ::open(line.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            termios t{};
            ::tcgetattr(fd, &t);
            ::close(fd);
            // Stored before the answer goes out: once the test has read the reply, the speed is
            // there to compare.
            speed = cfgetospeed(&t);
            line.Send(Reply());
            while (!stop_)
                line.Receive(buf, sizeof buf, 10);
        });
    }
    ~Peer()
    {
        // The thread uses line, so it must have ended before the members are destroyed; destroying
        // a thread still joinable would end the program.
        stop_ = true;
        thread_.join();
    }
    devsim::PtyLine line;
    // A termios code such as B19200, not a number of baud. B0 stays if the request never came, and
    // matches neither expected speed.
    std::atomic<speed_t> speed{B0};

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::vector<std::string> Words(const std::string& s)
{
    std::vector<std::string> w;
    std::istringstream in(s);
    for (std::string x; in >> x;)
        w.push_back(x);
    return w;
}

// "key=value" of a printed line.
std::string Field(const std::string& line, const std::string& key)
{
    // The match is tied to the start of a word, so "n" does not find "end=". A value ends at the
    // first space, which is why texts and errors travel as hex.
    for (const auto& w : Words(line))
        if (w.rfind(key + "=", 0) == 0)
            return w.substr(key.size() + 1);
    return "(none)";
}

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

std::vector<std::string> RunWindows(const std::string& exe, const std::string& port, const std::string& words)
{
    const fs::path runner = fs::path(VELMAR_SOURCE_DIR) / "scripts" / "wine-run.sh";
    // The variable stands before the command, so only the child process sees it. If the command
    // cannot be started, the result is empty and the callers' check of the line count fails.
    std::string cmd = "IO6_COM1=" + Quote(port) + " " + Quote(runner.string()) + " " + Quote(exe);
    for (const auto& w : Words(words))
        cmd += " " + Quote(w);
    std::vector<std::string> lines;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, p)) {
            std::string s(buf);
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
                s.pop_back();
            lines.push_back(s);
        }
        ::pclose(p);
    }
    return lines;
}

std::vector<std::string> RunLinux(const std::string& port, const std::string& words)
{
    setenv("IO6_COM1", port.c_str(), 1);
    auto lines = io6::script::Run(Words(words));
    unsetenv("IO6_COM1");
    return lines;
}

class NetWine : public ::testing::TestWithParam<bool> {};

TEST_P(NetWine, ExchangeThroughSer2NetAsOnLinux)
{
    const bool rfc = GetParam();
    const char* exe = std::getenv("IO6_WIN_CASES");
    // Four words but three lines expected: open, writestr and readstr report, in that order. 19200
    // differs from the server's 9600, so the far end shows which of the two won.
    const std::string words = "profile:set open:19200 writestr:" + io6::script::Hex(kRequest) + " readstr";
    // Linux goes first, so its checks are done before a missing Windows build skips the rest.
    for (const bool windows : {false, true}) {
        if (windows && (!exe || !*exe))
            GTEST_SKIP() << "IO6_WIN_CASES names no Windows build of io6_win_link_cases.exe";
        SCOPED_TRACE(windows ? "Windows" : "Linux");
        // Declared before the server, so the server is gone before its line closes. Both are new
        // for each half, which starts the received bytes and the speed afresh.
        Peer peer;
        nettest::Ser2Net server(peer.line.Path(), 9600);
        const std::string port = rfc ? server.RfcUrl() : server.RawUrl();
        const auto lines = windows ? RunWindows(exe, port, words) : RunLinux(port, words);
        ASSERT_EQ(lines.size(), 3u) << (lines.empty() ? std::string("no output") : lines[0]);
        EXPECT_EQ(Field(lines[0], "ok"), "1") << io6::script::Unhex(Field(lines[0], "error"));
        EXPECT_EQ(Field(lines[1], "n"), "4");
        EXPECT_EQ(Field(lines[2], "n"), "200");
        EXPECT_EQ(Field(lines[2], "text"), io6::script::Hex(Reply()));
        EXPECT_EQ(Field(lines[2], "end"), "Interval");
        // Four bytes exactly: 0xFF doubled on a raw connection would arrive as six.
        EXPECT_EQ(peer.line.ReceivedBytes(), kRequest);
        // RFC 2217 set the far end's speed; raw left the server's.
        EXPECT_EQ(peer.speed.load(), rfc ? speed_t(B19200) : speed_t(B9600));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, NetWine, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Rfc2217" : "Raw"); });

TEST(NetWineRefused, ConnectionRefusedSaysSo)
{
    const char* exe = std::getenv("IO6_WIN_CASES");
    if (!exe || !*exe)
        GTEST_SKIP() << "IO6_WIN_CASES names no Windows build of io6_win_link_cases.exe";
    const int free = nettest::FreePort();
    const auto lines = RunWindows(exe, "rfc2217://127.0.0.1:" + std::to_string(free), "profile:set open:9600 readstr");
    // The script goes on after the failed open, so readstr still prints its line, with NoPort as
    // its end.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Field(lines[0], "ok"), "0");
    EXPECT_EQ(io6::script::Unhex(Field(lines[0], "error")),
              "127.0.0.1:" + std::to_string(free) + ": connection refused");
    EXPECT_EQ(Field(lines[1], "end"), "NoPort");
}

}  // namespace
