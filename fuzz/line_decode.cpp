// The line monitor's decoders: a link's record, entry after entry, read
// against each program's protocol (the terminal's letters with the event
// reader's or the configuration tool's tables, Modbus with the cards' or the
// sensor's map or none) and written as log lines and CSV rows. What came
// from the line is anything at all, and so are the counts a call returned.
// Input: a protocol byte, then entries (a head byte with the
// direction and the end, the gap, the counts, the bytes).
#include "commands.h"
#include "cards.h"
#include "line_decode.h"
#include "line_text.h"
#include "sensor_protocol.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

void Fault(const char* what)
{
    std::fprintf(stderr, "line_decode: %s\n", what);
    std::abort();
}

linemon::Protocol ProtocolOf(int which)
{
    switch (which) {
    case 0: return linemon::Protocol::Terminal();
    case 1: return linemon::Protocol::Terminal(velmar_set::Commands);
    case 2: return linemon::Protocol::ModbusMaster(&cardbuf::CardLineMap());
    case 3: return linemon::Protocol::ModbusMaster(&pkl::SensorLineMap());
    case 4: return linemon::Protocol::ModbusMaster();
    default: return linemon::PlainProtocol(io6::SetLinkProfile);
    }
}


// A device name or a reason as the link writes them: one line. (A line end
// in either would end the log's line there; the decoders are what is tried.)
std::string OneLine(std::string s)
{
    for (char& c : s)
        if (c == '\n' || c == '\r')
            c = ' ';
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider in(bytes, size);
    linemon::LineDecoder decoder(ProtocolOf(in.ConsumeIntegralInRange<int>(0, 5)));
    const linemon::LineClock clock{1'000'000'000, 1'700'000'000'000'000'000, true};
    int64_t now = 1'000'000'000;
    uint64_t seq = 0;
    std::string out;
    while (in.remaining_bytes() > 0) {
        io6::LineEntry e;
        const uint8_t head = in.ConsumeIntegral<uint8_t>();
        e.Dir = io6::LineDir(head % 3);
        e.End = io6::LineEnd((head / 3) % 7);
        const bool second = (head / 21) % 2;
        e.Op = e.Dir == io6::LineDir::Open ? "OpenCom"
               : e.Dir == io6::LineDir::Tx ? (second ? "WriteBuf" : "WriteStr")
                                           : (second ? "ReadBulk" : "ReadStr");
        e.PortLost = head >= 210;
        // The times are the link's own clock, never from outside: in order,
        // and 0 for a first or last byte that never came.
        now += int64_t(in.ConsumeIntegral<uint16_t>()) * 100'000;
        e.StartNs = now;
        const bool moved = in.ConsumeBool();
        e.FirstNs = moved ? now + in.ConsumeIntegral<uint16_t>() * 1000 : 0;
        e.LastNs = moved ? e.FirstNs + in.ConsumeIntegral<uint16_t>() * 1000 : 0;
        now = std::max(now, e.LastNs);
        e.EndNs = now + in.ConsumeIntegral<uint16_t>() * 1000;
        now = e.EndNs;
        // The bytes came from the line; the counts are the link's.
        e.Bytes = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 300));
        const int n = int(e.Bytes.size());
        if (e.Dir == io6::LineDir::Rx) {
            e.Requested = second ? io6::TComLink::BulkSize : io6::TComLink::StrMax;
            e.Result = n;
        } else {
            e.Requested = n;
            e.Result = in.ConsumeIntegralInRange<int>(0, n);
        }
        // Where each piece began: ascending offsets into the bytes, in time order.
        int offset = 0;
        int64_t pieceNs = e.FirstNs;
        for (int p = 0; moved && n > 0 && offset < n && p < 4; ++p) {
            e.Pieces.push_back({offset, pieceNs});
            offset += 1 + in.ConsumeIntegralInRange<int>(0, n);
            pieceNs = std::min(e.LastNs, pieceNs + in.ConsumeIntegral<uint16_t>() * 1000);
        }
        if (e.Dir == io6::LineDir::Open) {
            e.Bytes.clear();
            e.Pieces.clear();
            e.Ok = in.ConsumeBool();
            e.Port = in.ConsumeIntegralInRange<int>(0, 9);
            e.Baud = in.ConsumeIntegral<int>();
            e.Device = OneLine(in.ConsumeRandomLengthString(40));
        }
        e.Text = OneLine(in.ConsumeRandomLengthString(40));
        e.Seq = ++seq;
        const linemon::LineRow row = decoder.Decode(e);
        out = linemon::FormatLineRow(row, clock);
        if (out.find('\n') != std::string::npos)
            Fault(("a log line with a line end inside: " + out).c_str());
        out = linemon::CsvRow(row, clock);
        (void)linemon::DeltaText(row);
    }
    return 0;
}
