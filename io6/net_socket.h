// The few socket calls a network port needs, one source per platform (POSIX
// sockets with ppoll(), Winsock with select()), so that the port itself is
// the same code on both. Sockets are non-blocking; every wait is bounded by
// the caller's time, and the reasons are worded here the same on both.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace io6 {
namespace net {

using Socket = intptr_t;
constexpr Socket NoSocket = -1;

struct Endpoint {
    std::array<unsigned char, 128> Addr{};  // a sockaddr of Family
    int Len = 0;
    int Family = 0;
};

enum class Failure {
    None,
    Refused,   // nobody listens there
    TimedOut,  // no answer by the deadline
    NoHost,    // the name does not resolve
    Other,     // the system's words say what
};

// The endpoints a host name or address stands for; may block as long as the
// system's resolver takes (callers bound it from another thread).
// With numericOnly, only an address written as numbers is taken, at once
// and without the resolver (NoHost for a name).
Failure Lookup(const std::string& host, int port, std::vector<Endpoint>& out, std::string& text,
               bool numericOnly = false);

// A connection to one endpoint, waited for until deadlineNs (LineClockNs).
// The socket is non-blocking, with Nagle's delay off: requests are a few
// bytes, and a letter and its payload go out back to back.
Failure Connect(const Endpoint& to, int64_t deadlineNs, Socket& s, std::string& text);

// Waits up to waitNs until s can be read (or written). 1: ready, 0: not yet,
// -1: failed, with the reason in text.
int Wait(Socket s, bool forWrite, int64_t waitNs, std::string& text);

// > 0: bytes moved; 0: the peer closed (Receive only); -1: nothing can move
// now; -2: failed, with the reason in text.
long Receive(Socket s, uint8_t* into, size_t n, std::string& text);
long Send(Socket s, const uint8_t* bytes, size_t n, std::string& text);

void Close(Socket s);

// While any network port is open, waits keep millisecond time (Windows
// rounds them to its 15.6 ms timer tick otherwise; nothing to do on Linux).
void HoldFineTimer(bool hold);

}  // namespace net
}  // namespace io6
