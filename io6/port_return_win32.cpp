// Watching for a lost port's name on Windows: there is no descriptor to
// wait on; the window system's device-change notification (WM_DEVICECHANGE)
// tells the program when a port arrives, and the program asks Present().
#include "port_return.h"

#include <windows.h>

namespace io6 {

bool TargetIdentifiesDevice() { return true; }

PortReturnWatch::PortReturnWatch(const std::string& device) : device_(device) {}

PortReturnWatch::~PortReturnWatch() = default;

void PortReturnWatch::Arm() {}

void PortReturnWatch::Drain() {}

bool PortReturnWatch::Present() const
{
    // A COM port the system lists again: its DOS name leads to a device.
    if (device_.empty())
        return false;
    std::string name = device_;
    if (name.rfind("\\\\.\\", 0) == 0)
        name = name.substr(4);
    char target[512];
    return QueryDosDeviceA(name.c_str(), target, sizeof target) != 0;
}

}  // namespace io6
