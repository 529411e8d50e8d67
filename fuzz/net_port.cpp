// A network port's receive path against a server of this process's own on
// loopback that sends whatever the input holds: the connection's open (the
// RFC 2217 greeting and settings, or a raw port's settle), then the line's
// bytes waited for and taken as the link takes them, with a write between.
// Input: a byte with the mode and how the server cuts what it sends, then
// what it sends.
#include "line_record.h"
#include "net_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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

// The far end: the input's bytes in pieces, then whatever the client sends
// read and dropped until it closes, so that the client alone ends the session.
void Serve(const uint8_t* bytes, size_t size, size_t piece)
{
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1)
        return;  // the client never came: its open failed before it connected
    const int s = ::accept(listener, nullptr, nullptr);
    if (s < 0)
        return;
    const int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    for (size_t at = 0; at < size; at += piece)
        if (::send(s, bytes + at, std::min(piece, size - at), MSG_NOSIGNAL) < 0)
            break;
    char sink[4096];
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
    // A raw port waits out its settle time on every open: one input in four.
    const bool raw = (bytes[0] & 3) == 3;
    size_t piece = size_t(bytes[0] >> 2) % 33;
    ++bytes;
    --size;
    if (piece == 0)
        piece = size + 1;

    io6::NetAddress address;
    address.Mode = raw ? io6::NetMode::Raw : io6::NetMode::Rfc2217;
    address.Host = "127.0.0.1";
    address.Port = port;
    std::thread server(Serve, bytes, size, piece);
    std::string taken;
    {
        io6::NetPort net(address);
        std::string why;
        net.Connect(9600, 2000, 40, why);
        // The link's way: wait for bytes, take up to a read's worth, and
        // write now and then, until the line stays silent or is lost.
        uint8_t buf[255];
        for (int round = 0; net.Connected() && round < 64; ++round) {
            const io6::NetPort::Wait w = net.WaitData(io6::LineClockNs() + 20'000'000, why);
            if (w != io6::NetPort::Wait::Data)
                break;
            const int k = net.Take(buf, int(sizeof buf));
            if (k <= 0 || k > int(sizeof buf))
                Fault("a take outside the read");
            taken.append(reinterpret_cast<const char*>(buf), size_t(k));
            if (round % 4 == 0) {
                int64_t firstNs = 0;
                bool lost = false;
                const uint8_t request[] = {0x01, 0x04, 0x00, 0x00, 0x00, 0x04, 0xF1, 0xC9};
                net.Send(request, int(sizeof request), io6::LineClockNs() + 50'000'000, firstNs, lost, why);
            }
        }
        net.Close();
    }
    server.join();
    if (taken.size() > size)
        Fault("more of the line's bytes taken than the server sent");
    if (raw && size < 1024 && taken != std::string(reinterpret_cast<const char*>(bytes), size))
        Fault("a raw port's bytes did not come as they were sent");
    return 0;
}
