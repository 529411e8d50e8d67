// What the Linux link asks about a serial device when an open fails
// (serial_devices_posix.cpp).
#pragma once

#include <string>

namespace io6 {

// Another process that has the device open, as "name (pid N)", or empty.
std::string OtherHolder(const std::string& device);
// What to do about a device this user may not open, or empty.
std::string PermissionAdvice(const std::string& device);

}  // namespace io6
