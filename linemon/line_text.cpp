/*
 * Turns record rows into lines for a log and for CSV. A clock pairs one monotonic reading with one
 * wall reading, and a row's time is shifted from that pair, so rows given the same clock keep
 * their true spacing even if the system time is changed later. Both row writers share the helpers
 * for time, direction, hex and printable text. They differ in how they guard the meaning: the log
 * line escapes control bytes, the CSV row quotes the field.
 */
#include "line_text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "decode_text.h"

namespace linemon {

using namespace detail;
using io6::LineDir;
using io6::LineEnd;

// The two readings are taken back to back, and the small gap between them shifts all wall times
// alike. Utc stays false, so times print as local unless the caller sets it.
LineClock LineClock::Now()
{
    LineClock c;
    c.MonoNs = io6::LineClockNs();
    c.WallNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    return c;
}

std::string LineTimeText(const LineClock& clock, int64_t monoNs, bool withDate)
{
    // Times before the clock was read work too: MonoNs at 5 s and monoNs at 3 s land 2 s before
    // WallNs.
    const int64_t wall = clock.WallNs + (monoNs - clock.MonoNs);
    int64_t secs = wall / 1000000000;
    int64_t ms = (wall % 1000000000) / kNsPerMs;
    // Division rounds toward zero, so a time before 1970 leaves negative milliseconds: -250 ms
    // gives secs 0 and ms -250, turned into 750 ms of second -1.
    if (ms < 0) {
        ms += 1000;
        --secs;
    }
    const std::time_t t = std::time_t(secs);
    std::tm tm{};
#ifdef _WIN32
    if (clock.Utc)
        gmtime_s(&tm, &t);
    else
        localtime_s(&tm, &t);
#else
    if (clock.Utc)
        gmtime_r(&t, &tm);
    else
        localtime_r(&t, &tm);
#endif
    char buf[48];
    const size_t k = std::strftime(buf, sizeof buf, withDate ? "%Y-%m-%d %H:%M:%S" : "%H:%M:%S", &tm);
    return std::string(buf, k) + Fmt(".%03d", int(ms));
}

std::string HexText(std::string_view bytes, size_t maxBytes)
{
    static const char digits[] = "0123456789ABCDEF";
    const size_t shown = std::min(bytes.size(), maxBytes);
    std::string s;
    s.reserve(shown * 3 + 24);
    for (size_t i = 0; i < shown; ++i) {
        if (i)
            s += ' ';
        // High half first: 0x4B gives '4', then 'B'.
        s += digits[At(bytes, i) >> 4];
        s += digits[At(bytes, i) & 0xF];
    }
    if (shown < bytes.size())
        s += Fmt(" … (+%zu bytes)", bytes.size() - shown);
    return s;
}

std::string PrintableText(std::string_view bytes, size_t maxBytes)
{
    const size_t shown = std::min(bytes.size(), maxBytes);
    std::string s;
    s.reserve(shown + 24);
    for (size_t i = 0; i < shown; ++i) {
        const uint8_t c = At(bytes, i);
        // One byte gives one character, so a two-byte UTF-8 letter shows as two dots.
        s += c >= 0x20 && c <= 0x7E ? char(c) : '.';
    }
    if (shown < bytes.size())
        s += Fmt("… (+%zu bytes)", bytes.size() - shown);
    return s;
}

const char* DirText(LineDir dir)
{
    switch (dir) {
    case LineDir::Open: return "open";
    case LineDir::Tx: return "TX";
    case LineDir::Rx: return "RX";
    }
    return "";
}

std::string DeltaText(const LineRow& row)
{
    return row.HasDelta ? Fmt("%.1f", row.DeltaMs) : std::string();
}

std::string FormatLineRow(const LineRow& row, const LineClock& clock)
{
    std::string s = LineTimeText(clock, row.AtNs, true);
    // The blank is as wide as the number form, 1 + 10 + 3 characters, so the columns behind it
    // line up.
    s += row.HasDelta ? Fmt(" %10.1f ms", row.DeltaMs) : std::string(14, ' ');
    s += Fmt("  %-4s %c ", DirText(row.Dir), row.Error ? '!' : ' ');
    if (row.Dir != LineDir::Open) {
        s += HexText(row.Bytes);
        s += "  |" + PrintableText(row.Bytes) + "|  ";
    }
    // One entry, one line: a line end or another control byte that came in
    // a name from outside (IO6_COMn, a stored choice, the system's words)
    // shows as \xNN, as the windows show it.
    for (const unsigned char c : row.Meaning) {
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 letters whole.
        if (c < 0x20 || c == 0x7F)
            s += Fmt("\\x%02X", c);
        else
            s += char(c);
    }
    return s;
}

std::string LineTextHeader(const std::string& program, const LineClock& clock)
{
    // The clock's own MonoNs makes the shift zero, so the header shows the moment the clock was
    // read.
    return "# " + program + " line, " + LineTimeText(clock, clock.MonoNs, true) + (clock.Utc ? " UTC" : "") + "\n" +
           "# time of the first byte, silence before it in ms, TX/RX/open, ! error, hex, |text|, meaning\n";
}

std::string CsvField(std::string_view text)
{
    const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote)
        return std::string(text);
    std::string s = "\"";
    for (char c : text) {
        // A quote inside is doubled: a"b becomes "a""b".
        if (c == '"')
            s += '"';
        s += c;
    }
    s += '"';
    return s;
}

std::string CsvHeader()
{
    return "seq,time,delta_ms,dir,op,requested,result,end,pieces,last_byte_ms,end_ms,hex,text,meaning,error\r\n";
}

std::string CsvRow(const LineRow& row, const LineClock& clock)
{
    // Indexed by the LineEnd value, so the order must follow that enum.
    static const char* const ends[] = {"", "complete", "interval", "total", "timed out", "lost", "no port"};
    // An open leaves its counts empty, so it can't be taken for a read or write of 0 bytes.
    const bool io = row.Dir != LineDir::Open;
    std::string s;
    s += std::to_string(row.Seq) + ",";
    s += LineTimeText(clock, row.AtNs, true) + ",";
    s += DeltaText(row) + ",";
    s += std::string(DirText(row.Dir)) + ",";
    s += CsvField(row.Op) + ",";
    s += (io ? std::to_string(row.Requested) : std::string()) + ",";
    s += (io ? std::to_string(row.Result) : std::string()) + ",";
    s += std::string(ends[size_t(row.End)]) + ",";
    s += (io ? std::to_string(row.Pieces) : std::string()) + ",";
    // Zero means no such moment. Otherwise the time counts from AtNs: 2.0000 s and 2.0045 s give
    // 4.500.
    s += (row.LastNs ? Fmt("%.3f", Ms(row.LastNs - row.AtNs)) : std::string()) + ",";
    s += (row.EndNs ? Fmt("%.3f", Ms(row.EndNs - row.AtNs)) : std::string()) + ",";
    s += HexText(row.Bytes) + ",";
    s += CsvField(PrintableText(row.Bytes)) + ",";
    s += CsvField(row.Meaning) + ",";
    s += row.Error ? "1" : "0";
    s += "\r\n";
    return s;
}

}  // namespace linemon
