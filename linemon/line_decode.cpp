#include "line_decode.h"

#include <algorithm>

#include "decode_text.h"

namespace linemon {

using namespace detail;
using io6::LineDir;
using io6::LineEnd;
using io6::LineEntry;

namespace {

std::string EndNote(const LineEntry& e, bool& error)
{
    if (e.Dir == LineDir::Rx) {
        switch (e.End) {
        case LineEnd::Complete:
            return Fmt("all %d bytes asked for came", e.Requested);
        case LineEnd::Interval:
            return Fmt("end: %.1f ms of silence after the last byte", Ms(e.EndNs - e.LastNs));
        case LineEnd::Total:
            if (e.Result > 0)
                return Fmt("end: the total time-out ran out after %.1f ms while bytes still came", Ms(e.EndNs - e.StartNs));
            return Fmt("total time-out: silent for %.1f ms", Ms(e.EndNs - e.StartNs));
        case LineEnd::Lost:
            error = true;
            return e.Text.empty() ? std::string("the port was lost") : "the port was lost (" + e.Text + ")";
        case LineEnd::NoPort:
            error = true;
            return e.PortLost ? "the port is lost: nothing was read until it is opened again"
                              : "no port open: nothing was read";
        default:
            return {};
        }
    }
    if (e.Dir == LineDir::Tx) {
        switch (e.End) {
        case LineEnd::TimedOut:
            error = true;
            return Fmt("write time-out: %d of %d bytes left the line", e.Result, e.Requested);
        case LineEnd::Lost:
            error = true;
            return Fmt("the port was lost: %d of %d bytes written", e.Result, e.Requested) +
                   (e.Text.empty() ? std::string() : " (" + e.Text + ")");
        case LineEnd::NoPort:
            error = true;
            return e.PortLost ? "the port is lost: nothing was written until it is opened again"
                              : "no port open: nothing was written";
        default:
            if (e.Result < e.Requested) {
                error = true;
                return Fmt("%d of %d bytes written", e.Result, e.Requested);
            }
            return {};
        }
    }
    return {};
}

std::string PiecesNote(const LineEntry& e)
{
    if (e.Pieces.size() < 2)
        return {};
    std::string s = Fmt("in %zu pieces:", e.Pieces.size());
    const int64_t first = e.Pieces.front().AtNs;
    const size_t shown = std::min<size_t>(e.Pieces.size(), 8);
    for (size_t i = 0; i < shown; ++i) {
        const int from = e.Pieces[i].Offset;
        const int to = i + 1 < e.Pieces.size() ? e.Pieces[i + 1].Offset : int(e.Bytes.size());
        s += Fmt("%s %d at +%.1f ms", i ? "," : "", to - from, Ms(e.Pieces[i].AtNs - first));
    }
    if (shown < e.Pieces.size())
        s += ", …";
    return s;
}

// What a network port's server did around the call: bytes beyond the
// port's buffer, and a reply cut by a Telnet sub-negotiation still open.
std::string ServerNote(const LineEntry& e, bool& error)
{
    std::string s;
    if (e.Dir == LineDir::Rx && e.SubnegotiationNs != 0) {
        error = true;
        s = Fmt("cut by a Telnet sub-negotiation without end (open for %.1f ms)",
                Ms(std::max<int64_t>(0, e.EndNs - e.SubnegotiationNs)));
    }
    if (e.Dropped > 0) {
        error = true;
        Append(s, Fmt("the server sent %llu bytes that no reply holds: dropped", (unsigned long long)e.Dropped));
    }
    return s;
}

}  // namespace

// --- the tables ----------------------------------------------------------------------

std::string ModbusMap::Silence(const ModbusRequest&) const
{
    return {};
}

Protocol Protocol::Terminal(std::span<const io6::LetterCommand> own)
{
    Protocol p;
    if (!own.empty())
        p.Letters.push_back(own);
    p.Letters.push_back(io6::TerminalCommands);
    return p;
}

Protocol Protocol::ModbusMaster(const ModbusMap* map)
{
    Protocol p;
    p.Modbus = true;
    p.Map = map;
    return p;
}

Protocol PlainProtocol(const io6::LinkProfile& profile)
{
    return profile.HasModbus ? Protocol::ModbusMaster() : Protocol::Terminal();
}

// --- every entry -----------------------------------------------------------------------

LineDecoder::LineDecoder(Protocol protocol) : protocol_(std::move(protocol)) {}

void LineDecoder::Reset()
{
    req_ = LetterRequest{};
    lastCount_ = -1;
    haveRx0_ = false;
    rx0_ = 0;
    mbHave_ = false;
    mbRequest_.clear();
    haveActivity_ = false;
    haveOpen_ = false;
}

LineRow LineDecoder::Decode(const LineEntry& e)
{
    LineRow row;
    row.Seq = e.Seq;
    row.Dir = e.Dir;
    row.Op = e.Op ? e.Op : "";
    row.Bytes = e.Bytes;
    row.Requested = e.Requested;
    row.Result = e.Result;
    row.End = e.End;
    row.Pieces = int(e.Pieces.size());
    row.LastNs = e.LastNs;
    row.EndNs = e.EndNs;
    const int64_t at = e.FirstNs ? e.FirstNs : e.StartNs;
    row.AtNs = at;

    std::string gap;
    if (lastSeq_ != 0 && e.Seq > lastSeq_ + 1) {
        // What came between is gone: nothing before this entry can be matched.
        gap = Fmt("(%llu earlier entries not kept)", (unsigned long long)(e.Seq - lastSeq_ - 1));
        Reset();
    }
    lastSeq_ = e.Seq;

    if (e.Dir != LineDir::Open && haveActivity_) {
        row.HasDelta = true;
        row.DeltaMs = Ms(std::max<int64_t>(0, at - lastActivityNs_));
    }
    if (e.Dir != LineDir::Open && haveOpen_) {
        row.HasSinceOpen = true;
        row.SinceOpenMs = Ms(std::max<int64_t>(0, at - openNs_));
    }

    switch (e.Dir) {
    case LineDir::Open:
        DecodeOpen(e, row);
        break;
    case LineDir::Tx:
        if (protocol_.Modbus)
            DecodeModbusTx(e, row);
        else
            DecodeLetterTx(e, row, at);
        break;
    case LineDir::Rx:
        if (protocol_.Modbus)
            DecodeModbusRx(e, row);
        else
            DecodeLetterRx(e, row);
        break;
    }

    if (e.Dir != LineDir::Open) {
        bool err = false;
        Append(row.Meaning, PiecesNote(e));
        Append(row.Meaning, EndNote(e, err));
        Append(row.Meaning, ServerNote(e, err));
        row.Error = row.Error || err;
        if (e.Result > 0) {
            haveActivity_ = true;
            lastActivityNs_ = e.LastNs ? e.LastNs : e.EndNs;
        }
    }
    if (!gap.empty())
        row.Meaning = gap + " " + row.Meaning;
    return row;
}

void LineDecoder::DecodeOpen(const LineEntry& e, LineRow& row)
{
    // A new port: nothing written before belongs to what comes now. The
    // line's silence goes on across it: opening puts no byte on the line.
    const uint64_t seq = lastSeq_;
    const bool activity = haveActivity_;
    const int64_t activityNs = lastActivityNs_;
    Reset();
    lastSeq_ = seq;
    haveActivity_ = activity;
    lastActivityNs_ = activityNs;
    const std::string port = Fmt("COM%d", e.Port);
    const std::string device = e.Device.empty() ? std::string() : " (" + e.Device + ")";
    if (e.Ok) {
        row.Meaning = "open " + port + device + Fmt(" at %d baud: open", e.Baud);
        Append(row.Meaning, e.Text);
        bool error = false;
        Append(row.Meaning, ServerNote(e, error));
        row.Error = row.Error || error;
        haveOpen_ = true;
        openNs_ = e.EndNs;
    } else {
        row.Error = true;
        row.Meaning = "open " + port + device + Fmt(" at %d baud failed", e.Baud);
        if (e.Device.empty() && e.Text.empty())
            row.Meaning += ": " + port + " leads to no device";
        else if (!e.Text.empty())
            row.Meaning += ": " + e.Text;
    }
}

}  // namespace linemon
