/*
 * Turns the recorded history of a port (opens, writes and reads, with their times) into rows that
 * say what each entry meant and whether something went wrong, then prints rows as text lines or
 * CSV. LineDecoder::Decode is the way in. A write is kept as the pending request, and the next
 * read is judged against it and closes it, so entries must be passed one by one in the order of
 * their Seq. The protocol chosen at construction sends them to the letter-command or the Modbus
 * methods. An open, or a hole in the numbering, drops the remembered request, event count and last
 * activity time.
 */
#include "line_decode.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "sensor_codes.h"
#include "terminal.h"

namespace io6 {

namespace {

constexpr int64_t kNsPerMs = 1000000;
// Two bytes in UTF-8, like the other signs beyond ASCII that the meanings carry.
constexpr const char* kSep = " · ";

// The formats are checked as GNU printf's, which the MinGW build also uses
// (C++ there takes the ANSI stdio); other compilers check nothing.
#if defined(__GNUC__)
#define LINE_PRINTF __attribute__((format(gnu_printf, 1, 2)))
#else
#define LINE_PRINTF
#endif
// The attribute needs a declaration of its own: GCC does not accept it behind the parameter list
// of a function definition.
std::string Fmt(const char* format, ...) LINE_PRINTF;
// Formats into a fixed buffer and returns at most 255 characters. Texts of unknown length, such as
// device names, system messages and table texts, are therefore joined with + outside Fmt, not
// passed through %s.
std::string Fmt(const char* format, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    // vsnprintf returns the length the full text would have had, or a negative number on failure.
    // A text of 300 characters gives 255 here, and a failure gives an empty string.
    return std::string(buf, size_t(std::clamp(n, 0, int(sizeof buf) - 1)));
}

// Divides as double, so fractions survive: 1500000 ns gives 1.5.
double Ms(int64_t ns)
{
    return double(ns) / double(kNsPerMs);
}

// Goes through uint8_t because char may be signed: 0xB8 must read as 184, not as a negative
// number. There is no bounds check, so i has to be below s.size().
uint8_t At(std::string_view s, size_t i)
{
    return uint8_t(s[i]);
}

// High byte first, the order of Modbus registers: 12 34 at i gives 0x1234. Bytes i and i + 1 must
// both exist.
uint16_t Be16(std::string_view s, size_t i)
{
    return uint16_t(At(s, i) << 8 | At(s, i + 1));
}

// Low byte first, the order of the terminal's words and of the CRC at the end of a Modbus frame:
// 34 12 gives 0x1234.
uint16_t Le16(std::string_view s, size_t i)
{
    return uint16_t(At(s, i) | At(s, i + 1) << 8);
}

// Joins two notes with the separator when both have text. Callers can therefore pass the result of
// PiecesNote or EndNote unchecked, since these return an empty string when there is nothing to
// say.
void Append(std::string& meaning, const std::string& note)
{
    if (note.empty())
        return;
    if (!meaning.empty())
        meaning += kSep;
    meaning += note;
}

std::string Hex2(uint8_t b)
{
    return Fmt("%02X", b);
}

// A byte as a technician would name it: 't' or 0x07.
std::string ByteName(uint8_t b)
{
    // Starts at 0x21, so a space is shown as 0x20 and not as a blank between quotes; the
    // apostrophe goes to hex as well, because ''' would be hard to read.
    if (b >= 0x21 && b <= 0x7E && b != '\'')
        return Fmt("'%c'", char(b));
    return Fmt("0x%02X", b);
}

// Windows-1251 letters of the terminal's table texts as UTF-8; anything
// else that is not printable ASCII as \xNN, so the meaning stays valid UTF-8.
std::string TableText(std::string_view bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        // 0 stands for "no letter known" and leads to the \xNN form below, which control bytes
        // such as tab also take.
        unsigned cp = 0;
        if (c >= 0x20 && c <= 0x7E) {
            out += char(c);
            continue;
        }
        // The 64 codes from 0xC0 up lie in the same order as U+0410 to U+044F, so one offset
        // serves both cases: 0xC0 gives U+0410 and 0xE0 gives U+0430. The letters and the sign
        // outside that run are picked out singly.
        if (c >= 0xC0)
            cp = 0x0410 + (c - 0xC0);
        else if (c == 0xA8)
            cp = 0x0401;  // Ё
        else if (c == 0xB8)
            cp = 0x0451;  // ё
        else if (c == 0xB9)
            cp = 0x2116;  // №
        if (cp == 0) {
            out += Fmt("\\x%02X", c);
        } else if (cp < 0x800) {
            // Two-byte UTF-8 for code points below 0x800: U+0410 becomes D0 90.
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else {
            // Three-byte UTF-8, needed for the number sign: U+2116 becomes E2 84 96.
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Writes up to count bytes as decimals with spaces between: 03 0A FF gives "3 10 255". It stops at
// the end of the input, so a short reply gives a shorter list.
std::string List(std::string_view bytes, size_t from, size_t count)
{
    std::string out;
    for (size_t i = from; i < from + count && i < bytes.size(); ++i) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(At(bytes, i));
    }
    return out;
}

// Reads up to the given number of low-byte-first words and takes complete pairs. Asked for 3 words
// from 5 bytes, it returns two numbers and drops the odd byte, which lets the reply decoder show
// what a short reply did bring.
std::string LeWords(std::string_view bytes, size_t words)
{
    std::string out;
    for (size_t i = 0; i < words && 2 * i + 1 < bytes.size(); ++i) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(Le16(bytes, 2 * i));
    }
    return out;
}

// The clock as the terminal means it, beside the event reader's own text.
std::string ClockMeaning(std::string_view seven)
{
    // Needs at least seven bytes, because memcpy takes that many unchecked; both callers test the
    // length first.
    uint8_t b[7];
    std::memcpy(b, seven.data(), 7);
    const std::string text = ClockText(b);
    // The top bit of the seconds, day and year bytes is masked off before the digits are judged.
    // Byte 3 takes no part in this text.
    const uint8_t s = b[0] & 0x7F, d = b[4] & 0x7F, y = b[6] & 0x7F;
    bool plain = true;
    // The clock bytes hold two decimal digits, one per half byte. 0x59 passes as 59, while 0x5A
    // has a digit above 9 and sends the text to the worn-clock wording.
    for (uint8_t v : {s, b[1], b[2], d, b[5], y})
        plain = plain && (v >> 4) <= 9 && (v & 0xF) <= 9;
    if (!plain)
        return text + " (digits above 9: worn clock bytes)";
    // Printing in hex shows packed decimal digits as they are: 0x23 reads "23". The hour has no
    // leading zero, so 0x09 reads "9".
    return Fmt("%X:%02X:%02X %02X.%02X.%02X", b[2], b[1], s, d, b[5], y) + " (" + text + ")";
}

// The codes are single bits, so a combination such as 3 names no rate. It gives 0, which
// PayloadMeaning shows as "(no rate)".
int RateCodeBaud(int code)
{
    switch (code) {
    case 1: return 1200;
    case 2: return 2400;
    case 4: return 4800;
    case 8: return 9600;
    case 16: return 19200;
    case 32: return 38400;
    case 64: return 57600;
    default: return 0;
    }
}

// A word whose bit 12 is a sign, as the grids and the sensor window show it.
std::string Signed13(uint16_t w)
{
    // With bit 12 set the low 12 bits count up from -4096: 0x1000 gives -4096 and 0x1FFF gives
    // 4096 - 4095, shown as -1.
    if (w & 0x1000)
        return "-" + std::to_string(4096 - (w & 0x0FFF));
    return std::to_string(w);
}

// Highest bit first, with leading zeros kept, so that a flag's place can be read off: 0x05 gives
// 00000101.
std::string Bits(uint8_t v)
{
    std::string s;
    for (int bit = 7; bit >= 0; --bit)
        s += (v >> bit) & 1 ? '1' : '0';
    return s;
}

// Card r's identifier block, 0 when the register is none.
int CardOfIdRegister(uint16_t reg)
{
    // The blocks lie 0x200 apart from 0x3003, so card 2 is at 0x3203. From card 105 on the sum
    // passes 0xFFFF and the cast wraps it: card 105 is at 0x0003 and card 128 at 0x2E03. 128 steps
    // of 0x200 go round the 16-bit range exactly once, so no two cards share a register.
    for (int r = 1; r <= 128; ++r)
        if (uint16_t(0x3003 + (r - 1) * 0x200) == reg)
            return r;
    return 0;
}

// Cards 1 to 8 have their buffers at 0x4000, 0x4100 and so on to 0x4700. 0x4700 gives (0x4700 -
// 0x3F00) / 0x100 = 8. A register inside a buffer is not taken for its start and gives 0.
int CardOfBufferRegister(uint16_t reg)
{
    if (reg < 0x4000 || reg > 0x4700 || (reg & 0xFF) != 0)
        return 0;
    return (reg - 0x3F00) / 0x100;
}

// How long a reply frame is by its function code, 0 when it cannot tell yet.
size_t ReplyFrameLen(std::string_view b)
{
    if (b.size() < 2)
        return 0;
    // An exception has the top bit of the function set and five bytes: address, function,
    // exception code and two of CRC.
    const uint8_t f = At(b, 1);
    if (f & 0x80)
        return 5;
    // Address, function, byte count and CRC make 5 bytes, and the count in the third byte adds the
    // data: four registers are 8 data bytes, so 13 in all. Until the third byte is there the
    // length is unknown.
    if (f >= 1 && f <= 4)
        return b.size() >= 3 ? size_t(5 + At(b, 2)) : 0;
    // Replies to writes have a fixed size: address, function, two words and CRC.
    if (f == 5 || f == 6 || f == 15 || f == 16)
        return 8;
    // A function outside these lists also gives 0, and callers then treat the bytes as no frame.
    return 0;
}

// The checksum covers everything before the last two bytes, which carry it low byte first. The
// size test comes first so that the two substractions cannot run below zero.
bool CrcGood(std::string_view frame)
{
    return frame.size() >= 4 &&
           ModbusCrc(frame.substr(0, frame.size() - 2)) == Le16(frame, frame.size() - 2);
}

// Like CrcGood but for display, and without its size test, so the frame must have at least two
// bytes. It sets error on a mismatch and otherwise leaves it as it was, so a finding made earlier
// by the caller survives. The expected bytes are printed low first, in the order they would have
// on the line.
std::string CrcNote(std::string_view frame, bool& error)
{
    const uint16_t want = ModbusCrc(frame.substr(0, frame.size() - 2));
    if (want == Le16(frame, frame.size() - 2))
        return "CRC good";
    error = true;
    return "CRC bad: came " + Hex2(At(frame, frame.size() - 2)) + " " + Hex2(At(frame, frame.size() - 1)) +
           ", expected " + Hex2(uint8_t(want & 0xFF)) + " " + Hex2(uint8_t(want >> 8));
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

// Says how the call ended, as a note to follow the decoded meaning. A read time-out is not marked
// as an error here, because silence can be right (a write without reply, a search probe); the
// protocol decoders judge that. A lost or missing port, a write time-out and a short write set
// error.
std::string EndNote(const LineEntry& e, bool& error)
{
    if (e.Dir == LineDir::Rx) {
        switch (e.End) {
        case LineEnd::Complete:
            return Fmt("all %d bytes asked for came", e.Requested);
        case LineEnd::Interval:
            return Fmt("end: %.1f ms of silence after the last byte", Ms(e.EndNs - e.LastNs));
        case LineEnd::Total:
            // The same time-out means two things: with bytes received, the reply was still running
            // when the time was up; with none, the line was silent throughout.
            if (e.Result > 0)
                return Fmt("end: the total time-out ran out after %.1f ms while bytes still came", Ms(e.EndNs - e.StartNs));
            return Fmt("total time-out: silent for %.1f ms", Ms(e.EndNs - e.StartNs));
        case LineEnd::Lost:
            error = true;
            return e.Text.empty() ? std::string("the port was lost") : "the port was lost (" + e.Text + ")";
        case LineEnd::NoPort:
            error = true;
            return e.PortLost ? "the port is lost: nothing was read until it is opened again"
                              : "no port open: nothing was read";
        default:
            return {};
        }
    }
    if (e.Dir == LineDir::Tx) {
        switch (e.End) {
        case LineEnd::TimedOut:
            error = true;
            return Fmt("write time-out: %d of %d bytes left the line", e.Result, e.Requested);
        case LineEnd::Lost:
            error = true;
            return Fmt("the port was lost: %d of %d bytes written", e.Result, e.Requested) +
                   (e.Text.empty() ? std::string() : " (" + e.Text + ")");
        case LineEnd::NoPort:
            error = true;
            return e.PortLost ? "the port is lost: nothing was written until it is opened again"
                              : "no port open: nothing was written";
        default:
            // The remaining endings of a write, complete ones included, are judged by the count,
            // so a write that took fewer bytes than given is still reported.
            if (e.Result < e.Requested) {
                error = true;
                return Fmt("%d of %d bytes written", e.Result, e.Requested);
            }
            return {};
        }
    }
    return {};
}

// Shows how the bytes were split up in time. A single piece tells nothing new and gives no note.
std::string PiecesNote(const LineEntry& e)
{
    if (e.Pieces.size() < 2)
        return {};
    std::string s = Fmt("in %zu pieces:", e.Pieces.size());
    const int64_t first = e.Pieces.front().AtNs;
    // At most eight pieces are listed; an ellipsis stands for the rest.
    const size_t shown = std::min<size_t>(e.Pieces.size(), 8);
    for (size_t i = 0; i < shown; ++i) {
        const int from = e.Pieces[i].Offset;
        // A piece ends where the next one begins, and the last one at the end of the bytes.
        // Offsets 0 and 3 in 8 bytes give pieces of 3 and 5.
        const int to = i + 1 < e.Pieces.size() ? e.Pieces[i + 1].Offset : int(e.Bytes.size());
        s += Fmt("%s %d at +%.1f ms", i ? "," : "", to - from, Ms(e.Pieces[i].AtNs - first));
    }
    if (shown < e.Pieces.size())
        s += ", …";
    return s;
}

}  // namespace

// Chooses the decoder by the program name of the profile. A null name counts as an empty one, and
// an unknown name falls back on whether the profile has Modbus.
LineProtocol ProtocolOf(const LinkProfile& profile)
{
    const std::string_view p = profile.Program ? profile.Program : "";
    if (p == "velmar_event")
        return LineProtocol::Terminal;
    if (p == "velmar_set")
        return LineProtocol::TerminalSet;
    if (p == "cardbuf")
        return LineProtocol::Cards;
    if (p == "pkl_set")
        return LineProtocol::Sensor;
    return profile.HasModbus ? LineProtocol::Modbus : LineProtocol::Terminal;
}

// --- the letter commands -----------------------------------------------------------

const LineDecoder::Letter* LineDecoder::FindLetter(LineProtocol protocol, uint8_t code)
{
    // The six letters both terminal programs send.
    static const Letter shared[] = {
        {'t', "probe: is a terminal there?", Payload::None, 0, Reply::Probe, 0},
        {'i', "set-clock: the clock follows", Payload::Fixed, 7, Reply::None, 0},
        {'u', "read-clock", Payload::None, 0, Reply::Fixed, 7},
        {'q', "event-count", Payload::None, 0, Reply::Fixed, 1},
        {'r', "clear-events: the terminal's log is cleared (no reply)", Payload::None, 0, Reply::None, 0},
        {'e', "event-dump", Payload::None, 0, Reply::Bulk, 0},
    };
    // The configuration tool's parameter and upload commands.
    static const Letter set[] = {
        {'b', "'b': read the 20 mA points, or write the Modbus address if a byte follows", Payload::Optional1, 1,
         Reply::Fixed, 4},
        {'y', "read the address and delay block (Read Adr, Read Del)", Payload::None, 0, Reply::Any, 0},
        {'k', "write the rate code: a byte follows", Payload::Fixed, 1, Reply::None, 0},
        {'}', "write the mode: a byte follows (255 Orvel, 0 TsM)", Payload::Fixed, 1, Reply::None, 0},
        {']', "read the B7 version", Payload::None, 0, Reply::Fixed, 1},
        {'g', "'g': restore the default 4-20 mA points, or a gas row of the upload follows", Payload::Row, 0,
         Reply::None, 0},
        {'a', "read the 4 mA points", Payload::None, 0, Reply::Fixed, 4},
        {'1', "read threshold set 1", Payload::None, 0, Reply::Fixed, 6},
        {'2', "read threshold set 2", Payload::None, 0, Reply::Fixed, 6},
        {'#', "read the 3d value", Payload::None, 0, Reply::Fixed, 1},
        {'!', "write the 3d value: a byte follows (none for 0)", Payload::Optional1, 1, Reply::None, 0},
        {'[', "write the three delays: 3 bytes follow", Payload::Fixed, 3, Reply::None, 0},
        {'9', "read the time-out", Payload::None, 0, Reply::Fixed, 2},
        {':', "write the time-out: 2 bytes follow", Payload::Fixed, 2, Reply::None, 0},
        {'z', "threshold record of the upload: 7 bytes follow", Payload::Fixed, 7, Reply::None, 0},
        {'>', "'>': next step of the upload (alone: its end)", Payload::None, 0, Reply::None, 0},
    };
    // 'b' of the parameter commands goes before nothing shared, so one pass each.
    if (protocol == LineProtocol::TerminalSet)
        for (const Letter& l : set)
            if (uint8_t(l.Code) == code)
                return &l;
    // Reached by both terminal protocols. Under the plain Terminal protocol the tool's letters are
    // not searched, so a 'k' there ends in null and is reported as no command of the program.
    for (const Letter& l : shared)
        if (uint8_t(l.Code) == code)
            return &l;
    return nullptr;
}

LineDecoder::LineDecoder(LineProtocol protocol) : protocol_(protocol) {}

// Forgets what ties one entry to the next. lastSeq_ stays, so that Decode still finds holes in the
// numbering afterwards.
void LineDecoder::Reset()
{
    req_ = TermRequest{};
    // -1 means no count is known; 0 cannot serve for that, since it is the real count of an empty
    // log.
    lastCount_ = -1;
    haveRx0_ = false;
    rx0_ = 0;
    mbHave_ = false;
    mbRequest_.clear();
    haveActivity_ = false;
}

// Makes the row for one entry and moves the decoder's state on, so decoding the same entry twice
// or out of order gives other results. The order of steps matters: the gap check may reset the
// state before the entry is matched, and the protocol decoders assign Meaning and Error outright,
// so the notes on pieces, ending and gap are added after them.
LineRow LineDecoder::Decode(const LineEntry& e)
{
    LineRow row;
    row.Seq = e.Seq;
    row.Dir = e.Dir;
    // A null Op becomes an empty name, since a std::string must not be built from null.
    row.Op = e.Op ? e.Op : "";
    row.Bytes = e.Bytes;
    row.Requested = e.Requested;
    row.Result = e.Result;
    row.End = e.End;
    row.Pieces = int(e.Pieces.size());
    row.LastNs = e.LastNs;
    row.EndNs = e.EndNs;
    // A row is dated by its first byte. Where no byte passed, the start of the call has to do.
    const int64_t at = e.FirstNs ? e.FirstNs : e.StartNs;
    row.AtNs = at;

    std::string gap;
    // 0 stands for no earlier entry. After entry 5, entry 9 gives 9 - 5 - 1 = 3 entries not kept.
    if (lastSeq_ != 0 && e.Seq > lastSeq_ + 1) {
        // What came between is gone: nothing before this entry can be matched.
        gap = Fmt("(%llu earlier entries not kept)", (unsigned long long)(e.Seq - lastSeq_ - 1));
        Reset();
    }
    lastSeq_ = e.Seq;

    // The silence runs from the last byte of the previous activity to this row's time. An open
    // shows none, nor does the first entry after a reset. Overlapping times are held at 0 and not
    // shown as negative.
    if (e.Dir != LineDir::Open && haveActivity_) {
        row.HasDelta = true;
        row.DeltaMs = Ms(std::max<int64_t>(0, at - lastActivityNs_));
    }

    switch (e.Dir) {
    case LineDir::Open:
        DecodeOpen(e, row);
        break;
    case LineDir::Tx:
        if (protocol_ == LineProtocol::Terminal || protocol_ == LineProtocol::TerminalSet)
            DecodeTerminalTx(e, row, at);
        else
            DecodeModbusTx(e, row);
        break;
    case LineDir::Rx:
        if (protocol_ == LineProtocol::Terminal || protocol_ == LineProtocol::TerminalSet)
            DecodeTerminalRx(e, row);
        else
            DecodeModbusRx(e, row);
        break;
    }

    if (e.Dir != LineDir::Open) {
        // A separate flag, joined by "or" below, so that a clean ending cannot wipe out an error
        // found by the protocol decoder.
        bool err = false;
        Append(row.Meaning, PiecesNote(e));
        Append(row.Meaning, EndNote(e, err));
        row.Error = row.Error || err;
        // Entries without bytes do not count as activity. After a write, a silent read and a
        // second write 500 ms later, the second write shows the whole 500 ms, not the time since
        // the read.
        if (e.Result > 0) {
            haveActivity_ = true;
            lastActivityNs_ = e.LastNs ? e.LastNs : e.EndNs;
        }
    }
    // Put in front last, because the decoders above overwrite Meaning.
    if (!gap.empty())
        row.Meaning = gap + " " + row.Meaning;
    return row;
}

void LineDecoder::DecodeOpen(const LineEntry& e, LineRow& row)
{
    // A new port: nothing written before belongs to what comes now.
    const uint64_t seq = lastSeq_;
    // Also done for a failed open: what was pending on the old port cannot be answered any more.
    Reset();
    lastSeq_ = seq;
    const std::string port = Fmt("COM%d", e.Port);
    const std::string device = e.Device.empty() ? std::string() : " (" + e.Device + ")";
    if (e.Ok) {
        row.Meaning = "open " + port + device + Fmt(" at %d baud: open", e.Baud);
        Append(row.Meaning, e.Text);
        // The silence before the first write is counted from the end of a successful open. After a
        // failed one there is no starting point, so the next row has no delta.
        haveActivity_ = true;
        lastActivityNs_ = e.EndNs;
    } else {
        row.Error = true;
        row.Meaning = "open " + port + device + Fmt(" at %d baud failed", e.Baud);
        // Without a device name and without a message from the system, the port number itself is
        // reported as leading nowhere.
        if (e.Device.empty() && e.Text.empty())
            row.Meaning += ": " + port + " leads to no device";
        else if (!e.Text.empty())
            row.Meaning += ": " + e.Text;
    }
}

// Explains a command from the bytes gathered after its letter. It may be called after each write
// of a request that arrives in parts, and says how far it has come. r.L must not be null and the
// payload must hold at least one byte, since the one-byte commands read p[0] without a test;
// DecodeTerminalTx calls it under these conditions. error is set but not cleared.
std::string LineDecoder::PayloadMeaning(const TermRequest& r, bool& error) const
{
    const std::string& p = r.Payload;
    std::string s;
    // How many bytes belong to the command: 3 for '[', 1 for an optional byte. A gas row has no
    // fixed length, so it starts at 0 and is set once the carriage return is found.
    size_t want = r.L->Takes == Payload::Fixed ? size_t(r.L->PayloadLen) : r.L->Takes == Payload::Optional1 ? 1 : 0;
    auto partial = [&](const char* what) {
        return Fmt("%s: %zu of %zu bytes so far", what, p.size(), want);
    };
    switch (r.Code) {
    // Until the seven clock bytes are there, the progress is shown instead, for example "3 of 7
    // bytes so far".
    case 'i':
        s = p.size() >= 7 ? "set-clock to " + ClockMeaning(std::string_view(p).substr(0, 7)) : partial("set-clock");
        break;
    case 'b':
        s = "write the Modbus address: " + std::to_string(At(p, 0));
        break;
    case 'k': {
        const int code = At(p, 0);
        const int baud = RateCodeBaud(code);
        s = "write the rate code: " + std::to_string(code) + (baud ? Fmt(" (%d baud)", baud) : std::string(" (no rate)"));
        break;
    }
    case '}': {
        const int m = At(p, 0);
        s = "write the mode: " + std::to_string(m) + (m == 255 ? " (Orvel)" : m == 0 ? " (TsM)" : " (neither Orvel nor TsM)");
        break;
    }
    case '!':
        s = "write the 3d value: " + std::to_string(At(p, 0));
        break;
    case '[':
        s = p.size() >= 3 ? "write the delays: " + List(p, 0, 3) : partial("write the delays");
        break;
    case ':':
        s = p.size() >= 2 ? "write the time-out: " + std::to_string(Le16(p, 0)) : partial("write the time-out");
        break;
    case 'z':
        if (p.size() < 7) {
            s = partial("threshold record");
            break;
        }
        // Three thresholds, low byte first, fill bytes 0 to 5, and a carriage return has to stand
        // in byte 6.
        s = Fmt("threshold record: Th1 %d, Th2 %d, Th3 %d", Le16(p, 0), Le16(p, 2), Le16(p, 4));
        if (At(p, 6) != '\r') {
            error = true;
            s += ", ended by " + ByteName(At(p, 6)) + " instead of CR";
        }
        break;
    case 'g': {
        static const char* const names[] = {"Gas", "Unit", "Diap", "Th1", "Th2", "Th3"};
        // The row ends at the first carriage return; bytes behind it are left out here and counted
        // as surplus at the end of the method.
        const size_t cr = p.find('\r');
        const std::string_view row = std::string_view(p).substr(0, cr == std::string::npos ? p.size() : cr);
        std::vector<std::string_view> fields;
        size_t from = 0;
        // Collects the fields closed by a tab. Afterwards from points behind the last tab, at the
        // field that is not closed yet.
        for (size_t tab; (tab = row.find('\t', from)) != std::string_view::npos; from = tab + 1)
            fields.push_back(row.substr(from, tab - from));
        if (cr == std::string::npos) {
            // The row so far: name the field the last write finished.
            if (fields.empty()) {
                s = "gas row: \"" + TableText(row.substr(from)) + "\" so far";
            } else {
                // k counts the finished fields, so the latest one has the name at k - 1: after the
                // second tab that is "Unit". Beyond six fields there is no name, and the number
                // stands alone.
                const size_t k = fields.size();
                s = Fmt("gas row, field %zu", k) + (k <= 6 ? std::string(" (") + names[k - 1] + ")" : "") + ": \"" +
                    TableText(fields.back()) + "\"";
            }
            break;
        }
        // The last field ends at the carriage return, not at a tab. A tab straight before the
        // return adds no empty field, while two tabs in a row do count as one.
        if (from < row.size())
            fields.push_back(row.substr(from));
        s = "gas row of the upload:";
        for (size_t i = 0; i < fields.size(); ++i)
            s += (i ? " | " : " ") + TableText(fields[i]);
        if (fields.size() != 6) {
            error = true;
            s += Fmt(" (%zu fields, 6 expected)", fields.size());
        }
        // The whole row with its carriage return now counts as wanted, so the test below reports
        // what came after it.
        want = cr + 1;
        break;
    }
    // A letter added to the tables without a case of its own still gets a readable text from here.
    default:
        s = std::string(r.L->What) + Fmt(" + %zu bytes", p.size());
        break;
    }
    // With want at 0, as for a row still without its end, the length is not judged. A rate code
    // followed by two bytes gives one surplus byte.
    if (want > 0 && p.size() > want) {
        error = true;
        s += Fmt("; %zu more bytes belong to no request", p.size() - want);
    }
    return s;
}

// Decides whether a write continues the open request or starts a new one. The letter and its data
// may come in one write or in several, and the row then shows the request as it stands so far.
void LineDecoder::DecodeTerminalTx(const LineEntry& e, LineRow& row, int64_t at)
{
    const std::string& b = e.Bytes;
    // Leaves the open request as it is, so an empty write does not come between a letter and its
    // data.
    if (b.empty()) {
        row.Meaning = "nothing to write";
        return;
    }
    bool wantsMore = false;
    if (req_.Open && req_.L) {
        // Whether the open command can still take bytes: a fixed payload until it is full, an
        // optional byte until it is there, a row until its carriage return.
        switch (req_.L->Takes) {
        case Payload::Fixed: wantsMore = req_.Payload.size() < size_t(req_.L->PayloadLen); break;
        case Payload::Optional1: wantsMore = req_.Payload.empty(); break;
        case Payload::Row: wantsMore = req_.Payload.find('\r') == std::string::npos; break;
        case Payload::None: break;
        }
    }
    // The pause between writes decides as well. If 'b' is followed by a byte within PayloadGapMs,
    // that byte is the new address; after a longer pause the same byte is read as a command
    // letter. The pause runs from the last byte of the previous write to the first of this one.
    const bool continues = wantsMore && at - req_.LastNs <= int64_t(PayloadGapMs) * kNsPerMs;
    bool err = false;
    if (continues) {
        req_.Payload += b;
        ++req_.Writes;
        row.Meaning = PayloadMeaning(req_, err);
    } else {
        req_ = TermRequest{};
        req_.Open = true;
        req_.Code = At(b, 0);
        req_.L = FindLetter(protocol_, req_.Code);
        req_.Payload = b.substr(1);
        req_.Writes = 1;
        // With no table entry the request takes no further bytes, so the next write is again read
        // from its first byte as a letter.
        if (!req_.L) {
            err = true;
            row.Meaning = ByteName(req_.Code) + ": not a command of this program";
            if (b.size() > 1)
                row.Meaning += Fmt(" (+ %zu bytes)", b.size() - 1);
        } else if (req_.Payload.empty()) {
            // Also the text for a letter whose data has yet to come; the table's wording then says
            // what follows.
            row.Meaning = req_.L->What;
        } else if (req_.L->Takes == Payload::None) {
            err = true;
            row.Meaning = std::string(req_.L->What) + Fmt("; %zu more bytes belong to no request", req_.Payload.size());
        } else {
            row.Meaning = PayloadMeaning(req_, err);
        }
    }
    row.Error = err;
    // The next write measures its pause from here, so a long row may arrive in many writes as long
    // as no single pause is too long.
    req_.LastNs = e.LastNs ? e.LastNs : e.EndNs;
}

// Judges a read by the request before it: first whether a reply was due, then whether its kind and
// length fit. Silence is an error where a reply was due, except for the dump of a log known to be
// empty.
void LineDecoder::DecodeTerminalRx(const LineEntry& e, LineRow& row)
{
    const std::string& b = e.Bytes;
    const size_t n = b.size();
    bool err = false;
    std::string& m = row.Meaning;
    // What RxBuf[0] held before this read, for a reply that did not come.
    const bool hadRx0 = haveRx0_;
    // Taken before the update below, because the 'q' case needs the older value.
    const uint8_t oldRx0 = rx0_;
    // rx0_ follows the first byte of the buffer for ReadStr reads that brought something; an empty
    // read leaves the old byte standing.
    if (std::strcmp(row.Op.c_str(), "ReadStr") == 0 && n > 0) {
        haveRx0_ = true;
        rx0_ = At(b, 0);
    }

    // The table entry is fetched before the request is closed. The payload stays in req_ and is
    // still needed below to tell a read command from a write.
    const Letter* L = req_.Open ? req_.L : nullptr;
    req_.Open = false;  // a read closes the request it answers
    if (!L) {
        if (n == 0) {
            m = "nothing came";
        } else {
            err = true;
            m = Fmt("%zu bytes that answer no request", n);
        }
        row.Error = err;
        return;
    }
    // One letter can both read and write: 'b' alone is answered by the 20 mA points, but 'b' with
    // a byte sets the address and gets no reply.
    const bool wrote = !req_.Payload.empty();
    const bool noReply = L->Gets == Reply::None || (L->Takes == Payload::Optional1 && wrote) ||
                         (L->Takes == Payload::Row && wrote);
    if (noReply) {
        if (n == 0) {
            m = "nothing came (none expected)";
        } else {
            err = true;
            m = Fmt("%zu bytes after a request that has no reply", n);
        }
        row.Error = err;
        return;
    }

    switch (L->Gets) {
    case Reply::Probe:
        if (n == 0) {
            // The first byte decides; further bytes in the answer are not judged.
            err = true;
            m = "probe: no answer";
        } else if (At(b, 0) == TerminalMark) {
            m = "probe answered: a terminal ('}')";
        } else {
            err = true;
            m = "probe answered by a device that is not the terminal: first byte " + ByteName(At(b, 0));
        }
        break;
    case Reply::Any:
        if (n == 0) {
            err = true;
            m = "address and delay block: no reply";
        } else {
            m = "address and delay block: " + List(b, 0, n);
        }
        break;
    case Reply::Bulk: {
        // Silence is right if the count before it was 0. With an unknown count (-1) or a positive
        // one it is an error, and a positive one is named in the text.
        if (n == 0) {
            // An empty log gives an empty dump.
            err = lastCount_ != 0;
            m = lastCount_ == 0 ? "event-dump: nothing, as the event count said" : "event-dump: nothing came";
            if (lastCount_ > 0)
                m += Fmt("; the event count said %d", lastCount_);
            break;
        }
        // 30 bytes are two whole records of 12 and 6 bytes of a cut one. The whole records are
        // then compared with the last event count, if there is one.
        const size_t records = n / EventRecordSize, rest = n % EventRecordSize;
        m = Fmt("event-dump: %zu record%s of 12 bytes", records, records == 1 ? "" : "s");
        if (rest) {
            err = true;
            m += Fmt(" and %zu bytes of a cut record", rest);
        }
        if (lastCount_ >= 0) {
            if (records == size_t(lastCount_)) {
                m += ", as the event count said";
            } else {
                err = true;
                m += Fmt("; the event count said %d", lastCount_);
            }
        }
        break;
    }
    case Reply::Fixed: {
        const size_t want = size_t(L->ReplyLen);
        if (n == 0) {
            err = true;
            switch (L->Code) {
            case 'q':
                // The program goes on with the byte left in its buffer, so lastCount_ takes it
                // too. The dump that follows is then compared with the number the program itself
                // used.
                if (hadRx0) {
                    lastCount_ = oldRx0;
                    m = Fmt("event count: no reply; the program takes %d from an earlier reply", oldRx0);
                } else {
                    m = "event count: no reply";
                }
                break;
            default:
                m = std::string(L->What) + ": no reply; the program shows what an earlier reply left";
                break;
            }
            break;
        }
        // At least one byte is here, so the one-byte values can be read directly. LeWords copes
        // with missing bytes, and the clock and time-out test their length, so a short reply shows
        // what it has before the length note is added.
        switch (L->Code) {
        case 'u':
            m = n >= 7 ? "clock: " + ClockMeaning(std::string_view(b).substr(0, 7)) : "clock: a short reply";
            break;
        case 'q':
            lastCount_ = At(b, 0);
            m = Fmt("event count: %d", At(b, 0));
            break;
        case ']':
            m = Fmt("B7 version: %d", At(b, 0));
            break;
        case 'a':
            m = "4 mA points: " + LeWords(b, 2);
            break;
        case 'b':
            m = "20 mA points: " + LeWords(b, 2);
            break;
        case '1':
        case '2':
            m = Fmt("threshold set %c: ", L->Code) + LeWords(b, 3);
            break;
        case '#':
            m = Fmt("3d value: %d", At(b, 0));
            break;
        case '9':
            m = n >= 2 ? "time-out: " + LeWords(b, 1) : std::string("time-out:");
            break;
        default:
            m = L->What;
            break;
        }
        // A wrong length is an error in both directions, but the decoded value stays in the text:
        // 3 of 4 bytes still show the first point.
        if (n < want) {
            err = true;
            m += Fmt(" (short: %zu of %zu bytes; the rest shows what an earlier reply left)", n, want);
        } else if (n > want) {
            err = true;
            m += Fmt("; %zu more bytes than the reply has", n - want);
        }
        break;
    }
    // Already dealt with by the noReply branch; the case keeps the switch complete.
    case Reply::None:
        break;
    }
    row.Error = err;
}

// --- Modbus RTU ---------------------------------------------------------------------

void LineDecoder::DecodeModbusTx(const LineEntry& e, LineRow& row)
{
    const std::string& b = e.Bytes;
    // Stored before the length test, so even a malformed write replaces the previous request.
    // DecodeModbusRx accepts a stored request of 8 bytes and treats another length as no request.
    mbRequest_ = b;
    mbHave_ = true;
    std::string& m = row.Meaning;
    if (b.size() != 8) {
        row.Error = true;
        m = b.empty() ? "nothing to write" : Fmt("not a request frame of 8 bytes: %zu bytes", b.size());
        return;
    }
    const int a = At(b, 0), f = At(b, 1);
    // In the requests with 8 bytes the two words are the register and either a count or a value.
    const uint16_t reg = Be16(b, 2), val = Be16(b, 4);
    const std::string to = a == 0 ? std::string(" to all (broadcast: no device answers)") : Fmt(" at address %d", a);
    if (f == 4) {
        const int count = val;
        std::string what;
        if (protocol_ == LineProtocol::Cards) {
            // The register alone is not enough: the count has to fit as well, 8 registers for an
            // identifier and 16 for a buffer. Other counts get the plain description.
            if (const int r = CardOfIdRegister(reg); r && count == 8)
                what = Fmt("identifier of card %d: ", r);
            else if (const int c = CardOfBufferRegister(reg); c && count == 16)
                what = Fmt("buffer of card %d: ", c);
        } else if (protocol_ == LineProtocol::Sensor && reg == 0) {
            if (count == 1)
                what = Fmt("search: probe address %d: ", a);
            else if (count == 4)
                what = "read the sensor: ";
        }
        m = what + Fmt("read %d input register%s from 0x%04X", count, count == 1 ? "" : "s", reg) + to;
    } else if (f == 6) {
        std::string what;
        if (protocol_ == LineProtocol::Cards && reg == 0x3015 && val == 1)
            what = "sign-off (the closing write, no reply read): ";
        else if (protocol_ == LineProtocol::Sensor) {
            switch (reg) {
            // Register 0 holds two values, the identifier in the high byte and the speed code in
            // the low one: 0x0502 is identifier 5 with speed code 2.
            case 0: what = Fmt("write identifier %d (speed code %d): ", val >> 8, val & 0xFF); break;
            case 1: what = val == 1 ? "set the zero point: " : ""; break;
            case 5: what = Fmt("write threshold 1 = %d: ", val); break;
            case 6: what = Fmt("write threshold 2 = %d: ", val); break;
            default: break;
            }
        }
        m = what + Fmt("write %d to register 0x%04X", val, reg) + to;
    } else {
        // Functions other than 4 and 6 are not interpreted; their two words are shown raw, since
        // their sense depends on the function.
        m = Fmt("%s (function %d), fields 0x%04X 0x%04X", FunctionName(f), f, reg, val) + to;
    }
    bool err = false;
    Append(m, CrcNote(b, err));
    row.Error = err;
}

// Matches a read to the stored request in stages: silence and broadcasts first, then the search
// for the start of the frame, then the test that it is whole, and last the content. The early
// stages return on their own, so the content part can rely on a complete frame of len bytes.
void LineDecoder::DecodeModbusRx(const LineEntry& e, LineRow& row)
{
    const std::string_view b = e.Bytes;
    const size_t n = b.size();
    std::string& m = row.Meaning;
    bool err = false;
    const bool haveReq = mbHave_ && mbRequest_.size() == 8;
    mbHave_ = false;  // a read closes the request it answers
    const std::string_view req = haveReq ? std::string_view(mbRequest_) : std::string_view();
    // -1 equals no byte value, so comparisons with a missing request fail by themselves.
    const int reqA = haveReq ? At(req, 0) : -1;
    const int reqF = haveReq ? At(req, 1) : -1;
    // The search for a sensor reads one register from 0 at one address after another. Silence is
    // then the normal answer of an unused address and not an error.
    const bool probe = haveReq && protocol_ == LineProtocol::Sensor && reqF == 4 && Be16(req, 2) == 0 &&
                       Be16(req, 4) == 1;

    if (n == 0) {
        if (!haveReq)
            m = "nothing came";
        else if (reqA == 0)
            m = "nothing came (a broadcast has no reply)";
        else if (probe)
            m = Fmt("no reply: nothing at address %d", reqA);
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
    // Tried when the first bytes do not fit the request. The top bit of the function is masked, so
    // an exception to the request fits too.
    if (haveReq && (At(b, 0) != reqA || n < 2 || (At(b, 1) & 0x7F) != reqF)) {
        for (size_t k = 1; k + 4 <= n; ++k) {
            if (At(b, k) != reqA || (At(b, k + 1) & 0x7F) != reqF)
                continue;
            // Length and checksum must both hold before bytes are skipped. For a request to
            // address 1 with function 4, the bytes 00 01 04 02 00 05 and a good CRC give start = 1
            // and a frame of 7 bytes. If nothing fits, start stays 0 and the read is judged from
            // its first byte.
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

    // A frame that fits the request but has a bad CRC is still decoded, with the CRC note marking
    // it, so one damaged byte does not hide the rest. A frame with a good CRC from another address
    // is decoded too and reported as such.
    size_t len = ReplyFrameLen(r);
    // A frame with a bad CRC that does not even answer the request is noise,
    // not a reply to decode.
    if (len && r.size() >= len && !CrcGood(r.substr(0, len)) &&
        (!haveReq || At(r, 0) != reqA || (At(r, 1) & 0x7F) != reqF))
        len = 0;
    if (r.size() < 4 || len == 0 || r.size() < len) {
        // Not a whole frame: say what there is.
        err = true;
        // A known length tells a broken-off reply from bytes that form no frame: 9 bytes with a
        // count of 8 are "9 of 13".
        if (len && r.size() < len)
            m = Fmt("half a frame: %zu of %zu bytes", r.size(), len);
        else
            m = Fmt("no Modbus frame: %zu bytes", r.size());
        // Names the first difference from the request, the address before the function, as a hint
        // where the bytes came from.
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

    // Cut to the frame's own length; what follows it is reported at the end.
    const std::string_view frame = r.substr(0, len);
    const int a = At(frame, 0), f = At(frame, 1);
    std::string body;
    if (f & 0x80) {
        err = true;
        const int code = At(frame, 2);
        body = Fmt("exception %02X (%s) from address %d to function %d", code, ModbusExceptionName(code), a, f & 0x7F);
    } else if (f == 4 || f == 3) {
        // The frame is 5 + bc bytes long here, so the data lies wholly inside it.
        const size_t bc = At(frame, 2);
        const size_t regs = bc / 2;
        const std::string_view data = frame.substr(3, bc);
        const uint16_t reqReg = haveReq ? Be16(req, 2) : 0;
        const int reqCount = haveReq ? Be16(req, 4) : -1;
        // The special meanings below need address and function to fit the request. A reply that
        // does not belong to it gets the plain register list.
        const bool matches = haveReq && a == reqA && f == reqF;
        if (matches && protocol_ == LineProtocol::Cards && CardOfIdRegister(reqReg) && reqCount == 8 && bc == 16) {
            body = Fmt("identifier of card %d:", CardOfIdRegister(reqReg));
            // A zero byte is shown as "--", so that empty places stand out.
            for (size_t i = 0; i < bc; ++i)
                body += At(data, i) ? " " + std::to_string(At(data, i)) : std::string(" --");
        } else if (matches && protocol_ == LineProtocol::Cards && CardOfBufferRegister(reqReg) && reqCount == 16 &&
                   bc == 32) {
            body = Fmt("values of card %d:", CardOfBufferRegister(reqReg));
            for (size_t i = 0; i < regs; ++i)
                body += " " + Signed13(Be16(data, 2 * i));
        } else if (matches && probe && bc == 2) {
            // The identifier is the high byte of the one register asked for. A sensor that answers
            // with another number than the address probed is marked as an error.
            const int id = At(data, 0);
            if (id == reqA) {
                body = Fmt("search: the sensor at address %d answers with its identifier", reqA);
            } else {
                err = true;
                body = Fmt("search: identifier %d answers the probe of address %d; the search asks %d again", id, reqA,
                           reqA);
            }
        } else if (matches && protocol_ == LineProtocol::Sensor && reqReg == 0 && reqCount == 4 && bc == 8) {
            // Both lookups can return null for a code they do not know; the number is then shown
            // without a name.
            const char* speed = SensorSpeed(At(data, 1));
            const char* gas = SensorGas(At(data, 2));
            body = Fmt("sensor: ID %d, speed code %d", At(data, 0), At(data, 1)) + (speed ? std::string(" (") + speed + ")" : "") +
                   Fmt(", gas %d", At(data, 2)) + (gas ? std::string(" ") + gas : "") + ", status " + Bits(At(data, 3)) +
                   ", concentration " + Signed13(Be16(data, 4)) + Fmt(", thresholds %d and %d", At(data, 6), At(data, 7));
        } else {
            // The plain form lists at most 16 registers, as unsigned numbers.
            body = Fmt("%zu register%s", regs, regs == 1 ? "" : "s");
            if (haveReq && f == reqF)
                body += Fmt(" from 0x%04X", reqReg);
            body += ":";
            const size_t shown = std::min<size_t>(regs, 16);
            for (size_t i = 0; i < shown; ++i)
                body += " " + std::to_string(Be16(data, 2 * i));
            if (shown < regs)
                body += " …";
        }
        // Two bytes per register: a request for 4 registers needs 8 data bytes. The function has
        // to fit first, because the request's second word is a count for reads and not for writes.
        if (haveReq && f == reqF && int(bc) != 2 * reqCount) {
            err = true;
            body += Fmt(" (%zu data bytes; %d registers were asked)", bc, reqCount);
        }
    } else if (f == 6) {
        // The reply to a single write repeats the request byte for byte, CRC included, so
        // comparing the whole frames is enough.
        if (haveReq && frame == req) {
            body = "echo of the write: accepted";
        } else {
            // A different reply is an error if there is a request to differ from; without one, the
            // error is set further down.
            err = err || haveReq;
            body = Fmt("write reply: register 0x%04X = %d", Be16(frame, 2), Be16(frame, 4));
            if (haveReq && f == reqF)
                body += " (differs from the request)";
        }
    } else {
        body = Fmt("%s (function %d), %zu bytes", FunctionName(f), f, len);
    }
    // A wrong address is reported before a wrong function, since a reply from another device
    // explains the other difference too. The decoded content still follows.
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
    // The parts follow the order on the line: stray bytes, reply, CRC, surplus. Append leaves out
    // the separator when there were no stray bytes.
    m = stray;
    Append(m, body);
    Append(m, CrcNote(frame, err));
    if (r.size() > len) {
        err = true;
        Append(m, Fmt("%zu more bytes after the reply belong to no request", r.size() - len));
    }
    row.Error = err;
}

// --- texts ----------------------------------------------------------------------------

LineClock LineClock::Now()
{
    LineClock c;
    c.MonoNs = LineClockNs();
    c.WallNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    return c;
}

std::string LineTimeText(const LineClock& clock, int64_t monoNs, bool withDate)
{
    // The distance from the steady reading is added to the wall reading; a time before the pair
    // was taken gives a negative distance and works the same way.
    const int64_t wall = clock.WallNs + (monoNs - clock.MonoNs);
    int64_t secs = wall / 1000000000;
    int64_t ms = (wall % 1000000000) / kNsPerMs;
    // Division in C++ rounds toward zero, so a wall time before 1970 leaves negative milliseconds.
    // -1 ms becomes second -1 with .999.
    if (ms < 0) {
        ms += 1000;
        --secs;
    }
    const std::time_t t = std::time_t(secs);
    std::tm tm{};
#ifdef _WIN32
    // The Windows functions take the result first and the time second, the POSIX ones the other
    // way round.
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

// Two hex digits per byte with spaces between. Past maxBytes it stops and says how many bytes were
// left out, so a long dump keeps its row readable.
std::string HexText(std::string_view bytes, size_t maxBytes)
{
    static const char digits[] = "0123456789ABCDEF";
    const size_t shown = std::min(bytes.size(), maxBytes);
    std::string s;
    // Three characters per byte, and room for the closing note.
    s.reserve(shown * 3 + 24);
    for (size_t i = 0; i < shown; ++i) {
        if (i)
            s += ' ';
        s += digits[At(bytes, i) >> 4];
        s += digits[At(bytes, i) & 0xF];
    }
    if (shown < bytes.size())
        s += Fmt(" … (+%zu bytes)", bytes.size() - shown);
    return s;
}

// One character per byte, so a place in this text is the same place in the bytes. Whatever is not
// printable ASCII becomes a dot, which looks like a real dot; the hex beside it tells them apart.
std::string PrintableText(std::string_view bytes, size_t maxBytes)
{
    const size_t shown = std::min(bytes.size(), maxBytes);
    std::string s;
    s.reserve(shown + 24);
    for (size_t i = 0; i < shown; ++i) {
        const uint8_t c = At(bytes, i);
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

// Empty when there is nothing to measure from, which differs from a real delta of 0.0.
std::string DeltaText(const LineRow& row)
{
    return row.HasDelta ? Fmt("%.1f", row.DeltaMs) : std::string();
}

std::string FormatLineRow(const LineRow& row, const LineClock& clock)
{
    std::string s = LineTimeText(clock, row.AtNs, true);
    // The blank has the width of the delta (a space, ten characters and " ms" make 14), so the
    // following columns stay in line.
    s += row.HasDelta ? Fmt(" %10.1f ms", row.DeltaMs) : std::string(14, ' ');
    s += Fmt("  %-4s %c ", DirText(row.Dir), row.Error ? '!' : ' ');
    // An open carries no data, so its meaning follows directly.
    if (row.Dir != LineDir::Open) {
        s += HexText(row.Bytes);
        s += "  |" + PrintableText(row.Bytes) + "|  ";
    }
    s += row.Meaning;
    return s;
}

// Passing the clock's own MonoNs gives its wall reading, so the header shows when the clock pair
// was taken.
std::string LineTextHeader(const std::string& program, const LineClock& clock)
{
    return "# " + program + " line, " + LineTimeText(clock, clock.MonoNs, true) + (clock.Utc ? " UTC" : "") + "\n" +
           "# time of the first byte, silence before it in ms, TX/RX/open, ! error, hex, |text|, meaning\n";
}

// Quotes a field that holds a comma, a quote or a line break, or that starts or ends with a space.
// Quotes inside are doubled: a"b becomes "a""b". Other texts stay as they are.
std::string CsvField(std::string_view text)
{
    const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote)
        return std::string(text);
    std::string s = "\"";
    for (char c : text) {
        if (c == '"')
            s += '"';
        s += c;
    }
    s += '"';
    return s;
}

// The columns must keep the order in which CsvRow writes them.
std::string CsvHeader()
{
    return "seq,time,delta_ms,dir,op,requested,result,end,pieces,last_byte_ms,end_ms,hex,text,meaning,error\r\n";
}

std::string CsvRow(const LineRow& row, const LineClock& clock)
{
    // Indexed by the number of row.End, so the texts have to stand in the order of LineEnd's
    // values; a new value needs its text here.
    static const char* const ends[] = {"", "complete", "interval", "total", "timed out", "lost", "no port"};
    // For an open, the requested, result and pieces columns stay empty instead of showing zeros
    // that look like a measured result.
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
    // Times count from the row's own time, in ms with three decimals. A stored 0 means there was
    // no such moment and leaves the column empty.
    s += (row.LastNs ? Fmt("%.3f", Ms(row.LastNs - row.AtNs)) : std::string()) + ",";
    s += (row.EndNs ? Fmt("%.3f", Ms(row.EndNs - row.AtNs)) : std::string()) + ",";
    s += HexText(row.Bytes) + ",";
    s += CsvField(PrintableText(row.Bytes)) + ",";
    s += CsvField(row.Meaning) + ",";
    s += row.Error ? "1" : "0";
    s += "\r\n";
    return s;
}

// The CRC of Modbus RTU: it starts at 0xFFFF and takes the low bit first, which is why the
// polynomial appears mirrored as 0xA001. The ASCII digits "123456789" give 0x4B37, sent as 37 4B.
// Running it over no bytes returns 0xFFFF.
uint16_t ModbusCrc(std::string_view bytes)
{
    uint16_t crc = 0xFFFF;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

// Codes without an entry, such as 0x07, get a general text; DecodeModbusRx prints the number
// beside it, so the code itself is not lost.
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

}  // namespace io6
