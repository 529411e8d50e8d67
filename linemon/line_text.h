// The line monitor's rows and their texts: the row one record entry becomes,
// wall times on one clock, hex and printable text, the lines of a log or text
// export and the rows of a CSV file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "line_record.h"

namespace linemon {

// One entry as the line view shows it.
struct LineRow {
    uint64_t Seq = 0;
    io6::LineDir Dir = io6::LineDir::Tx;
    std::string Op;
    int64_t AtNs = 0;        // the first byte; a call that moved none: its start
    int64_t LastNs = 0;      // the last byte (0: none)
    int64_t EndNs = 0;       // the call returned
    bool HasDelta = false;
    double DeltaMs = 0;      // the line's silence before AtNs: since the last byte either way
    bool HasSinceOpen = false;
    double SinceOpenMs = 0;  // since the port was last opened (an open is no byte on the line)
    std::string Bytes;       // written: what the call was given; read: what came
    int Requested = 0;
    int Result = 0;
    io6::LineEnd End = io6::LineEnd::None;
    int Pieces = 0;
    std::string Meaning;     // UTF-8
    bool Error = false;      // shown under "errors only"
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
const char* DirText(io6::LineDir dir);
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

}  // namespace linemon
