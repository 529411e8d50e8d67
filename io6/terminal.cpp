/*
 * Converts moments to the terminal's BCD clock bytes, shows such bytes as text, and runs the
 * shared letter commands over a TComLink. A clock to be set passes from std::tm through its
 * date-time text to BCD digits, so the text layout and the digit positions must change together.
 * Each exchange sends its letter first; callers judge a reply by the byte count.
 */
#include "terminal.h"

#include <cstdio>
#include <cstring>

namespace io6 {

EventRecord EventRecord::From(const uint8_t* twelve)
{
    EventRecord r;
    // Copies exactly 12 bytes, so the caller must have that many at the pointer.
    std::memcpy(r.Bytes.data(), twelve, r.Bytes.size());
    return r;
}

std::string DateTimeText(const std::tm& m)
{
    char text[64];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %d:%02d:%02d", m.tm_mday, m.tm_mon + 1,
                  m.tm_year + 1900, m.tm_hour, m.tm_min, m.tm_sec);
    return text;
}

ClockRecord EncodeClock(const std::string& t)
{
    // Character positions counted from 1, as the text is laid out; the
    // separators are not looked at.
    auto at = [&](size_t pos) -> int { return pos >= 1 && pos <= t.size() ? t[pos - 1] - '0' : 0; };
    auto bcd = [&](int tens, int units) { return uint8_t(16 * tens + units); };
    // A two-digit hour makes 19 characters and shifts minutes and seconds right by one:
    // "05.12.2023 9:05:07" has its minutes at 14 and 15, giving 07 05 09 01 05 12 23.
    const bool longForm = t.size() >= 19;
    ClockRecord c;
    if (longForm) {
        c[0] = bcd(at(18), at(19));
        c[1] = bcd(at(15), at(16));
        c[2] = bcd(at(12), at(13));
    } else {
        c[0] = bcd(at(17), at(18));
        c[1] = bcd(at(14), at(15));
        c[2] = bcd(0, at(12));
    }
    c[3] = 1;
    c[4] = bcd(at(1), at(2));
    c[5] = bcd(at(4), at(5));
    c[6] = bcd(at(9), at(10));
    return c;
}

ClockRecord EncodeClock(const std::tm& moment)
{
    return EncodeClock(DateTimeText(moment));
}

std::string ClockText(const uint8_t* b)
{
    auto pair = [](uint8_t v, bool dropBit7) {
        // With bit 7 masked, 0xA5 shows as "25"; a low nibble above 9 prints as two digits, so
        // 0x1F gives "115".
        const int high = dropBit7 ? (v >> 4) & 0x7 : v >> 4;
        return std::to_string(high) + std::to_string(v & 0xF);
    };
    return "Time : " + pair(b[0], true) + " " + pair(b[1], false) + " " + pair(b[2], false) + " " +
           std::to_string(b[3]) + " " + pair(b[4], true) + " " + pair(b[5], false) + " " + pair(b[6], true);
}

ProbeResult Probe(TComLink& link, int& n)
{
    link.WriteStr(std::string(1, ProbeCommand.Letter));
    Bytes text;
    n = link.ReadStr(text);
    // Must come before text[0] is read, since a silent line leaves no first byte to compare.
    if (n == 0)
        return ProbeResult::NoReply;
    return uint8_t(text[0]) == TerminalMark ? ProbeResult::Terminal : ProbeResult::WrongDevice;
}

void SetClock(TComLink& link, const std::tm& moment)
{
    const ClockRecord c = EncodeClock(moment);
    std::memcpy(link.TxBuf.data(), c.data(), c.size());
    link.WriteStr(std::string(1, SetClockCommand.Letter));
    link.WriteBuf(SetClockCommand.DataSize);
}

int ReadClock(TComLink& link)
{
    link.WriteStr(std::string(1, ReadClockCommand.Letter));
    Bytes text;
    return link.ReadStr(text);
}

int EventCount(TComLink& link, Bytes& reply)
{
    link.WriteStr(std::string(1, EventCountCommand.Letter));
    return link.ReadStr(reply);
}

void ClearEvents(TComLink& link)
{
    link.WriteStr(std::string(1, ClearEventsCommand.Letter));
}

int EventDump(TComLink& link)
{
    link.WriteStr(std::string(1, EventDumpCommand.Letter));
    // 255 records of 12 bytes make 3060, more than one ReadStr asks for.
    return link.ReadBulk();
}

}  // namespace io6
