// The link on a network port, the same on every platform: the read rule,
// the write rule and the record as on a local port, measured as the line's
// bytes come out of the connection, with a stated slack added to the read
// interval; a connection that drops is a lost port.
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

}  // namespace

bool TComLink::OpenNet(const std::string& address, int InQueue, int OutQueue, int Baud)
{
    NetAddress a;
    std::string why;
    if (!ParseNetAddress(address, a, why)) {
        lastError_ = why;
        return false;
    }
    tried_ = a.Url();
    if (!KnownBaud(Baud)) {
        lastError_ = a.HostPort() + ": unsupported baud rate " + std::to_string(Baud);
        return false;
    }
    // The connection, the server's answers and the line's settings are one
    // step here; the three settings routines then only look them over.
    // The receive buffer: the largest read this program makes, and room beyond.
    const size_t hold = size_t(profile_.HasReadBulk ? BulkSize : StrMax) + NetHoldBeyondRead;
    auto port = std::make_unique<NetPort>(a, hold);
    const bool set = port->Connect(Baud, NetConnectTimeoutMs, NetAnswerTimeoutMs, why);
    trace_.Dropped = port->TakeDropped();
    if (!port->Connected()) {
        lastError_ = why;
        return false;
    }
    // A server that refused a setting keeps the connection held, as a local
    // port that did not take its settings stays held.
    net_ = std::move(port);
    net::HoldFineTimer(true);
    hCom = int(net_->Handle());
    device_ = a.Url();
    netBaud_ = set ? Baud : 0;
    if (!set)
        lastError_ = why;
    configured_ = set && SetComTimeouts() && SetComQueues(InQueue, OutQueue) && SetComState(Baud);
    return configured_;
}

bool TComLink::NetSetComState(int Baud)
{
    if (!net_ || hCom == NoPort)
        return false;
    if (!KnownBaud(Baud)) {
        lastError_ = net_->Address().HostPort() + ": unsupported baud rate " + std::to_string(Baud);
        return false;
    }
    std::string why;
    if (Baud != netBaud_ && !net_->SetLine(Baud, NetAnswerTimeoutMs, why)) {
        lastError_ = why;
        if (!net_->Connected())
            CloseNet();
        return false;
    }
    netBaud_ = Baud;
    baud_ = Baud;
    return true;
}

std::string TComLink::NetOpenText() const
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

void TComLink::CloseNet()
{
    if (net_) {
        net_->Close();
        net_.reset();
        net::HoldFineTimer(false);
    }
    hCom = NoPort;
    configured_ = false;
}

void TComLink::LoseNet(const std::string& why)
{
    // As an adapter pulled out: the connection is given back, and every
    // later transfer fails at once until the next OpenCom.
    lastError_ = why;
    lost_ = true;
    CloseNet();
}

int TComLink::NetTransfer(const uint8_t* data, int count)
{
    if (!BeginCall(count))
        return 0;
    const int64_t deadline =
        LineClockNs() + (int64_t(profile_.WritePerByte) * count + profile_.WriteConstant) * kNsPerMs;
    int64_t first = 0;
    bool lost = false;
    std::string why;
    const int written = net_->Send(data, count, deadline, first, lost, why);
    trace_.Dropped = net_->TakeDropped();
    if (written > 0)
        trace_.FirstNs = first;
    if (lost) {
        LoseNet(why);
        trace_.End = LineEnd::Lost;
        return written;
    }
    // Handed to the connection: the far side's converter puts them on the line.
    if (written < count)
        trace_.End = LineEnd::TimedOut;
    else
        trace_.LastNs = LineClockNs();
    return written;
}

int TComLink::NetReceive(uint8_t* into, int count, int silentCapMs, int64_t totalCapMs)
{
    if (!BeginCall(count))
        return 0;
    const int64_t start = LineClockNs();
    const ReadTimes budget = ReadBudget(count, silentCapMs, totalCapMs);
    const int64_t total = start + budget.TotalMs * kNsPerMs;
    const int64_t firstByte = start + budget.FirstMs * kNsPerMs;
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
                trace_.FirstNs = now;
                trace_.Pieces.push_back({0, now});
            } else if (now - last > pieceGap && trace_.Pieces.size() < LineRecord::MaxPieces) {
                trace_.Pieces.push_back({got, now});
            }
            got += k;
            last = now;
            trace_.LastNs = now;
            continue;
        }
        const int64_t deadline = got == 0 ? firstByte : std::min(total, last + interval);
        if (deadline - LineClockNs() <= 0) {
            trace_.End = (got > 0 && last + interval <= total) ? LineEnd::Interval : LineEnd::Total;
            break;
        }
        std::string why;
        const NetPort::Wait w = net_->WaitData(deadline, why);
        if (w == NetPort::Wait::Lost) {
            trace_.Dropped = net_->TakeDropped();
            LoseNet(why);
            trace_.End = LineEnd::Lost;
            return got;
        }
    }
    trace_.Dropped = net_->TakeDropped();
    // A reply the server cut with a sub-negotiation that has not ended.
    trace_.SubnegotiationNs = net_->SubnegotiationSinceNs();
    return got;
}

}  // namespace io6
