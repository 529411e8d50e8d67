// What a network port costs against a local one, through Debian's ser2net on
// loopback in front of a pseudo-terminal:
//   (a) how long after the last reply byte ReadStr returns, for the read
//       intervals of 3, 25 and 125 ms, on the local pseudo-terminal and
//       through ser2net in both modes, in the same run (goal: the interval
//       plus the stated slack, and little more, at the median);
//   (b) the processor time spent during a silent read through each mode
//       (goal: under 1 % of the wall time);
//   (c) the gaps between the TCP segments of one reply as ser2net sends them,
//       the reply written at the line's pace (one byte a character time):
//       what the slack must cover.
// "--quick" takes fewer replies.
#include "bench_figures.h"
#include "line.h"
#include "link.h"
#include "net_port.h"
#include "net_servers.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using bench::Clock;
using bench::CpuMs;
using bench::Max;
using bench::Median;
using bench::Ms;

struct Path {
    const char* Name;
    int Mode;  // 0 local, 1 RFC 2217, 2 raw
};
const Path kPaths[] = {{"local pty", 0}, {"rfc2217", 1}, {"socket", 2}};

std::string Where(const Path& p, devsim::PtyLine& peer, const nettest::Ser2Net& server)
{
    return p.Mode == 0 ? peer.Path() : p.Mode == 1 ? server.RfcUrl() : server.RawUrl();
}

std::unique_ptr<io6::TComLink> Open(const io6::LinkProfile& profile, const std::string& where)
{
    setenv("IO6_COM1", where.c_str(), 1);
    auto link = std::make_unique<io6::TComLink>(profile);
    if (!link->OpenCom(2048, 2048, 9600)) {
        std::fprintf(stderr, "cannot open %s: %s\n", where.c_str(), link->LastError().c_str());
        std::exit(1);
    }
    return link;
}

// The gaps between the segments of `replies` replies of n bytes, written one
// byte a character time at `baud`, as they come out of ser2net's raw port.
std::vector<double> SegmentGaps(int baud, int n, int replies, double& segmentsPerReply)
{
    devsim::PtyLine peer;
    nettest::Ser2Net server(peer.Path(), baud);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(server.RawPort()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto charTime = std::chrono::nanoseconds(int64_t(10) * 1000000000 / baud);
    std::vector<double> gaps;
    int segments = 0;
    for (int r = 0; r < replies; ++r) {
        std::thread device([&] {
            const auto t0 = Clock::now();
            for (int i = 0; i < n; ++i) {
                std::this_thread::sleep_until(t0 + charTime * i);
                peer.Send(std::string(1, char(i)));
            }
        });
        int got = 0;
        Clock::time_point last{};
        while (got < n) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                break;
            char buf[512];
            const ssize_t k = ::recv(fd, buf, sizeof buf, 0);
            if (k <= 0)
                break;
            const auto now = Clock::now();
            if (got > 0)
                gaps.push_back(Ms(now - last));
            last = now;
            got += int(k);
            ++segments;
        }
        device.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    ::close(fd);
    segmentsPerReply = double(segments) / replies;
    return gaps;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int replies = quick ? 10 : 25;
    const io6::LinkProfile* profiles[] = {&io6::SensorLinkProfile, &io6::SetLinkProfile, &io6::EventLinkProfile};

    std::printf("(a) end of a reply: time from the last byte to ReadStr's return, %d replies each;\n", replies);
    std::printf("    network slack %d ms\n", io6::NetReadSlackMs);
    std::printf("    %-14s %-10s %9s %11s %11s %11s %14s\n", "program", "path", "interval", "median", "min", "max",
                "median - due");
    for (const auto* p : profiles) {
        for (const Path& path : kPaths) {
            devsim::PtyLine peer;
            nettest::Ser2Net server(peer.Path());
            auto link = Open(*p, Where(path, peer, server));
            std::vector<double> after;
            for (int i = 0; i < replies; ++i) {
                std::atomic<int64_t> lastByte{0};
                std::thread talker([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    lastByte = Clock::now().time_since_epoch().count();
                    peer.Send("0123456789");
                });
                io6::Bytes text;
                link->ReadStr(text);
                const auto done = Clock::now();
                talker.join();
                after.push_back(Ms(done - Clock::time_point(Clock::duration(lastByte.load()))));
            }
            const double due = p->ReadInterval + (path.Mode == 0 ? 0 : io6::NetReadSlackMs);
            std::printf("    %-14s %-10s %6d ms %8.3f ms %8.3f ms %8.3f ms %+11.3f ms\n", p->Program, path.Name,
                        p->ReadInterval, Median(after), *std::min_element(after.begin(), after.end()), Max(after),
                        Median(after) - due);
            link.reset();
        }
    }

    std::printf("\n(b) CPU time while a silent ReadStr waits (pkl_set, 768 ms)\n");
    std::printf("    %-10s %12s %12s %9s\n", "path", "took", "cpu", "cpu/wall");
    for (const Path& path : kPaths) {
        devsim::PtyLine peer;
        nettest::Ser2Net server(peer.Path());
        auto link = Open(io6::SensorLinkProfile, Where(path, peer, server));
        io6::Bytes text;
        const double cpu0 = CpuMs();
        const auto t0 = Clock::now();
        link->ReadStr(text);
        const double took = Ms(Clock::now() - t0);
        const double cpu = CpuMs() - cpu0;
        std::printf("    %-10s %9.1f ms %9.3f ms %8.3f %%\n", path.Name, took, cpu, 100.0 * cpu / took);
    }

    std::printf("\n(c) gaps between ser2net's TCP segments of one 37-byte reply written at the line's pace\n");
    std::printf("    %8s %14s %12s %12s\n", "baud", "segments/reply", "median gap", "max gap");
    for (int baud : {1200, 9600, 19200, 57600}) {
        double perReply = 0;
        const auto gaps = SegmentGaps(baud, 37, quick ? 10 : 40, perReply);
        std::printf("    %8d %14.1f %9.2f ms %9.2f ms\n", baud, perReply, Median(gaps), Max(gaps));
    }
    return 0;
}
