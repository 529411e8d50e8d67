// The line monitor's decoders: a link's record, entry after entry, read
// against each program's protocol (the terminal's letters with the event
// reader's or the configuration tool's tables, Modbus with the cards' or the
// sensor's map or none) and written as log lines and CSV rows. What came
// from the line is anything at all, and so are the counts a call returned.
// Input: a protocol byte, then entries, each: a head byte (direction, end,
// operation), the gap before it (16 bits, 0.1 ms), whether bytes moved, the
// first and last byte's and the end's times (16 bits each, us), the byte
// count (16 bits) and the bytes, a write's result (16 bits), pieces, an
// open's result, port, speed and device, and the link's reason text.
#include "device_maps.h"
#include "line_decode.h"
#include "line_text.h"
#include "terminal_set.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

void Fault(const char* what)
{
    std::fprintf(stderr, "line_decode: %s\n", what);
    std::abort();
}

// The input read from the front; zeros once it is used up.
struct Reader {
    const uint8_t* at;
    size_t size;
    uint8_t Byte()
    {
        if (size == 0)
            return 0;
        --size;
        return *at++;
    }
    uint16_t Word()
    {
        const uint8_t high = Byte();
        return uint16_t(high << 8 | Byte());
    }
    std::string Text(size_t n)
    {
        n = std::min(n, size);
        std::string s(reinterpret_cast<const char*>(at), n);
        at += n;
        size -= n;
        return s;
    }
};

linemon::Protocol ProtocolOf(int which)
{
    switch (which) {
    case 0: return linemon::Protocol::Terminal();
    case 1: return linemon::Protocol::Terminal(protocols::terminal_set::Commands);
    case 2: return linemon::Protocol::ModbusMaster(&linemon::CardLineMap());
    case 3: return linemon::Protocol::ModbusMaster(&linemon::SensorLineMap());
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
    Reader in{bytes, size};
    linemon::LineDecoder decoder(ProtocolOf(in.Byte() % 6));
    const linemon::LineClock clock{1'000'000'000, 1'700'000'000'000'000'000, true};
    int64_t now = 1'000'000'000;
    uint64_t seq = 0;
    std::string out;
    while (in.size > 0) {
        io6::LineEntry e;
        const uint8_t head = in.Byte();
        e.Dir = io6::LineDir(head % 3);
        e.End = io6::LineEnd((head / 3) % 7);
        const bool second = (head / 21) % 2;
        e.PortLost = head >= 210;
        e.Op = e.Dir == io6::LineDir::Open ? "OpenCom"
               : e.Dir == io6::LineDir::Tx ? (second ? "WriteBuf" : "WriteStr")
                                           : (second ? "ReadBulk" : "ReadStr");
        // The times are the link's own clock, never from outside: in order,
        // and 0 for a first or last byte that never came.
        now += int64_t(in.Word()) * 100'000;
        e.StartNs = now;
        const bool moved = in.Byte() & 1;
        e.FirstNs = moved ? now + in.Word() * 1000 : 0;
        e.LastNs = moved ? e.FirstNs + in.Word() * 1000 : 0;
        now = std::max(now, e.LastNs);
        e.EndNs = now + in.Word() * 1000;
        now = e.EndNs;
        // The bytes came from the line; the counts are the link's.
        e.Bytes = in.Text(in.Word() % 301);
        const int n = int(e.Bytes.size());
        if (e.Dir == io6::LineDir::Rx) {
            e.Requested = second ? io6::TComLink::BulkSize : io6::TComLink::StrMax;
            e.Result = n;
        } else {
            e.Requested = n;
            e.Result = in.Word() % (n + 1);
        }
        // Where each piece began: ascending offsets into the bytes, in time order.
        const int pieces = in.Byte() % 5;
        int offset = 0;
        int64_t pieceNs = e.FirstNs;
        for (int p = 0; moved && offset < n && p < pieces; ++p) {
            e.Pieces.push_back({offset, pieceNs});
            offset += 1 + in.Word() % n;
            pieceNs = std::min(e.LastNs, pieceNs + in.Word() * 1000);
        }
        if (e.Dir == io6::LineDir::Open) {
            e.Bytes.clear();
            e.Pieces.clear();
            e.Ok = in.Byte() & 1;
            e.Port = in.Byte() % 10;
            e.Baud = int(uint32_t(in.Word()) << 16 | in.Word());
            e.Device = OneLine(in.Text(in.Byte() % 41));
        }
        e.Text = OneLine(in.Text(in.Byte() % 41));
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
