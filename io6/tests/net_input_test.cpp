// What a network port makes of bad input: a server of the tests' own that
// sends broken or unrelated Telnet, refuses the option or a setting,
// accepts and never answers; a port that never answers; a name that does not
// resolve; addresses typed wrong. Each ends with a clear reason, in bounded
// time, and the line's bytes around odd Telnet arrive whole.
#include "link.h"
#include "net_port.h"
#include "net_servers.h"
#include "port_choice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;
using nettest::FakeServer;

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Each int is narrowed to one char and appended, so a zero byte counts like any other: B({0xFF,
// 0xFC, 0}) has length 3, where a string made from a C literal would stop at the zero.
std::string B(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += char(b);
    return s;
}

// Short time-outs keep a silent read quick; the rule is the same.
io6::LinkProfile Quick()
{
    // A copy, so the shorter times stay with the caller's link and the shared SetLinkProfile keeps
    // its own.
    io6::LinkProfile p = io6::SetLinkProfile;
    p.ReadPerByte = 1;
    p.ReadConstant = 45;  // 300 ms on a silent line
    return p;
}

// The address under test lives in process-wide state, the environment variable and the port
// choice, so both are reset after each test. Otherwise a later test in the same process could open
// the port of a server that is gone.
class NetInput : public ::testing::Test {
protected:
    void TearDown() override
    {
        unsetenv("IO6_COM1");
        io6::SetPortChoice(1, "");
    }
    // The host and port as LastError words them, so that a test can compare the whole start of a
    // reason.
    static std::string Where(const FakeServer& s) { return "127.0.0.1:" + std::to_string(s.Port()); }
    // OpenCom on `url`, with the time it took.
    static bool Open(io6::TComLink& link, const std::string& url, double& ms)
    {
        // OpenCom is given no address: it finds it in this variable. The final 1 overwrites the
        // value left by an earlier call, which the loop over mistyped addresses relies on.
        setenv("IO6_COM1", url.c_str(), 1);
        const auto t0 = Clock::now();
        const bool ok = link.OpenCom(2048, 2048, 9600);
        ms = MsSince(t0);
        return ok;
    }
};

// Replies with odd Telnet in and around them, each after the link's request.
struct OddReply {
    // The name also becomes part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in the table.
    const char* Name;
    std::vector<std::string> Segments;  // sent 10 ms apart, well within the read interval and the slack
    std::string Reads;                  // what ReadStr gives
};
// Its name in the test's name, not its bytes (the same in every build).
void PrintTo(const OddReply& c, std::ostream* os) { *os << c.Name; }

// In Telnet 0xFF (IAC) starts a command and a data byte 0xFF is sent doubled. In the first case
// one 0xFF ends a segment and its twin starts the next, and the pair reads as a single 0xFF. In
// the last, 0xFF 0xF1 inside the sub-negotiation ends it, so the "0" after it is data again and
// "90" is read. The expected "ab\xFF" "cd" is two literals because a hex escape would otherwise
// take in the c and d as further digits.
const OddReply kOdd[] = {
    {"DoubledFFSplitOverTwoSegments", {"ab\xFF", B({0xFF}) + "cd"}, "ab\xFF" "cd"},
    {"LoneIacThenNoCommandIsPassedOnAsItCame", {"xy\xFF", "z"}, "xy\xFFz"},
    {"UnknownSubnegotiationIsDropped", {"12" + B({0xFF, 0xFA, 99, 'x', 0xFF, 0xFF, 'y', 0xFF, 0xF0}) + "34"}, "1234"},
    {"NotificationsAreDropped",
     {"5" + B({0xFF, 0xFA, 44, 107, 0x30, 0xFF, 0xF0}), B({0xFF, 0xFA, 44, 106, 0x60, 0xFF, 0xF0}) + "6"}, "56"},
    {"OneByteCommandsAreDropped", {"7" + B({0xFF, 0xF1, 0xFF, 0xF9, 0xFF, 0xF6}) + "8"}, "78"},
    {"SubnegotiationCutShortByACommand", {"9" + B({0xFF, 0xFA, 44, 107, 0xFF, 0xF1}) + "0"}, "90"},
};

// The fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class OddTelnet : public NetInput, public ::testing::WithParamInterface<OddReply> {};

// The server holds its segments back until it sees the request. Sent during the open they would be
// purged, as DataBeforeThePurgeIsNoReply shows, and the read would find nothing.
TEST_P(OddTelnet, LeavesTheLinesBytesWhole)
{
    const OddReply& odd = GetParam();
    FakeServer server([&](FakeServer::Conn& c) {
        if (!nettest::AgreeRfc2217(c) || !c.WaitFor("?", 3000))
            return;
        for (size_t i = 0; i < odd.Segments.size(); ++i) {
            if (i > 0)
                c.Pause(10);
            // Each segment goes out in a send of its own after the pause, so a sequence split
            // between two of them can reach the port in two pieces and its decoder must carry
            // state from one to the next.
            c.Send(odd.Segments[i]);
        }
    });
    io6::TComLink link(Quick());
    double ms = 0;
    ASSERT_TRUE(Open(link, server.Url("rfc2217"), ms)) << link.LastError();
    ASSERT_EQ(link.WriteStr("?"), 1);
    io6::Bytes text;
    link.ReadStr(text);
    EXPECT_EQ(text, odd.Reads);
    EXPECT_FALSE(link.PortLost());
}

INSTANTIATE_TEST_SUITE_P(Cases, OddTelnet, ::testing::ValuesIn(kOdd),
                         [](const auto& info) { return std::string(info.param.Name); });

// The 0xFF left over from the first reply must survive both the end of that read and the next
// write. The second reply is a lone 0xFF, which completes the pair, and the second read gives
// exactly one byte.
TEST_F(NetInput, LoneIacAtTheEndWaitsForWhatFollows)
{
    FakeServer server([](FakeServer::Conn& c) {
        if (!nettest::AgreeRfc2217(c) || !c.WaitFor("?", 3000))
            return;
        c.Send("ab\xFF");
        size_t at = 0;
        // The search starts one past the first '?', which is still in the received bytes and would
        // otherwise satisfy the wait at once, before the first read has ended.
        c.WaitFor("?", 3000, c.Received().find('?') + 1, &at);
        c.Send(B({0xFF}));
    });
    io6::TComLink link(Quick());
    double ms = 0;
    ASSERT_TRUE(Open(link, server.Url("rfc2217"), ms)) << link.LastError();
    link.WriteStr("?");
    io6::Bytes text;
    const auto t0 = Clock::now();
    EXPECT_EQ(link.ReadStr(text), 2);  // ends one interval after "ab", no hang
    EXPECT_LT(MsSince(t0), 1000.0);
    EXPECT_EQ(text, "ab");
    link.WriteStr("?");
    EXPECT_EQ(link.ReadStr(text), 1);
    EXPECT_EQ(text, "\xFF");
}

// The server's requests come before the agreement, so refusals and the normal negotiation are
// interleaved. The speed asked for is 9600 as four bytes, high byte first: 0, 0, 0x25, 0x80, which
// is 37 * 256 + 128.
TEST_F(NetInput, UnknownOptionsAreRefusedAndTheSessionGoesOn)
{
    FakeServer server([](FakeServer::Conn& c) {
        c.Send(B({0xFF, 0xFD, 24, 0xFF, 0xFB, 1, 0xFF, 0xFB, 44}));  // DO terminal-type, WILL echo, WILL com-port
        nettest::AgreeRfc2217(c);
    });
    io6::TComLink link(Quick());
    double ms = 0;
    ASSERT_TRUE(Open(link, server.Url("rfc2217"), ms)) << link.LastError();
    const std::string sent = server.Received();
    EXPECT_NE(sent.find(B({0xFF, 0xFC, 24})), std::string::npos);  // WONT terminal-type
    EXPECT_NE(sent.find(B({0xFF, 0xFE, 1})), std::string::npos);   // DONT echo
    // The direction matters: the client offers option 44 with WILL and the server agrees with DO.
    // The same option offered by the server is turned down with DONT, and the open still succeeds.
    EXPECT_NE(sent.find(B({0xFF, 0xFE, 44})), std::string::npos);  // the server's com-port is no option
    // The settings asked for, and the purge.
    EXPECT_NE(sent.find(B({0xFF, 0xFA, 44, 1, 0, 0, 0x25, 0x80, 0xFF, 0xF0})), std::string::npos);
    // Command 12 purges the server's buffers, and the value 3 names both directions.
    EXPECT_NE(sent.find(B({0xFF, 0xFA, 44, 12, 3, 0xFF, 0xF0})), std::string::npos);
}

// The banner is sent before any option is agreed, so it is in the connection by the time the open
// purges. The read then sees a silent line and gives 0.
TEST_F(NetInput, DataBeforeThePurgeIsNoReply)
{
    FakeServer server([](FakeServer::Conn& c) {
        c.Send("stale banner\r\n");
        nettest::AgreeRfc2217(c);
    });
    io6::TComLink link(Quick());
    double ms = 0;
    ASSERT_TRUE(Open(link, server.Url("rfc2217"), ms)) << link.LastError();
    io6::Bytes text;
    EXPECT_EQ(link.ReadStr(text), 0);
}

// Servers that end the open, and the reason each gives.
struct BadServer {
    const char* Name;
    const char* Scheme;
    // Runs as the server's side of the connection. Most scripts wait for the client's WILL 44
    // first, so what they send answers an offer already made.
    std::function<void(FakeServer::Conn&)> Script;
    std::string Reason;  // in the reason, after "127.0.0.1:port"
    double MinMs, MaxMs;
};
// Its name in the test's name, not its bytes (the same in every build).
void PrintTo(const BadServer& c, std::ostream* os) { *os << c.Name; }

// Two kinds of endless sub-negotiation end differently. Six bytes without the closing 0xFF 0xF0
// stay short, so only the 3 s limit ends the open. With 300 bytes of content the length limit ends
// it, well under 1.5 s.
const BadServer kBad[] = {
    {"RefusesTheComPortOption", "rfc2217",
     [](FakeServer::Conn& c) {
         c.WaitFor(B({0xFF, 0xFB, 44}), 3000);
         c.Send(B({0xFF, 0xFE, 44}));
     },
     ": the server refused the COM-PORT-OPTION: it is no RFC 2217 port (a raw TCP port is socket://", 0, 1500},
    {"RefusesTheSpeed", "rfc2217", [](FakeServer::Conn& c) { nettest::AgreeRfc2217(c, 115200); },
     ": the server refused 9600 baud", 0, 1500},
    {"RefusesBinary", "rfc2217",
     [](FakeServer::Conn& c) {
         c.WaitFor(B({0xFF, 0xFB, 44}), 3000);
         // Agrees to option 44 (DO) but refuses binary, option 0, both ways (DONT and WONT), so
         // binary is the only thing left to blame.
         c.Send(B({0xFF, 0xFD, 44, 0xFF, 0xFE, 0, 0xFF, 0xFC, 0}));
     },
     ": the server refused binary transmission", 0, 1500},
    {"IgnoresTheComPortOption", "rfc2217", [](FakeServer::Conn&) {},
     ": the server ignores the COM-PORT-OPTION: no RFC 2217 answer in 3 s", 2900, 6000},
    {"AgreesButNeverAnswersTheSettings", "rfc2217",
     [](FakeServer::Conn& c) {
         c.WaitFor(B({0xFF, 0xFB, 44}), 3000);
         // Everything is agreed here, both ways of binary included, so the open gets as far as the
         // speed and times out there, with a reason that names the setting.
         c.Send(B({0xFF, 0xFD, 44, 0xFF, 0xFD, 0, 0xFF, 0xFB, 0}));
     },
     ": the server ignores the COM-PORT-OPTION: no answer to 9600 baud in 3 s", 2900, 6000},
    {"EndlessSubnegotiationInTheOpen", "rfc2217",
     [](FakeServer::Conn& c) {
         c.WaitFor(B({0xFF, 0xFB, 44}), 3000);
         c.Send(B({0xFF, 0xFA, 44, 107, 0}));
     },
     ": the server's Telnet sub-negotiation did not end in 3 s", 2900, 6000},
    {"OverlongSubnegotiationInTheOpen", "rfc2217",
     [](FakeServer::Conn& c) {
         c.WaitFor(B({0xFF, 0xFB, 44}), 3000);
         c.Send(B({0xFF, 0xFA, 99}) + std::string(300, 'x'));
     },
     ": the server sent a Telnet sub-negotiation without end", 0, 1500},
    {"ClosesSayingWhy", "rfc2217",
     [](FakeServer::Conn& c) {
         c.WaitFor(B({0xFF, 0xFB, 44}), 3000);
         c.Send("Port already in use\r\n");
         c.Close();
     },
     " (it said \"Port already in use\")", 900, 3000},
};

class BadServers : public NetInput, public ::testing::WithParamInterface<BadServer> {};

TEST_P(BadServers, EndTheOpenWithAReason)
{
    const BadServer& bad = GetParam();
    FakeServer server(bad.Script);
    io6::TComLink link(Quick());
    double ms = 0;
    EXPECT_FALSE(Open(link, server.Url(bad.Scheme), ms));
    // rfind with position 0 can match only at the start, so this asks whether the reason begins
    // with the server's address.
    EXPECT_EQ(link.LastError().rfind(Where(server) + ": ", 0), 0u) << link.LastError();
    EXPECT_NE(link.LastError().find(bad.Reason), std::string::npos) << link.LastError();
    // A reason starting with a colon must follow the address directly. The one for ClosesSayingWhy
    // starts with a space and may stand after other words, so only the search above applies to it.
    if (bad.Reason[0] == ':') {
        EXPECT_EQ(link.LastError().rfind(Where(server) + bad.Reason, 0), 0u) << link.LastError();
    }
    // The lower bound catches an open that gives up before the server has had its time, the upper
    // one an open that hangs.
    EXPECT_GE(ms, bad.MinMs);
    EXPECT_LT(ms, bad.MaxMs);
    // The failed open must also be the record's last entry, with the same text. This is read
    // before the write and read below, which could add entries of their own.
    const io6::LineEntry& e = link.Record().Entries().back();
    EXPECT_FALSE(e.Ok);
    EXPECT_EQ(e.Text, link.LastError());
    EXPECT_FALSE(link.Configured());
    io6::Bytes text;
    EXPECT_EQ(link.WriteStr("t"), 0);
    EXPECT_EQ(link.ReadStr(text), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadServers, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.Name); });

// The server sends 10 pieces of 100 bytes about 20 ms apart, so the sub-negotiation passes its
// length limit within a fraction of a second. With a silent read of 6.4 s in this profile,
// finishing both reads in under 2 s shows that the lost port ended them and not a time-out.
TEST_F(NetInput, EndlessSubnegotiationInASessionLosesThePort)
{
    FakeServer server([](FakeServer::Conn& c) {
        if (!nettest::AgreeRfc2217(c) || !c.WaitFor("?", 3000))
            return;
        c.Send("ok" + B({0xFF, 0xFA, 99}));
        for (int i = 0; i < 10; ++i) {
            c.Pause(20);
            c.Send(std::string(100, 'x'));
        }
    });
    io6::TComLink link(io6::SetLinkProfile);  // a silent read would last 6.4 s
    double ms = 0;
    ASSERT_TRUE(Open(link, server.Url("rfc2217"), ms)) << link.LastError();
    link.WriteStr("?");
    io6::Bytes text;
    const auto t0 = Clock::now();
    EXPECT_EQ(link.ReadStr(text), 2);
    EXPECT_EQ(text, "ok");
    // That read may end before the sub-negotiation grows too long; the next
    // one finds it, long before its own time-out.
    EXPECT_EQ(link.ReadStr(text), 0);
    EXPECT_LT(MsSince(t0), 2000.0);
    EXPECT_TRUE(link.PortLost());
    EXPECT_EQ(link.LastError(), Where(server) + ": the server sent a Telnet sub-negotiation without end");
}

// A raw port has nothing to negotiate, so the open succeeds with a server that says nothing.
// Silence costs the read its full 300 ms and gives 0, but the port stays usable: it is not a lost
// connection.
TEST_F(NetInput, RawServerThatNeverAnswersIsASilentLine)
{
    FakeServer server([](FakeServer::Conn&) {});
    io6::TComLink link(Quick());
    double ms = 0;
    ASSERT_TRUE(Open(link, server.Url("socket"), ms)) << link.LastError();
    io6::Bytes text;
    const auto t0 = Clock::now();
    EXPECT_EQ(link.ReadStr(text), 0);
    const double silent = MsSince(t0);
    EXPECT_GE(silent, 299.0);
    EXPECT_LT(silent, 1500.0);
    EXPECT_FALSE(link.PortLost());
}

// Here the TCP connection itself is never completed, so the 3 s run out before any Telnet is sent
// and the reason begins with "no answer from" instead of the address.
TEST_F(NetInput, PortThatNeverAnswersTheConnection)
{
    nettest::UnansweredPort port;
    io6::TComLink link(Quick());
    double ms = 0;
    EXPECT_FALSE(Open(link, "rfc2217://127.0.0.1:" + std::to_string(port.Port()), ms));
    EXPECT_EQ(link.LastError(), "no answer from 127.0.0.1:" + std::to_string(port.Port()) + " in 3 s");
    EXPECT_GE(ms, 2990.0);
    EXPECT_LT(ms, 5000.0);
}

// The .invalid domain is reserved and never resolves in the public DNS. The test checks the start
// of the reason and the word "resolve" and leaves the wording between them open.
TEST_F(NetInput, HostThatDoesNotResolve)
{
    io6::TComLink link(Quick());
    double ms = 0;
    EXPECT_FALSE(Open(link, "socket://no-such-host.invalid:2000", ms));
    const std::string& why = link.LastError();
    EXPECT_EQ(why.rfind("no-such-host.invalid:2000: the host name ", 0), 0u) << why;
    EXPECT_NE(why.find("resolve"), std::string::npos) << why;
    EXPECT_LT(ms, 3500.0);
}

TEST_F(NetInput, AddressesTypedWrongOpenNothing)
{
    const std::pair<const char*, const char*> cases[] = {
        {"rfc2217://my host:2000", "no spaces inside"},
        {"socket://127.0.0.1", "the port number is missing"},
        {"socket://127.0.0.1:", "the port number is missing"},
        {"rfc2217://:2000", "the host is missing"},
        {"rfc2217://127.0.0.1:70000", "bad port number '70000'"},
        {"telnet://127.0.0.1:2000", "unknown kind of port 'telnet://'"},
    };
    for (const auto& [typed, reason] : cases) {
        SCOPED_TRACE(typed);
        // Each address goes in both ways, through the environment and as the chosen port, and must
        // fail with the same reason.
        for (const bool chosen : {false, true}) {
            io6::TComLink link(Quick());
            double ms = 0;
            bool ok;
            if (chosen) {
                // The pass before this one left the variable set, and it wins over the choice: the
                // next address is read from it although the previous choice still stands. Left
                // set, it would hide the choice being tested.
                unsetenv("IO6_COM1");
                io6::SetPortChoice(1, typed);
                const auto t0 = Clock::now();
                ok = link.OpenCom(2048, 2048, 9600);
                ms = MsSince(t0);
            } else {
                ok = Open(link, typed, ms);
            }
            EXPECT_FALSE(ok);
            EXPECT_NE(link.LastError().find(reason), std::string::npos) << link.LastError();
            // Far below the 3 s a connection may take: the address is turned down by its form,
            // before the network is tried.
            EXPECT_LT(ms, 100.0);
            EXPECT_EQ(link.Record().Entries().back().Text, link.LastError());
        }
    }
}

}  // namespace
