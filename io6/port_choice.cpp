// Where COMn leads: IO6_COMn, else the operator's choice, else the automatic
// rule; the checking of a choice as typed; and the Ports dialog's test open.
#include "port_choice.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>

namespace io6 {

namespace {

// Decides which device or network address each of the ports 1 to 8 leads to, checks the text an
// operator types for one, and opens a target briefly to test it. ComDevice takes the first
// non-empty answer from PortOverride, PortChoice and AutomaticComDevice. SetPortChoice and
// TestPort both pass their text through CheckPortChoice, which hands whatever contains "://" to
// ParseNetAddress and returns one normalized spelling. The stored choices are shared between
// threads and are read and written under choiceMutex.
std::mutex choiceMutex;
// Indexed by port number, so element 0 stays unused; an empty string leaves the port to the
// automatic rule.
std::array<std::string, 9> choices;  // [1..8]

bool Blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Trim(const std::string& s)
{
    // Keeps the half-open range from b to e; in a string of blanks the two meet and the result is
    // empty.
    size_t b = 0, e = s.size();
    while (b < e && Blank(s[b]))
        ++b;
    while (e > b && Blank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

bool Digits(const std::string& s)
{
    // An empty string is refused, as are signs and spaces, which strtol() and atoi() would let
    // through.
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool NameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

bool Ipv6Char(char c)
{
    // NameChar is included for the zone after '%', as in fe80::1%eth0. This looks at single
    // characters, not at the form of the address.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.' ||
           c == '%' || NameChar(c);
}

// A text as a reason quotes it: whole when short; else its start and its
// end, so that both the kind of address and the part the reason is about
// stay in view, with the length said.
std::string Quoted(const std::string& text)
{
    constexpr size_t Head = 48, Tail = 24;
    if (text.size() <= Head + Tail + 8)
        return "'" + text + "'";
    // Not inside a character of UTF-8.
    size_t head = Head, tail = text.size() - Tail;
    while (head > 0 && (static_cast<unsigned char>(text[head]) & 0xC0) == 0x80)
        --head;
    while (tail < text.size() && (static_cast<unsigned char>(text[tail]) & 0xC0) == 0x80)
        ++tail;
    return "'" + text.substr(0, head) + "\u2026" + text.substr(tail) + "' (" + std::to_string(text.size()) +
           " characters)";
}

// Where user information would stand ("user:secret@" after the scheme, or
// before the host of a text without one), and how long it is; npos when none.
size_t UserInfo(const std::string& text, size_t& length)
{
    const size_t sep = text.find("://");
    const size_t start = sep == std::string::npos ? 0 : sep + 3;
    const size_t at = text.rfind('@');
    if (at == std::string::npos || at < start)
        return std::string::npos;
    length = at + 1 - start;
    return start;
}

}  // namespace

// --- the choices ------------------------------------------------------------------

void SetPortChoice(int n, const std::string& choice)
{
    if (n < 1 || n > 8)
        return;
    std::string normalized, why;
    // Text that fails the check is kept as typed rather than dropped, and the reason is discarded.
    // The check runs before the lock is taken, so the mutex covers just the assignment.
    const std::string kept = CheckPortChoice(choice, normalized, why) ? normalized : choice;
    std::lock_guard<std::mutex> lock(choiceMutex);
    choices[size_t(n)] = kept;
}

std::string PortChoice(int n)
{
    if (n < 1 || n > 8)
        return {};
    std::lock_guard<std::mutex> lock(choiceMutex);
    // The copy is made while the lock is held, so the caller's string is independent of a later
    // SetPortChoice.
    return choices[size_t(n)];
}

std::string PortOverride(int n)
{
    if (n < 1 || n > 8)
        return {};
    const std::string var = "IO6_COM" + std::to_string(n);
    const char* v = std::getenv(var.c_str());
    // A variable that is set but empty counts as not set, so the operator's choice still applies.
    // The value is returned without going through CheckPortChoice.
    return v && *v ? std::string(v) : std::string();
}

std::string ComDevice(int n)
{
    if (n < 1 || n > 8)
        return {};
    if (std::string o = PortOverride(n); !o.empty())
        return o;
    if (std::string c = PortChoice(n); !c.empty())
        return c;
    return AutomaticComDevice(n);
}

// --- network addresses ------------------------------------------------------------

std::string ShownAddress(const std::string& text)
{
    std::string shown = text;
    size_t length = 0;
    const size_t at = UserInfo(shown, length);
    if (at != std::string::npos)
        shown.replace(at, length, "\u2026@");
    return shown;
}

std::string NetAddress::HostPort() const
{
    // A colon in the host can only mean IPv6, and the brackets keep its colons apart from the
    // port's: "::1" with 2000 gives "[::1]:2000", while "box" gives "box:2000".
    const bool v6 = Host.find(':') != std::string::npos;
    return (v6 ? "[" + Host + "]" : Host) + ":" + std::to_string(Port);
}

std::string NetAddress::Url() const
{
    // ParseNetAddress reads this form back to the same mode, host and port, which lets
    // CheckPortChoice store it as the normalized choice.
    return std::string(Mode == NetMode::Rfc2217 ? "rfc2217://" : "socket://") + HostPort();
}

const char* NetAddress::ModeText() const
{
    return Mode == NetMode::Rfc2217 ? "RFC 2217" : "raw TCP";
}

bool LooksLikeNetAddress(const std::string& text)
{
    return text.find("://") != std::string::npos;
}

bool ParseNetAddress(const std::string& typed, NetAddress& out, std::string& why)
{
    const std::string text = Trim(typed);
    // Every reason quotes the address without its user information: a
    // password typed into it is never shown, logged or printed.
    const std::string shown = Quoted(ShownAddress(text));
    const size_t sep = text.find("://");
    if (sep == std::string::npos) {
        why = shown + " is no network address: rfc2217://host:port or socket://host:port";
        return false;
    }
    const std::string scheme = Lower(text.substr(0, sep));
    const bool known = scheme == "rfc2217" || scheme == "socket";
    const std::string form = (known ? scheme : std::string("rfc2217")) + "://host:port";
    size_t userLength = 0;
    if (UserInfo(text, userLength) != std::string::npos) {
        why = shown + ": a serial server's address holds no user name or password (" + form +
              "); the server is reached without logging in";
        return false;
    }
    for (char c : text)
        if (Blank(c)) {
            why = shown + ": an address has no spaces inside (rfc2217://host:port)";
            return false;
        }
    NetAddress a;
    if (scheme == "rfc2217")
        a.Mode = NetMode::Rfc2217;
    else if (scheme == "socket")
        a.Mode = NetMode::Raw;
    else {
        why = shown + ": unknown kind of port " + Quoted(text.substr(0, sep) + "://") +
              " (rfc2217:// for RFC 2217, socket:// for raw TCP)";
        return false;
    }
    const std::string rest = text.substr(sep + 3);
    std::string host, port;
    bool hasPort = false;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos) {
            why = shown + ": the IPv6 address has no closing ']'";
            return false;
        }
        host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty() && after[0] != ':') {
            why = shown + ": a port number follows the host after a colon (" + form + ")";
            return false;
        }
        hasPort = !after.empty();
        port = hasPort ? after.substr(1) : "";
        // Brackets hold an IPv6 address, which has colons: a name in them
        // would lose its brackets in the normal form and be refused there.
        if (!host.empty() && host.find(':') == std::string::npos) {
            why = shown + ": bad IPv6 address " + Quoted(host);
            return false;
        }
        // A zone index names an interface, and the two systems' resolvers
        // read it differently (names, numbers, only for some addresses): an
        // address that opens on one would not on the other.
        if (const size_t zone = host.find('%'); zone != std::string::npos) {
            why = shown + ": an IPv6 address with a zone index (" + Quoted(host.substr(zone)) +
                  ") is not taken; give the server's address without it or its name";
            return false;
        }
        for (char c : host)
            if (!Ipv6Char(c)) {
                why = shown + ": bad IPv6 address " + Quoted(host);
                return false;
            }
    } else {
        const size_t colon = rest.rfind(':');
        if (colon != std::string::npos && rest.find(':') != colon) {
            why = shown + ": an IPv6 address goes in brackets (" + scheme + "://[::1]:2000)";
            return false;
        }
        hasPort = colon != std::string::npos;
        host = rest.substr(0, hasPort ? colon : std::string::npos);
        port = hasPort ? rest.substr(colon + 1) : "";
        for (char c : host)
            if (!NameChar(c)) {
                why = shown + ": bad host name " + Quoted(host);
                return false;
            }
        // The limits of a name on the network; a longer one never resolves.
        if (host.size() > 253) {
            why = shown + ": the host name is " + std::to_string(host.size()) + " characters long (at most 253)";
            return false;
        }
        for (size_t b = 0; b < host.size();) {
            const size_t dot = std::min(host.find('.', b), host.size());
            if (dot - b > 63) {
                why = shown + ": a part of the host name between dots is " + std::to_string(dot - b) +
                      " characters long (at most 63): " + Quoted(host.substr(b, dot - b));
                return false;
            }
            b = dot + 1;
        }
    }
    if (host.empty()) {
        why = shown + ": the host is missing (" + form + ")";
        return false;
    }
    if (!hasPort || port.empty()) {
        why = shown + ": the port number is missing (" + form + ")";
        return false;
    }
    const long number = Digits(port) && port.size() <= 5 ? std::strtol(port.c_str(), nullptr, 10) : -1;
    if (number < 1 || number > 65535) {
        why = shown + ": bad port number " + Quoted(port) + " (1 to 65535)";
        return false;
    }
    a.Host = host;
    a.Port = int(number);
    out = a;
    return true;
}

// --- a choice as typed ------------------------------------------------------------

bool CheckPortChoice(const std::string& typed, std::string& normalized, std::string& why)
{
    const std::string text = Trim(typed);
    if (text.empty()) {
        normalized.clear();
        return true;  // automatic
    }
    if (LooksLikeNetAddress(text)) {
        NetAddress a;
        if (!ParseNetAddress(text, a, why))
            return false;
        normalized = a.Url();
        return true;
    }
#ifdef _WIN32
    // The system's own ports: COM1, COM12; the device namespace also names them.
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    const std::string number = upper.size() > 3 && upper.compare(0, 3, "COM") == 0 ? upper.substr(3) : "";
    if (Digits(number) && number.size() <= 3 && std::atoi(number.c_str()) >= 1 && std::atoi(number.c_str()) <= 255) {
        normalized = "COM" + std::to_string(std::atoi(number.c_str()));
        return true;
    }
    if (text.rfind("\\\\.\\", 0) == 0 && text.size() > 4) {
        normalized = text;
        return true;
    }
    why = Quoted(ShownAddress(text)) + " is neither a port such as COM3 nor a network address "
                                       "(rfc2217://host:port, socket://host:port)";
    return false;
#else
    if (text[0] == '/') {
        normalized = text;
        return true;
    }
    const std::string shown = ShownAddress(text);
    if (shown != text)
        why = Quoted(shown) + ": a serial server's address holds no user name or password (rfc2217://host:port)";
    else if (text.find(':') != std::string::npos && text.size() <= 80)
        why = Quoted(text) + ": a network address begins with its kind, rfc2217://" + text + " or socket://" + text;
    else if (text.find(':') != std::string::npos)
        why = Quoted(text) + ": a network address begins with its kind, rfc2217:// or socket://";
    else
        why = Quoted(text) + " is neither a device's full path (/dev/ttyUSB0) nor a network address "
                             "(rfc2217://host:port, socket://host:port)";
    return false;
#endif
}

// --- the Ports dialog's test ------------------------------------------------------

PortTestResult TestPort(const std::string& target, const LinkProfile& profile, int baud)
{
    PortTestResult result;
    std::string normalized, why;
    if (!CheckPortChoice(target, normalized, why)) {
        result.Text = why;
        return result;
    }
    // A blank target passes the check as the automatic choice, but there is no port number here
    // from which to work out a device.
    if (normalized.empty()) {
        result.Text = "no port named to test";
        return result;
    }
    TComLink link(profile);
    result.Ok = link.OpenTarget(normalized, 2048, 2048, baud);
    const auto& entries = link.Record().Entries();
    // Copied before CloseCom, so it is the last entry as it stood right after the open. It is
    // added to the result only if the open succeeded.
    const std::string how = entries.empty() ? std::string() : entries.back().Text;
    if (result.Ok)
        result.Text = normalized + ": open at " + std::to_string(baud) + " baud" + (how.empty() ? "" : "; " + how);
    else
        result.Text = link.LastError().empty() ? normalized + ": did not open" : link.LastError();
    // Reached after a failed open too, since both outcomes come through here.
    link.CloseCom();
    return result;
}

}  // namespace io6
