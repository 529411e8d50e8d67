// A record of what went over the line: every open, write and read of a link,
// with its times, its bytes and how it ended. Bounded in memory: the oldest
// entries make room for new ones, and the record counts what it dropped.
// Single-threaded like the link itself; readers take entries by number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace io6 {

enum class LineDir : uint8_t {
    Open,  // OpenCom: the port, its device, the speed and the result
    Tx,    // WriteStr, WriteBuf
    Rx,    // ReadStr, ReadBulk
};

// How a write or a read ended.
enum class LineEnd : uint8_t {
    None,      // an open
    Complete,  // write: every byte left the line; read: every byte asked for arrived
    Interval,  // read: the line fell silent for longer than the read interval
    Total,     // read: the total time-out (or the silent cap) ran out
    TimedOut,  // write: the write time-out ran out with bytes still queued
    Lost,      // the port failed or vanished during the call
    NoPort,    // no usable port (none open, lost before, or not configured): nothing was tried
};

// A run of bytes that came without a pause of more than a few character
// times; a reply in more than one piece has more than one.
struct LinePiece {
    int Offset;      // index of its first byte in Bytes
    int64_t AtNs;    // when its first byte was taken from the driver
};

struct LineEntry {
    uint64_t Seq = 0;       // 1, 2, ... over the life of the record
    LineDir Dir = LineDir::Tx;
    const char* Op = "";    // "OpenCom", "WriteStr", "WriteBuf", "ReadStr", "ReadBulk"
    // Monotonic times (CLOCK_MONOTONIC on Linux), nanoseconds.
    int64_t StartNs = 0;    // the call began
    int64_t FirstNs = 0;    // read: first byte taken; write: first byte handed over (0: none)
    int64_t LastNs = 0;     // read: last byte taken; write: the bytes had left the line (0: none)
    int64_t EndNs = 0;      // the call returned
    std::string Bytes;      // the bytes written or read
    int Requested = 0;      // bytes asked to write or to read
    int Result = 0;         // the count the call returned
    LineEnd End = LineEnd::None;
    std::vector<LinePiece> Pieces;  // reads: where each piece began (at most MaxPieces)
    bool PortLost = false;  // the link reported the port lost by the end of this call
    // Open entries.
    bool Ok = false;
    int Port = 0;           // NCom
    int Baud = 0;
    std::string Device;     // what COMn led to
    std::string Text;       // the link's reason when the open failed, or how RTS is switched;
                            // for a write or read that lost the port, the reason it was lost;
                            // for a write whose echo was wrong, what was wrong with it
    // Writes on a port whose converter echoes what is sent: the bytes read
    // back before the reply, and whether they were exactly the bytes sent.
    // Open entries: Echoed says each write's echo will be read back.
    bool Echoed = false;
    bool EchoOk = false;
    std::string EchoBytes;
    bool CameBack = false;  // open entries: the port lost before, opened again by itself
    // Network ports: the server's bytes dropped during this call because the
    // port's receive buffer was full; for a read, when the Telnet
    // sub-negotiation the stream was still inside at its end began (0: none).
    uint64_t Dropped = 0;
    int64_t SubnegotiationNs = 0;
};

class LineRecord {
public:
    static constexpr size_t DefaultMaxEntries = 20000;
    static constexpr size_t DefaultMaxBytes = 8u << 20;
    static constexpr size_t MaxPieces = 64;

    explicit LineRecord(size_t maxEntries = DefaultMaxEntries, size_t maxBytes = DefaultMaxBytes);

    // Adds an entry (its Seq is set here) and tells every listener.
    const LineEntry& Add(LineEntry e);

    // Entries still held, oldest first.
    const std::deque<LineEntry>& Entries() const { return entries_; }
    // The first held entry with Seq above `seq`, or nullptr.
    const LineEntry* After(uint64_t seq) const;
    uint64_t LastSeq() const { return nextSeq_ - 1; }
    // Entries dropped to keep within the bounds, over the record's life.
    uint64_t Dropped() const { return dropped_; }
    size_t HeldBytes() const { return heldBytes_; }
    // Forget everything held (the count of dropped entries stays).
    void Clear();

    // Called on every new entry, on the link's thread, after it is held.
    // Returns an id for RemoveListener.
    int AddListener(std::function<void(const LineEntry&)> listener);
    void RemoveListener(int id);

    // What an entry costs against the byte bound.
    static size_t Cost(const LineEntry& e);

private:
    size_t maxEntries_;
    size_t maxBytes_;
    std::deque<LineEntry> entries_;
    size_t heldBytes_ = 0;
    uint64_t nextSeq_ = 1;
    uint64_t dropped_ = 0;
    int nextListener_ = 1;
    std::vector<std::pair<int, std::function<void(const LineEntry&)>>> listeners_;
};

// The monotonic clock the record's times are on, in nanoseconds.
int64_t LineClockNs();

}  // namespace io6
