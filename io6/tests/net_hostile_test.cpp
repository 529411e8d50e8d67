// What a hostile server on loopback can make a network port do, and what it
// cannot: floods of 100 MB while the port opens, reads, writes or idles;
// option requests by the million from a server that reads nothing; replies
// cut by sub-negotiations that do not end. The port's memory stays within a
// few MiB of its idle figure: each such exchange runs in a child process,
// whose peak resident size is measured against the size it had before it
// opened the port.
#include "line_decode.h"
#include "link.h"
#include "net_port.h"
#include "net_servers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime has it; g++ ships no header that declares it.
extern "C" void __sanitizer_purge_allocator();
#endif

namespace {

using Clock = std::chrono::steady_clock;
using nettest::FakeServer;
using Report = std::map<std::string, std::string>;

constexpr size_t kFlood = size_t(100) << 20;  // 104857600 bytes
// How far above its idle size a port may go whatever its server does.
constexpr long kRoomKb = 6 * 1024;

std::string B(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += char(b);
    return s;
}

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// --- a child process and its memory ---------------------------------------------------

long StatusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string want = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(want, 0) == 0)
            return std::atol(line.c_str() + want.size());
    return -1;
}

// The peak resident size starts again from the present one.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5\n";
}

// The record keeps what went over the line up to its own bound of several
// MiB, which is not the port's to spend: a few entries at a time here. What
// a sanitized build keeps of freed memory, for finding its misuse, goes too.
void Trim(io6::TComLink& link)
{
    if (link.Record().Entries().size() < 64)
        return;
    link.Record().Clear();
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#endif
}

int Threads()
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)e;
        ++n;
    }
    return n;
}

// Runs body in a child process and gives back what it reported, with
// "status" its exit status. The servers stay in this process, so the
// child's memory is the port's alone. A thread that holds a lock when the
// child is made leaves it held there for good: the child is made once only
// this one and the server's are left (an earlier test's name lookup may
// still be finishing when the tests run in one process). A server thread
// can still be inside the allocator at that moment, and the child then
// waits on its lock for ever: a child that reports nothing in ChildLimit is
// killed and made once more; a second one that hangs is the test's failure,
// "status" "hung".
constexpr std::chrono::milliseconds ChildLimit = std::chrono::seconds(180);

bool ReadChild(int fd, std::string& in, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd pfd{fd, POLLIN, 0};
        const int n = ::poll(&pfd, 1, int(left.count()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        const ssize_t k = ::read(fd, buf, sizeof buf);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return true;
        in.append(buf, size_t(k));
    }
}

Report InChild(const std::function<void(Report&)>& body, std::chrono::milliseconds limit = ChildLimit)
{
    for (int attempt = 0;; ++attempt) {
        for (int i = 0; i < 1000 && Threads() > 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int p[2];
        if (::pipe(p) != 0)
            return {{"status", "no pipe"}};
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(p[0]);
            Report r;
            body(r);
            std::string out;
            for (const auto& [k, v] : r)
                out += k + "\t" + v + "\n";
            for (size_t at = 0; at < out.size();) {
                const ssize_t k = ::write(p[1], out.data() + at, out.size() - at);
                if (k <= 0)
                    break;
                at += size_t(k);
            }
            ::_exit(0);
        }
        ::close(p[1]);
        std::string in;
        const bool done = ReadChild(p[0], in, limit);
        ::close(p[0]);
        int status = -1;
        if (!done)
            ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        if (!done) {
            if (attempt == 0)
                continue;
            return {{"status", "hung"}};
        }
        Report r;
        std::istringstream lines(in);
        for (std::string line; std::getline(lines, line);) {
            const size_t tab = line.find('\t');
            if (tab != std::string::npos)
                r[line.substr(0, tab)] = line.substr(tab + 1);
        }
        r["status"] = std::to_string(status);
        return r;
    }
}

uint64_t Num(const Report& r, const char* key)
{
    const auto it = r.find(key);
    return it == r.end() ? 0 : std::stoull(it->second);
}

// A child stuck for good (a lock another thread held at the fork) is killed
// and made once more instead of holding the run until ctest's limit.
TEST(NetHostileChild, AChildThatNeverReportsIsKilledAndTheTestFails)
{
    const Report r = InChild(
        [](Report&) {
            for (;;)
                ::pause();
        },
        std::chrono::milliseconds(300));
    EXPECT_EQ(r.at("status"), "hung");
}

std::string Text(const Report& r, const char* key)
{
    const auto it = r.find(key);
    return it == r.end() ? std::string() : it->second;
}

// A port's session in the child: its idle size, then the open and whatever
// `run` does; the peak above the idle size, what the reads took, what the
// port dropped, and how the first entry that dropped bytes reads.
Report Session(const io6::LinkProfile& profile, const std::string& url,
               const std::function<void(io6::TComLink&, Report&)>& run)
{
    return InChild([&](Report& r) {
        io6::TComLink link(profile);
        uint64_t rx = 0, dropped = 0;
        std::string named;
        link.Record().AddListener([&](const io6::LineEntry& e) {
            dropped += e.Dropped;
            if (e.Dir == io6::LineDir::Rx)
                rx += uint64_t(e.Result);
            if (e.Dropped > 0 && named.empty()) {
                linemon::LineDecoder d(linemon::PlainProtocol(profile));
                named = d.Decode(e).Meaning;
            }
        });
        ResetPeak();
        const long idle = StatusKb("VmRSS");
        r["open"] = link.OpenTarget(url, 2048, 2048, 9600) ? "1" : "0";
        r["why"] = link.LastError();
        run(link, r);
        r["peak_kb"] = std::to_string(StatusKb("VmHWM") - idle);
        r["rx"] = std::to_string(rx);
        r["dropped"] = std::to_string(dropped);
        r["named"] = named;
        r["lost"] = link.PortLost() ? "1" : "0";
        r["why"] = link.LastError();
    });
}

// --- floods --------------------------------------------------------------------------

enum class Phase { Open, Read, Write, Idle };

struct Flood {
    const char* Name;
    bool Rfc;
    Phase When;
    bool Bulk = false;  // the event reader's long reads, and its larger buffer
};

const Flood kFloods[] = {
    {"RawDuringTheOpen", false, Phase::Open},   {"RawDuringARead", false, Phase::Read},
    {"RawDuringWrites", false, Phase::Write},   {"RawWhileIdle", false, Phase::Idle},
    {"Rfc2217DuringTheOpen", true, Phase::Open}, {"Rfc2217DuringARead", true, Phase::Read},
    {"Rfc2217DuringWrites", true, Phase::Write}, {"Rfc2217WhileIdle", true, Phase::Idle},
    {"RawDuringLongReads", false, Phase::Read, true}, {"Rfc2217DuringLongReads", true, Phase::Read, true},
};

void PrintTo(const Flood& f, std::ostream* os)
{
    *os << f.Name;
}

void SendFlood(FakeServer::Conn& c)
{
    const std::string chunk(size_t(1) << 20, 'x');
    for (size_t sent = 0; sent < kFlood; sent += chunk.size())
        c.Send(chunk);
}

class NetFlood : public ::testing::TestWithParam<Flood> {};

TEST_P(NetFlood, CostsAFixedBufferAndIsDroppedAndCounted)
{
    const Flood f = GetParam();
    const std::string willComPort = B({0xFF, 0xFB, 44});
    FakeServer server([f, willComPort](FakeServer::Conn& c) {
        if (f.When == Phase::Open) {
            // Raw: at once. RFC 2217: before it answers the options.
            if (f.Rfc)
                c.WaitFor(willComPort, 3000);
            SendFlood(c);
        }
        if (f.Rfc && !nettest::AgreeRfc2217(c))
            return;
        // Closed in the open's first moments it would be a server turning
        // the client away: it waits for a request first.
        if (f.When == Phase::Open && !c.WaitFor("?", 5000))
            return;
        if (f.When != Phase::Open) {
            if (!c.WaitFor("?", 5000))
                return;
            if (f.When == Phase::Idle)
                c.Send("ok");  // the reply; the flood comes while the program idles
            SendFlood(c);
        }
        c.EndSending();
    });
    const auto t0 = Clock::now();
    const io6::LinkProfile& profile = f.Bulk ? io6::EventLinkProfile : io6::SensorLinkProfile;
    const Report r = Session(profile, server.Url(f.Rfc ? "rfc2217" : "socket"),
                             [f](io6::TComLink& link, Report&) {
                                 // As the sensor search: a request and its reply, again and again,
                                 // until the server has sent all and closed.
                                 link.TxBuf[0] = '?';
                                 const auto until = Clock::now() + std::chrono::seconds(60);
                                 bool first = true;
                                 while (link.Configured() && Clock::now() < until) {
                                     link.WriteBuf(1);
                                     io6::Bytes text;
                                     if (f.Bulk)
                                         link.ReadBulk();
                                     else if (f.When != Phase::Write)
                                         link.ReadStr(text);
                                     if (f.When == Phase::Idle && first)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                     first = false;
                                     Trim(link);
                                 }
                             });
    ASSERT_EQ(Text(r, "status"), "0");
    ASSERT_EQ(Text(r, "open"), "1") << Text(r, "why");
    EXPECT_LT(long(Num(r, "peak_kb")), kRoomKb);
    // The whole flood came out of the connection: read, dropped, or held
    // when the connection ended, or (RFC 2217 in the open) purged.
    const uint64_t hold = uint64_t(f.Bulk ? io6::TComLink::BulkSize : io6::TComLink::StrMax) + io6::NetHoldBeyondRead;
    const uint64_t accounted = Num(r, "rx") + Num(r, "dropped");
    EXPECT_LE(accounted, kFlood + 2);
    EXPECT_GE(accounted + hold, kFlood);
    EXPECT_GT(Num(r, "dropped"), 0u);
    EXPECT_NE(Text(r, "named").find("bytes that no reply holds: dropped"), std::string::npos) << Text(r, "named");
    EXPECT_EQ(Text(r, "lost"), "1");
    EXPECT_EQ(Text(r, "why"), "127.0.0.1:" + std::to_string(server.Port()) + ": the server closed the connection");
    RecordProperty("ms", std::to_string(int(MsSince(t0))));
    RecordProperty("peak_kib", Text(r, "peak_kb"));
}

INSTANTIATE_TEST_SUITE_P(Cases, NetFlood, ::testing::ValuesIn(kFloods),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- servers that ask and never read ---------------------------------------------------

// Holds the connection open without reading until released, then reads all
// the client sent.
struct Deaf {
    std::atomic<bool> Released{false};
    void Hold(FakeServer::Conn& c) const
    {
        while (!Released)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        c.Pause(300);
    }
};

size_t Count(const std::string& in, const std::string& what)
{
    size_t n = 0;
    for (size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1))
        ++n;
    return n;
}

TEST(NetTelnetStorm, AnUnknownOptionAskedAMillionTimesIsRefusedOnce)
{
    Deaf deaf;
    FakeServer server([&deaf](FakeServer::Conn& c) {
        if (!nettest::AgreeRfc2217(c) || !c.WaitFor("?", 5000))
            return;
        std::string storm;
        for (int i = 0; i < 1000000; ++i)
            storm += B({0xFF, 0xFD, 99});
        c.Send(storm + "ok");
        deaf.Hold(c);
    });
    const Report r = Session(io6::SensorLinkProfile, server.Url("rfc2217"), [](io6::TComLink& link, Report& r) {
        link.TxBuf[0] = '?';
        link.WriteBuf(1);
        io6::Bytes text;
        link.ReadStr(text);
        r["reply"] = text;
        link.TxBuf[0] = '!';
        r["written"] = std::to_string(link.WriteBuf(1));
    });
    deaf.Released = true;
    ASSERT_EQ(Text(r, "status"), "0");
    ASSERT_EQ(Text(r, "open"), "1") << Text(r, "why");
    EXPECT_EQ(Text(r, "reply"), "ok");
    EXPECT_EQ(Text(r, "written"), "1");
    EXPECT_EQ(Text(r, "lost"), "0") << Text(r, "why");
    EXPECT_LT(long(Num(r, "peak_kb")), kRoomKb);
    RecordProperty("peak_kib", Text(r, "peak_kb"));
    // Once the server reads again it finds one refusal, before the next write.
    for (int i = 0; i < 200 && server.Received().find('!') == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string got = server.Received();
    EXPECT_EQ(Count(got, B({0xFF, 0xFC, 99})), 1u);
    EXPECT_LT(got.find(B({0xFF, 0xFC, 99})), got.find('!'));
}

TEST(NetTelnetStorm, AnswersOwedToAServerThatReadsNothingAreBoundedAndLoseThePort)
{
    // Every request changes the option's state, so each is owed an answer.
    Deaf deaf;
    FakeServer server([&deaf](FakeServer::Conn& c) {
        if (!nettest::AgreeRfc2217(c) || !c.WaitFor("?", 5000))
            return;
        std::string storm;
        for (int i = 0; i < 4000000; ++i)
            storm += B({0xFF, 0xFD, 3, 0xFF, 0xFE, 3});
        c.Send(storm + "ok");  // ends when the client is gone
        deaf.Hold(c);
    });
    const Report r = Session(io6::SensorLinkProfile, server.Url("rfc2217"), [](io6::TComLink& link, Report& r) {
        link.TxBuf[0] = '?';
        link.WriteBuf(1);
        io6::Bytes text;
        r["read"] = std::to_string(link.ReadStr(text));
        const auto t0 = Clock::now();
        r["written"] = std::to_string(link.WriteBuf(1));
        r["write_ms"] = std::to_string(int(MsSince(t0)));
    });
    deaf.Released = true;
    ASSERT_EQ(Text(r, "status"), "0");
    ASSERT_EQ(Text(r, "open"), "1") << Text(r, "why");
    EXPECT_EQ(Text(r, "read"), "0");  // the reply is behind requests it cannot answer
    EXPECT_EQ(Text(r, "written"), "0");
    EXPECT_EQ(Text(r, "lost"), "1");
    EXPECT_LT(long(Num(r, "peak_kb")), kRoomKb);
    RecordProperty("peak_kib", Text(r, "peak_kb"));
    // What was owed when the write gave up: the queue, one segment's
    // answers and the write's byte.
    const std::string why = Text(r, "why");
    const std::string head = "127.0.0.1:" + std::to_string(server.Port()) + ": the server reads nothing: ";
    ASSERT_EQ(why.rfind(head, 0), 0u) << why;
    const size_t owed = std::stoul(why.substr(head.size()));
    EXPECT_GE(owed, io6::NetOwedMax);
    EXPECT_LE(owed, 2 * io6::NetOwedMax + 1);
    EXPECT_EQ(why.substr(why.find(" bytes")), " bytes could not leave in 155 ms");
    EXPECT_LT(Num(r, "write_ms"), 1500u);
}

// --- sub-negotiations that cut replies -----------------------------------------------------

struct Cut {
    const char* Name;
    const io6::LinkProfile* Profile;
    std::string First;  // the reply to the first request
    std::string Later;  // to each later one
    bool Lost;          // the port is lost within the sub-negotiation's time
    int Reads;          // at most
};

const Cut kCuts[] = {
    // Begun again inside the first: one that never ends.
    {"OpenedMidReplyAndAgainBeforeEachLater", &io6::SensorLinkProfile, "r1" + B({0xFF, 0xFA, 99}) + "ab",
     B({0xFF, 0xFA, 99}) + "rk", true, 8},
    // Each ends, and the next begins, before a reply.
    {"EndedAndBegunAgainBeforeEachReply", &io6::SensorLinkProfile, "r1" + B({0xFF, 0xFA, 99}) + "ab",
     B({0xFF, 0xF0, 0xFF, 0xFA, 99}) + "rk", false, 4},
    // A reply that never comes within a read of 6.4 s.
    {"BeforeTheReplyOfALongRead", &io6::CardLinkProfile, B({0xFF, 0xFA, 99}) + "r1", "", true, 2},
};

void PrintTo(const Cut& c, std::ostream* os)
{
    *os << c.Name;
}

class NetCut : public ::testing::TestWithParam<Cut> {};

TEST_P(NetCut, IsNamedInEveryReplyItBreaksAndBoundedInTime)
{
    const Cut& cut = GetParam();
    FakeServer server([&cut](FakeServer::Conn& c) {
        if (!nettest::AgreeRfc2217(c))
            return;
        size_t at = 0;
        for (int k = 0; c.WaitFor("?", 8000, at, &at); ++k)
            c.Send(k == 0 ? cut.First : cut.Later);
    });
    io6::TComLink link(*cut.Profile);
    ASSERT_TRUE(link.OpenTarget(server.Url("rfc2217"), 2048, 2048, 9600)) << link.LastError();
    linemon::LineDecoder decoder(linemon::PlainProtocol(*cut.Profile));
    const auto t0 = Clock::now();
    int reads = 0;
    std::string taken;
    for (; reads < cut.Reads && link.Configured(); ++reads) {
        link.TxBuf[0] = '?';
        link.WriteBuf(1);
        io6::Bytes text;
        link.ReadStr(text);
        taken += text;
    }
    const double ms = MsSince(t0);
    EXPECT_EQ(taken, cut.First.substr(0, 2) == "r1" ? "r1" : "");  // nothing inside one is the line's
    const std::string where = "127.0.0.1:" + std::to_string(server.Port());
    int named = 0;
    for (const io6::LineEntry& e : link.Record().Entries()) {
        const linemon::LineRow row = decoder.Decode(e);
        if (e.Dir != io6::LineDir::Rx)
            continue;
        SCOPED_TRACE(row.Meaning);
        EXPECT_TRUE(row.Error);
        if (e.End == io6::LineEnd::Lost) {
            EXPECT_EQ(e.Text, where + ": the server's Telnet sub-negotiation did not end in 3 s");
        } else {
            EXPECT_NE(row.Meaning.find("cut by a Telnet sub-negotiation without end (open for "), std::string::npos);
            ++named;
        }
    }
    EXPECT_EQ(link.PortLost(), cut.Lost) << link.LastError();
    if (cut.Lost) {
        EXPECT_EQ(link.LastError(), where + ": the server's Telnet sub-negotiation did not end in 3 s");
        EXPECT_GE(ms, 2900.0);
        EXPECT_LT(ms, 4500.0);  // not the 6.4 s of a long read, nor reads without end
    } else {
        EXPECT_EQ(named, cut.Reads);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NetCut, ::testing::ValuesIn(kCuts),
                         [](const auto& info) { return std::string(info.param.Name); });

// Its end waited in the connection while the program was idle for longer
// than a sub-negotiation may last: what came is judged, not the idle time.
TEST(NetCutIdle, ASubnegotiationEndedWhileTheProgramIdledIsNoFault)
{
    FakeServer server([](FakeServer::Conn& c) {
        if (!nettest::AgreeRfc2217(c) || !c.WaitFor("?", 5000))
            return;
        c.Send("ok" + B({0xFF, 0xFA, 44, 107}));
        c.Pause(200);
        c.Send(B({0x30, 0xFF, 0xF0}) + "r2");
    });
    io6::TComLink link(io6::SensorLinkProfile);
    ASSERT_TRUE(link.OpenTarget(server.Url("rfc2217"), 2048, 2048, 9600)) << link.LastError();
    link.TxBuf[0] = '?';
    link.WriteBuf(1);
    io6::Bytes text;
    EXPECT_EQ(link.ReadStr(text), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(io6::NetAnswerTimeoutMs + 300));
    EXPECT_EQ(link.ReadStr(text), 2) << link.LastError();
    EXPECT_EQ(text, "r2");
    EXPECT_FALSE(link.PortLost()) << link.LastError();
    EXPECT_EQ(link.Record().Entries().back().SubnegotiationNs, 0);
}

}  // namespace
