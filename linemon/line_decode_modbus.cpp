// Modbus RTU as the monitor reads it: request frames, and replies framed by
// their function code, checked by CRC, matched to the request before them,
// with exceptions, half frames and stray bytes said as such. What a request
// or its registers mean comes from the program's register map (protocol.h).
#include "line_decode.h"

#include <algorithm>

#include "decode_text.h"
#include "phrases.h"
#include "modbus_frame.h"

namespace linemon {

using namespace detail;
namespace P = phrase;
using io6::LineEntry;

namespace {

// How long a reply frame is by its function code, 0 when it cannot tell yet.
size_t ReplyFrameLen(std::string_view b)
{
    if (b.size() < 2)
        return 0;
    const uint8_t f = At(b, 1);
    if (f & io6::ExceptionBit)
        return io6::ExceptionReplySize;
    if (f >= 1 && f <= 4)
        return b.size() >= 3 ? size_t(io6::ReadReplySize(0) + At(b, 2)) : 0;
    if (f == 5 || f == 6 || f == 15 || f == 16)
        return io6::RequestSize;
    return 0;
}

bool CrcGood(std::string_view frame)
{
    return frame.size() >= 4 && io6::ModbusCrc(frame.substr(0, frame.size() - 2)) == Le16(frame, frame.size() - 2);
}

std::string CrcNote(std::string_view frame, bool& error)
{
    const uint16_t want = io6::ModbusCrc(frame.substr(0, frame.size() - 2));
    if (want == Le16(frame, frame.size() - 2))
        return Say(P::CrcGood);
    error = true;
    return Say(P::CrcBad, {Hex2(At(frame, frame.size() - 2)), Hex2(At(frame, frame.size() - 1)), Hex2(want & 0xFF),
                           Hex2(want >> 8)});
}

const char* FunctionName(int f)
{
    switch (f) {
    case 1: return P::ReadCoils;
    case 2: return P::ReadDiscrete;
    case 3: return P::ReadHolding;
    case 4: return P::ReadInput;
    case 5: return P::WriteCoil;
    case 6: return P::WriteRegister;
    case 15: return P::WriteCoils;
    case 16: return P::WriteRegisters;
    default: return P::Function;
    }
}

ModbusRequest RequestOf(std::string_view frame)
{
    return {At(frame, 0), At(frame, 1), Be16(frame, 2), Be16(frame, 4)};
}

}  // namespace

const char* ModbusExceptionName(int code)
{
    switch (code) {
    case 0x01: return P::IllegalFunction;
    case 0x02: return P::IllegalAddress;
    case 0x03: return P::IllegalValue;
    case 0x04: return P::DeviceFailure;
    case 0x05: return P::Acknowledge;
    case 0x06: return P::DeviceBusy;
    case 0x08: return P::ParityError;
    case 0x0A: return P::GatewayPath;
    case 0x0B: return P::GatewayTarget;
    default: return P::UnknownException;
    }
}

void LineDecoder::DecodeModbusTx(const LineEntry& e, LineRow& row)
{
    const std::string& b = e.Bytes;
    mbRequest_ = b;
    mbHave_ = true;
    std::string& m = row.Meaning;
    if (b.size() != size_t(io6::RequestSize)) {
        row.Error = true;
        m = b.empty() ? Say(P::NothingToWrite) : Say(P::NotAFrame, {Num(long(b.size()))});
        return;
    }
    const ModbusRequest r = RequestOf(b);
    const bool all = r.Address == 0;
    const std::string value = Num(r.Value), reg = Hex4(r.Register), address = Num(r.Address);
    if (r.Function == io6::ReadInputRegisters) {
        const bool one = r.Value == 1;
        m = all ? Say(one ? P::ReadOneAll : P::ReadAll, {value, reg}) : Say(one ? P::ReadOneAt : P::ReadAt, {value, reg, address});
    } else if (r.Function == io6::WriteSingleRegister) {
        m = all ? Say(P::WriteAll, {value, reg}) : Say(P::WriteAt, {value, reg, address});
    } else {
        const std::string f = Num(r.Function);
        m = all ? Say(P::OtherAll, {FunctionName(r.Function), f, reg, Hex4(r.Value)})
                : Say(P::OtherAt, {FunctionName(r.Function), f, reg, Hex4(r.Value), address});
    }
    // What the program asks, by its map, before how it asks it.
    const std::string what = protocol_.Map && (r.Function == io6::ReadInputRegisters || r.Function == io6::WriteSingleRegister)
                                 ? protocol_.Map->Request(r)
                                 : std::string();
    if (!what.empty())
        m = Say(P::Named, {what, m});
    bool err = false;
    Append(m, CrcNote(b, err));
    row.Error = err;
}

void LineDecoder::DecodeModbusRx(const LineEntry& e, LineRow& row)
{
    const std::string_view b = e.Bytes;
    const size_t n = b.size();
    std::string& m = row.Meaning;
    bool err = false;
    const bool haveReq = mbHave_ && mbRequest_.size() == size_t(io6::RequestSize);
    mbHave_ = false;  // a read closes the request it answers
    const std::string_view req = haveReq ? std::string_view(mbRequest_) : std::string_view();
    const int reqA = haveReq ? At(req, 0) : -1;
    const int reqF = haveReq ? At(req, 1) : -1;

    if (n == 0) {
        const std::string silence = haveReq && reqA != 0 && protocol_.Map ? protocol_.Map->Silence(RequestOf(req)) : "";
        if (!haveReq)
            m = Say(P::NothingCame);
        else if (reqA == 0)
            m = Say(P::NothingAfterBroadcast);
        else if (!silence.empty())
            m = silence;
        else {
            err = true;
            m = Say(P::NoReply);
        }
        row.Error = err;
        return;
    }
    if (haveReq && reqA == 0) {
        err = true;
        m = Say(P::AfterBroadcast, {Num(long(n))});
        row.Error = err;
        return;
    }

    // Where the reply starts: at once, or after bytes that belong to nothing
    // (the rest of a late reply, noise) when a whole frame with a good CRC
    // follows them.
    size_t start = 0;
    // A converter that hears itself hands the request back first; a write's
    // own reply is the request too, so only more than one copy tells.
    // A read reply is never the request itself, so one copy alone tells
    // there (the reply came after the read had ended, as at 3 ms).
    const bool echoed = haveReq && b.substr(0, req.size()) == req &&
                        (n > req.size() || reqF != io6::WriteSingleRegister);
    if (echoed && n == req.size()) {
        m = EchoHint();
        row.Error = true;
        return;
    }
    if (echoed) {
        start = req.size();
    } else if (haveReq && (At(b, 0) != reqA || n < 2 || (At(b, 1) & 0x7F) != reqF)) {
        for (size_t k = 1; k + 4 <= n; ++k) {
            if (At(b, k) != reqA || (At(b, k + 1) & 0x7F) != reqF)
                continue;
            const size_t len = ReplyFrameLen(b.substr(k));
            if (len && k + len <= n && CrcGood(b.substr(k, len))) {
                start = k;
                break;
            }
        }
    }
    const std::string_view r = b.substr(start);
    std::string stray;
    if (echoed) {
        err = true;
        stray = EchoHint();
    } else if (start) {
        err = true;
        stray = Say(P::Stray, {Num(long(start))});
    }

    size_t len = ReplyFrameLen(r);
    // A frame with a bad CRC that does not even answer the request is noise,
    // not a reply to decode.
    if (len && r.size() >= len && !CrcGood(r.substr(0, len)) &&
        (!haveReq || At(r, 0) != reqA || (At(r, 1) & 0x7F) != reqF))
        len = 0;
    if (r.size() < 4 || len == 0 || r.size() < len) {
        // Not a whole frame: say what there is.
        err = true;
        if (len && r.size() < len)
            m = Say(P::HalfFrame, {Num(long(r.size())), Num(long(len))});
        else
            m = Say(P::NoFrame, {Num(long(r.size()))});
        if (r.size() >= 2 && haveReq) {
            if (At(r, 0) != reqA)
                Append(m, Say(P::OtherAddress, {Num(At(r, 0)), Num(reqA)}));
            else if ((At(r, 1) & 0x7F) != reqF)
                Append(m, Say(P::OtherFunction, {Num(At(r, 1)), Num(reqF)}));
        }
        if (!haveReq)
            m = Say(P::AnswersNone, {m});
        if (!stray.empty())
            m = stray + kSep + m;
        row.Error = err;
        return;
    }

    const std::string_view frame = r.substr(0, len);
    const int a = At(frame, 0), f = At(frame, 1);
    std::string body;
    if (f & io6::ExceptionBit) {
        err = true;
        const int code = At(frame, 2);
        body = Say(P::Exception, {Hex2(code), ModbusExceptionName(code), Num(a), Num(f & 0x7F)});
    } else if (f == 4 || f == 3) {
        body = ModbusReadBody(frame, haveReq, err);
    } else if (f == io6::WriteSingleRegister) {
        if (haveReq && frame == req) {
            body = Say(P::Echo);
        } else {
            err = err || haveReq;
            body = Say(haveReq && f == reqF ? P::WriteReplyDiffers : P::WriteReply,
                       {Hex4(Be16(frame, 2)), Num(Be16(frame, 4))});
        }
    } else {
        body = Say(P::OtherReply, {FunctionName(f), Num(f), Num(long(len))});
    }
    if (haveReq && a != reqA) {
        err = true;
        body = Say(P::WrongAddress, {Num(a), Num(reqA), body});
    } else if (haveReq && (f & 0x7F) != reqF) {
        err = true;
        body = Say(P::WrongFunction, {Num(f & 0x7F), Num(reqF), body});
    }
    if (!haveReq) {
        err = true;
        body = Say(P::AnswersNone, {body});
    }
    m = stray;
    Append(m, body);
    Append(m, CrcNote(frame, err));
    if (r.size() > len) {
        err = true;
        Append(m, Say(P::MoreAfter, {Num(long(r.size() - len))}));
    }
    row.Error = err;
}

// The registers of a read reply (function 3 or 4): named by the map where it
// answers the request before it with as many as were asked, else as numbers.
std::string LineDecoder::ModbusReadBody(std::string_view frame, bool haveReq, bool& error) const
{
    const ModbusRequest req = haveReq ? RequestOf(mbRequest_) : ModbusRequest{};
    const int a = At(frame, 0), f = At(frame, 1);
    const size_t bc = At(frame, 2);
    const size_t regs = bc / 2;
    const std::string_view data = frame.substr(io6::ReadReplyHeader, bc);
    const bool matches = haveReq && a == req.Address && f == req.Function;
    std::string body;
    if (matches && protocol_.Map && bc == 2 * size_t(req.Value))
        body = protocol_.Map->Reply(req, data, error);
    if (body.empty()) {
        std::string list;
        const size_t shown = std::min<size_t>(regs, 16);
        for (size_t i = 0; i < shown; ++i)
            list += " " + std::to_string(Be16(data, 2 * i));
        if (shown < regs)
            list += " …";
        const bool one = regs == 1;
        if (haveReq && f == req.Function)
            body = Say(one ? P::RegisterFrom : P::RegistersFrom, {Num(long(regs)), Hex4(req.Register), list});
        else
            body = Say(one ? P::Register : P::Registers, {Num(long(regs)), list});
    }
    if (haveReq && f == req.Function && bc != 2 * size_t(req.Value)) {
        error = true;
        body = Say(P::DataBytes, {body, Num(long(bc)), Num(req.Value)});
    }
    return body;
}

}  // namespace linemon
