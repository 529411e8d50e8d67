// What stands behind each port of the windows' lists, for their tooltips: the
// device COMn leads to and what the system knows of it (its stable name, the
// USB adapter's ids and strings, its driver), or that nothing is there.
// Read afresh at every call; nothing here ever fails a program: whatever
// cannot be read (a broken link, a device gone meanwhile, an unreadable file)
// is left out, and the description just says less.
#pragma once

#include <string>

namespace io6 {

// Where the system's device tree is read from. Empty means the system's own;
// tests point them at fixtures.
struct PortRoots {
    std::string Sys;   // the kernel's device tree ("/sys")
    std::string ById;  // the stable serial names ("/dev/serial/by-id")
};

struct PortInfo {
    int N = 0;                 // the port's number, 1 to 8
    std::string Name;          // "COM1"
    std::string Device;        // what COMn leads to, as named; empty: nowhere
    bool Named = false;        // named by the environment (IO6_COMn), not found
    bool Chosen = false;       // the operator's choice (port_choice.h), not found
    std::string SetAside;      // the operator's choice, where IO6_COMn decides over it
    bool Network = false;      // Device is a serial server on the network
    std::string Mode;          // its kind: "RFC 2217" or "raw TCP"
    std::string Address;       // its host:port
    std::string Problem;       // why Device is no usable network address
    bool Present = false;      // Device exists now
    std::string Target;        // what Device resolves to, where that differs
    std::string ById;          // its stable name, where the system has one
    std::string UsbId;         // "0403:6001" for a USB adapter
    std::string Manufacturer;  // the adapter's own strings, where it has them
    std::string Product;
    std::string Serial;        // the adapter's serial number, where it has one
    std::string Interface;     // its USB interface number, for adapters with several ports
    std::string Driver;        // the kernel driver serving it
    std::string Uart;          // a built-in port's I/O address and interrupt
    bool NoPermission = false; // present, but this user may not open it
};

PortInfo InspectPort(int n, const PortRoots& roots = PortRoots());
// The same for a device or address named directly, whatever COMn leads to
// (the Ports dialog's list of present devices): N and Name stay empty.
PortInfo InspectDevice(const std::string& device, const PortRoots& roots = PortRoots());

// The tooltip text: one fact a line, the device first.
std::string PortTip(const PortInfo& info);

// The parts both platforms share: where COMn leads and who decided it, and a
// network target described (true when Device is one: nothing else is looked
// up for it, and nothing is connected to).
bool InspectChoice(int n, PortInfo& info);
// A network address in info.Device described (true when it is one).
bool InspectNetwork(PortInfo& info);
// What decided (" (IO6_COM1)", " (chosen in Ports)"), to follow the device.
std::string DecidedBy(const PortInfo& info);
// The tooltip of a network target.
std::string NetworkTip(const PortInfo& info);
// info with every text that came from outside (the environment, a stored
// choice, a file name) kept to one line: a control character shows as
// \xNN, as the windows show bytes that are no text, so that no name can
// forge a line of the tooltip.
PortInfo OneLineEach(const PortInfo& info);
// What the programs' port lists show for COMn.
inline std::string DescribePort(int n) { return PortTip(InspectPort(n)); }

}  // namespace io6
