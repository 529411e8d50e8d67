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

PortInfo InspectPort(int n, const PortRoots&)
{
    PortInfo info;
    info.N = n;
    info.Name = "COM" + std::to_string(n);
    info.Device = ComDevice(n);
    if (info.Device.empty())
        return info;
    const auto present = PresentSerialDevices();
    info.Present = std::find(present.begin(), present.end(), info.Device) != present.end();
    // The kernel's name for it, for instance \Device\Serial0 or an adapter's own.
    char target[512];
    if (::QueryDosDeviceA(info.Device.c_str(), target, sizeof target) > 0) {
        info.Present = true;
        info.Target = target;
    }
    return info;
}

std::string PortTip(const PortInfo& info)
{
    if (info.Device.empty())
        return info.Name + ": no such port";
    std::string tip = info.Device + ", the system's own port of that name";
    if (!info.Present)
        return tip + ": not present";
    if (!info.Target.empty())
        tip += "\n-> " + info.Target;
    return tip;
}

}  // namespace io6
