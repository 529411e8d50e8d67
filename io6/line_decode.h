// What went over the line, as a technician reads it. Each entry of a link's
// record becomes one row: when it happened, how long the line was silent
// before it, the bytes in hex and as text, and what they mean in the
// program's own protocol (the terminal's letter commands, or Modbus RTU with
// its CRC, exceptions and the request a reply belongs to). Rows become lines
// of a log or text file and rows of a CSV file. Nothing here changes what a
// program does with a reply; no window code.
#pragma once

#include <cstdint>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "line_record.h"
#include "link.h"

namespace io6 {

// Which requests a program sends, and so how its traffic is read.
enum class LineProtocol : uint8_t {
    Terminal,     // velmar_event: the six shared letter commands
    TerminalSet,  // velmar_set: those and its parameter and upload commands
    Cards,        // cardbuf: Modbus RTU, the card register map
    Sensor,       // pkl_set: Modbus RTU, the sensor's registers and search
    Modbus,       // any other Modbus RTU master
};
LineProtocol ProtocolOf(const LinkProfile& profile);

// One entry as the line view shows it.
struct LineRow {
    uint64_t Seq = 0;
    LineDir Dir = LineDir::Tx;
    std::string Op;
    int64_t AtNs = 0;        // the first byte; a call that moved none: its start
    int64_t LastNs = 0;      // the last byte (0: none)
    int64_t EndNs = 0;       // the call returned
    bool HasDelta = false;
    double DeltaMs = 0;      // the line's silence before AtNs
    std::string Bytes;       // written: what the call was given; read: what came
    int Requested = 0;
    int Result = 0;
    LineEnd End = LineEnd::None;
    int Pieces = 0;
    std::string Meaning;     // UTF-8
    bool Error = false;      // shown under "errors only"
};

// Follows a link's record entry by entry and names each one. A reply is read
// against the request written before it, so rows come from one decoder fed
// every entry in order.
class LineDecoder {
public:
    // A write that follows a letter within this time is the letter's payload;
    // later it is a new request: the programs write both back to back
    // (microseconds apart), while the next click comes a tenth of a second
    // later at the very least.
    static constexpr int PayloadGapMs = 50;

    explicit LineDecoder(LineProtocol protocol);
    LineRow Decode(const LineEntry& e);
    // Forget what came before (the next entry is read without a request).
    void Reset();
    LineProtocol Protocol() const { return protocol_; }

private:
    enum class Payload : uint8_t { None, Fixed, Optional1, Row };
    enum class Reply : uint8_t { None, Any, Fixed, Bulk, Probe };
    struct Letter {
        char Code;
        const char* What;    // what the letter alone asks for
        Payload Takes;
        int PayloadLen;
        Reply Gets;
        int ReplyLen;
    };
    struct TermRequest {
        bool Open = false;   // written, no read since
        const Letter* L = nullptr;
        uint8_t Code = 0;
        std::string Payload;
        int Writes = 0;
        int64_t LastNs = 0;  // when its last byte left
    };

    static const Letter* FindLetter(LineProtocol protocol, uint8_t code);
    void DecodeOpen(const LineEntry& e, LineRow& row);
    void DecodeTerminalTx(const LineEntry& e, LineRow& row, int64_t at);
    void DecodeTerminalRx(const LineEntry& e, LineRow& row);
    void DecodeModbusTx(const LineEntry& e, LineRow& row);
    void DecodeModbusRx(const LineEntry& e, LineRow& row);
    std::string PayloadMeaning(const TermRequest& r, bool& error) const;

    LineProtocol protocol_;
    uint64_t lastSeq_ = 0;
    bool haveActivity_ = false;
    int64_t lastActivityNs_ = 0;
    // Letter commands.
    TermRequest req_;
    int lastCount_ = -1;       // the event count the last count reply gave
    bool haveRx0_ = false;     // what RxBuf[0] holds from earlier replies
    uint8_t rx0_ = 0;
    // Modbus.
    bool mbHave_ = false;      // a request written, no read since
    std::string mbRequest_;
};

// The wall time of the record's monotonic times: one pair of readings taken
// together, so every row is placed on the same clock.
struct LineClock {
    int64_t MonoNs = 0;
    int64_t WallNs = 0;  // since 1970-01-01 UTC
    bool Utc = false;    // local time otherwise
    static LineClock Now();
};
// "2025-01-05 12:30:45.123", or "12:30:45.123" without the date.
std::string LineTimeText(const LineClock& clock, int64_t monoNs, bool withDate);

constexpr size_t AllBytes = std::numeric_limits<size_t>::max();
// "01 04 40 00", cut after maxBytes with " … (+N bytes)".
std::string HexText(std::string_view bytes, size_t maxBytes = AllBytes);
// Printable ASCII as it is, every other byte as '.', cut like HexText.
std::string PrintableText(std::string_view bytes, size_t maxBytes = AllBytes);
// "TX", "RX" or "open".
const char* DirText(LineDir dir);
// The silence before a row in ms with one decimal, or "" when unknown.
std::string DeltaText(const LineRow& row);

// One line of the log and the text export, without a line end:
// date and time, silence in ms, direction, "!" for an error, hex, |text|, meaning.
std::string FormatLineRow(const LineRow& row, const LineClock& clock);
// The lines a log file or a text export begins with, each ended by "\n".
std::string LineTextHeader(const std::string& program, const LineClock& clock);

// CSV (RFC 4180: fields quoted where needed, lines ended by CR LF), UTF-8.
std::string CsvHeader();
std::string CsvRow(const LineRow& row, const LineClock& clock);
std::string CsvField(std::string_view text);

// CRC-16 of Modbus RTU over the bytes.
uint16_t ModbusCrc(std::string_view bytes);
// The standard name of a Modbus exception code.
const char* ModbusExceptionName(int code);

}  // namespace io6
