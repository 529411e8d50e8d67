// A network port's socket calls on Linux: non-blocking TCP sockets waited on
// with ppoll() against the link's monotonic clock.
#include "net_socket.h"

#include "line_record.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace io6 {
namespace net {

namespace {

// Turns a host name into endpoints, opens a TCP connection to one of them before a deadline, and
// moves bytes over it without blocking. The endpoints Lookup collects are what Connect takes, and
// the descriptor Connect yields goes on to Wait, Receive and Send, and at the end to Close.
// Receive and Send answer -1 when nothing can move, which is the caller's cue to sleep in Wait and
// try again. System errors go through ErrnoWords, so text holds a phrase fit for a longer message.
timespec ToTimespec(int64_t ns)
{
    // A wait worked out from a deadline already past is negative; ppoll() refuses a negative time,
    // so it becomes a look without waiting.
    if (ns < 0)
        ns = 0;
    return timespec{time_t(ns / 1000000000), long(ns % 1000000000)};
}

std::string ErrnoWords(int err)
{
    switch (err) {
    case ECONNREFUSED: return "connection refused";
    case ECONNRESET: return "the server reset the connection";
    case EPIPE: return "the server closed the connection";
    case ENETUNREACH: return "the network is unreachable";
    case EHOSTUNREACH: return "the host is unreachable";
    case ETIMEDOUT: return "the connection timed out";
    default: {
        // The first letter is lowered because the words follow other text in a message:
        // "Permission denied" becomes "permission denied".
        std::string s = std::strerror(err);
        if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z')
            s[0] = char(s[0] - 'A' + 'a');
        return s;
    }
    }
}

}  // namespace

Failure Lookup(const std::string& host, int port, std::vector<Endpoint>& out, std::string& text,
               bool numericOnly)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    if (numericOnly)
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const int r = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (r != 0) {
        if (r == EAI_NONAME || r == EAI_NODATA
#ifdef EAI_ADDRFAMILY
            || r == EAI_ADDRFAMILY
#endif
        ) {
            text = "the host name does not resolve";
            return Failure::NoHost;
        }
        text = std::string("the host name could not be resolved: ") + ::gai_strerror(r);
        return Failure::NoHost;
    }
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(Endpoint::Addr))
            continue;
        Endpoint e;
        std::memcpy(e.Addr.data(), a->ai_addr, a->ai_addrlen);
        e.Len = int(a->ai_addrlen);
        e.Family = a->ai_family;
        out.push_back(e);
    }
    ::freeaddrinfo(list);
    if (out.empty()) {
        text = "the host name does not resolve";
        return Failure::NoHost;
    }
    return Failure::None;
}

Failure Connect(const Endpoint& to, int64_t deadlineNs, Socket& s, std::string& text)
{
    s = NoSocket;
    const int fd = ::socket(to.Family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        text = ErrnoWords(errno);
        return Failure::Other;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A connect that succeeds at once takes the same path as one in progress: the first ppoll()
    // below finds the socket writable.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(to.Addr.data()), socklen_t(to.Len)) != 0 &&
        errno != EINPROGRESS) {
        // Saved before close(), which may overwrite errno.
        const int err = errno;
        ::close(fd);
        text = ErrnoWords(err);
        return err == ECONNREFUSED ? Failure::Refused : Failure::Other;
    }
    for (;;) {
        const int64_t left = deadlineNs - LineClockNs();
        // On a time-out text is left as it was; the return value alone tells the caller.
        if (left <= 0) {
            ::close(fd);
            return Failure::TimedOut;
        }
        pollfd pfd{fd, POLLOUT, 0};
        // Waits at most 100 ms a round, then reads the clock again: with 250 ms left, the rounds
        // are about 100, 100 and 50 ms.
        const timespec ts = ToTimespec(std::min<int64_t>(left, 100000000));
        const int r = ::ppoll(&pfd, 1, &ts, nullptr);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            const int err = errno;
            ::close(fd);
            text = ErrnoWords(err);
            return Failure::Other;
        }
        if (r == 0)
            continue;
        int err = 0;
        socklen_t len = sizeof err;
        // Writable means only that the attempt has ended, well or badly; SO_ERROR tells which.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            err = errno;
        if (err != 0) {
            ::close(fd);
            text = ErrnoWords(err);
            return err == ECONNREFUSED ? Failure::Refused : err == ETIMEDOUT ? Failure::TimedOut : Failure::Other;
        }
        // Set on success alone, so after a failure the caller holds nothing to close.
        s = fd;
        return Failure::None;
    }
}

int Wait(Socket s, bool forWrite, int64_t waitNs, std::string& text)
{
    pollfd pfd{int(s), short(forWrite ? POLLOUT : POLLIN), 0};
    const timespec ts = ToTimespec(waitNs);
    const int r = ::ppoll(&pfd, 1, &ts, nullptr);
    if (r < 0) {
        if (errno == EINTR)
            return 0;  // callers loop against their own deadline
        text = ErrnoWords(errno);
        return -1;
    }
    if (r == 0)
        return 0;
    // An invalid descriptor also makes ppoll() return 1, so without this test it would be reported
    // as ready.
    if (pfd.revents & POLLNVAL) {
        text = "the connection is no longer valid";
        return -1;
    }
    // A hang-up or an error is found by the read or write that follows,
    // after the bytes that came before it.
    return 1;
}

long Receive(Socket s, uint8_t* into, size_t n, std::string& text)
{
    for (;;) {
        // Asking for 0 bytes would also return 0 and look like a closed peer, so n must be above
        // 0.
        const ssize_t k = ::recv(int(s), into, n, 0);
        if (k >= 0)
            return long(k);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return -1;
        text = ErrnoWords(errno);
        return -2;
    }
}

long Send(Socket s, const uint8_t* bytes, size_t n, std::string& text)
{
    for (;;) {
        // MSG_NOSIGNAL turns the SIGPIPE of a closed connection, which by default ends the
        // process, into EPIPE. Fewer than n bytes may go; the caller continues from the count
        // returned.
        const ssize_t k = ::send(int(s), bytes, n, MSG_NOSIGNAL);
        if (k >= 0)
            return long(k);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return -1;
        text = ErrnoWords(errno);
        return -2;
    }
}

void Close(Socket s)
{
    // The caller's copy keeps its value and has to be reset to NoSocket: the system may give the
    // same number to the next descriptor opened.
    if (s != NoSocket)
        ::close(int(s));
}

void HoldFineTimer(bool) {}

}  // namespace net
}  // namespace io6
