// What both platforms say of a port: which rule decided where COMn leads, and
// a serial server on the network named as such.
#include "port_info.h"

#include "link.h"
#include "net_port.h"
#include "port_choice.h"

namespace io6 {

// True means a network target, fully described here. False sends InspectPort on to the local
// lookup, unless Device is empty.
bool InspectChoice(int n, PortInfo& info)
{
    info.N = n;
    info.Name = "COM" + std::to_string(n);
    // N and Name are set before this test, so a tooltip for a number out of range can still say
    // "COM9"; Device stays empty.
    if (n < 1 || n > 8)
        return false;
    const std::string choice = PortChoice(n);
    info.Named = !PortOverride(n).empty();
    // The environment wins: with both IO6_COM1 and a stored choice, Named is true, Chosen false,
    // and the choice goes to SetAside.
    info.Chosen = !info.Named && !choice.empty();
    if (info.Named && !choice.empty())
        info.SetAside = choice;
    info.Device = ComDevice(n);
    return InspectNetwork(info);
}

bool InspectNetwork(PortInfo& info)
{
    if (!LooksLikeNetAddress(info.Device))
        return false;
    info.Network = true;
    NetAddress a;
    std::string why;
    if (ParseNetAddress(info.Device, a, why)) {
        info.Mode = a.ModeText();
        info.Address = a.HostPort();
    } else {
        // Network stays true here, so the tooltip still comes from NetworkTip, which shows Problem
        // in place of the address and mode.
        info.Problem = why;
        info.Device = ShownAddress(info.Device);  // no password in a tooltip
    }
    return true;
}

std::string DecidedBy(const PortInfo& info)
{
    if (info.Named)
        return " (IO6_" + info.Name + ")";
    if (info.Chosen)
        return " (chosen in Ports)";
    return {};
}

PortInfo OneLineEach(const PortInfo& info)
{
    PortInfo out = info;
    for (std::string* s : {&out.Device, &out.SetAside, &out.Address, &out.Problem, &out.Target, &out.ById,
                           &out.Manufacturer, &out.Product, &out.Driver, &out.Uart}) {
        std::string shown;
        for (const char c : *s) {
            // Without the cast, bytes from 0x80 up could be negative where char is signed, pass as
            // below 0x20, and UTF-8 names would be escaped.
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || b == 0x7f) {
                static const char hex[] = "0123456789ABCDEF";
                shown += "\\x";
                // High digit first: a newline, 0x0A, gives 0 and then A, shown as \x0A.
                shown += hex[b >> 4];
                shown += hex[b & 15];
            } else {
                shown += c;
            }
        }
        *s = std::move(shown);
    }
    return out;
}

std::string NetworkTip(const PortInfo& raw)
{
    // Escape before the tip's own line breaks are added, or those would be escaped too. Text
    // already escaped by PortTip passes unchanged, since a backslash is kept.
    const PortInfo info = OneLineEach(raw);
    std::string tip = info.Device + DecidedBy(info);
    if (!info.Problem.empty()) {
        tip += "\nnot a usable address: " + info.Problem;
    } else {
        tip += "\nserial server on the network at " + info.Address + ", " + info.Mode;
        tip += info.Mode == "RFC 2217" ? ": the program sets the server's line"
                                       : ": the line settings are the server's";
        tip += "\nread interval + " + std::to_string(NetReadSlackMs) +
               " ms network slack; RTS is switched by the server's converter";
    }
    if (!info.SetAside.empty())
        tip += "\nIO6_" + info.Name + " decides; the choice " + info.SetAside + " is set aside";
    return tip;
}

}  // namespace io6
