// What stands behind COMn on Windows: the system's own port of that name,
// present when a serial driver has registered it, and the kernel device it
// leads to. The device tree roots are a Linux matter and are not read here.
#include "port_info.h"

#include "link.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#include <windows.h>

#include <algorithm>

namespace io6 {

namespace {

// What the system knows of the local port info.Device.
void InspectLocal(PortInfo& info)
{
    const auto present = PresentSerialDevices();
    info.Present = std::find(present.begin(), present.end(), info.Device) != present.end();
    // The kernel's name for it, for instance \Device\Serial0 or an adapter's own.
    const std::string dosName = info.Device.rfind("\\\\.\\", 0) == 0 ? info.Device.substr(4) : info.Device;
    char target[512];
    if (::QueryDosDeviceA(dosName.c_str(), target, sizeof target) > 0) {
        info.Present = true;
        info.Target = target;
    }
}

}  // namespace

PortInfo InspectPort(int n, const PortRoots&)
{
    PortInfo info;
    if (InspectChoice(n, info) || info.Device.empty())
        return info;
    InspectLocal(info);
    return info;
}

PortInfo InspectDevice(const std::string& device, const PortRoots&)
{
    PortInfo info;
    info.Device = device;
    if (!InspectNetwork(info) && !device.empty())
        InspectLocal(info);
    return info;
}

std::string PortTip(const PortInfo& raw)
{
    const PortInfo info = OneLineEach(raw);
    if (info.Device.empty())
        return info.Name + ": no such port";
    if (info.Network)
        return NetworkTip(info);
    std::string tip = info.Device + DecidedBy(info) + ", the system's own port of that name";
    if (!info.Present)
        tip += ": not present";
    else if (!info.Target.empty())
        tip += "\n-> " + info.Target;
    if (!info.SetAside.empty())
        tip += "\nIO6_" + info.Name + " decides; the choice " + info.SetAside + " is set aside";
    return tip;
}

}  // namespace io6
