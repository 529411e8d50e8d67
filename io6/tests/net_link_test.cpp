// The link on network ports against Debian's ser2net on loopback, in front
// of a pseudo-terminal whose far end is a simulated device or a test peer:
// each program's exchange through both modes, byte for byte as on the local
// port; the far end's line after an RFC 2217 open; 0xFF both ways; a server
// stopped mid-read; a refused connection; replies in delayed pieces.
#include "link.h"
#include "line.h"
#include "line_decode.h"
#include "cards_sim.h"
#include "devices.h"
#include "net_port.h"
#include "net_servers.h"
#include "port_choice.h"
#include "sensor_sim.h"
#include "terminal.h"
#include "terminal_sim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double ThreadCpuMs()
{
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

// What the far end has received within timeoutMs, stopping once it has want bytes.
std::string Take(devsim::PtyLine& peer, size_t want, int timeoutMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t buf[512];
    while (peer.ReceivedBytes().size() < want && Clock::now() < until)
        peer.Receive(buf, sizeof buf, 10);
    return peer.ReceivedBytes();
}

std::string Hex(const std::string& bytes)
{
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : bytes) {
        s += d[c >> 4];
        s += d[c & 15];
        s += ' ';
    }
    return s;
}

class NetLink : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (int n = 1; n <= 8; ++n) {
            unsetenv(("IO6_COM" + std::to_string(n)).c_str());
            io6::SetPortChoice(n, "");
        }
    }
    static void Point(const std::string& where) { setenv("IO6_COM1", where.c_str(), 1); }

    // The far end's terminal settings, as the server left them.
    static termios FarEnd(const std::string& path)
    {
        termios t{};
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::tcgetattr(fd, &t);
        ::close(fd);
        return t;
    }
};

// --- one exchange of each program, local and through each mode ------------------

struct Exchange {
    const char* Name;
    const io6::LinkProfile* Profile;
    std::function<std::unique_ptr<devsim::Device>()> Make;
    // Runs the program's requests; what each read gave, as text.
    std::function<std::string(io6::TComLink&)> Run;
};
// Its name in the test's name, not its bytes (the same in every build).
void PrintTo(const Exchange& c, std::ostream* os) { *os << c.Name; }

std::string Read(io6::TComLink& link)
{
    io6::Bytes text;
    const int n = link.ReadStr(text);
    return std::to_string(n) + ": " + Hex(text) + "| ";
}

const Exchange kExchanges[] = {
    {"velmar_event", &io6::EventLinkProfile, [] { return devsim::MakeTerminal(devsim::Options{}); },
     [](io6::TComLink& l) {
         int n = 0;
         std::string s = io6::Probe(l, n) == io6::ProbeResult::Terminal ? "terminal " : "no terminal ";
         io6::Bytes reply;
         io6::EventCount(l, reply);
         s += "count " + Hex(reply);
         const int dump = io6::EventDump(l);
         const std::string bulk(l.BulkBuf.begin(), l.BulkBuf.begin() + dump);
         return s + "| dump " + std::to_string(dump) + ": " + Hex(bulk);
     }},
    {"velmar_set", &io6::SetLinkProfile, [] { return std::make_unique<devsim::Terminal>(); },
     [](io6::TComLink& l) {
         l.WriteStr("y");  // the address block
         return Read(l);
     }},
    {"cardbuf", &io6::CardLinkProfile, [] { return std::make_unique<devsim::CardTerminal>(1); },
     [](io6::TComLink& l) {
         l.DevAddr = 1;
         l.ModbusReadInput(0x3003, 8);  // card 1's identifier
         return Read(l);
     }},
    {"pkl_set", &io6::SensorLinkProfile,
     [] {
         devsim::SensorState s;
         s.Address = 5;
         return std::make_unique<devsim::Sensor>(s);
     },
     [](io6::TComLink& l) {
         l.DevAddr = 5;
         l.ModbusReadInput(0, 4);  // the sensor's four registers
         return Read(l);
     }},
};

class NetExchange : public NetLink, public ::testing::WithParamInterface<Exchange> {};

TEST_P(NetExchange, GoesAsOnTheLocalPortThroughBothModes)
{
    const Exchange& x = GetParam();
    devsim::Simulator sim(x.Make());

    auto session = [&](const std::string& where, std::string& sent) {
        Point(where);
        sim.Line().ClearLog();
        io6::TComLink link(*x.Profile);
        EXPECT_TRUE(link.OpenCom(2048, 2048, 9600)) << where << ": " << link.LastError();
        const std::string got = x.Run(link);
        link.CloseCom();
        sent = sim.Line().ReceivedBytes();
        return got;
    };
    std::string sentLocal;
    const std::string local = session(sim.Path(), sentLocal);
    ASSERT_NE(local.find_first_not_of("0: |"), std::string::npos) << local;
    for (const bool rfc : {true, false}) {
        nettest::Ser2Net server(sim.Path());
        std::string sent;
        EXPECT_EQ(session(rfc ? server.RfcUrl() : server.RawUrl(), sent), local) << (rfc ? "rfc2217" : "socket");
        EXPECT_EQ(sent, sentLocal) << (rfc ? "rfc2217" : "socket");
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, NetExchange, ::testing::ValuesIn(kExchanges),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- the line, the bytes, the open entry ----------------------------------------

TEST_F(NetLink, Rfc2217SetsTheFarEndsLineAndRawLeavesItToTheServer)
{
    devsim::PtyLine peer;
    nettest::Ser2Net server(peer.Path(), 9600);
    const std::pair<int, speed_t> speeds[] = {{1200, B1200}, {19200, B19200}, {57600, B57600}};
    for (const auto& [baud, speed] : speeds) {
        SCOPED_TRACE(baud);
        Point(server.RfcUrl());
        io6::TComLink link(io6::SetLinkProfile);
        ASSERT_TRUE(link.OpenCom(2048, 2048, baud)) << link.LastError();
        const termios t = FarEnd(peer.Path());
        EXPECT_EQ(cfgetospeed(&t), speed);
        EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    }
    // Raw: the speed the program asks for goes nowhere; the server's stays.
    nettest::Ser2Net rawServer(peer.Path(), 9600);
    Point(rawServer.RawUrl());
    io6::TComLink link(io6::SetLinkProfile);
    ASSERT_TRUE(link.OpenCom(2048, 2048, 19200)) << link.LastError();
    peer.ClearLog();
    ASSERT_EQ(link.WriteStr("t"), 1);
    ASSERT_EQ(Take(peer, 1, 3000), "t");  // the server has the line open by now
    const termios t = FarEnd(peer.Path());
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
}

TEST_F(NetLink, OpenEntryNamesTheAddressTheModeAndTheSlack)
{
    devsim::PtyLine peer;
    nettest::Ser2Net server(peer.Path());
    for (const std::string& url : {server.RfcUrl(), server.RawUrl()}) {
        SCOPED_TRACE(url);
        Point(url);
        io6::TComLink link(io6::CardLinkProfile);
        ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
        EXPECT_TRUE(link.NetworkPort());
        EXPECT_EQ(link.OpenDevice(), url);
        const io6::LineEntry& e = link.Record().Entries().back();
        EXPECT_EQ(e.Device, url);
        const bool rfc = url.rfind("rfc2217", 0) == 0;
        const char* mode = rfc ? "RFC 2217: the server set 9600 baud, 8N1" : "raw TCP: the line settings are the server's";
        EXPECT_NE(e.Text.find(mode), std::string::npos) << e.Text;
        EXPECT_NE(e.Text.find("read interval 25 ms + 50 ms network slack"), std::string::npos) << e.Text;
        EXPECT_NE(e.Text.find("RTS is switched by the server's converter"), std::string::npos) << e.Text;
        // As the Line window and the --line-log show it.
        linemon::LineDecoder decoder(linemon::PlainProtocol(io6::CardLinkProfile));
        const linemon::LineRow row = decoder.Decode(e);
        EXPECT_NE(row.Meaning.find("open COM1 (" + url + ") at 9600 baud: open"), std::string::npos) << row.Meaning;
        EXPECT_NE(row.Meaning.find("network slack"), std::string::npos) << row.Meaning;
    }
}

TEST_F(NetLink, BytesFFGoBothWaysUnchanged)
{
    // Every byte value, and 0xFF before each of the Telnet commands.
    std::string request;
    for (int b = 0xF0; b <= 0xFF; ++b)
        request += std::string("\xFF", 1) + char(b);
    for (int b = 0; b < 256 && request.size() < 255; ++b)
        request += char(b);
    const std::string reply(255, '\xFF');
    devsim::PtyLine peer;
    for (const bool rfc : {true, false}) {
        SCOPED_TRACE(rfc ? "rfc2217" : "socket");
        nettest::Ser2Net server(peer.Path());
        Point(rfc ? server.RfcUrl() : server.RawUrl());
        io6::TComLink link(io6::SetLinkProfile);
        ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
        peer.ClearLog();
        ASSERT_EQ(link.WriteStr(request), 255);
        EXPECT_EQ(Take(peer, 255, 3000), request);
        peer.Send(reply);
        io6::Bytes text;
        EXPECT_EQ(link.ReadStr(text), 255);
        EXPECT_EQ(text, reply);
        peer.Send(std::string("\x01\xFF\xFF\x02\xFF", 5));
        EXPECT_EQ(link.ReadStr(text), 5);
        EXPECT_EQ(text, std::string("\x01\xFF\xFF\x02\xFF", 5));
    }
}

// --- time ----------------------------------------------------------------------

TEST_F(NetLink, ReplyEndsOneIntervalAndTheSlackAfterItsLastByteAndSilenceLastsTheTotal)
{
    devsim::PtyLine peer;
    nettest::Ser2Net server(peer.Path());
    Point(server.RawUrl());
    io6::TComLink link(io6::SensorLinkProfile);
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
    std::atomic<int64_t> lastSent{0};
    std::thread talker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        lastSent = Clock::now().time_since_epoch().count();
        peer.Send("0123456789");
    });
    io6::Bytes text;
    EXPECT_EQ(link.ReadStr(text), 10);
    const auto done = Clock::now();
    talker.join();
    const double after =
        std::chrono::duration<double, std::milli>(done - Clock::time_point(Clock::duration(lastSent.load()))).count();
    EXPECT_GE(after, double(io6::SensorLinkProfile.ReadInterval + io6::NetReadSlackMs) - 1);
    EXPECT_LT(after, 1000.0);
    EXPECT_EQ(link.Record().Entries().back().End, io6::LineEnd::Interval);

    // Nothing at all: the program's own total time-out, no slack in it.
    const auto t0 = Clock::now();
    EXPECT_EQ(link.ReadStr(text), 0);
    const double silent = MsSince(t0);
    EXPECT_GE(silent, 767.0);
    EXPECT_LT(silent, 1500.0);
}

// A reply in pieces a few milliseconds apart, as a server far away sends it,
// still reads whole; a pause far longer than the slack ends it as on a
// local line, and the rest comes with the next read.
TEST_F(NetLink, ReplyInDelayedPiecesReadsWhole)
{
    const std::string reply("\x05\x04\x08\xFF\xFF\x00\x2A\xFF\x14\x32\x00\xFF\x7E", 13);
    devsim::PtyLine peer;
    struct Path {
        bool Rfc;
        size_t Piece;
        int DelayMs;
    };
    for (const Path& path : {Path{true, 1, 15}, Path{false, 1, 15}, Path{true, 7, 400}, Path{false, 7, 400}}) {
        SCOPED_TRACE(std::string(path.Rfc ? "rfc2217" : "socket") + " delay " + std::to_string(path.DelayMs));
        nettest::Ser2Net server(peer.Path());
        // Short delays from the start, the open's Telnet too; long ones on
        // the reply alone, or the open would wait for its answers that long.
        const bool slow = path.DelayMs >= io6::SensorLinkProfile.ReadInterval + io6::NetReadSlackMs;
        nettest::SlowRelay relay(path.Rfc ? server.RfcPort() : server.RawPort(), path.Piece, path.DelayMs, !slow);
        Point(std::string(path.Rfc ? "rfc2217" : "socket") + "://127.0.0.1:" + std::to_string(relay.Port()));
        io6::TComLink link(io6::SensorLinkProfile);
        ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
        relay.Arm();
        peer.Send(reply);
        io6::Bytes first, rest;
        const int n = link.ReadStr(first);
        if (!slow) {
            EXPECT_EQ(n, 13);
            EXPECT_EQ(first, reply);
            EXPECT_GT(link.Record().Entries().back().Pieces.size(), 1u);
        } else {
            EXPECT_GE(n, 1);
            EXPECT_LT(n, 13);
            // The rest comes with the next reads, nothing lost or doubled.
            std::string all = first;
            while (all.size() < reply.size() && link.ReadStr(rest) > 0)
                all += rest;
            EXPECT_EQ(all, reply);
        }
    }
}

// --- losing the server ---------------------------------------------------------

TEST_F(NetLink, ServerStoppedMidReadIsALostPort)
{
    for (const bool rfc : {true, false}) {
        SCOPED_TRACE(rfc ? "rfc2217" : "socket");
        devsim::PtyLine peer;
        nettest::Ser2Net server(peer.Path());
        Point(rfc ? server.RfcUrl() : server.RawUrl());
        io6::TComLink link(io6::SetLinkProfile);  // a silent read would last 6.4 s
        ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            server.Stop(SIGKILL);
        });
        io6::Bytes text;
        const double cpu0 = ThreadCpuMs();
        const auto t0 = Clock::now();
        EXPECT_EQ(link.ReadStr(text), 0);
        const double ms = MsSince(t0);
        const double cpu = ThreadCpuMs() - cpu0;
        stopper.join();
        EXPECT_LT(ms, 3000.0);
        EXPECT_LT(cpu, 50.0) << "the wait spun";
        EXPECT_TRUE(link.PortLost());
        EXPECT_EQ(link.hCom, io6::TComLink::NoPort);
        const int port = rfc ? server.RfcPort() : server.RawPort();
        EXPECT_EQ(link.LastError(), "127.0.0.1:" + std::to_string(port) + ": the server closed the connection");
        const io6::LineEntry& e = link.Record().Entries().back();
        EXPECT_EQ(e.End, io6::LineEnd::Lost);
        EXPECT_EQ(e.Text, link.LastError());
        // Everything after fails at once, as on a local port that vanished.
        const auto t1 = Clock::now();
        EXPECT_EQ(link.WriteStr("t"), 0);
        EXPECT_EQ(link.ReadStr(text), 0);
        EXPECT_LT(MsSince(t1), 50.0);
        EXPECT_EQ(link.Record().Entries().back().End, io6::LineEnd::NoPort);
    }
}

TEST_F(NetLink, WriteAfterTheServerWentIsALostPort)
{
    devsim::PtyLine peer;
    nettest::Ser2Net server(peer.Path());
    Point(server.RfcUrl());
    io6::TComLink link(io6::SetLinkProfile);
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
    server.Stop(SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(link.WriteStr("t"), 0);
    EXPECT_TRUE(link.PortLost());
    EXPECT_EQ(link.Record().Entries().back().End, io6::LineEnd::Lost);
}

// The tests' server never holds a run: one that does not end on the signal
// (stopped here, so the signal waits) is killed once its grace is over.
TEST(Ser2NetStop, AServerThatGoesOnAfterTheSignalIsKilled)
{
    devsim::PtyLine peer;
    nettest::Ser2Net server(peer.Path());
    const pid_t pid = server.Pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    server.Stop(SIGTERM, std::chrono::milliseconds(200));
    EXPECT_EQ(server.Pid(), -1);
    EXPECT_NE(::kill(pid, 0), 0);  // gone, and reaped
}

TEST_F(NetLink, ReopeningClosesTheConnectionFirst)
{
    // The server takes one client at a time: a second open that did not
    // close the first connection would be turned away.
    devsim::PtyLine peer;
    nettest::Ser2Net server(peer.Path());
    Point(server.RfcUrl());
    io6::TComLink link(io6::SetLinkProfile);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << i << ": " << link.LastError();
    peer.ClearLog();
    EXPECT_EQ(link.WriteStr("t"), 1);
    EXPECT_EQ(Take(peer, 1, 3000), "t");
    // A second program on the same server port is told why not.
    io6::TComLink other(io6::SetLinkProfile);
    EXPECT_FALSE(other.OpenCom(2048, 2048, 9600));
    EXPECT_EQ(other.LastError().rfind("127.0.0.1:" + std::to_string(server.RfcPort()) + ": ", 0), 0u)
        << other.LastError();
}

TEST_F(NetLink, ConnectionRefused)
{
    const int port = nettest::FreePort();
    for (const char* scheme : {"rfc2217", "socket"}) {
        Point(std::string(scheme) + "://127.0.0.1:" + std::to_string(port));
        io6::TComLink link(io6::SetLinkProfile);
        const auto t0 = Clock::now();
        EXPECT_FALSE(link.OpenCom(2048, 2048, 9600));
        EXPECT_LT(MsSince(t0), 1000.0);
        EXPECT_EQ(link.LastError(), "127.0.0.1:" + std::to_string(port) + ": connection refused");
        EXPECT_EQ(link.hCom, io6::TComLink::NoPort);
        const io6::LineEntry& e = link.Record().Entries().back();
        EXPECT_FALSE(e.Ok);
        EXPECT_EQ(e.Text, link.LastError());
        io6::Bytes text;
        EXPECT_EQ(link.ReadStr(text), 0);
    }
}

TEST_F(NetLink, OneLinkMovesBetweenALocalPortAndANetworkPort)
{
    // Each open takes the kind of port its name asks for and lets go of the
    // one held before, whatever kind that was: the bytes go where the last
    // open led, and neither the device nor the server stays held.
    devsim::PtyLine local;
    devsim::PtyLine remote;
    nettest::Ser2Net server(remote.Path());
    io6::TComLink link(io6::SetLinkProfile);
    struct Step {
        std::string where;
        bool network;
        devsim::PtyLine* peer;
    };
    const Step steps[] = {{local.Path(), false, &local}, {server.RfcUrl(), true, &remote},
                          {server.RawUrl(), true, &remote}, {local.Path(), false, &local}};
    char letter = 'a';
    for (const Step& s : steps) {
        SCOPED_TRACE(s.where);
        Point(s.where);
        ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
        EXPECT_EQ(link.NetworkPort(), s.network);
        EXPECT_EQ(link.OpenDevice(), s.where);
        EXPECT_EQ(link.Record().Entries().back().Text.find("network slack") != std::string::npos, s.network);
        local.ClearLog();
        remote.ClearLog();
        ASSERT_EQ(link.WriteStr(std::string(1, letter)), 1);
        EXPECT_EQ(Take(*s.peer, 1, 3000), std::string(1, letter));
        devsim::PtyLine& other = s.peer == &local ? remote : local;
        EXPECT_EQ(Take(other, 1, 50), "");
        s.peer->Send("r");
        io6::Bytes text;
        EXPECT_EQ(link.ReadStr(text), 1);
        EXPECT_EQ(text, "r");
        ++letter;
    }
    // Back on the device: another program may have the server now, and
    // nobody the device once this link lets go.
    io6::TComLink other(io6::SetLinkProfile);
    Point(server.RfcUrl());
    EXPECT_TRUE(other.OpenCom(2048, 2048, 9600)) << other.LastError();
    link.CloseCom();
    Point(local.Path());
    EXPECT_TRUE(other.OpenCom(2048, 2048, 9600)) << other.LastError();
}

}  // namespace
