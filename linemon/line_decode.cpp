/*
 * Turns the entries of a link's record into readable rows, one row for each entry. Decode copies
 * the raw fields, works out the silence before the entry, then hands the bytes to the open, letter
 * or Modbus decoder by direction and protocol; notes on pieces, on how the call ended and on the
 * server follow. The pending request, last count and activity times carry over between entries, so
 * they must be fed in sequence order. A gap in the sequence numbers or a new open drops the state
 * that can no longer be matched.
 */
#include "line_decode.h"

#include <algorithm>

#include "decode_text.h"
#include "phrases.h"

namespace linemon {

using namespace detail;
namespace P = phrase;
using io6::LineDir;
using io6::LineEnd;
using io6::LineEntry;

namespace {

// Raises error but never clears it, so the caller passes in false. An empty result means the
// ending needs no words.
std::string EndNote(const LineEntry& e, bool& error)
{
    if (e.Dir == LineDir::Rx) {
        switch (e.End) {
        case LineEnd::Complete:
            return Say(P::AllAsked, {Num(e.Requested)});
        case LineEnd::Interval:
            // Silence runs from the last byte, while the total-time endings below run from the
            // start of the call.
            return Say(P::EndSilence, {Ms1(Ms(e.EndNs - e.LastNs))});
        case LineEnd::Total:
            if (e.Result > 0)
                return Say(P::EndTotalWhileBytes, {Ms1(Ms(e.EndNs - e.StartNs))});
            return Say(P::TotalSilent, {Ms1(Ms(e.EndNs - e.StartNs))});
        case LineEnd::Lost:
            error = true;
            return e.Text.empty() ? Say(P::PortLost) : Say(P::PortLostWhy, {e.Text});
        case LineEnd::NoPort:
            error = true;
            return Say(e.PortLost ? P::LostNothingRead : P::NoPortRead);
        default:
            return {};
        }
    }
    if (e.Dir == LineDir::Tx) {
        switch (e.End) {
        case LineEnd::TimedOut:
            error = true;
            return Say(P::WriteTimeOut, {Num(e.Result), Num(e.Requested)});
        case LineEnd::Lost:
            error = true;
            return e.Text.empty() ? Say(P::LostWritten, {Num(e.Result), Num(e.Requested)})
                                  : Say(P::LostWrittenWhy, {Num(e.Result), Num(e.Requested), e.Text});
        case LineEnd::NoPort:
            error = true;
            return Say(e.PortLost ? P::LostNothingWritten : P::NoPortWritten);
        default:
            // Other endings are still checked for length: 3 bytes written of 8 is an error, 8 of 8
            // says nothing.
            if (e.Result < e.Requested) {
                error = true;
                return Say(P::ShortWrite, {Num(e.Result), Num(e.Requested)});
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
    std::string list;
    const int64_t first = e.Pieces.front().AtNs;
    const size_t shown = std::min<size_t>(e.Pieces.size(), 8);
    for (size_t i = 0; i < shown; ++i) {
        const int from = e.Pieces[i].Offset;
        // A piece runs to the next one's offset, the last to the end of the bytes: offsets 0 and 3
        // in 8 bytes give 3 and 5. With more than eight pieces the eighth still ends at the
        // ninth's offset.
        const int to = i + 1 < e.Pieces.size() ? e.Pieces[i + 1].Offset : int(e.Bytes.size());
        list += (i ? ", " : "") + Say(P::Piece, {Num(to - from), Ms1(Ms(e.Pieces[i].AtNs - first))});
    }
    if (shown < e.Pieces.size())
        list += ", …";
    return Say(P::Pieces, {Num(static_cast<long long>(e.Pieces.size())), list});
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
    // An empty answer means the map has no explanation, and DecodeModbusRx then reports the
    // missing reply as an error.
    return {};
}

Protocol Protocol::Terminal(std::span<const io6::LetterCommand> own)
{
    Protocol p;
    // The program's own table goes in first because FindLetter keeps the first match, so it
    // overrides the terminal's commands.
    if (!own.empty())
        p.Letters.push_back(own);
    p.Letters.push_back(io6::TerminalCommands);
    return p;
}

Protocol Protocol::ModbusMaster(const ModbusMap* map)
{
    Protocol p;
    p.Modbus = true;
    // Only the pointer is kept, so the map must outlive the decoder. Null is allowed: the Modbus
    // decoder tests Map before using it.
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
    // lastSeq_, openPort_ and echoSaid_ stay as they are, so a gap in the record does not bring
    // the echo hint back.
    req_ = LetterRequest{};
    // -1 means no count is known, because 0 is a real count.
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
    // FirstNs is 0 when no first byte was timed; the start of the call stands in.
    const int64_t at = e.FirstNs ? e.FirstNs : e.StartNs;
    row.AtNs = at;

    std::string gap;
    // A lastSeq_ of 0 means no entry came before. Going from 5 to 9 gives 9 - 5 - 1 = 3 entries
    // lost.
    if (lastSeq_ != 0 && e.Seq > lastSeq_ + 1) {
        // What came between is gone: nothing before this entry can be matched.
        gap = std::to_string(e.Seq - lastSeq_ - 1);
        Reset();
    }
    lastSeq_ = e.Seq;

    // Measured before this entry updates lastActivityNs_ further down; otherwise the silence would
    // be taken from the entry itself.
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
        if (e.Echoed)
            Append(row.Meaning, EchoNote(e, row.Error));
        break;
    case LineDir::Rx:
        if (protocol_.Modbus) {
            DecodeModbusRx(e, row);
        } else {
            // A converter that hears itself puts the letter and its data in
            // front of the reply, where the program reads the reply from.
            const std::string sent = req_.Open && req_.Known() ? std::string(1, char(req_.Code)) + req_.Payload : "";
            // The request was copied into sent beforehand because DecodeLetterRx closes it. Only a
            // reply longer than the request counts, so an exact copy with nothing after it is not
            // flagged.
            const bool echoed = !sent.empty() && e.Bytes.size() > sent.size() && e.Bytes.compare(0, sent.size(), sent) == 0;
            DecodeLetterRx(e, row);
            if (echoed) {
                row.Meaning = EchoHint() + kSep + row.Meaning;
                row.Error = true;
            }
        }
        break;
    }

    if (e.Dir != LineDir::Open) {
        bool err = false;
        Append(row.Meaning, PiecesNote(e));
        Append(row.Meaning, EndNote(e, err));
        Append(row.Meaning, ServerNote(e, err));
        row.Error = row.Error || err;
        // A call that moved no bytes leaves the activity time alone, so the silence keeps growing
        // across empty reads.
        if (e.Result > 0) {
            haveActivity_ = true;
            lastActivityNs_ = e.LastNs ? e.LastNs : e.EndNs;
        }
    }
    if (!gap.empty())
        row.Meaning = Say(P::NotKept, {gap, row.Meaning});
    return row;
}

std::string LineDecoder::EchoNote(const LineEntry& e, bool& error)
{
    // What came back of a write before its reply, on a port with echo removal.
    const std::string& sent = e.Bytes;
    const std::string& back = e.EchoBytes;
    size_t same = 0;
    while (same < back.size() && same < sent.size() && back[same] == sent[same])
        ++same;
    if (e.EchoOk)
        return Say(P::EchoAsSent);
    error = true;
    // The position is counted from 1: if three bytes match and the next differs, byte 4 is named.
    if (same < back.size())
        return Say(P::EchoByteWrong, {Num(long(same + 1)), Hex2(uint8_t(back[same])), Hex2(uint8_t(sent[same]))});
    if (back.empty())
        return Say(P::EchoNone, {Num(long(sent.size()))});
    return Say(P::EchoPart, {Num(long(back.size())), Num(long(sent.size()))});
}

std::string LineDecoder::EchoHint()
{
    // Said once a port: the reply's other rows only say what came first.
    if (echoSaid_)
        return Say(P::EchoedRequest);
    echoSaid_ = true;
    return Say(P::EchoedRequest) + kSep + Say(P::EchoSeems, {Num(openPort_ > 0 ? openPort_ : 1)});
}

void LineDecoder::DecodeOpen(const LineEntry& e, LineRow& row)
{
    // A new port: nothing written before belongs to what comes now. The
    // line's silence goes on across it: opening puts no byte on the line.
    const uint64_t seq = lastSeq_;
    // Reset clears the activity flag, so it is set aside here and put back afterwards.
    const bool activity = haveActivity_;
    const int64_t activityNs = lastActivityNs_;
    Reset();
    lastSeq_ = seq;
    haveActivity_ = activity;
    lastActivityNs_ = activityNs;
    const std::string port = Fmt("COM%d", e.Port);
    const std::string baud = Num(e.Baud);
    const bool device = !e.Device.empty();
    if (e.Ok) {
        row.Meaning = device ? Say(P::OpenedAt, {port, e.Device, baud}) : Say(P::OpenedNoDevice, {port, baud});
        if (e.CameBack)
            Append(row.Meaning, Say(P::OpenCameBack));
        Append(row.Meaning, e.Text);
        if (e.Echoed)
            Append(row.Meaning, Say(P::OpenEchoRemoval));
        openPort_ = e.Port;
        // Each successful open lets the full hint be given once more.
        echoSaid_ = false;
        bool error = false;
        Append(row.Meaning, ServerNote(e, error));
        row.Error = row.Error || error;
        haveOpen_ = true;
        // Time since the open counts from the end of the open call. After a failed open haveOpen_
        // stays false, and later rows carry no such time.
        openNs_ = e.EndNs;
    } else {
        row.Error = true;
        if (!device && e.Text.empty())
            row.Meaning = Say(P::OpenLeadsNowhere, {port, baud});
        else if (!device)
            row.Meaning = Say(P::OpenFailedWhy, {port, baud, e.Text});
        else if (e.Text.empty())
            row.Meaning = Say(P::OpenFailedAt, {port, e.Device, baud});
        else
            row.Meaning = Say(P::OpenFailedAtWhy, {port, e.Device, baud, e.Text});
    }
}

}  // namespace linemon
