// Recorded sessions of the four programs as the link's record holds them:
// opens, writes and reads with fixed times, so that the line monitor's text
// and CSV output for them is the same on every run and can be kept as golden
// files. Each session follows what its program sends, with the faults the
// line and the devices show in the field. The sessions are in
// terminal_sessions.cpp and modbus_sessions.cpp, built with the Builder below.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "line_record.h"
#include "line_text.h"

namespace line_sessions {

struct Session {
    std::string Name;     // the golden files' name
    std::string Program;  // whose tables read it
    std::vector<io6::LineEntry> Entries;
};

std::vector<Session> AllSessions();
// A session in a test's name and messages: its name.
inline void PrintTo(const Session& s, std::ostream* os)
{
    *os << s.Name;
}

// The wall clock the sessions' rows are placed on: 2023-12-25 12:30:45.123
// UTC at the record's time 0.
inline linemon::LineClock SessionClock()
{
    linemon::LineClock c;
    c.MonoNs = 0;
    c.WallNs = 1703507445123000000;
    c.Utc = true;
    return c;
}

// --- building them ---------------------------------------------------------------------

constexpr int64_t kUs = 1000;
constexpr int64_t kMs = 1000000;

std::string B(std::initializer_list<int> bytes);
// A Modbus frame with its CRC, low byte first.
std::string Frame(std::initializer_list<int> bytes);
// Bytes that mean nothing, the same on every run.
std::string Noise(size_t n, uint32_t seed);

inline const std::string kPort = "/dev/ttyUSB0";
inline const std::string kRts = "RTS raised around each write";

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
        io6::LineEntry e = Start(io6::LineDir::Open, "OpenCom");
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
    void WriteFail(const char* op, std::string bytes, io6::LineEnd end, int result, std::string why = {},
                   bool portLost = false)
    {
        io6::LineEntry e = Start(io6::LineDir::Tx, op);
        e.Requested = int(bytes.size());
        e.Result = result;
        e.End = end;
        e.PortLost = portLost;
        e.Text = std::move(why);
        if (result > 0) {
            e.FirstNs = now_ + 40 * kUs;
            e.LastNs = e.FirstNs + result * ByteNs();
        }
        e.EndNs = end == io6::LineEnd::NoPort ? now_ + 5 * kUs
                  : end == io6::LineEnd::TimedOut ? now_ + int64_t(100 * e.Requested + 55) * kMs
                                             : now_ + 3 * kMs;
        e.Bytes = std::move(bytes);
        Add(std::move(e));
    }

    // A reply: its first byte after latencyMs, then in pieces where splits
    // says (offset, pause in ms before that offset).
    void Read(const char* op, std::string bytes, double latencyMs, std::vector<std::pair<int, double>> splits = {})
    {
        io6::LineEntry e = Start(io6::LineDir::Rx, op);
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
            e.End = io6::LineEnd::Complete;
            e.EndNs = t + 30 * kUs;
        } else {
            e.End = io6::LineEnd::Interval;
            e.EndNs = t + int64_t(interval_) * kMs + 400 * kUs;
        }
        e.Bytes = std::move(bytes);
        Add(std::move(e));
    }

    // A reply that still trickled in when the total time-out ran out.
    void ReadCut(const char* op, std::string bytes, double latencyMs, double totalMs)
    {
        io6::LineEntry e = Start(io6::LineDir::Rx, op);
        e.Requested = Requested(op);
        e.Result = int(bytes.size());
        e.FirstNs = now_ + int64_t(latencyMs * double(kMs));
        e.Pieces.push_back({0, e.FirstNs});
        e.EndNs = now_ + int64_t(totalMs * double(kMs));
        e.LastNs = e.EndNs - 2 * kMs;
        e.End = io6::LineEnd::Total;
        e.Bytes = std::move(bytes);
        Add(std::move(e));
    }

    // Nothing came: the read waited its whole time-out.
    void Silent(const char* op)
    {
        io6::LineEntry e = Start(io6::LineDir::Rx, op);
        e.Requested = Requested(op);
        e.End = io6::LineEnd::Total;
        e.EndNs = now_ + int64_t(perByte_ * 255 + constant_) * kMs + 200 * kUs;
        Add(std::move(e));
    }

    // A read that lost the port, or found none.
    void ReadFail(const char* op, io6::LineEnd end, std::string why = {}, bool portLost = false)
    {
        io6::LineEntry e = Start(io6::LineDir::Rx, op);
        e.Requested = Requested(op);
        e.End = end;
        e.Text = std::move(why);
        e.PortLost = portLost;
        e.EndNs = now_ + (end == io6::LineEnd::Lost ? 140 * kMs : 5 * kUs);
        Add(std::move(e));
    }

    Session Done() { return std::move(s_); }

private:
    int64_t ByteNs() const { return 10 * 1000000000LL / baud_; }
    static int Requested(const char* op) { return std::string(op) == "ReadBulk" ? 32000 : 255; }

    io6::LineEntry Start(io6::LineDir dir, const char* op)
    {
        io6::LineEntry e;
        e.Seq = ++seq_;
        e.Dir = dir;
        e.Op = op;
        e.StartNs = now_;
        return e;
    }

    void Write(const char* op, std::string bytes)
    {
        io6::LineEntry e = Start(io6::LineDir::Tx, op);
        e.Requested = e.Result = int(bytes.size());
        e.End = io6::LineEnd::Complete;
        e.FirstNs = now_ + 40 * kUs;
        e.LastNs = e.FirstNs + int64_t(bytes.size()) * ByteNs();
        e.EndNs = e.LastNs + 60 * kUs;
        e.Bytes = std::move(bytes);
        Add(std::move(e));
    }

    void Add(io6::LineEntry e)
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

Session EventReader();
Session ConfigurationTool();
Session CardReader();
Session SensorTool();
Session SilentSearch();

}  // namespace line_sessions
