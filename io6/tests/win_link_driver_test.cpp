// The Windows link against a far end on a pseudo-terminal, under Wine, beside
// the Linux link on the same cases. Each row is one case: the link's words
// (link_script.h), what the far end does at each of the link's marks, and
// what both links must print. The Linux link runs in this process; the
// Windows one is the cross-built io6_win_link_cases.exe, run by Wine with the
// prefix's COM1 pointing at the pseudo-terminal. Besides meeting the row,
// the two must agree: the same counts, bytes and ends, and read times within a
// few milliseconds of each other.
//
// IO6_WIN_CASES names the .exe (./run test sets it); without it the Windows
// half is skipped.
#include "line.h"
#include "link.h"
#include "link_script.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct LinkCase {
    const char* name;
    const char* link;       // the link's words
    const char* peer;       // the far end's steps after each mark, marks apart by " | "
    const char* expect;     // what both print, line by line, apart by " | "
    const char* expectWin;  // what only the Windows link prints (how it switches RTS)
    const char* wineCannot; // why Wine cannot show the Windows half, or nullptr
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

// Far-end steps: send:HEX, fill:N (N bytes of a pattern), sleep:MS, vanish.
const LinkCase kCases[] = {
    {"ReadEndsOneIntervalAfterTheLastByte", "profile:set:300:20:100 open:9600 mark readstr",
     "send:6162 sleep:40 send:6364", "open ok=1 | mark n=1 | readstr n=4 text=61626364 end=Interval after=299..700",
     "open mode=rts", nullptr},
    {"SilentLineLastsTheTotalTimeOut", "profile:set:25:1:45 open:9600 mark readstr", "",
     "open ok=1 | mark n=1 | readstr n=0 text= end=Total ms=299..700", "", nullptr},
    {"SilentSensorReadLastsItsOwn768Ms", "profile:sensor open:9600 mark readstr", "",
     "open ok=1 | mark n=1 | readstr n=0 end=Total ms=767..1200", "", nullptr},
    {"BurstOf300ComesAs255Then45", "profile:set:25:1:45 open:9600 mark readstr readstr", "fill:300",
     "open ok=1 | mark n=1 | readstr n=255 end=Complete | readstr n=45 end=Interval", "", nullptr},
    {"ShortReplyKeepsTheRestOfRxBuf", "profile:set:25:1:45 open:9600 mark readstr mark readstr rx:20",
     "send:000102030405060708090a0b0c0d0e0f10111213 | send:aabbcc",
     "open ok=1 | mark n=1 | readstr n=20 | mark n=1 | readstr n=3 text=aabbcc |"
     " rx bytes=aabbcc030405060708090a0b0c0d0e0f10111213",
     "", nullptr},
    {"EmptyWriteStrSendsNothingAndLongOnesStopAt255",
     "profile:set:25:1:45 open:9600 writestr: writestr:610062 writelong:300 mark",
     "", "open ok=1 | writestr n=0 | writestr n=3 | writestr n=255 | mark n=1 | peer gotn=259", "", nullptr},
    {"PortThatDoesNotExist", "profile:set com:7 open:9600 readstr writestr:74",
     "", "open ok=0 | readstr n=0 text= end=NoPort ms=0..50 | writestr n=0 end=NoPort", "", nullptr},
    {"SilentBulkReadIsCappedLikeASilentReadStr", "profile:event:20:2:10 open:9600 mark readbulk", "",
     "open ok=1 | mark n=1 | readbulk n=0 end=Total ms=519..1000", "", nullptr},
    {"BulkReadEndsOneIntervalAfterTheDump", "profile:event:60:2:10 open:9600 mark readbulk", "sleep:50 fill:3060",
     "open ok=1 | mark n=1 | readbulk n=3060 end=Interval after=59..400", "", nullptr},
    {"PortThatVanishesDuringAReadFailsAtOnce", "profile:set:25:20:100 open:9600 mark readstr readstr readstr writestr:74",
     "send:7d sleep:100 vanish",
     "open ok=1 | mark n=1 | readstr n=1 end=Interval | readstr n=0 lost=1 end=Lost ms=0..1500 |"
     " readstr n=0 end=NoPort ms=0..50 | writestr n=0 end=NoPort",
     "", "Wine reads a pseudo-terminal whose far end has closed as a silent line: ReadFile gives no bytes at "
         "its time-out instead of failing"},
    {"PortThatVanishesFailsTheNextWrite", "profile:set:25:20:100 open:9600 mark pause:300 writestr:74 readstr writestr:74",
     "vanish",
     "open ok=1 | mark n=1 | writestr n=0 end=Lost ms=0..1500 | readstr n=0 end=NoPort ms=0..50 |"
     " writestr n=0 end=NoPort ms=0..50",
     "", nullptr},
    {"PortHeldByAnotherProgramIsRefused", "profile:set open:9600 second:9600", "",
     "open ok=1 | second ok=0", "", "Wine does not refuse a second open of a COM port"},
};

std::vector<std::string> SplitOn(const std::string& s, const std::string& sep)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = s.find(sep, from);
        parts.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + sep.size();
    }
}

std::vector<std::string> Words(const std::string& s)
{
    std::vector<std::string> w;
    std::istringstream in(s);
    for (std::string x; in >> x;)
        w.push_back(x);
    return w;
}

// One printed line: its operation and its key=value pairs.
struct Line {
    std::string op;
    std::map<std::string, std::string> kv;
};

Line Parse(const std::string& text)
{
    Line l;
    const auto w = Words(text);
    if (w.empty())
        return l;
    l.op = w[0];
    for (size_t i = 1; i < w.size(); ++i) {
        const size_t eq = w[i].find('=');
        l.kv[w[i].substr(0, eq)] = eq == std::string::npos ? "" : w[i].substr(eq + 1);
    }
    return l;
}

std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 7 + 1) & 0xFF);
    return s;
}

// Plays the far end: waits for each mark ('!') and carries out its steps.
// Returns, for each mark, how long after it the last byte was sent.
std::vector<double> PlayPeer(devsim::PtyLine& peer, const std::vector<std::string>& groups, int marks,
                             const std::atomic<bool>& done)
{
    std::vector<double> lastSend;
    size_t seen = 0;
    for (int m = 0; m < marks; ++m) {
        // The mark: the next '!' the link writes.
        bool got = false;
        const auto until = Clock::now() + std::chrono::seconds(120);
        while (!got && Clock::now() < until) {
            const std::string all = peer.ReceivedBytes();
            const size_t at = all.find('!', seen);
            if (at != std::string::npos) {
                seen = at + 1;
                got = true;
                break;
            }
            if (done)
                break;
            uint8_t buf[512];
            peer.Receive(buf, sizeof buf, 2);
        }
        if (!got)
            break;
        const auto t0 = Clock::now();
        double last = 0;
        const std::string steps = size_t(m) < groups.size() ? groups[size_t(m)] : "";
        for (const auto& step : Words(steps)) {
            const size_t colon = step.find(':');
            const std::string kind = step.substr(0, colon);
            const std::string arg = colon == std::string::npos ? "" : step.substr(colon + 1);
            if (kind == "send" || kind == "fill") {
                // Before the send: the bytes cannot arrive earlier, while a
                // time taken after it may come late on a busy machine.
                last = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                peer.Send(kind == "send" ? io6::script::Unhex(arg) : Pattern(size_t(std::stoi(arg))));
            } else if (kind == "sleep") {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(arg)));
            } else if (kind == "vanish") {
                peer.Vanish();
            }
        }
        lastSend.push_back(last);
    }
    return lastSend;
}

// What one link printed, with the far end's view added: "after" (how long
// after the far end began its last send an operation ended) and what it received.
std::vector<Line> Outcome(const std::vector<std::string>& printed, const std::vector<double>& lastSend,
                          const std::string& received)
{
    std::vector<Line> lines;
    int marks = 0;
    for (const auto& text : printed) {
        Line l = Parse(text);
        if (l.op == "mark")
            ++marks;
        if (marks > 0 && l.kv.count("at") && size_t(marks - 1) < lastSend.size()) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.1f", std::stod(l.kv["at"]) - lastSend[size_t(marks - 1)]);
            l.kv["after"] = buf;
        }
        lines.push_back(l);
    }
    Line peer;
    peer.op = "peer";
    peer.kv["got"] = io6::script::Hex(received);
    peer.kv["gotn"] = std::to_string(received.size());
    lines.push_back(peer);
    return lines;
}

int CountMarks(const LinkCase& c)
{
    int n = 0;
    for (const auto& w : Words(c.link))
        n += w == "mark";
    return n;
}

std::vector<Line> RunLinux(const LinkCase& c)
{
    devsim::PtyLine peer;
    setenv("IO6_COM1", peer.Path().c_str(), 1);
    unsetenv("IO6_COM7");
    std::atomic<bool> done{false};
    std::vector<std::string> printed;
    std::thread link([&] {
        printed = io6::script::Run(Words(c.link));
        done = true;
    });
    const auto lastSend = PlayPeer(peer, SplitOn(c.peer, " | "), CountMarks(c), done);
    link.join();
    unsetenv("IO6_COM1");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Outcome(printed, lastSend, peer.ReceivedBytes());
}

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

std::vector<Line> RunWindows(const LinkCase& c, const std::string& exe)
{
    const fs::path prefix = std::getenv("WINEPREFIX") ? fs::path(std::getenv("WINEPREFIX"))
                                                      : fs::path(exe).parent_path().parent_path() / "wine";
    const fs::path runner = fs::path(VELMAR_SOURCE_DIR) / "scripts" / "wine-run.sh";
    // Made on first use by the runner, which also pins the prefix's COM
    // ports: COM1 leads to the far end only for the run that names it, and
    // the runner checks that before it starts the program.
    std::system((Quote(runner.string()) + " " + Quote(exe) + " >/dev/null 2>&1").c_str());
    devsim::PtyLine peer;

    std::string cmd = "WINEPREFIX=" + Quote(prefix.string()) + " VELMAR_WINE_COM1=" +
                      Quote(fs::canonical(peer.Path()).string()) + " " + Quote(runner.string()) + " " + Quote(exe);
    for (const auto& w : Words(c.link))
        cmd += " " + Quote(w);
    std::atomic<bool> done{false};
    auto output = std::async(std::launch::async, [&] {
        std::vector<std::string> lines;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[70000];
            while (std::fgets(buf, sizeof buf, p)) {
                std::string s(buf);
                while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
                    s.pop_back();
                lines.push_back(s);
            }
            ::pclose(p);
        }
        done = true;
        return lines;
    });
    const auto lastSend = PlayPeer(peer, SplitOn(c.peer, " | "), CountMarks(c), done);
    const auto printed = output.get();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Outcome(printed, lastSend, peer.ReceivedBytes());
}

bool InRange(const std::string& value, const std::string& range)
{
    const size_t dots = range.find("..");
    const double v = std::stod(value);
    return v >= std::stod(range.substr(0, dots)) && v <= std::stod(range.substr(dots + 2));
}

// Every expected line against the printed ones, in order; "peer" lines
// against the far end's.
void Meets(const std::vector<Line>& got, const std::string& expect, const char* who)
{
    if (expect.empty())
        return;
    size_t at = 0;
    for (const auto& want : SplitOn(expect, " | ")) {
        const Line w = Parse(want);
        while (at < got.size() && got[at].op != w.op)
            ++at;
        ASSERT_LT(at, got.size()) << who << ": no line '" << want << "'";
        const Line& g = got[at];
        for (const auto& [key, value] : w.kv) {
            ASSERT_TRUE(g.kv.count(key)) << who << ": " << want << ": no " << key;
            if (value.find("..") != std::string::npos)
                EXPECT_TRUE(InRange(g.kv.at(key), value))
                    << who << ": " << w.op << " " << key << "=" << g.kv.at(key) << ", not in " << value;
            else
                EXPECT_EQ(g.kv.at(key), value) << who << ": " << w.op << " " << key;
        }
        ++at;
    }
}

// The two links agree: the same lines, the same counts, bytes and ends, and
// the reads' times within a few milliseconds. Only reads are timed against
// each other: their times are the link's rules, while a write's time is how
// fast each system drains its output (Wine's, on a busy machine, may take
// tens of milliseconds). Times after a mark are known only to within that
// mark's own write, so its time widens the margin.
void Agree(const std::vector<Line>& lin, const std::vector<Line>& win)
{
    ASSERT_EQ(lin.size(), win.size());
    double markSlack = 0;
    for (size_t i = 0; i < lin.size(); ++i) {
        const Line& a = lin[i];
        const Line& b = win[i];
        ASSERT_EQ(a.op, b.op) << "line " << i;
        const bool read = a.op == "readstr" || a.op == "readbulk";
        if (a.op == "mark" && a.kv.count("ms") && b.kv.count("ms"))
            markSlack = std::max(std::stod(a.kv.at("ms")), std::stod(b.kv.at("ms")));
        for (const auto& [key, value] : a.kv) {
            if (key == "mode" || key == "error" || key == "at")
                continue;  // how each system switches RTS and words its errors
            ASSERT_TRUE(b.kv.count(key)) << a.op << " " << key;
            if (key == "ms" || key == "after") {
                if (!read)
                    continue;
                const double x = std::stod(value), y = std::stod(b.kv.at(key));
                EXPECT_LE(std::fabs(x - y), std::max(25.0, 0.05 * std::max(x, y)) + markSlack)
                    << a.op << " " << key << ": Linux " << x << ", Windows " << y;
            } else {
                EXPECT_EQ(value, b.kv.at(key)) << a.op << " " << key;
            }
        }
    }
}

class WindowsLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(WindowsLink, BehavesAsTheLinuxLink)
{
    const LinkCase& c = GetParam();
    const auto lin = RunLinux(c);
    Meets(lin, c.expect, "Linux");
    const char* exe = std::getenv("IO6_WIN_CASES");
    if (!exe || !*exe)
        GTEST_SKIP() << "IO6_WIN_CASES names no Windows build of io6_win_link_cases.exe";
    if (c.wineCannot)
        GTEST_SKIP() << c.wineCannot;
    const auto win = RunWindows(c, exe);
    Meets(win, c.expect, "Windows");
    Meets(win, c.expectWin, "Windows");
    Agree(lin, win);
    for (const auto& l : win) {
        std::string text = l.op;
        for (const auto& [k, v] : l.kv)
            if (k != "got" && k != "text" && k != "bulk")
                text += " " + k + "=" + v;
        std::printf("  windows: %s\n", text.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsLink, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
