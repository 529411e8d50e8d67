// The terminal's letter commands shared by the event reader and the
// configuration tool, with its 7-byte BCD clock and 12-byte event record.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

#include "link.h"

namespace io6 {

// Seconds, minutes, hours, the fixed byte 1, day, month, year of the century.
using ClockRecord = std::array<uint8_t, 7>;

// One stored event: bytes 0..6 the time as in ClockRecord, byte 7 the kind
// (0: A, else D), bytes 8..9 the identifier and 10..11 the value, low byte first.
struct EventRecord {
    std::array<uint8_t, 12> Bytes{};

    static EventRecord From(const uint8_t* twelve);
    bool KindA() const { return Bytes[7] == 0; }
    uint16_t Identifier() const { return uint16_t(Bytes[8] | (Bytes[9] << 8)); }
    uint16_t Value() const { return uint16_t(Bytes[10] | (Bytes[11] << 8)); }
};
constexpr int EventRecordSize = 12;

// The date-time text of a moment as the programs form it:
// "DD.MM.YYYY H:MM:SS", the hour without a leading zero (18 or 19 characters).
std::string DateTimeText(const std::tm& moment);

// The clock record from that text, digits taken at fixed character positions.
ClockRecord EncodeClock(const std::string& dateTimeText);
// The clock record of a moment (the BCD of its fields).
ClockRecord EncodeClock(const std::tm& moment);

// The computer's local date and time now.
std::tm LocalNow();

// "Time : " and the seven groups, seconds first, as the event reader shows a clock.
std::string ClockText(const uint8_t* seven);

// The letters.
constexpr char ProbeLetter = 't';
constexpr char SetClockLetter = 'i';
constexpr char ReadClockLetter = 'u';
constexpr char EventCountLetter = 'q';
constexpr char ClearEventsLetter = 'r';
constexpr char EventDumpLetter = 'e';
constexpr uint8_t TerminalMark = '}';  // first byte of the probe's answer

enum class ProbeResult { NoReply, Terminal, WrongDevice };

// 't', then one reply; n is the number of bytes that came.
ProbeResult Probe(TComLink& link, int& n);
// TxBuf[0..6] := the clock record of moment; 'i'; WriteBuf(7). Nothing is read.
void SetClock(TComLink& link, const std::tm& moment);
// 'u' and one reply into RxBuf; returns the byte count.
int ReadClock(TComLink& link);
// 'q' and one reply; RxBuf[0] is the number of stored events. Returns the byte count.
int EventCount(TComLink& link, Bytes& reply);
// 'r'. Nothing is read.
void ClearEvents(TComLink& link);
// 'e' and one bulk reply into BulkBuf; returns the byte count.
int EventDump(TComLink& link);

}  // namespace io6
