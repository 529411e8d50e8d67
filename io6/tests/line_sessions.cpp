#include "line_sessions.h"

#include <initializer_list>
#include <utility>

#include "line_decode.h"  // ModbusCrc

namespace line_sessions {

namespace {

using io6::LineDir;
using io6::LineEnd;
using io6::LineEntry;

constexpr int64_t kUs = 1000;
constexpr int64_t kMs = 1000000;

std::string B(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += char(uint8_t(b));
    return s;
}

// A Modbus frame with its CRC, low byte first.
std::string Frame(std::initializer_list<int> bytes)
{
    std::string s = B(bytes);
    const uint16_t crc = io6::ModbusCrc(s);
    s += char(crc & 0xFF);
    s += char(crc >> 8);
    return s;
}

// Bytes that mean nothing, the same on every run.
std::string Noise(size_t n, uint32_t seed)
{
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        s += char(seed & 0xFF);
    }
    return s;
}

// Writes and reads as the link records them, on a clock that only moves on:
// a write drains at the port's speed, a reply's bytes come at that speed
// after the device's latency, and a read ends one read interval after its
// last byte, or at the program's total time-out when nothing came.
class Builder {
public:
    Builder(std::string name, std::string program, int intervalMs, int perByteMs, int constantMs)
        : interval_(intervalMs), perByte_(perByteMs), constant_(constantMs)
    {
        s_.Name = std::move(name);
        s_.Program = std::move(program);
    }

    // The clock to ms after the session began; it never goes back.
    Builder& At(double ms)
    {
        now_ = std::max(now_, int64_t(ms * double(kMs)));
        return *this;
    }
    // Entries the record dropped before the next one.
    void Drop(uint64_t n) { seq_ += n; }

    void Open(int port, int baud, bool ok, std::string device, std::string text, bool portLost = false)
    {
        LineEntry e = Start(LineDir::Open, "OpenCom");
        e.Port = port;
        e.Baud = baud;
        e.Ok = ok;
        e.Device = std::move(device);
        e.Text = std::move(text);
        e.PortLost = portLost;
        e.EndNs = now_ + (ok ? 2 * kMs : 300 * kUs);
        if (ok)
            baud_ = baud;
        Add(std::move(e));
    }

    void WriteStr(std::string bytes) { Write("WriteStr", std::move(bytes)); }
    void WriteBuf(std::string bytes) { Write("WriteBuf", std::move(bytes)); }

    // A write that did not leave whole: timed out, lost, or no port.
    void WriteFail(const char* op, std::string bytes, LineEnd end, int result, std::string why = {},
                   bool portLost = false)
    {
        LineEntry e = Start(LineDir::Tx, op);
        e.Requested = int(bytes.size());
        e.Result = result;
        e.End = end;
        e.PortLost = portLost;
        e.Text = std::move(why);
        if (result > 0) {
            e.FirstNs = now_ + 40 * kUs;
            e.LastNs = e.FirstNs + result * ByteNs();
        }
        e.EndNs = end == LineEnd::NoPort ? now_ + 5 * kUs
                  : end == LineEnd::TimedOut ? now_ + int64_t(100 * e.Requested + 55) * kMs
                                             : now_ + 3 * kMs;
        e.Bytes = std::move(bytes);
        Add(std::move(e));
    }

    // A reply: its first byte after latencyMs, then in pieces where splits
    // says (offset, pause in ms before that offset).
    void Read(const char* op, std::string bytes, double latencyMs, std::vector<std::pair<int, double>> splits = {})
    {
        LineEntry e = Start(LineDir::Rx, op);
        e.Requested = Requested(op);
        e.Result = int(bytes.size());
        int64_t t = now_ + int64_t(latencyMs * double(kMs));
        e.FirstNs = t;
        e.Pieces.push_back({0, t});
        size_t next = 0;
        for (size_t i = 1; i <= bytes.size(); ++i) {
            t += ByteNs();
            if (next < splits.size() && size_t(splits[next].first) == i && i < bytes.size()) {
                t += int64_t(splits[next].second * double(kMs));
                if (e.Pieces.size() < io6::LineRecord::MaxPieces)
                    e.Pieces.push_back({int(i), t});
                ++next;
            }
        }
        e.LastNs = t;
        if (e.Result == e.Requested) {
            e.End = LineEnd::Complete;
            e.EndNs = t + 30 * kUs;
        } else {
            e.End = LineEnd::Interval;
            e.EndNs = t + int64_t(interval_) * kMs + 400 * kUs;
        }
        e.Bytes = std::move(bytes);
        Add(std::move(e));
    }

    // A reply that still trickled in when the total time-out ran out.
    void ReadCut(const char* op, std::string bytes, double latencyMs, double totalMs)
    {
        LineEntry e = Start(LineDir::Rx, op);
        e.Requested = Requested(op);
        e.Result = int(bytes.size());
        e.FirstNs = now_ + int64_t(latencyMs * double(kMs));
        e.Pieces.push_back({0, e.FirstNs});
        e.EndNs = now_ + int64_t(totalMs * double(kMs));
        e.LastNs = e.EndNs - 2 * kMs;
        e.End = LineEnd::Total;
        e.Bytes = std::move(bytes);
        Add(std::move(e));
    }

    // Nothing came: the read waited its whole time-out.
    void Silent(const char* op)
    {
        LineEntry e = Start(LineDir::Rx, op);
        e.Requested = Requested(op);
        e.End = LineEnd::Total;
        e.EndNs = now_ + int64_t(perByte_ * 255 + constant_) * kMs + 200 * kUs;
        Add(std::move(e));
    }

    // A read that lost the port, or found none.
    void ReadFail(const char* op, LineEnd end, std::string why = {}, bool portLost = false)
    {
        LineEntry e = Start(LineDir::Rx, op);
        e.Requested = Requested(op);
        e.End = end;
        e.Text = std::move(why);
        e.PortLost = portLost;
        e.EndNs = now_ + (end == LineEnd::Lost ? 140 * kMs : 5 * kUs);
        Add(std::move(e));
    }

    Session Done() { return std::move(s_); }

private:
    int64_t ByteNs() const { return 10 * 1000000000LL / baud_; }
    static int Requested(const char* op) { return std::string(op) == "ReadBulk" ? 32000 : 255; }

    LineEntry Start(LineDir dir, const char* op)
    {
        LineEntry e;
        e.Seq = ++seq_;
        e.Dir = dir;
        e.Op = op;
        e.StartNs = now_;
        return e;
    }

    void Write(const char* op, std::string bytes)
    {
        LineEntry e = Start(LineDir::Tx, op);
        e.Requested = e.Result = int(bytes.size());
        e.End = LineEnd::Complete;
        e.FirstNs = now_ + 40 * kUs;
        e.LastNs = e.FirstNs + int64_t(bytes.size()) * ByteNs();
        e.EndNs = e.LastNs + 60 * kUs;
        e.Bytes = std::move(bytes);
        Add(std::move(e));
    }

    void Add(LineEntry e)
    {
        now_ = e.EndNs + 100 * kUs;  // the program's own work between two calls
        s_.Entries.push_back(std::move(e));
    }

    Session s_;
    int interval_, perByte_, constant_;
    int baud_ = 9600;
    int64_t now_ = 0;
    uint64_t seq_ = 0;
};

const std::string kPort = "/dev/ttyUSB0";
const std::string kRts = "RTS raised around each write";

// --- the event reader ----------------------------------------------------------------

Session EventReader()
{
    Builder b("velmar_event", "velmar_event", 125, 125, 125);
    // A click before Connect: no port yet.
    b.At(200);
    b.WriteFail("WriteStr", "q", LineEnd::NoPort, 0);
    b.ReadFail("ReadStr", LineEnd::NoPort);

    b.At(1000);
    b.Open(1, 9600, true, kPort, kRts);
    b.At(1500);
    b.WriteStr("t");
    b.Read("ReadStr", "}", 3.2);
    b.At(4000);
    b.WriteStr("t");
    b.Read("ReadStr", "x}", 2.5);
    b.At(6000);
    b.WriteStr("t");
    b.Silent("ReadStr");

    // SetTime, then ReadTime: whole, short, worn.
    b.At(40000);
    b.WriteStr("i");
    b.WriteBuf(B({0x07, 0x05, 0x09, 0x01, 0x25, 0x12, 0x23}));
    b.At(42000);
    b.WriteStr("u");
    b.Read("ReadStr", B({0x45, 0x30, 0x12, 0x01, 0x25, 0x12, 0x23}), 4.1);
    b.At(43000);
    b.WriteStr("u");
    b.Read("ReadStr", B({0x45, 0x30, 0x12}), 4.0);
    b.At(44000);
    b.WriteStr("u");
    b.Read("ReadStr", B({0xA5, 0x59, 0x23, 0x07, 0x31, 0x12, 0x99}), 3.9);
    b.At(45000);
    b.WriteStr("u");
    b.Read("ReadStr", B({0x1F, 0, 0, 0, 0, 0, 0}), 3.9);
    // A reply that paused longer than the read interval: cut in two.
    b.At(45500);
    b.WriteStr("u");
    b.Read("ReadStr", B({0x45, 0x30, 0x12, 0x01}), 4.0);
    b.Read("ReadStr", B({0x25, 0x12, 0x23}), 60.0);

    // Read Event: count and dump, as the count said, then not.
    b.At(46000);
    b.WriteStr("q");
    b.Read("ReadStr", B({5}), 3.0);
    b.WriteStr("e");
    b.Read("ReadBulk", Noise(60, 7), 5.0, {{36, 40.0}});
    b.At(48000);
    b.WriteStr("q");
    b.Silent("ReadStr");
    b.WriteStr("e");
    b.Read("ReadBulk", Noise(50, 9), 5.0);
    b.At(82000);
    b.WriteStr("q");
    b.Read("ReadStr", B({0}), 3.0);
    b.WriteStr("e");
    b.Silent("ReadBulk");
    b.At(116000);
    b.WriteStr("q");
    b.Read("ReadStr", B({2}), 3.0);
    b.WriteStr("e");
    b.Silent("ReadBulk");
    // Garbage where the count should be.
    b.At(150000);
    b.WriteStr("q");
    b.Read("ReadStr", Noise(40, 11), 2.0, {{13, 3.0}, {27, 3.5}});

    // The whole buffer: 32000 bytes, in more pieces than the record keeps.
    b.At(151000);
    b.WriteStr("q");
    b.Read("ReadStr", B({255}), 3.0);
    b.WriteStr("e");
    {
        std::vector<std::pair<int, double>> splits;
        for (int k = 1; k < 80; ++k)
            splits.push_back({k * 400, 6.0});
        b.Read("ReadBulk", Noise(32000, 13), 4.0, splits);
    }
    // A dump that kept trickling until the total time-out cut it.
    b.At(200000);
    b.WriteStr("q");
    b.Read("ReadStr", B({200}), 3.0);
    b.WriteStr("e");
    b.ReadCut("ReadBulk", Noise(1200, 17), 4.0, 65400.0);

    // Res CE: no reply is read.
    b.At(270000);
    b.WriteStr("r");

    // The adapter is pulled out during ReadTime.
    b.At(272000);
    b.WriteStr("u");
    b.ReadFail("ReadStr", LineEnd::Lost, kPort + ": the port hung up", true);
    b.At(274000);
    b.WriteFail("WriteStr", "t", LineEnd::NoPort, 0, {}, true);
    b.ReadFail("ReadStr", LineEnd::NoPort, {}, true);
    // Connect again: first where it was, then a port that leads nowhere, then the new device.
    b.At(276000);
    b.Open(1, 9600, false, kPort, kPort + ": No such file or directory", true);
    b.At(277000);
    b.Open(2, 9600, false, "", "");
    b.At(278000);
    b.Open(1, 9600, true, "/dev/ttyUSB1", kRts);
    b.At(278800);
    b.WriteStr("t");
    b.Read("ReadStr", "}", 3.0);
    b.At(279626);
    b.WriteStr("t");
    b.Read("ReadStr", "}", 3.0);
    return b.Done();
}

// --- the configuration tool ----------------------------------------------------------

Session ConfigurationTool()
{
    Builder b("velmar_set", "velmar_set", 25, 25, 25);
    b.At(500);
    b.Open(1, 9600, true, kPort, "no modem lines");
    b.At(1200);
    b.WriteStr("t");
    b.Read("ReadStr", "}", 3.0);

    // The CP column.
    b.At(3000);
    b.WriteStr("b");
    b.WriteBuf(B({44}));
    b.At(4000);
    b.WriteStr("y");
    b.Read("ReadStr", B({44, 8, 0, 5, 5, 5}), 3.0);
    b.At(5000);
    b.WriteStr("y");
    b.Silent("ReadStr");
    b.At(12000);
    b.WriteStr("k");
    b.WriteBuf(B({16}));
    b.At(13000);
    b.WriteStr("k");
    b.WriteBuf(B({3}));
    b.At(14000);
    b.WriteStr("}");
    b.WriteBuf(B({255}));
    b.At(14500);
    b.WriteStr("}");
    b.WriteBuf(B({0}));
    b.At(15000);
    b.WriteStr("}");
    b.WriteBuf(B({7}));
    b.At(16000);
    b.WriteStr("i");
    b.WriteBuf(B({0x07, 0x05, 0x19, 0x01, 0x25, 0x12, 0x23}));
    b.At(17000);
    b.WriteStr("q");
    b.Read("ReadStr", B({3}), 3.0);
    b.At(18000);
    b.WriteStr("r");

    // The B7 column.
    b.At(20000);
    b.WriteStr("]");
    b.Read("ReadStr", B({27}), 3.0);
    b.At(21000);
    b.WriteStr("g");
    b.At(22000);
    b.WriteStr("a");
    b.Read("ReadStr", B({16, 39, 232, 3}), 3.0);
    b.At(23000);
    b.WriteStr("a");
    b.Read("ReadStr", B({16}), 3.0);
    b.At(24000);
    b.WriteStr("b");
    b.Read("ReadStr", B({0x06, 0x10, 0x9C, 0x13}), 3.0);
    b.At(25000);
    b.WriteStr("b");
    b.Silent("ReadStr");
    b.At(32000);
    b.WriteStr("1");
    b.Read("ReadStr", B({200, 0, 144, 1, 88, 2}), 3.0);
    b.At(33000);
    b.WriteStr("1");
    b.Read("ReadStr", B({1, 2}), 3.0);
    b.At(34000);
    b.WriteStr("2");
    b.Silent("ReadStr");
    b.At(41000);
    b.WriteStr("#");
    b.Read("ReadStr", B({3}), 3.0);
    b.At(42000);
    b.WriteStr("#");
    b.Read("ReadStr", B({3, 9}), 3.0);
    // '!' alone (the value was 0), then another click.
    b.At(43000);
    b.WriteStr("!");
    b.At(43061);
    b.WriteStr("]");
    b.Read("ReadStr", B({27}), 3.0);
    b.At(44000);
    b.WriteStr("!");
    b.WriteBuf(B({7}));
    b.At(45000);
    b.WriteStr("[");
    b.WriteBuf(B({5, 5, 5}));
    b.At(46000);
    b.WriteStr("[");
    b.WriteBuf(B({1, 2, 3, 4}));
    b.At(47000);
    b.WriteStr("[");
    b.WriteBuf(B({1, 2}));
    b.At(48000);
    b.WriteStr("9");
    b.Read("ReadStr", B({30, 0}), 3.0);
    b.At(49000);
    b.WriteStr("9");
    b.Read("ReadStr", B({30}), 3.0);
    b.At(50000);
    b.WriteStr(":");
    b.WriteBuf(B({0xE8, 0x03}));
    b.At(50500);
    b.WriteStr(":");
    b.WriteBuf(B({0xE8}));

    // The upload: a row of Windows-1251 texts ("Метан", "%НКПР"), one cut
    // short by the file, one with bytes that have no letter, one too long.
    b.At(60000);
    for (const std::string& t : {std::string("g"), std::string("\xCC\xE5\xF2\xE0\xED\t"),
                                 std::string("%\xCD\xCA\xCF\xD0\t"), std::string("100\t"), std::string("10\t"),
                                 std::string("20\t"), std::string("30\t"), std::string("\r")})
        b.WriteStr(t);
    b.At(60500);
    for (const std::string& t : {std::string("g"), std::string("x\t"), std::string("\r")})
        b.WriteStr(t);
    b.At(61000);
    for (const std::string& t : {std::string("g"), std::string("A\x01\x98\xB8\xA8\xB9\t"), std::string("\r")})
        b.WriteStr(t);
    b.At(61500);
    for (const std::string& t : {std::string("g"), std::string("a\t"), std::string("b\t"), std::string("c\t"),
                                 std::string("d\t"), std::string("e\t"), std::string("f\t"), std::string("g\t"),
                                 std::string("\r")})
        b.WriteStr(t);
    b.At(62000);
    b.WriteStr("z");
    b.WriteBuf(B({200, 0, 232, 3, 255, 15, 13}));
    b.WriteStr(">");
    b.At(62500);
    b.WriteStr("z");
    b.WriteBuf(B({200, 0, 232, 3, 255, 15, 10}));
    b.WriteStr(">");
    b.At(63000);
    b.WriteStr(">");
    // A row whose rest never came, then the next click.
    b.At(63500);
    b.WriteStr("g");
    b.WriteStr("Met");
    b.At(64500);
    b.WriteStr("]");
    b.Read("ReadStr", B({27, 99}), 3.0);

    // Letters the program does not have, extra bytes, and bytes nobody asked for.
    b.At(66000);
    b.WriteStr("%");
    b.At(66500);
    b.WriteStr("%ab");
    b.At(67000);
    b.WriteStr("]x");
    b.Read("ReadStr", B({27}), 3.0);
    b.At(68000);
    b.WriteStr(":");
    b.WriteBuf(B({0x10, 0x00}));
    b.Read("ReadStr", "ok", 20.0);
    b.Read("ReadStr", "??", 40.0);
    b.At(69000);
    b.WriteStr("y");
    b.Read("ReadStr", Noise(23, 21), 2.0, {{9, 4.0}});
    // A write the line did not take in time.
    b.At(70000);
    b.WriteFail("WriteStr", "]", LineEnd::TimedOut, 0);
    b.Silent("ReadStr");
    return b.Done();
}

// --- the card reader -----------------------------------------------------------------

std::string Identifier(int card)
{
    std::string s;
    const int bytes[16] = {card, 0, 20 + card, 42, 0, 100 + card, 7, 255, 0, 0, 3 * card, 128, 64 + card, 0, card * 17, 1};
    for (int v : bytes)
        s += char(uint8_t(v));
    return s;
}

std::string BufferReply(int address, int function)
{
    std::string data;
    const uint16_t words[16] = {0x0123, 0x1FFF, 0x1000, 0x0FFF, 0x2000, 0xE005, 0xF00A, 0x0000,
                                0x0001, 0x1FF6, 0x0032, 0x8000, 0x2003, 0x0000, 0x0003, 0x0001};
    for (uint16_t w : words) {
        data += char(w >> 8);
        data += char(w & 0xFF);
    }
    std::string f = B({address, function, 32}) + data;
    const uint16_t crc = io6::ModbusCrc(f);
    return f + char(crc & 0xFF) + char(crc >> 8);
}

Session CardReader()
{
    Builder b("cardbuf", "cardbuf", 25, 25, 25);
    b.At(300);
    b.Open(1, 9600, true, kPort, kRts);

    // ReadID with 10 cards: eight answer, the ninth has no such registers,
    // the tenth is silent and ends the reads.
    b.At(1000);
    for (int r = 1; r <= 10; ++r) {
        const int reg = 0x3003 + (r - 1) * 0x200;
        b.WriteBuf(Frame({1, 4, reg >> 8, reg & 0xFF, 0, 8}));
        if (r <= 8) {
            std::string reply = B({1, 4, 16}) + Identifier(r);
            const uint16_t crc = io6::ModbusCrc(reply);
            b.Read("ReadStr", reply + char(crc & 0xFF) + char(crc >> 8), 4.0);
        } else if (r == 9) {
            b.Read("ReadStr", Frame({1, 0x84, 2}), 4.0);
        } else {
            b.Silent("ReadStr");
        }
    }

    // Polling card 3, once a second, through every fault.
    const std::string poll = Frame({1, 4, 0x42, 0x00, 0, 16});
    double t = 10000;
    auto tick = [&] {
        b.At(t);
        t += 1000;
        b.WriteBuf(poll);
    };
    tick();
    b.Read("ReadStr", BufferReply(1, 4), 4.0);
    tick();  // a bad CRC
    {
        std::string r = BufferReply(1, 4);
        r[r.size() - 1] = char(r[r.size() - 1] ^ 0x5A);
        b.Read("ReadStr", r, 4.0);
    }
    tick();
    b.Read("ReadStr", Frame({1, 0x84, 4}), 4.0);
    tick();
    b.Read("ReadStr", Frame({1, 0x84, 0x0B}), 4.0);
    tick();
    b.Read("ReadStr", Frame({1, 0x84, 0x07}), 4.0);
    tick();  // another device answers
    b.Read("ReadStr", BufferReply(2, 4), 4.0);
    tick();
    b.Read("ReadStr", BufferReply(1, 3), 4.0);
    tick();  // fewer registers than asked
    b.Read("ReadStr", Frame({1, 4, 4, 0, 1, 0, 2}), 4.0);
    tick();  // half a frame
    b.Read("ReadStr", BufferReply(1, 4).substr(0, 20), 4.0);
    tick();  // the rest of a reply cut by a pause, in front of this one
    b.Read("ReadStr", BufferReply(1, 4).substr(0, 20), 4.0);
    tick();
    b.Read("ReadStr", BufferReply(1, 4).substr(20) + BufferReply(1, 4), 0.5);
    tick();  // a reply in two pieces close enough to stay one
    b.Read("ReadStr", BufferReply(1, 4), 4.0, {{16, 12.0}});
    tick();  // stray bytes, then the reply
    b.Read("ReadStr", B({0, 2, 0x55}) + BufferReply(1, 4), 4.0);
    tick();  // the reply, then more
    b.Read("ReadStr", BufferReply(1, 4) + B({9, 9}), 4.0);
    tick();  // garbage
    b.Read("ReadStr", Noise(37, 23), 4.0);
    tick();  // a frame-like run with a bad CRC from the wrong address
    b.Read("ReadStr", B({9, 4, 2, 0, 1, 0, 0}), 4.0);
    tick();  // a bad CRC and too short for its byte count
    b.Read("ReadStr", B({1, 4, 32, 0, 1, 0, 2, 0x11, 0x22}), 4.0);
    tick();
    b.Silent("ReadStr");
    t += 7000;

    // Card number 0 in the edit: no request, still a read.
    b.At(t);
    b.Silent("ReadStr");
    t += 7000;
    // A reply nobody asked for.
    b.At(t);
    b.Read("ReadStr", Frame({1, 4, 2, 0, 1}), 2.0);
    t += 1000;
    // A request the program does not make (another count).
    b.At(t);
    b.WriteBuf(Frame({1, 4, 0x30, 0x03, 0, 4}));
    b.Read("ReadStr", Frame({1, 4, 8, 1, 2, 3, 4, 5, 6, 7, 8}), 4.0);
    t += 1000;
    // Terminal address 0: a broadcast, which nothing answers.
    b.At(t);
    b.WriteBuf(Frame({0, 4, 0x42, 0x00, 0, 16}));
    b.Silent("ReadStr");
    t += 7000;
    b.At(t);
    b.WriteBuf(Frame({0, 4, 0x42, 0x00, 0, 16}));
    b.Read("ReadStr", BufferReply(0, 4), 4.0);
    t += 1000;

    // The record dropped some entries.
    b.At(t);
    b.WriteBuf(poll);
    b.Drop(3);
    b.Read("ReadStr", BufferReply(1, 4), 4.0);
    t += 1000;

    // A write the line did not take, then the adapter is pulled out.
    b.At(t);
    b.WriteFail("WriteBuf", poll, LineEnd::TimedOut, 3);
    b.Silent("ReadStr");
    t += 7000;
    b.At(t);
    b.WriteBuf(poll);
    b.ReadFail("ReadStr", LineEnd::Lost, kPort + ": the port hung up", true);
    t += 1000;
    b.At(t);
    b.WriteFail("WriteBuf", poll, LineEnd::NoPort, 0, {}, true);
    b.ReadFail("ReadStr", LineEnd::NoPort, {}, true);
    t += 1000;
    b.At(t);
    b.WriteFail("WriteBuf", poll, LineEnd::Lost, 2, kPort + ": Input/output error", true);
    t += 1000;
    // Open again (the port's owner changed meanwhile), then a good poll.
    b.At(t);
    b.Open(1, 9600, false, kPort, kPort + ": Permission denied", true);
    t += 2000;
    b.At(t);
    b.Open(1, 9600, true, kPort, kRts);
    t += 1000;
    b.At(t);
    b.WriteBuf(poll);
    b.Read("ReadStr", BufferReply(1, 4), 4.0);
    t += 1000;
    // The window closes: the closing write, no reply read.
    b.At(t);
    b.WriteBuf(Frame({1, 6, 0x30, 0x15, 0, 1}));
    return b.Done();
}

// --- the sensor tool -----------------------------------------------------------------

Session SensorTool()
{
    Builder b("pkl_set", "pkl_set", 3, 3, 3);
    b.At(400);
    b.Open(1, 9600, true, kPort, kRts);

    // A write before any search goes to address 0.
    b.At(1000);
    b.WriteBuf(Frame({0, 6, 0, 0, 0x2C, 0x00}));
    b.Silent("ReadStr");
    b.At(2000);
    b.WriteBuf(Frame({0, 6, 0, 5, 0, 20}));
    b.Read("ReadStr", Frame({0, 6, 0, 5, 0, 20}), 3.0);

    // The search: 0 to 6 silent, 7 first answers with another identifier.
    b.At(3000);
    for (int a = 0; a <= 6; ++a) {
        b.WriteBuf(Frame({a, 4, 0, 0, 0, 1}));
        b.Silent("ReadStr");
    }
    b.WriteBuf(Frame({7, 4, 0, 0, 0, 1}));
    b.Read("ReadStr", Frame({7, 4, 2, 8, 8}), 2.0);
    b.WriteBuf(Frame({7, 4, 0, 0, 0, 1}));
    b.Read("ReadStr", Frame({7, 4, 2, 7, 8}), 2.0);

    // Reads: known codes, unknown codes, a short reply, silence.
    b.At(12000);
    b.WriteBuf(Frame({7, 4, 0, 0, 0, 4}));
    b.Read("ReadStr", Frame({7, 4, 8, 7, 8, 1, 0xA5, 0x1F, 0xF6, 20, 50}), 2.0);
    b.At(13000);
    b.WriteBuf(Frame({7, 4, 0, 0, 0, 4}));
    b.Read("ReadStr", Frame({7, 4, 8, 7, 3, 4, 0x00, 0xF0, 0x01, 0, 255}), 2.0);
    b.At(14000);
    b.WriteBuf(Frame({7, 4, 0, 0, 0, 4}));
    b.Read("ReadStr", Frame({7, 4, 8, 7, 16, 3, 0x80, 0x20, 0x00, 1, 2}), 2.0);
    b.At(15000);
    b.WriteBuf(Frame({7, 4, 0, 0, 0, 4}));
    b.Read("ReadStr", Frame({7, 4, 8, 7, 8, 1, 0xA5, 0x1F, 0xF6, 20, 50}).substr(0, 5), 2.0);
    b.At(16000);
    b.WriteBuf(Frame({7, 4, 0, 0, 0, 4}));
    b.Silent("ReadStr");

    // Writes: accepted, refused, answered wrongly, garbled.
    b.At(18000);
    b.WriteBuf(Frame({7, 6, 0, 5, 0, 30}));
    b.Read("ReadStr", Frame({7, 6, 0, 5, 0, 30}), 2.0);
    b.At(19000);
    b.WriteBuf(Frame({7, 6, 0, 6, 0x01, 0x2C}));
    b.Read("ReadStr", Frame({7, 0x86, 3}), 2.0);
    b.At(20000);
    b.WriteBuf(Frame({7, 6, 0, 1, 0, 1}));
    b.Read("ReadStr", Frame({7, 6, 0, 1, 0, 2}), 2.0);
    b.At(21000);
    b.WriteBuf(Frame({7, 6, 0, 1, 0, 1}));
    {
        std::string echo = Frame({7, 6, 0, 1, 0, 1});
        echo[6] = char(echo[6] ^ 0x01);
        b.Read("ReadStr", echo, 2.0);
    }
    b.At(22000);
    b.WriteBuf(Frame({7, 6, 0, 6, 0, 40}));
    {
        std::string ex = Frame({7, 0x86, 4});
        ex[4] = char(ex[4] ^ 0x10);
        b.Read("ReadStr", ex, 2.0);
    }
    b.At(23000);
    b.WriteBuf(Frame({7, 6, 0, 0, 0x09, 0x08}));
    b.Read("ReadStr", Frame({7, 6, 0, 0, 0x09, 0x08}), 2.0);
    b.At(24000);
    b.WriteBuf(Frame({7, 6, 0, 1, 0, 3}));
    b.Read("ReadStr", Noise(8, 29), 2.0);
    // A device of another kind answers a read.
    b.At(25000);
    b.WriteBuf(Frame({9, 4, 0, 0, 0, 4}));
    b.Read("ReadStr", Frame({9, 0x10, 0, 0, 0, 1}), 2.0);
    b.At(26000);
    b.WriteBuf(Frame({9, 4, 0, 0, 0, 4}));
    b.Read("ReadStr", Frame({9, 0x2B, 0x0E, 1, 1}), 2.0);

    // The adapter is pulled out during a second search; it is opened again at another speed.
    b.At(30000);
    b.WriteBuf(Frame({0, 4, 0, 0, 0, 1}));
    b.Silent("ReadStr");
    b.WriteBuf(Frame({1, 4, 0, 0, 0, 1}));
    b.ReadFail("ReadStr", LineEnd::Lost, kPort + ": the port hung up", true);
    b.At(33000);
    b.Open(1, 19200, true, "/dev/ttyUSB1", kRts);
    b.At(33900);
    b.WriteBuf(Frame({9, 4, 0, 0, 0, 1}));
    b.Read("ReadStr", Frame({9, 4, 2, 9, 16}), 1.0);
    return b.Done();
}

// The search over every address with nothing on the line.
Session SilentSearch()
{
    Builder b("pkl_set_silent_search", "pkl_set", 3, 3, 3);
    b.At(100);
    b.Open(1, 9600, true, kPort, "no modem lines");
    b.At(900);
    for (int a = 0; a <= 254; ++a) {
        b.WriteBuf(Frame({a, 4, 0, 0, 0, 1}));
        b.Silent("ReadStr");
    }
    return b.Done();
}

}  // namespace

std::vector<Session> AllSessions()
{
    return {EventReader(), ConfigurationTool(), CardReader(), SensorTool(), SilentSearch()};
}

}  // namespace line_sessions
