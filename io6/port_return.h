// A port lost under a program (a USB adapter knocked out, a serial server
// restarted) comes back by itself when the same device is there again. What
// the port was is kept at the open, a watch says, without spending processor
// time, when its name leads to a device again, and the identity says whether
// that is the device that was lost: another adapter plugged in under the
// same name is not taken.
#pragma once

#include <string>

#include "port_info.h"

namespace io6 {

// What a port was when it was opened: its name and, for a USB adapter, the
// adapter's own identity (the stable name, vendor and product, serial number,
// interface); for a network port its address.
struct PortIdentity {
    std::string Device;  // the name the port was opened under
    bool Network = false;
    std::string Target;  // what the name led to
    std::string ById;
    std::string UsbId;
    std::string Serial;
    std::string Interface;
    std::string Product;
    // "USB 0403:6001, serial A6008isP, interface 00" or "" where nothing is known.
    std::string Text() const;
};
PortIdentity IdentifyPort(const std::string& device, const PortRoots& roots = PortRoots());

// Whether `now`, what the name leads to now, is the device `was`; false with
// the reason. Where either side has no USB identity (a built-in port, a
// pseudo-terminal), the name alone decides, as it did at the open.
bool SameDevice(const PortIdentity& was, const PortIdentity& now, std::string& why);
// Whether what a name leads to (PortIdentity::Target) is itself the device's
// identity: on Windows the device the system has behind a COM name is (an
// adapter's own driver instance); on Linux a pseudo-terminal or a kernel
// name is given out anew at every plug and says nothing.
bool TargetIdentifiesDevice();

// Waits for the name of a lost local port to lead to a device again. On
// Linux an inotify descriptor on the deepest folder on the way to the name (a
// folder such as /dev/serial/by-id goes with the last adapter and comes back
// with the next); on Windows there is none, and the device-change
// notification of the window system stands for it.
class PortReturnWatch {
public:
    explicit PortReturnWatch(const std::string& device);
    ~PortReturnWatch();
    PortReturnWatch(const PortReturnWatch&) = delete;
    PortReturnWatch& operator=(const PortReturnWatch&) = delete;

    // Readable when something on the way to the name has changed; -1 where
    // there is no such descriptor.
    int Fd() const { return fd_; }
    // Takes what made Fd readable, and watches the folders afresh.
    void Drain();
    // The name leads to an existing device now.
    bool Present() const;

private:
    void Arm();
    std::string device_;
    int fd_ = -1;
};

// A network port: how long to wait before the next try after `tries` failed
// ones (1 s, doubling, at most 30 s), and -1 once it is time to give up
// (after about 30 minutes), so that a server gone for good is not called for ever.
int NetRetryDelayMs(int tries);
// Whether a server takes a TCP connection at `address` within timeoutMs (the
// connection is closed again at once). Blocks: call it off the window's thread.
bool ServerAnswers(const std::string& address, int timeoutMs, std::string& why);

}  // namespace io6
