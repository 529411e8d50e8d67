// A port on a serial server over TCP, the same on every platform: the read
// rule, the write rule and the record as on a local port, measured as the
// line's bytes come out of the connection, with a stated slack added to the
// read interval; a connection that drops is a lost port.
#include "transport.h"

#include "link.h"
#include "net_port.h"

#include <algorithm>

namespace io6 {

namespace {

constexpr int64_t kNsPerMs = 1000000;

bool KnownBaud(int baud)
{
    for (int b : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        if (b == baud)
            return true;
    return false;
}

class NetTransport final : public Transport {
public:
    NetTransport(const LinkProfile& profile, size_t holdBytes) : profile_(profile), hold_(holdBytes) {}
    ~NetTransport() override { Close(); }

    Opened Open(const PortRequest& request, CallTrace& trace, std::string& why) override;
    int Handle() const override { return net_ ? int(net_->Handle()) : NoHandle; }
    const std::string& Name() const override { return name_; }
    void Flush() override {}  // the server purged its buffers at the open
    bool SetTimeouts(std::string& why) override;
    bool SetQueues(int in, int out, std::string& why) override;
    bool SetState(int baud, std::string& why) override;
    int Baud() const override { return baud_; }
    void SetRts(bool) override {}  // the server's converter switches it
    int Write(const uint8_t* data, int count, int64_t startNs, int64_t deadlineNs, CallTrace& trace) override;
    int Read(uint8_t* into, int count, const ReadLimits& limits, CallTrace& trace) override;
    void Close() override;
    std::string Describe() const override;
    bool DriverSwitchesRts() const override { return false; }
    bool Network() const override { return true; }

private:
    // As an adapter pulled out: the connection is given back.
    void Lose(CallTrace& trace, const std::string& why);

    const LinkProfile profile_;
    const size_t hold_;
    std::unique_ptr<NetPort> net_;  // the connection, while held
    std::string name_;
    int netBaud_ = 0;               // the speed its server's line was set to
    int baud_ = 0;
};

Transport::Opened NetTransport::Open(const PortRequest& request, CallTrace& trace, std::string& why)
{
    // An address that does not parse is logged without a password typed into it.
    name_ = ShownAddress(request.Device);
    NetAddress a;
    if (!ParseNetAddress(request.Device, a, why))
        return Opened::No;
    name_ = a.Url();
    const int Baud = request.Baud;
    if (!KnownBaud(Baud)) {
        why = a.HostPort() + ": unsupported baud rate " + std::to_string(Baud);
        return Opened::No;
    }
    // The connection, the server's answers and the line's settings are one
    // step here; the three settings steps then only look them over.
    auto port = std::make_unique<NetPort>(a, hold_);
    const bool set = port->Connect(Baud, NetConnectTimeoutMs, NetAnswerTimeoutMs, why);
    trace.Dropped = port->TakeDropped();
    if (!port->Connected())
        return Opened::No;
    net_ = std::move(port);
    net::HoldFineTimer(true);
    netBaud_ = set ? Baud : 0;
    return set ? Opened::Yes : Opened::Unsettled;
}

bool NetTransport::SetTimeouts(std::string& why)
{
    const LinkProfile& p = profile_;
    if (p.ReadInterval < 0 || p.ReadPerByte < 0 || p.ReadConstant < 0 || p.WritePerByte < 0 ||
        p.WriteConstant < 0) {
        why = "negative time-out";
        return false;
    }
    return net_ != nullptr;
}

bool NetTransport::SetQueues(int in, int out, std::string&)
{
    return net_ && in >= 0 && out >= 0;
}

bool NetTransport::SetState(int Baud, std::string& why)
{
    if (!net_)
        return false;
    if (!KnownBaud(Baud)) {
        why = net_->Address().HostPort() + ": unsupported baud rate " + std::to_string(Baud);
        return false;
    }
    std::string reason;
    if (Baud != netBaud_ && !net_->SetLine(Baud, NetAnswerTimeoutMs, reason)) {
        why = reason;
        if (!net_->Connected())
            Close();
        return false;
    }
    netBaud_ = Baud;
    baud_ = Baud;
    return true;
}

std::string NetTransport::Describe() const
{
    if (!net_)
        return {};
    const NetAddress& a = net_->Address();
    std::string t = a.ModeText();
    if (a.Mode == NetMode::Rfc2217)
        t += ": the server set " + std::to_string(baud_) + " baud, 8N1, no flow control, and purged its buffers";
    else
        t += ": the line settings are the server's";
    t += "; read interval " + std::to_string(profile_.ReadInterval) + " ms + " + std::to_string(NetReadSlackMs) +
         " ms network slack";
    t += "; RTS is switched by the server's converter, not by the program around each write";
    return t;
}

void NetTransport::Close()
{
    if (net_) {
        net_->Close();
        net_.reset();
        net::HoldFineTimer(false);
    }
}

void NetTransport::Lose(CallTrace& trace, const std::string& why)
{
    trace.LostWhy = why;
    trace.End = LineEnd::Lost;
    Close();
}

int NetTransport::Write(const uint8_t* data, int count, int64_t, int64_t deadline, CallTrace& trace)
{
    int64_t first = 0;
    bool lost = false;
    std::string why;
    const int written = net_->Send(data, count, deadline, first, lost, why);
    trace.Dropped = net_->TakeDropped();
    if (written > 0)
        trace.FirstNs = first;
    if (lost) {
        Lose(trace, why);
        return written;
    }
    // Handed to the connection: the far side's converter puts them on the line.
    if (written < count)
        trace.End = LineEnd::TimedOut;
    else
        trace.LastNs = LineClockNs();
    return written;
}

int NetTransport::Read(uint8_t* into, int count, const ReadLimits& limits, CallTrace& trace)
{
    const int64_t start = LineClockNs();
    const int64_t total = start + limits.TotalMs * kNsPerMs;
    const int64_t firstByte = start + limits.FirstMs * kNsPerMs;
    const int64_t interval = int64_t(profile_.ReadInterval + NetReadSlackMs) * kNsPerMs;
    // A piece is what came after a pause the local read interval would have
    // ended the reply at: where the slack kept it whole.
    const int64_t pieceGap = std::max<int64_t>(int64_t(profile_.ReadInterval) * kNsPerMs, 2 * kNsPerMs);
    int got = 0;
    int64_t last = 0;
    while (got < count) {
        if (net_->Pending() > 0) {
            const int64_t now = LineClockNs();
            const int k = net_->Take(into + got, count - got);
            if (got == 0) {
                trace.FirstNs = now;
                trace.Pieces.push_back({0, now});
            } else if (now - last > pieceGap && trace.Pieces.size() < LineRecord::MaxPieces) {
                trace.Pieces.push_back({got, now});
            }
            got += k;
            last = now;
            trace.LastNs = now;
            continue;
        }
        const int64_t deadline = got == 0 ? firstByte : std::min(total, last + interval);
        if (deadline - LineClockNs() <= 0) {
            trace.End = (got > 0 && last + interval <= total) ? LineEnd::Interval : LineEnd::Total;
            break;
        }
        std::string why;
        const NetPort::Wait w = net_->WaitData(deadline, why);
        if (w == NetPort::Wait::Lost) {
            trace.Dropped = net_->TakeDropped();
            Lose(trace, why);
            return got;
        }
    }
    trace.Dropped = net_->TakeDropped();
    // A reply the server cut with a sub-negotiation that has not ended.
    trace.SubnegotiationNs = net_->SubnegotiationSinceNs();
    return got;
}

}  // namespace

std::unique_ptr<Transport> MakeNetTransport(const LinkProfile& profile, size_t largestRead)
{
    // The receive buffer: the largest read, and room beyond (net_port.h).
    return std::make_unique<NetTransport>(profile, largestRead + NetHoldBeyondRead);
}

}  // namespace io6
