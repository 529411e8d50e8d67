// What the link does the same on every port: the profiles, the buffers and
// their carry-over, the open and its three settings steps, the budgets of
// each write and read, echo removal, the record of the line, and the Modbus
// requests. The port beneath is a Transport (transport.h), chosen by the
// port's name at each open.
#include "link.h"
#include "modbus_frame.h"

#include "port_choice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace io6 {

const LinkProfile EventLinkProfile{"velmar_event", 125, 125, 125, 100, 55, true, true, false};
const LinkProfile SetLinkProfile{"velmar_set", 25, 25, 25, 100, 55, true, false, false};
const LinkProfile CardLinkProfile{"cardbuf", 25, 25, 25, 100, 55, false, false, true};
const LinkProfile SensorLinkProfile{"pkl_set", 3, 3, 3, 100, 55, false, false, true};

// --- the link -------------------------------------------------------------------


TComLink::TComLink(const LinkProfile& profile, LineControl* control) : profile_(profile)
{
    hooks_.Lines = control;
    for (int i = 1; i <= 8; ++i)
        ComNames[i] = "COM" + std::to_string(i);
    if (profile_.HasReadBulk)
        BulkBuf.assign(BulkSize, 0);
}

TComLink::TComLink(const LinkProfile& profile, CommControl& comm) : TComLink(profile)
{
    hooks_.Comm = &comm;
}

TComLink::~TComLink()
{
    CloseCom();
}

std::string TComLink::DeviceName(int n) const
{
    return ComDevice(n);
}

bool TComLink::OpenCom(int InQueue, int OutQueue, int Baud)
{
    return OpenNamed(ComDevice(NCom), InQueue, OutQueue, Baud, PortEcho(NCom));
}

bool TComLink::OpenTarget(const std::string& target, int InQueue, int OutQueue, int Baud)
{
    return OpenNamed(target, InQueue, OutQueue, Baud, false);
}

bool TComLink::OpenNamed(const std::string& device, int InQueue, int OutQueue, int Baud, bool echo)
{
    LineEntry e;
    e.Dir = LineDir::Open;
    e.Op = "OpenCom";
    e.StartNs = LineClockNs();
    e.Port = NCom;
    e.Baud = Baud;
    CloseCom();
    trace_ = CallTrace{};
    lost_ = false;
    configured_ = false;
    echo_ = false;
    lastError_.clear();
    device_.clear();
    port_ = TransportFor(device, profile_, hooks_, size_t(profile_.HasReadBulk ? BulkSize : StrMax));
    const std::string portName = (NCom >= 1 && NCom <= 8) ? ComNames[size_t(NCom)] : "COM" + std::to_string(NCom);
    std::string why;
    const Transport::Opened opened = port_->Open(PortRequest{device, NCom, portName, Baud}, trace_, why);
    tried_ = port_->Name();
    bool ok = false;
    if (opened == Transport::Opened::No) {
        lastError_ = why;
        Release();
    } else {
        hCom = port_->Handle();
        device_ = port_->Name();
        if (opened == Transport::Opened::Unsettled) {
            // A far end that refused a setting keeps the port held, as a
            // local port that did not take its settings stays held.
            lastError_ = why;
        } else {
            port_->Flush();
            configured_ = SetComTimeouts() && SetComQueues(InQueue, OutQueue) && SetComState(Baud);
        }
        ok = configured_;
    }
    e.EndNs = LineClockNs();
    e.Ok = ok;
    e.Device = tried_;
    e.Dropped = trace_.Dropped;
    if (!ok)
        e.Text = lastError_;
    else
        e.Text = port_->Describe();
    echo_ = ok && echo;
    e.Echoed = echo_;
    e.CameBack = ok && reopening_;
    if (ok)
        lastOpen_ = LastOpen{device, NCom, InQueue, OutQueue, Baud, echo};
    e.PortLost = lost_;
    record_.Add(std::move(e));
    return ok;
}

bool TComLink::ReopenLost()
{
    if (!lost_ || lastOpen_.Device.empty())
        return false;
    // The port that was lost, whatever the window has chosen since for its
    // next open.
    const LastOpen again = lastOpen_;
    const int chosen = NCom;
    NCom = again.Port;
    reopening_ = true;
    const bool ok = OpenNamed(again.Device, again.In, again.Out, again.Baud, again.Echo);
    reopening_ = false;
    NCom = chosen;
    if (!ok) {
        lost_ = true;  // still gone: the watch goes on
        lastOpen_ = again;
    }
    return ok;
}

void TComLink::CloseCom()
{
    if (port_)
        port_->Close();
    Release();
}

void TComLink::Release()
{
    port_.reset();
    hCom = NoPort;
    configured_ = false;
}

void TComLink::Lose(const std::string& why)
{
    // A port that failed is dead for good (an adapter pulled out, the far
    // end gone, a connection dropped) and has given its handle back, so that
    // nothing waits on it again.
    lastError_ = why;
    lost_ = true;
    Release();
}

bool TComLink::SetComTimeouts()
{
    if (!port_ || hCom == NoPort) {
        lastError_ = device_ + ": no port to set time-outs on";
        return false;
    }
    std::string why;
    const bool ok = port_->SetTimeouts(why);
    if (!why.empty())
        lastError_ = why;
    return ok;
}

bool TComLink::SetComQueues(int InQueue, int OutQueue)
{
    if (!port_ || hCom == NoPort) {
        lastError_ = device_ + ": queues cannot be set";
        return false;
    }
    std::string why;
    const bool ok = port_->SetQueues(InQueue, OutQueue, why);
    if (!why.empty())
        lastError_ = why;
    return ok;
}

bool TComLink::SetComState(int Baud)
{
    if (!port_ || hCom == NoPort)
        return false;
    std::string why;
    const bool ok = port_->SetState(Baud, why);
    if (!why.empty())
        lastError_ = why;
    if (port_->Baud() > 0)
        baud_ = port_->Baud();
    // A server that closed the connection over a setting leaves nothing held.
    if (!port_->IsOpen())
        Release();
    return ok;
}

int TComLink::Transfer(const uint8_t* data, int count)
{
    const int64_t start = LineClockNs();
    echoNote_ = EchoNote{};
    if (!BeginCall(count))
        return 0;
    // The write rule: all of it within this from the call on.
    const int64_t callStart = LineClockNs();
    const int64_t deadline =
        callStart + (int64_t(profile_.WritePerByte) * count + profile_.WriteConstant) * 1000000;
    port_->SetRts(true);
    const int written = port_->Write(data, count, callStart, deadline, trace_);
    if (trace_.End == LineEnd::Lost) {
        Lose(trace_.LostWhy);
        return written;
    }
    port_->SetRts(false);
    if (echo_ && written > 0)
        TakeEcho(data, written, start);
    return written;
}

void TComLink::TakeEcho(const uint8_t* data, int count, int64_t writeStartNs)
{
    // The write's own trace goes into its entry; the echo's read must not
    // replace it.
    CallTrace written = std::move(trace_);
    const int64_t budgetMs = int64_t(profile_.WritePerByte) * count + profile_.WriteConstant;
    const int64_t leftMs = std::max<int64_t>(1, budgetMs - (LineClockNs() - writeStartNs) / 1000000);
    std::vector<uint8_t> back(size_t(count), 0);
    const int64_t echoStart = LineClockNs();
    const int got = Receive(back.data(), count, int(leftMs), leftMs);
    const long long waitedMs = static_cast<long long>((LineClockNs() - echoStart + 500000) / 1000000);
    const LineEnd end = trace_.End;
    trace_ = std::move(written);
    echoNote_.Taken = true;
    echoNote_.Bytes.assign(reinterpret_cast<const char*>(back.data()), size_t(std::max(got, 0)));
    if (end == LineEnd::Lost) {
        echoNote_.Why = "the port was lost while its echo was read";
        trace_.End = LineEnd::Lost;
        return;
    }
    int same = 0;
    while (same < got && back[size_t(same)] == data[same])
        ++same;
    echoNote_.Ok = got == count && same == count;
    if (echoNote_.Ok)
        return;
    char why[160];
    if (same < got)
        std::snprintf(why, sizeof why, "echo fault: byte %d came back as %02X, %02X was sent", same + 1,
                      back[size_t(same)], data[same]);
    else if (got == 0)
        std::snprintf(why, sizeof why, "echo fault: none of the %d bytes sent came back in %lld ms", count,
                      waitedMs);
    else
        std::snprintf(why, sizeof why, "echo fault: %d of the %d bytes sent came back in %lld ms", got, count,
                      waitedMs);
    echoNote_.Why = why;
}

int TComLink::Receive(uint8_t* into, int count, int silentCapMs, int64_t totalCapMs)
{
    if (!BeginCall(count))
        return 0;
    const int got = port_->Read(into, count, ReadBudget(count, silentCapMs, totalCapMs), trace_);
    if (trace_.End == LineEnd::Lost)
        Lose(trace_.LostWhy);
    return got;
}

ReadLimits TComLink::ReadBudget(int count, int silentCapMs, int64_t totalCapMs) const
{
    int64_t totalMs = int64_t(profile_.ReadPerByte) * count + profile_.ReadConstant;
    if (totalCapMs > 0)
        totalMs = std::min(totalMs, totalCapMs);
    return {totalMs, silentCapMs > 0 ? std::min<int64_t>(totalMs, silentCapMs) : totalMs,
            silentCapMs > 0 || totalCapMs > 0};
}

bool TComLink::BeginCall(int count)
{
    trace_ = CallTrace{};
    if (!port_ || hCom == NoPort || !configured_) {
        trace_.End = LineEnd::NoPort;
        return false;
    }
    trace_.End = LineEnd::Complete;
    return count > 0;
}

void TComLink::RecordCall(LineDir dir, const char* op, int64_t startNs, const uint8_t* data, int requested,
                          int result)
{
    LineEntry e;
    e.Dir = dir;
    e.Op = op;
    e.StartNs = startNs;
    e.FirstNs = trace_.FirstNs;
    e.LastNs = trace_.LastNs;
    e.EndNs = LineClockNs();
    // A write keeps the bytes it was given, also when none could leave (no
    // port, a time-out): Result says how many did. A read keeps what came.
    e.Bytes.assign(reinterpret_cast<const char*>(data), size_t(dir == LineDir::Tx ? requested : result));
    e.Requested = requested;
    e.Result = result;
    e.End = trace_.End;
    e.Pieces = std::move(trace_.Pieces);
    e.Dropped = trace_.Dropped;
    e.SubnegotiationNs = trace_.SubnegotiationNs;
    e.PortLost = lost_;
    if (e.End == LineEnd::Lost)
        e.Text = lastError_;  // why the port was lost, as the system said it
    if (dir == LineDir::Tx && echoNote_.Taken) {
        e.Echoed = true;
        e.EchoOk = echoNote_.Ok;
        e.EchoBytes = std::move(echoNote_.Bytes);
        if (e.Text.empty())
            e.Text = echoNote_.Why;
        echoNote_ = EchoNote{};
    }
    record_.Add(std::move(e));
}

int TComLink::WriteStr(const Bytes& Text)
{
    if (!profile_.HasWriteStr)
        return 0;
    const int64_t start = LineClockNs();
    const int n = int(std::min<size_t>(Text.size(), StrMax));
    std::memcpy(stageWrite_.data(), Text.data(), size_t(n));
    const int written = Transfer(stageWrite_.data(), n);
    RecordCall(LineDir::Tx, "WriteStr", start, stageWrite_.data(), n, written);
    return written;
}

int TComLink::WriteBuf(int Count)
{
    const int64_t start = LineClockNs();
    const int n = std::clamp(Count, 0, TxSize);
    std::memcpy(stageWrite_.data(), TxBuf.data(), size_t(n));
    const int written = Transfer(stageWrite_.data(), n);
    RecordCall(LineDir::Tx, "WriteBuf", start, stageWrite_.data(), n, written);
    return written;
}

int TComLink::ReadStr(Bytes& Text)
{
    const int64_t start = LineClockNs();
    Text.clear();
    const int n = Receive(stageRead_.data(), StrMax, 0, 0);
    Text.assign(reinterpret_cast<const char*>(stageRead_.data()), size_t(n));
    std::memcpy(RxBuf.data(), stageRead_.data(), size_t(std::min(n, RxSize)));
    RecordCall(LineDir::Rx, "ReadStr", start, stageRead_.data(), StrMax, n);
    return n;
}

int64_t TComLink::BulkLimitMs() const
{
    // A dump that keeps trickling is cut where a silent wait would end plus
    // the time a whole buffer needs on the wire at this speed (10 bits a
    // byte), not after the hour the per-byte rule allows.
    const int64_t silentCap = int64_t(profile_.ReadPerByte) * StrMax + profile_.ReadConstant;
    const int baud = baud_ > 0 ? baud_ : 1200;
    return silentCap + (int64_t(BulkSize) * 10 * 1000 + baud - 1) / baud;
}

int TComLink::ReadBulk()
{
    if (!profile_.HasReadBulk)
        return 0;
    const int64_t start = LineClockNs();
    // With no byte at all the wait ends where a silent ReadStr's would, not
    // after the hour the per-byte rule allows for 32000 bytes.
    const int silentCap = profile_.ReadPerByte * StrMax + profile_.ReadConstant;
    const int n = Receive(BulkBuf.data(), BulkSize, silentCap, BulkLimitMs());
    RecordCall(LineDir::Rx, "ReadBulk", start, BulkBuf.data(), BulkSize, n);
    return n;
}

// --- Modbus RTU requests ---------------------------------------------------------

void TComLink::Crc16(int Count)
{
    // A count of 0 or less leaves the CRC's start value, 0xFFFF.
    const int n = std::clamp(Count, 0, TxSize);
    CrcValue = ModbusCrc(std::string_view(reinterpret_cast<const char*>(TxBuf.data()), size_t(n)));
}

void TComLink::ModbusReadInput(uint16_t FirstReg, uint8_t Count)
{
    if (!profile_.HasModbus)
        return;
    TxBuf[0] = uint8_t(DevAddr & 0xFF);
    TxBuf[1] = 0x04;
    TxBuf[2] = uint8_t(FirstReg >> 8);
    TxBuf[3] = uint8_t(FirstReg & 0xFF);
    TxBuf[4] = 0;
    TxBuf[5] = Count;
    Crc16(6);
    TxBuf[6] = uint8_t(CrcValue & 0xFF);
    TxBuf[7] = uint8_t((CrcValue >> 8) & 0xFF);
    WriteBuf(8);
}

void TComLink::ModbusWriteReg(int64_t Reg, int64_t Value)
{
    if (!profile_.HasModbus)
        return;
    TxBuf[0] = uint8_t(DevAddr & 0xFF);
    TxBuf[1] = 0x06;
    TxBuf[2] = uint8_t((Reg >> 8) & 0xFF);
    TxBuf[3] = uint8_t(Reg & 0xFF);
    TxBuf[4] = uint8_t((Value >> 8) & 0xFF);
    TxBuf[5] = uint8_t(Value & 0xFF);
    Crc16(6);
    TxBuf[6] = uint8_t(CrcValue & 0xFF);
    TxBuf[7] = uint8_t((CrcValue >> 8) & 0xFF);
    WriteBuf(8);
}

}  // namespace io6
