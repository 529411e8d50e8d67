// Modbus RTU as the monitor reads it: request frames, and replies framed by
// their function code, checked by CRC, matched to the request before them,
// with exceptions, half frames and stray bytes said as such. What a request
// or its registers mean comes from the program's register map (protocol.h).
#include "line_decode.h"

#include <algorithm>

#include "decode_text.h"
#include "modbus_frame.h"

namespace linemon {

using namespace detail;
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
    // The third byte counts the data bytes, so the length is unknown until it is there. With a
    // count of 4 the frame has 9 bytes: address, function, count, 4 of data and 2 of CRC.
    if (f >= 1 && f <= 4)
        return b.size() >= 3 ? size_t(io6::ReadReplySize(0) + At(b, 2)) : 0;
    if (f == 5 || f == 6 || f == 15 || f == 16)
        return io6::RequestSize;
    return 0;
}

bool CrcGood(std::string_view frame)
{
    // The size test comes first because it keeps the subtraction from going below zero. The CRC
    // travels low byte first.
    return frame.size() >= 4 && io6::ModbusCrc(frame.substr(0, frame.size() - 2)) == Le16(frame, frame.size() - 2);
}

// Needs at least two bytes; both callers pass whole frames. The expected CRC is printed in line
// order, low byte first, so 0x0A84 appears as 84 0A.
std::string CrcNote(std::string_view frame, bool& error)
{
    const uint16_t want = io6::ModbusCrc(frame.substr(0, frame.size() - 2));
    if (want == Le16(frame, frame.size() - 2))
        return "CRC good";
    error = true;
    return Fmt("CRC bad: came %02X %02X, expected %02X %02X", At(frame, frame.size() - 2), At(frame, frame.size() - 1),
               unsigned(want & 0xFF), unsigned(want >> 8));
}

const char* FunctionName(int f)
{
    switch (f) {
    case 1: return "read coils";
    case 2: return "read discrete inputs";
    case 3: return "read holding registers";
    case 4: return "read input registers";
    case 5: return "write single coil";
    case 6: return "write single register";
    case 15: return "write multiple coils";
    case 16: return "write multiple registers";
    default: return "function";
    }
}

// Reads the first six bytes unchecked, so callers first make sure of a full request. 01 04 00 10
// 00 02 gives address 1, function 4, register 0x0010 and value 2.
ModbusRequest RequestOf(std::string_view frame)
{
    return {At(frame, 0), At(frame, 1), Be16(frame, 2), Be16(frame, 4)};
}

}  // namespace

const char* ModbusExceptionName(int code)
{
    switch (code) {
    case 0x01: return "illegal function";
    case 0x02: return "illegal data address";
    case 0x03: return "illegal data value";
    case 0x04: return "server device failure";
    case 0x05: return "acknowledge";
    case 0x06: return "server device busy";
    case 0x08: return "memory parity error";
    case 0x0A: return "gateway path unavailable";
    case 0x0B: return "gateway target device failed to respond";
    default: return "unknown exception code";
    }
}

void LineDecoder::DecodeModbusTx(const LineEntry& e, LineRow& row)
{
    const std::string& b = e.Bytes;
    // Stored before the size check on purpose of order: a write of the wrong size still replaces
    // the older request, and a reply after it is then not matched to that older one.
    mbRequest_ = b;
    mbHave_ = true;
    std::string& m = row.Meaning;
    if (b.size() != size_t(io6::RequestSize)) {
        row.Error = true;
        m = b.empty() ? "nothing to write" : Fmt("not a request frame of 8 bytes: %zu bytes", b.size());
        return;
    }
    const ModbusRequest r = RequestOf(b);
    const std::string to =
        r.Address == 0 ? std::string(" to all (broadcast: no device answers)") : Fmt(" at address %d", r.Address);
    std::string what = protocol_.Map ? protocol_.Map->Request(r) : std::string();
    if (!what.empty())
        what += ": ";
    // The last field is a count for a read but the value itself for a write. The map's wording is
    // used in these two branches only.
    if (r.Function == io6::ReadInputRegisters)
        m = what + Fmt("read %d input register%s from 0x%04X", r.Value, r.Value == 1 ? "" : "s", r.Register) + to;
    else if (r.Function == io6::WriteSingleRegister)
        m = what + Fmt("write %d to register 0x%04X", r.Value, r.Register) + to;
    else
        m = Fmt("%s (function %d), fields 0x%04X 0x%04X", FunctionName(r.Function), r.Function, r.Register, r.Value) + to;
    bool err = false;
    Append(m, CrcNote(b, err));
    row.Error = err;
}

// Sorts out silence and broadcasts first, then finds where the reply starts, makes sure a whole
// frame is there, and only then names its content. Mismatches with the request, a bad CRC and
// surplus bytes are added as notes, so a doubtful reply is still shown as far as it can be read.
void LineDecoder::DecodeModbusRx(const LineEntry& e, LineRow& row)
{
    const std::string_view b = e.Bytes;
    const size_t n = b.size();
    std::string& m = row.Meaning;
    bool err = false;
    const bool haveReq = mbHave_ && mbRequest_.size() == size_t(io6::RequestSize);
    mbHave_ = false;  // a read closes the request it answers
    // Only the flag was cleared above. The bytes in mbRequest_ must stay, since this view and
    // ModbusReadBody still read them.
    const std::string_view req = haveReq ? std::string_view(mbRequest_) : std::string_view();
    const int reqA = haveReq ? At(req, 0) : -1;
    const int reqF = haveReq ? At(req, 1) : -1;

    if (n == 0) {
        // The map may explain why a device stays silent. Without such an explanation, silence
        // after a request to a single device is an error.
        const std::string silence = haveReq && reqA != 0 && protocol_.Map ? protocol_.Map->Silence(RequestOf(req)) : "";
        if (!haveReq)
            m = "nothing came";
        else if (reqA == 0)
            m = "nothing came (a broadcast has no reply)";
        else if (!silence.empty())
            m = silence;
        else {
            err = true;
            m = "no reply";
        }
        row.Error = err;
        return;
    }
    if (haveReq && reqA == 0) {
        err = true;
        m = Fmt("%zu bytes after a broadcast, which has no reply", n);
        row.Error = err;
        return;
    }

    // Where the reply starts: at once, or after bytes that belong to nothing
    // (the rest of a late reply, noise) when a whole frame with a good CRC
    // follows them.
    size_t start = 0;
    // The mask drops the exception bit, so function 0x84 counts as an answer to function 4. The
    // search below runs only if the first two bytes do not fit the request.
    if (haveReq && (At(b, 0) != reqA || n < 2 || (At(b, 1) & 0x7F) != reqF)) {
        // Leaves room for the four bytes CrcGood needs and keeps k + 1 in range. Address and
        // function can turn up in noise by chance, so a start counts only with a good CRC. If 2
        // stray bytes precede a 7-byte reply, k = 2 passes because 2 + 7 <= 9. If nothing passes,
        // start stays 0.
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
    if (start) {
        err = true;
        stray = Fmt("%zu stray bytes before the reply", start);
    }

    // A frame with a bad CRC keeps its length if it fits the request's address and function; it is
    // then decoded and marked as bad.
    size_t len = ReplyFrameLen(r);
    // A frame with a bad CRC that does not even answer the request is noise,
    // not a reply to decode.
    if (len && r.size() >= len && !CrcGood(r.substr(0, len)) &&
        (!haveReq || At(r, 0) != reqA || (At(r, 1) & 0x7F) != reqF))
        len = 0;
    if (r.size() < 4 || len == 0 || r.size() < len) {
        // Not a whole frame: say what there is.
        err = true;
        // The length can be known before the frame is complete: 5 bytes with a data count of 4
        // give "half a frame: 5 of 9 bytes".
        if (len && r.size() < len)
            m = Fmt("half a frame: %zu of %zu bytes", r.size(), len);
        else
            m = Fmt("no Modbus frame: %zu bytes", r.size());
        if (r.size() >= 2 && haveReq) {
            if (At(r, 0) != reqA)
                Append(m, Fmt("address %d, the request asked %d", At(r, 0), reqA));
            else if ((At(r, 1) & 0x7F) != reqF)
                Append(m, Fmt("function %d, the request was %d", At(r, 1), reqF));
        }
        if (!haveReq)
            m = "answers no request: " + m;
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
        body = Fmt("exception %02X (%s) from address %d to function %d", code, ModbusExceptionName(code), a, f & 0x7F);
    } else if (f == 4 || f == 3) {
        body = ModbusReadBody(frame, haveReq, err);
    } else if (f == io6::WriteSingleRegister) {
        // Compares all bytes, CRC included, since a device confirms this write by sending the
        // request back.
        if (haveReq && frame == req) {
            body = "echo of the write: accepted";
        } else {
            err = err || haveReq;
            body = Fmt("write reply: register 0x%04X = %d", Be16(frame, 2), Be16(frame, 4));
            if (haveReq && f == reqF)
                body += " (differs from the request)";
        }
    } else {
        body = Fmt("%s (function %d), %zu bytes", FunctionName(f), f, len);
    }
    // The address is checked first, so a reply that differs in both address and function is
    // reported by its address.
    if (haveReq && a != reqA) {
        err = true;
        body = Fmt("reply from address %d to a request for %d: ", a, reqA) + body;
    } else if (haveReq && (f & 0x7F) != reqF) {
        err = true;
        body = Fmt("function %d in reply to function %d: ", f & 0x7F, reqF) + body;
    }
    if (!haveReq) {
        err = true;
        body = "answers no request: " + body;
    }
    m = stray;
    Append(m, body);
    Append(m, CrcNote(frame, err));
    if (r.size() > len) {
        err = true;
        Append(m, Fmt("%zu more bytes after the reply belong to no request", r.size() - len));
    }
    row.Error = err;
}

// The registers of a read reply (function 3 or 4): named by the map where it
// answers the request before it with as many as were asked, else as numbers.
std::string LineDecoder::ModbusReadBody(std::string_view frame, bool haveReq, bool& error) const
{
    // Without a request this is a default value, and each use below is guarded by haveReq.
    const ModbusRequest req = haveReq ? RequestOf(mbRequest_) : ModbusRequest{};
    const int a = At(frame, 0), f = At(frame, 1);
    const size_t bc = At(frame, 2);
    const size_t regs = bc / 2;
    const std::string_view data = frame.substr(io6::ReadReplyHeader, bc);
    const bool matches = haveReq && a == req.Address && f == req.Function;
    std::string body;
    // The map is asked only when the data has exactly two bytes for each register requested, so it
    // can rely on that size. An empty answer from it falls through to the plain numbers.
    if (matches && protocol_.Map && bc == 2 * size_t(req.Value))
        body = protocol_.Map->Reply(req, data, error);
    if (body.empty()) {
        body = Fmt("%zu register%s", regs, regs == 1 ? "" : "s");
        if (haveReq && f == req.Function)
            body += Fmt(" from 0x%04X", req.Register);
        body += ":";
        const size_t shown = std::min<size_t>(regs, 16);
        for (size_t i = 0; i < shown; ++i)
            body += " " + std::to_string(Be16(data, 2 * i));
        if (shown < regs)
            body += " …";
    }
    // With 2 registers asked, 4 data bytes are due; any other count is an error, even though the
    // registers that came are still listed.
    if (haveReq && f == req.Function && bc != 2 * size_t(req.Value)) {
        error = true;
        body += Fmt(" (%zu data bytes; %d registers were asked)", bc, req.Value);
    }
    return body;
}

}  // namespace linemon
