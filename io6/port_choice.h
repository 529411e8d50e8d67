// What each of COM1..COM8 leads to: the operator's choice (a local device or
// a serial server on the network), IO6_COMn over it for scripts and tests,
// and the automatic rule under both. The choices live in this process only;
// whoever stores them (the programs' Ports dialog) sets them at start and
// after every change.
#pragma once

#include <string>

#include "link.h"

namespace io6 {

// What the operator chose for COMn (n = 1..8): "" = automatic (today's rule),
// a local device ("/dev/ttyUSB0", "/dev/serial/by-id/...", on Windows "COM3"),
// or a network address ("rfc2217://host:port", "socket://host:port").
// A valid choice is kept in its normal form; anything else is kept as given,
// and opening the port then says what is wrong with it.
void SetPortChoice(int n, const std::string& choice);
std::string PortChoice(int n);
// IO6_COMn when set (it wins over the choice, for scripts and tests), else "".
std::string PortOverride(int n);
// Whether COMn's converter hands back every byte sent, so that each write
// reads its echo back first: IO6_COMn_ECHO when set ("1" or "0"), else the
// operator's choice (false unless set).
void SetPortEchoChoice(int n, bool echo);
bool PortEchoChoice(int n);
bool PortEcho(int n);
// Today's rule alone: on Linux the n-th serial device present, on Windows COMn.
std::string AutomaticComDevice(int n);

// A choice as typed, checked and normalised (blanks trimmed, scheme lower case);
// false with a reason in `why` for an address typed with spaces inside,
// a missing or bad port, an unknown scheme, an empty or overlong host, a
// user name or password, an IPv6 zone index ("[fe80::1%eth0]"). A reason
// quotes the text without its user information, and a long text by its
// start and end.
bool CheckPortChoice(const std::string& text, std::string& normalized, std::string& why);

// Opens `target` as a program with `profile` would at `baud`, configures it,
// closes it again; Ok and one line saying what happened (the same reasons as OpenCom).
struct PortTestResult {
    bool Ok = false;
    std::string Text;
};
PortTestResult TestPort(const std::string& target, const LinkProfile& profile, int baud);

// --- network addresses ---------------------------------------------------------

enum class NetMode {
    Rfc2217,  // Telnet with the COM-PORT-OPTION: the program sets the line
    Raw,      // a plain TCP byte stream: the line is set on the server
};

struct NetAddress {
    NetMode Mode = NetMode::Raw;
    std::string Host;  // a name, an IPv4 address, or an IPv6 address without brackets
    int Port = 0;
    // "host:port" ("[::1]:2000" for IPv6), as every reason names the server.
    std::string HostPort() const;
    // "rfc2217://host:port" or "socket://host:port".
    std::string Url() const;
    // "RFC 2217" or "raw TCP".
    const char* ModeText() const;
};

// text as it may be shown, logged or printed: a user name and password in
// it ("rfc2217://user:secret@host:2000") replaced by "…".
std::string ShownAddress(const std::string& text);

// Whether text names a network port at all (it has a scheme); such a text
// never names a local device.
bool LooksLikeNetAddress(const std::string& text);
// A network address as typed; false with the reason in `why`.
bool ParseNetAddress(const std::string& text, NetAddress& out, std::string& why);

}  // namespace io6
