// The terminal's letter commands: how a command is described (its letter,
// what follows it, what comes back), the six that the event reader and the
// configuration tool both send, and the terminal's 7-byte BCD clock and
// 12-byte event record. The configuration tool's own commands are described
// the same way in velmar_set/commands.h; the programs build their requests
// from these descriptions, the simulator answers by them and the line
// monitor names the traffic by them.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>

#include "link.h"

namespace io6 {

// Seconds, minutes, hours, the fixed byte 1, day, month, year of the century.
using ClockRecord = std::array<uint8_t, 7>;

// One stored event: bytes 0..6 the time as in ClockRecord, byte 7 the kind
// (0: A, else D), bytes 8..9 the identifier and 10..11 the value, low byte first.
constexpr int EventRecordSize = 12;
struct EventRecord {
    std::array<uint8_t, EventRecordSize> Bytes{};

    static EventRecord From(const uint8_t* twelve);
    bool KindA() const { return Bytes[7] == 0; }
    uint16_t Identifier() const { return uint16_t(Bytes[8] | (Bytes[9] << 8)); }
    uint16_t Value() const { return uint16_t(Bytes[10] | (Bytes[11] << 8)); }
};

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

// --- describing a letter command ---------------------------------------------------

// What follows the letter, written straight after it.
enum class LetterData : uint8_t {
    None,     // the letter alone
    Byte,     // one byte, a number
    Bytes,    // DataSize bytes, each a number
    Word,     // a 16-bit number, low byte first
    Codes,    // 12-bit codes, each low byte first, then DataEnd: DataSize bytes in all
    Clock,    // a ClockRecord
    Fields,   // texts, each ended by FieldEnd, the whole ended by DataEnd
};
constexpr char FieldEnd = '\t';
constexpr char DataEnd = '\r';

// What the terminal answers, read with one ReadStr (ReadBulk for Records).
enum class LetterReply : uint8_t {
    None,      // nothing is read
    Probe,     // any bytes; a terminal's first byte is TerminalMark
    ByteList,  // any number of bytes, each a number
    Byte,      // one byte, a number
    Count,     // one byte: how many records the next dump holds
    Words,     // ReplySize bytes of 16-bit numbers, low byte first
    Clock,     // a ClockRecord
    Records,   // records of ReplySize bytes back to back, as many as the count said
};

// One command. A letter with two uses has two: one alone and one with data.
struct LetterCommand {
    char Letter = 0;
    // The letter alone as the line monitor names it; for a command with data,
    // what it waits for.
    const char* What = "";
    LetterData Data = LetterData::None;
    int DataSize = 0;                  // bytes after the letter (Fields: up to DataEnd, so 0)
    const char* DataName = nullptr;    // the request with its data: "write the delays"
    const char* DataPart = nullptr;    // Fields while they still come, when not DataName
    std::span<const char* const> FieldNames = {};  // Codes and Fields, in order
    // What a Byte's value means ("19200 baud"); empty for nothing known.
    std::string (*ValueName)(int value) = nullptr;
    LetterReply Reply = LetterReply::None;
    int ReplySize = 0;                 // bytes of a fixed reply; of one record
    const char* ReplyName = nullptr;   // "4 mA points"
};

// 16-bit numbers of a Words reply.
constexpr int ReplyWords(const LetterCommand& c)
{
    return c.ReplySize / 2;
}

// --- the six shared commands -----------------------------------------------------

constexpr uint8_t TerminalMark = '}';  // first byte of the probe's answer

inline constexpr LetterCommand ProbeCommand{
    .Letter = 't', .What = "probe: is a terminal there?", .Reply = LetterReply::Probe, .ReplyName = "probe"};
inline constexpr LetterCommand SetClockCommand{.Letter = 'i',
                                               .What = "set-clock: the clock follows",
                                               .Data = LetterData::Clock,
                                               .DataSize = int(std::tuple_size_v<ClockRecord>),
                                               .DataName = "set-clock"};
inline constexpr LetterCommand ReadClockCommand{.Letter = 'u',
                                                .What = "read-clock",
                                                .Reply = LetterReply::Clock,
                                                .ReplySize = int(std::tuple_size_v<ClockRecord>),
                                                .ReplyName = "clock"};
inline constexpr LetterCommand EventCountCommand{
    .Letter = 'q', .What = "event-count", .Reply = LetterReply::Count, .ReplySize = 1, .ReplyName = "event count"};
inline constexpr LetterCommand ClearEventsCommand{.Letter = 'r',
                                                  .What = "clear-events: the terminal's log is cleared (no reply)"};
inline constexpr LetterCommand EventDumpCommand{.Letter = 'e',
                                                .What = "event-dump",
                                                .Reply = LetterReply::Records,
                                                .ReplySize = EventRecordSize,
                                                .ReplyName = "event-dump"};

inline constexpr std::array<LetterCommand, 6> TerminalCommands{
    ProbeCommand, SetClockCommand, ReadClockCommand, EventCountCommand, ClearEventsCommand, EventDumpCommand};

enum class ProbeResult { NoReply, Terminal, WrongDevice };

// The probe, then one reply; n is the number of bytes that came.
ProbeResult Probe(TComLink& link, int& n);
// TxBuf[0..6] := the clock record of moment; the letter; WriteBuf(7). Nothing is read.
void SetClock(TComLink& link, const std::tm& moment);
// The letter and one reply into RxBuf; returns the byte count.
int ReadClock(TComLink& link);
// The letter and one reply; RxBuf[0] is the number of stored events. Returns the byte count.
int EventCount(TComLink& link, Bytes& reply);
// The letter. Nothing is read.
void ClearEvents(TComLink& link);
// The letter and one bulk reply into BulkBuf; returns the byte count.
int EventDump(TComLink& link);

}  // namespace io6
