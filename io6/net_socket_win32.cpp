// A network port's socket calls on Windows: Winsock, non-blocking sockets
// waited on with select() against the link's monotonic clock.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <mmsystem.h>

#include "net_socket.h"

#include "comm_control.h"
#include "line_record.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace io6 {
namespace net {

namespace {

// Gives network ports name lookup, timed connects and non-blocking transfers over Winsock, with
// the same results and largely the same wording as the POSIX source. Lookup and Connect go through
// Started first, because Winsock calls fail until WSAStartup has run; Wait, Receive, Send and
// Close work on a socket that Connect made and skip that step. Two things are shared across the
// process: the outcome of that start and the count of timer holders in HoldFineTimer.
bool Started()
{
    static std::once_flag once;
    static bool ok = false;
    // Threads that arrive together wait here until the first has finished. The outcome is kept, so
    // a failed start is not tried again and later calls get false as well.
    std::call_once(once, [] {
        WSADATA data;
        ok = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return ok;
}

// Takes the code as an argument instead of reading WSAGetLastError() itself, so that callers can
// save it before closesocket() has a chance to change it.
std::string ErrorWords(int err)
{
    switch (err) {
    case WSAECONNREFUSED: return "connection refused";
    case WSAECONNRESET: return "the server reset the connection";
    case WSAECONNABORTED: return "the connection was aborted";
    case WSAESHUTDOWN: return "the server closed the connection";
    case WSAENETUNREACH: return "the network is unreachable";
    case WSAEHOSTUNREACH: return "the host is unreachable";
    case WSAETIMEDOUT: return "the connection timed out";
    default: {
        std::string s = SystemErrorText(DWORD(err));
        if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z')
            s[0] = char(s[0] - 'A' + 'a');
        return s;
    }
    }
}

SOCKET S(Socket s)
{
    // NoSocket, -1, casts to INVALID_SOCKET.
    return SOCKET(s);
}

timeval ToTimeval(int64_t ns)
{
    if (ns < 0)
        ns = 0;
    // Rounds up to whole microseconds, the unit of timeval: 1 ns becomes 1 us, and 2,500,000,001
    // ns becomes 2 s and 500,001 us. Rounded down, a last fraction of a microsecond would be a
    // zero wait, and a loop against a deadline would spin through it.
    const int64_t us = (ns + 999) / 1000;
    return timeval{long(us / 1000000), long(us % 1000000)};
}

}  // namespace

Failure Lookup(const std::string& host, int port, std::vector<Endpoint>& out, std::string& text,
               bool numericOnly)
{
    if (!Started()) {
        text = "Winsock did not start";
        return Failure::Other;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    if (numericOnly)
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const int r = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (r != 0) {
        if (r == WSAHOST_NOT_FOUND || r == WSANO_DATA || r == EAI_NONAME) {
            text = "the host name does not resolve";
            return Failure::NoHost;
        }
        text = "the host name could not be resolved: " + ErrorWords(r);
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
    if (!Started()) {
        text = "Winsock did not start";
        return Failure::Other;
    }
    const SOCKET sock = ::socket(to.Family, SOCK_STREAM, IPPROTO_TCP);
    if (sock == INVALID_SOCKET) {
        text = ErrorWords(::WSAGetLastError());
        return Failure::Other;
    }
    // Has to come before connect(), which on a blocking socket could hold the caller well past
    // deadlineNs.
    u_long nonBlocking = 1;
    ::ioctlsocket(sock, FIONBIO, &nonBlocking);
    const BOOL one = TRUE;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    if (::connect(sock, reinterpret_cast<const sockaddr*>(to.Addr.data()), to.Len) != 0) {
        const int err = ::WSAGetLastError();
        // WSAEWOULDBLOCK is the normal answer of a non-blocking connect() here, where POSIX says
        // EINPROGRESS; the loop below waits for the outcome.
        if (err != WSAEWOULDBLOCK && err != WSAEINPROGRESS) {
            ::closesocket(sock);
            text = ErrorWords(err);
            return err == WSAECONNREFUSED ? Failure::Refused : Failure::Other;
        }
    }
    for (;;) {
        const int64_t left = deadlineNs - LineClockNs();
        if (left <= 0) {
            ::closesocket(sock);
            return Failure::TimedOut;
        }
        // Winsock reports a failed connect in the except set, not the write set; without the
        // second set a refusal would go unseen until the deadline. select() overwrites both sets,
        // so they are filled anew each round.
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(sock, &writable);
        FD_SET(sock, &failed);
        timeval tv = ToTimeval(std::min<int64_t>(left, 100000000));
        const int r = ::select(0, nullptr, &writable, &failed, &tv);
        if (r == SOCKET_ERROR) {
            const int err = ::WSAGetLastError();
            ::closesocket(sock);
            text = ErrorWords(err);
            return Failure::Other;
        }
        if (r == 0)
            continue;
        int err = 0;
        int len = sizeof err;
        ::getsockopt(sock, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
        // A failure that select() flagged must not pass for a connection when SO_ERROR reads 0, so
        // it is reported as a refusal.
        if (err == 0 && FD_ISSET(sock, &failed))
            err = WSAECONNREFUSED;
        if (err != 0) {
            ::closesocket(sock);
            text = ErrorWords(err);
            return err == WSAECONNREFUSED ? Failure::Refused : err == WSAETIMEDOUT ? Failure::TimedOut : Failure::Other;
        }
        s = Socket(sock);
        return Failure::None;
    }
}

int Wait(Socket s, bool forWrite, int64_t waitNs, std::string& text)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(S(s), &set);
    timeval tv = ToTimeval(waitNs);
    // Winsock ignores the first argument. A connection closed by the peer counts as readable, and
    // the Receive that follows returns 0 for it.
    const int r = forWrite ? ::select(0, nullptr, &set, nullptr, &tv) : ::select(0, &set, nullptr, nullptr, &tv);
    if (r == SOCKET_ERROR) {
        text = ErrorWords(::WSAGetLastError());
        return -1;
    }
    return r > 0 ? 1 : 0;
}

long Receive(Socket s, uint8_t* into, size_t n, std::string& text)
{
    // recv() takes its length as an int, so one call is capped at 1 GiB; a larger n would not fit
    // reliably. The caller goes by the count returned.
    const int k = ::recv(S(s), reinterpret_cast<char*>(into), int(std::min<size_t>(n, 1 << 30)), 0);
    if (k >= 0)
        return k;
    const int err = ::WSAGetLastError();
    if (err == WSAEWOULDBLOCK || err == WSAEINTR)
        return -1;
    text = ErrorWords(err);
    return -2;
}

long Send(Socket s, const uint8_t* bytes, size_t n, std::string& text)
{
    // The same cap as in Receive; what is left over is the caller's to send again, as after any
    // short send.
    const int k = ::send(S(s), reinterpret_cast<const char*>(bytes), int(std::min<size_t>(n, 1 << 30)), 0);
    if (k >= 0)
        return k;
    const int err = ::WSAGetLastError();
    if (err == WSAEWOULDBLOCK || err == WSAEINTR)
        return -1;
    text = ErrorWords(err);
    return -2;
}

void Close(Socket s)
{
    if (s != NoSocket)
        ::closesocket(S(s));
}

void HoldFineTimer(bool hold)
{
    static std::mutex mutex;
    static int holders = 0;
    // Ports may be opened and closed on different threads, so the count and the timer call it
    // leads to stay under one lock.
    std::lock_guard<std::mutex> lock(mutex);
    // Only the first holder raises the timer's resolution and only the last release gives it back:
    // with two ports open, closing one takes the count from 2 to 1 and changes nothing. A release
    // with no holder is ignored, and the period passed to timeEndPeriod() has to match the one
    // given to timeBeginPeriod().
    if (hold && holders++ == 0)
        ::timeBeginPeriod(1);
    else if (!hold && holders > 0 && --holders == 0)
        ::timeEndPeriod(1);
}

}  // namespace net
}  // namespace io6
