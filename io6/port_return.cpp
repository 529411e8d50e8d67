// The parts of a port's return that are the same on every platform.
#include "port_return.h"

#include "line_record.h"
#include "net_socket.h"
#include "port_choice.h"

#include <algorithm>
#include <vector>

namespace io6 {

std::string PortIdentity::Text() const
{
    // Each part adds a comma only when something stands before it, so a serial number alone gives
    // "serial A6008isP".
    std::string t;
    if (!UsbId.empty())
        t = "USB " + UsbId;
    if (!Serial.empty())
        t += (t.empty() ? "" : ", ") + std::string("serial ") + Serial;
    if (!Interface.empty())
        t += (t.empty() ? "" : ", ") + std::string("interface ") + Interface;
    return t;
}

PortIdentity IdentifyPort(const std::string& device, const PortRoots& roots)
{
    PortIdentity id;
    id.Device = device;
    id.Network = LooksLikeNetAddress(device);
    // A network port is known by its address alone; the other fields stay empty.
    if (id.Network)
        return id;
    const PortInfo info = InspectDevice(device, roots);
    id.Target = info.Target;
    id.ById = info.ById;
    id.UsbId = info.UsbId;
    id.Serial = info.Serial;
    id.Interface = info.Interface;
    id.Product = info.Product;
    return id;
}

bool SameDevice(const PortIdentity& was, const PortIdentity& now, std::string& why)
{
    why.clear();
    if (was.Device != now.Device) {
        why = now.Device + " is another name than " + was.Device;
        return false;
    }
    // The names were found equal above, so the address is the same.
    if (was.Network)
        return true;
    // Without USB ids on both sides, a differing Target counts only where the platform says it
    // identifies the device and both are known; otherwise the equal name is enough.
    if (was.UsbId.empty() || now.UsbId.empty()) {
        if (!TargetIdentifiesDevice() || was.Target.empty() || now.Target.empty() || was.Target == now.Target)
            return true;
        why = now.Device + " now leads to another device (" + now.Target + ", not " + was.Target + ")";
        return false;
    }
    // The stable name carries the serial number where the adapter has one;
    // the ids and the serial itself say the rest.
    const bool same = was.UsbId == now.UsbId && was.Serial == now.Serial && was.Interface == now.Interface &&
                      (was.ById.empty() || now.ById.empty() || was.ById == now.ById);
    if (!same)
        why = now.Device + " now leads to another device (" + (now.Text().empty() ? now.UsbId : now.Text()) +
              ", not " + was.Text() + ")";
    return same;
}

// The waits are replayed from the start, so no state is kept between calls: 0 tries give 1000 ms,
// 1 gives 2000, 5 give 30000 (32000 capped). After 64 tries the waits sum to 1801000 ms, past the
// limit, and the result is -1.
int NetRetryDelayMs(int tries)
{
    constexpr int kCapMs = 30000;
    constexpr int64_t kGiveUpMs = 30 * 60 * 1000;
    int64_t spent = 0;
    int delay = 1000;
    for (int i = 0; i < tries; ++i) {
        spent += delay;
        delay = std::min(delay * 2, kCapMs);
    }
    return spent >= kGiveUpMs ? -1 : delay;
}

bool ServerAnswers(const std::string& address, int timeoutMs, std::string& why)
{
    NetAddress a;
    if (!ParseNetAddress(address, a, why))
        return false;
    std::vector<net::Endpoint> to;
    if (net::Lookup(a.Host, a.Port, to, why) != net::Failure::None)
        return false;
    // One deadline serves all the addresses, so a host with several does not multiply the timeout.
    // The cast comes first because 5000 ms in nanoseconds overflows 32 bits.
    const int64_t deadline = LineClockNs() + int64_t(timeoutMs) * 1000000;
    for (const net::Endpoint& e : to) {
        net::Socket s = net::NoSocket;
        // The first address that connects settles it; a failed one just leads to the next.
        if (net::Connect(e, deadline, s, why) == net::Failure::None) {
            net::Close(s);
            return true;
        }
    }
    return false;
}

}  // namespace io6
