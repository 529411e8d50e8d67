// A network port's receive path against a server of this process's own on
// loopback that sends whatever the input holds: the connection's open (the
// RFC 2217 greeting and settings, or a raw port's settle), then the line's
// bytes waited for and taken as the link takes them, with a write between.
// Input: a byte with the mode and how the server cuts what it sends, then
// what it sends, in parts split by "~|~".
#include "line_record.h"
#include "net_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

int listener = -1;
int port = 0;

void Fault(const char* what)
{
    std::fprintf(stderr, "net_port: %s\n", what);
    std::abort();
}

// The marker that splits what the server sends into its answers: each part
// goes once the client has said something (the first at once on a raw
// port, where the client speaks only when it writes), so that the session
// runs the same way however the machine is loaded.
const std::string kNext = "~|~";

// The far end: each part in pieces, then whatever the client sends read and
// dropped until it closes, so that the client alone ends the session.
// `sent` receives what went.
void Serve(const std::string stream, size_t piece, bool raw, std::string& sent)
{
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1)
        return;  // the client never came: its open failed before it connected
    const int s = ::accept(listener, nullptr, nullptr);
    if (s < 0)
        return;
    const int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char sink[4096];
    auto heard = [&] {
        pollfd q{s, POLLIN, 0};
        return ::poll(&q, 1, 1000) == 1 && ::recv(s, sink, sizeof sink, 0) > 0;
    };
    size_t from = 0;
    for (int part = 0; from <= stream.size(); ++part) {
        size_t to = stream.find(kNext, from);
        if (to == std::string::npos)
            to = stream.size();
        if ((part > 0 || !raw) && !heard())
            break;
        for (size_t at = from; at < to; at += piece) {
            const size_t n = std::min(piece, to - at);
            if (::send(s, stream.data() + at, n, MSG_NOSIGNAL) < 0)
                break;
            sent.append(stream, at, n);
        }
        from = to + kNext.size();
    }
    while (::recv(s, sink, sizeof sink, 0) > 0) {
    }
    ::close(s);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        Fault("no loopback listener");
    port = ntohs(a.sin_port);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return 0;
    // A raw port waits out its settle time on every open: one input in eight.
    const bool raw = (bytes[0] & 7) == 7;
    size_t piece = size_t(bytes[0] >> 3) % 33;
    ++bytes;
    --size;
    if (piece == 0)
        piece = size + 1;

    io6::NetAddress address;
    address.Mode = raw ? io6::NetMode::Raw : io6::NetMode::Rfc2217;
    address.Host = "127.0.0.1";
    address.Port = port;
    const std::string stream(reinterpret_cast<const char*>(bytes), size);
    std::string sent;
    std::thread server(Serve, stream, piece, raw, std::ref(sent));
    std::string taken;
    {
        io6::NetPort net(address, 255 + 4096);  // what a program's longest read of 255 bytes holds
        std::string why;
        net.Connect(9600, 2000, 20, why);
        // The link's way: a request written, then the reply waited for and
        // taken a read's worth at a time until the line stays silent.
        uint8_t buf[255];
        for (int round = 0; net.Connected() && round < 4; ++round) {
            int64_t firstNs = 0;
            bool lost = false;
            const uint8_t request[] = {0x01, 0x04, 0x00, 0x00, 0x00, 0x04, 0xF1, 0xC9};
            net.Send(request, int(sizeof request), io6::LineClockNs() + 50'000'000, firstNs, lost, why);
            while (net.WaitData(io6::LineClockNs() + 10'000'000, why) == io6::NetPort::Wait::Data) {
                const int k = net.Take(buf, int(sizeof buf));
                if (k <= 0 || k > int(sizeof buf))
                    Fault("a take outside the read");
                taken.append(reinterpret_cast<const char*>(buf), size_t(k));
            }
        }
        net.Close();
    }
    server.join();
    if (taken.size() > sent.size())
        Fault("more of the line's bytes taken than the server sent");
    if (raw && sent.compare(0, taken.size(), taken) != 0)
        Fault("a raw port's bytes did not come as they were sent");
    return 0;
}
