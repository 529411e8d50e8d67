// What the link asks of the port beneath it. Each kind of port is a class of
// its own behind this one interface: the serial port on Linux
// (transport_posix.cpp), on Windows (transport_win32.cpp), and a port on a
// serial server over TCP (transport_net.cpp). The link above keeps its
// operations, the budgets of each write and read, echo removal and the record
// of the line, the same for all of them; a port only carries the bytes within
// the budget it is given and says how it went.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "line_record.h"

namespace io6 {

struct LinkProfile;  // the program's time-outs (link.h)
class LineControl;   // Linux: the modem-line calls (transport_posix.h)
class CommControl;   // Windows: the port's calls (comm_control.h)

// What one write or read saw, for its entry of the record.
struct CallTrace {
    int64_t FirstNs = 0;
    int64_t LastNs = 0;
    LineEnd End = LineEnd::None;
    std::vector<LinePiece> Pieces;
    uint64_t Dropped = 0;          // a network port's, as in LineEntry
    int64_t SubnegotiationNs = 0;
    std::string LostWhy;           // End is Lost: why, as the system said it, naming the port
};

// The budget of one read, from the read rule and the caller's caps.
struct ReadLimits {
    int64_t TotalMs;   // the whole read
    int64_t FirstMs;   // the wait for a first byte
    bool Capped;       // the caller cut the rule (an echo, a bulk read): it is not the program's own
};

// The tests' stand-ins for the system calls; the system's where null.
struct PortHooks {
    LineControl* Lines = nullptr;  // Linux
    CommControl* Comm = nullptr;   // Windows
};

// What an open asks for. Port and PortName (COMn, "COMn") only name the
// port in the reasons; Baud is set at once where the far end needs it then.
struct PortRequest {
    std::string Device;  // where COMn leads; "" when nowhere
    int Port = 0;
    std::string PortName;
    int Baud = 0;
};

class Transport {
public:
    static constexpr int NoHandle = -1;

    virtual ~Transport() = default;  // each closes what it holds

    enum class Opened {
        No,          // nothing held; why says so
        Yes,         // held; its settings follow
        Unsettled,   // held, but the far end refused its settings (why): it carries nothing
    };
    // Takes the port for this program alone. trace: what came meanwhile.
    virtual Opened Open(const PortRequest& request, CallTrace& trace, std::string& why) = 0;
    // The handle the link shows as hCom; NoHandle when nothing is held.
    virtual int Handle() const = 0;
    bool IsOpen() const { return Handle() != NoHandle; }
    // The port's name in the record and the reasons, from the open on (one
    // that failed too): the device, or the server's address without a
    // password typed into it.
    virtual const std::string& Name() const = 0;

    // Empties both queues: nothing from before the open is a reply.
    virtual void Flush() = 0;
    // The three settings steps of an open, in this order. False with why
    // (empty where there is nothing to add).
    virtual bool SetTimeouts(std::string& why) = 0;
    virtual bool SetQueues(int in, int out, std::string& why) = 0;
    virtual bool SetState(int baud, std::string& why) = 0;
    // The speed the line was last set to (0: not yet).
    virtual int Baud() const = 0;

    // RTS around a write, where the link switches it (a driver that
    // neither toggles it nor has an RS-485 mode): raised before the bytes,
    // dropped once they have left. Nothing where the driver or the server does it.
    virtual void SetRts(bool high) = 0;
    // Hands count bytes to the line by deadlineNs (the write rule, from
    // startNs); the count that left. A port that failed closes itself, with
    // trace.End Lost and the reason in trace.LostWhy.
    virtual int Write(const uint8_t* data, int count, int64_t startNs, int64_t deadlineNs, CallTrace& trace) = 0;
    // Reads up to count bytes under the read rule within limits; the count
    // received. Loss as for Write.
    virtual int Read(uint8_t* into, int count, const ReadLimits& limits, CallTrace& trace) = 0;
    // Gives the port back as it was found.
    virtual void Close() = 0;

    // What it is: the open entry's words on how RTS is switched (or what the
    // server does), whether the driver switches RTS itself, whether it is a
    // server's port on the network.
    virtual std::string Describe() const = 0;
    virtual bool DriverSwitchesRts() const = 0;
    virtual bool Network() const = 0;
};

// The serial port of the platform the link is built for.
std::unique_ptr<Transport> MakeSerialTransport(const LinkProfile& profile, const PortHooks& hooks);
// A port on a serial server; largestRead: the most bytes one read of the
// program asks for, which its receive buffer holds with room beyond.
std::unique_ptr<Transport> MakeNetTransport(const LinkProfile& profile, size_t largestRead);
// The one a port's name asks for: a network address ("rfc2217://",
// "socket://") leads to a serial server, anything else to a serial device.
std::unique_ptr<Transport> TransportFor(const std::string& device, const LinkProfile& profile,
                                        const PortHooks& hooks, size_t largestRead);

}  // namespace io6
