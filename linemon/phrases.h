// The fixed phrases the monitor's meanings are made of, each with %1, %2 …
// where a number, bytes, a name from the program's tables or another phrase
// goes. The files (the --line-log file, a saved file) get them in English as
// they stand (Say); the Line window finds each part of a meaning among them
// again (Phrases) and says it in the user's language. The marks are what the
// translation tools look for; linemon itself has no Qt.
//
// A new text: a constant here, in Phrases() (phrases.cpp), made with Say
// where the meaning is built; `update_translations` then brings it into
// i18n/velmar_ru.ts for its Russian.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#ifndef QT_TRANSLATE_NOOP
// The scope is dropped and x stays a plain literal, so the constants are fixed at compile time.
// The macro marks the text and translates nothing itself.
#define QT_TRANSLATE_NOOP(scope, x) x  // as Qt defines it, so either may come first
#endif

namespace linemon {

namespace phrase {

// --- joined parts: a name from the tables and what follows it ---
inline constexpr const char* Named = QT_TRANSLATE_NOOP("LineMeaning", "%1: %2");
// Apart from Named, so that a name with nothing after it leaves no space behind the colon.
inline constexpr const char* NamedEmpty = QT_TRANSLATE_NOOP("LineMeaning", "%1:");
// "a", "b" and "c" give "a: b (c)". That text fits Named as well, with "b (c)" as its second part,
// so taking a meaning apart can have more than one answer.
inline constexpr const char* NamedValue = QT_TRANSLATE_NOOP("LineMeaning", "%1: %2 (%3)");
// Say goes by the number of a mark, not its place, so a translation may put %2 before %1.
inline constexpr const char* NamedTo = QT_TRANSLATE_NOOP("LineMeaning", "%1 to %2");

// --- how a read or a write ended ---
inline constexpr const char* AllAsked = QT_TRANSLATE_NOOP("LineMeaning", "all %1 bytes asked for came");
// The read ended by a gap after bytes had come. The two total time-out phrases below are for the
// overall limit instead.
inline constexpr const char* EndSilence = QT_TRANSLATE_NOOP("LineMeaning", "end: %1 ms of silence after the last byte");
// The limit cut off bytes that were still coming, so what was read may be only the start of a
// message.
inline constexpr const char* EndTotalWhileBytes =
    QT_TRANSLATE_NOOP("LineMeaning", "end: the total time-out ran out after %1 ms while bytes still came");
inline constexpr const char* TotalSilent = QT_TRANSLATE_NOOP("LineMeaning", "total time-out: silent for %1 ms");
// The loss phrases come with and without a reason, so an unknown reason leaves no empty brackets.
inline constexpr const char* PortLost = QT_TRANSLATE_NOOP("LineMeaning", "the port was lost");
inline constexpr const char* PortLostWhy = QT_TRANSLATE_NOOP("LineMeaning", "the port was lost (%1)");
// Unlike PortLost, this tells of a loss that came before the call, which therefore moved nothing.
inline constexpr const char* LostNothingRead =
    QT_TRANSLATE_NOOP("LineMeaning", "the port is lost: nothing was read until it is opened again");
inline constexpr const char* NoPortRead = QT_TRANSLATE_NOOP("LineMeaning", "no port open: nothing was read");
// The part comes before the whole: "3" and "8" give "write time-out: 3 of 8 bytes left the line".
// Swapped counts would still read as a sentence, so the order needs care.
inline constexpr const char* WriteTimeOut = QT_TRANSLATE_NOOP("LineMeaning", "write time-out: %1 of %2 bytes left the line");
inline constexpr const char* LostWritten = QT_TRANSLATE_NOOP("LineMeaning", "the port was lost: %1 of %2 bytes written");
// The reason is put last as %3, so both counts keep the numbers they have in LostWritten.
inline constexpr const char* LostWrittenWhy =
    QT_TRANSLATE_NOOP("LineMeaning", "the port was lost: %1 of %2 bytes written (%3)");
inline constexpr const char* LostNothingWritten =
    QT_TRANSLATE_NOOP("LineMeaning", "the port is lost: nothing was written until it is opened again");
inline constexpr const char* NoPortWritten = QT_TRANSLATE_NOOP("LineMeaning", "no port open: nothing was written");
inline constexpr const char* ShortWrite = QT_TRANSLATE_NOOP("LineMeaning", "%1 of %2 bytes written");
inline constexpr const char* Pieces = QT_TRANSLATE_NOOP("LineMeaning", "in %1 pieces: %2");
// The plus sign is in the phrase, so the time must not bring its own: "5" and "12.5" give "5 at
// +12.5 ms".
inline constexpr const char* Piece = QT_TRANSLATE_NOOP("LineMeaning", "%1 at +%2 ms");
// Stands in front of a whole meaning, passed as %2 with its own marks already filled.
inline constexpr const char* NotKept = QT_TRANSLATE_NOOP("LineMeaning", "(%1 earlier entries not kept) %2");

// --- opening the port ---
inline constexpr const char* OpenedAt = QT_TRANSLATE_NOOP("LineMeaning", "open %1 (%2) at %3 baud: open");
// Without a device the later marks move up: the baud rate is %2 here but %3 in OpenedAt, so the
// two argument lists can't be exchanged. The failure phrases below shift in the same way.
inline constexpr const char* OpenedNoDevice = QT_TRANSLATE_NOOP("LineMeaning", "open %1 at %2 baud: open");
inline constexpr const char* OpenFailedAt = QT_TRANSLATE_NOOP("LineMeaning", "open %1 (%2) at %3 baud failed");
inline constexpr const char* OpenFailedAtWhy = QT_TRANSLATE_NOOP("LineMeaning", "open %1 (%2) at %3 baud failed: %4");
inline constexpr const char* OpenFailedWhy = QT_TRANSLATE_NOOP("LineMeaning", "open %1 at %2 baud failed: %3");
// %1 stands twice but takes one argument: "COM3" and "9600" give "open COM3 at 9600 baud failed:
// COM3 leads to no device".
inline constexpr const char* OpenLeadsNowhere =
    QT_TRANSLATE_NOOP("LineMeaning", "open %1 at %2 baud failed: %1 leads to no device");

// --- Modbus RTU ---
inline constexpr const char* CrcGood = QT_TRANSLATE_NOOP("LineMeaning", "CRC good");
// Each CRC is passed as two separate bytes, the one that came before the one expected: "31", "CA",
// "30", "CA" give "CRC bad: came 31 CA, expected 30 CA".
inline constexpr const char* CrcBad = QT_TRANSLATE_NOOP("LineMeaning", "CRC bad: came %1 %2, expected %3 %4");
// The function names have no marks and fit as %1 of OtherAt: with "1", "0000", "0008" and "17"
// this one gives "read coils (function 1), fields 0x0000 0x0008 at address 17".
inline constexpr const char* ReadCoils = QT_TRANSLATE_NOOP("LineMeaning", "read coils");
inline constexpr const char* ReadDiscrete = QT_TRANSLATE_NOOP("LineMeaning", "read discrete inputs");
inline constexpr const char* ReadHolding = QT_TRANSLATE_NOOP("LineMeaning", "read holding registers");
inline constexpr const char* ReadInput = QT_TRANSLATE_NOOP("LineMeaning", "read input registers");
inline constexpr const char* WriteCoil = QT_TRANSLATE_NOOP("LineMeaning", "write single coil");
inline constexpr const char* WriteRegister = QT_TRANSLATE_NOOP("LineMeaning", "write single register");
inline constexpr const char* WriteCoils = QT_TRANSLATE_NOOP("LineMeaning", "write multiple coils");
inline constexpr const char* WriteRegisters = QT_TRANSLATE_NOOP("LineMeaning", "write multiple registers");
inline constexpr const char* Function = QT_TRANSLATE_NOOP("LineMeaning", "function");
// The exception texts fit the brackets of Exception: "2", "illegal data address", "17", "4" give
// "exception 2 (illegal data address) from address 17 to function 4".
inline constexpr const char* IllegalFunction = QT_TRANSLATE_NOOP("LineMeaning", "illegal function");
inline constexpr const char* IllegalAddress = QT_TRANSLATE_NOOP("LineMeaning", "illegal data address");
inline constexpr const char* IllegalValue = QT_TRANSLATE_NOOP("LineMeaning", "illegal data value");
inline constexpr const char* DeviceFailure = QT_TRANSLATE_NOOP("LineMeaning", "server device failure");
inline constexpr const char* Acknowledge = QT_TRANSLATE_NOOP("LineMeaning", "acknowledge");
inline constexpr const char* DeviceBusy = QT_TRANSLATE_NOOP("LineMeaning", "server device busy");
inline constexpr const char* ParityError = QT_TRANSLATE_NOOP("LineMeaning", "memory parity error");
inline constexpr const char* GatewayPath = QT_TRANSLATE_NOOP("LineMeaning", "gateway path unavailable");
inline constexpr const char* GatewayTarget = QT_TRANSLATE_NOOP("LineMeaning", "gateway target device failed to respond");
// Keeps those brackets filled for a code that has no text of its own.
inline constexpr const char* UnknownException = QT_TRANSLATE_NOOP("LineMeaning", "unknown exception code");
inline constexpr const char* NothingToWrite = QT_TRANSLATE_NOOP("LineMeaning", "nothing to write");
// Eight bytes are the address, the function, two fields of 16 bits and a CRC of two bytes. %1 is
// the length found instead.
inline constexpr const char* NotAFrame = QT_TRANSLATE_NOOP("LineMeaning", "not a request frame of 8 bytes: %1 bytes");
inline constexpr const char* ReadAt = QT_TRANSLATE_NOOP("LineMeaning", "read %1 input registers from 0x%2 at address %3");
// The count stays a mark even for one register, so both forms take the same arguments in the same
// order.
inline constexpr const char* ReadOneAt = QT_TRANSLATE_NOOP("LineMeaning", "read %1 input register from 0x%2 at address %3");
// A Modbus broadcast goes to address 0, and devices don't reply to it. The address is not passed,
// which leaves two arguments instead of three.
inline constexpr const char* ReadAll =
    QT_TRANSLATE_NOOP("LineMeaning", "read %1 input registers from 0x%2 to all (broadcast: no device answers)");
inline constexpr const char* ReadOneAll =
    QT_TRANSLATE_NOOP("LineMeaning", "read %1 input register from 0x%2 to all (broadcast: no device answers)");
// The value comes before the register, the reverse of WriteReply: "5", "3003", "17" give "write 5
// to register 0x3003 at address 17".
inline constexpr const char* WriteAt = QT_TRANSLATE_NOOP("LineMeaning", "write %1 to register 0x%2 at address %3");
inline constexpr const char* WriteAll =
    QT_TRANSLATE_NOOP("LineMeaning", "write %1 to register 0x%2 to all (broadcast: no device answers)");
// The two fields are shown as raw hex, because what they mean depends on the function.
inline constexpr const char* OtherAt = QT_TRANSLATE_NOOP("LineMeaning", "%1 (function %2), fields 0x%3 0x%4 at address %5");
inline constexpr const char* OtherAll =
    QT_TRANSLATE_NOOP("LineMeaning", "%1 (function %2), fields 0x%3 0x%4 to all (broadcast: no device answers)");
// Reports the silence without judging it. NothingAfterBroadcast says the silence is right, NoReply
// that an answer is missing.
inline constexpr const char* NothingCame = QT_TRANSLATE_NOOP("LineMeaning", "nothing came");
inline constexpr const char* NothingAfterBroadcast = QT_TRANSLATE_NOOP("LineMeaning", "nothing came (a broadcast has no reply)");
inline constexpr const char* NoReply = QT_TRANSLATE_NOOP("LineMeaning", "no reply");
inline constexpr const char* AfterBroadcast = QT_TRANSLATE_NOOP("LineMeaning", "%1 bytes after a broadcast, which has no reply");
// Counts bytes in front of the reply, while MoreAfter counts those behind it.
inline constexpr const char* Stray = QT_TRANSLATE_NOOP("LineMeaning", "%1 stray bytes before the reply");
// Here the bytes ahead of the reply are known to be the request itself, so they are not counted as
// stray.
inline constexpr const char* EchoedRequest =
    QT_TRANSLATE_NOOP("LineMeaning", "the request sent came back in front of the reply");
// "Com" is in the phrase, so %1 is the bare number: "3" gives Com3.
inline constexpr const char* EchoSeems = QT_TRANSLATE_NOOP("LineMeaning",
    "this converter seems to echo what is sent: turn on echo removal for Com%1 in Ports…");
inline constexpr const char* EchoAsSent = QT_TRANSLATE_NOOP("LineMeaning", "echo as sent");
// The arguments are the position, the byte received and the byte sent: "2", "41", "40" give "echo
// fault: byte 2 came back as 41, 40 was sent".
inline constexpr const char* EchoByteWrong =
    QT_TRANSLATE_NOOP("LineMeaning", "echo fault: byte %1 came back as %2, %3 was sent");
inline constexpr const char* EchoNone = QT_TRANSLATE_NOOP("LineMeaning", "echo fault: none of the %1 bytes sent came back");
// The count that came back goes first, the count sent second. EchoNone covers the case where the
// first would be 0.
inline constexpr const char* EchoPart = QT_TRANSLATE_NOOP("LineMeaning", "echo fault: %1 of the %2 bytes sent came back");
inline constexpr const char* OpenEchoRemoval = QT_TRANSLATE_NOOP("LineMeaning", "each write's echo is read back and checked");
inline constexpr const char* OpenCameBack = QT_TRANSLATE_NOOP("LineMeaning", "the port came back after it was lost");
// Needs a known frame length for %2. NoFrame gives only the number of bytes, for data not
// recognised as a frame.
inline constexpr const char* HalfFrame = QT_TRANSLATE_NOOP("LineMeaning", "half a frame: %1 of %2 bytes");
inline constexpr const char* NoFrame = QT_TRANSLATE_NOOP("LineMeaning", "no Modbus frame: %1 bytes");
// What came goes first, what was asked second, and OtherFunction keeps the same order.
inline constexpr const char* OtherAddress = QT_TRANSLATE_NOOP("LineMeaning", "address %1, the request asked %2");
inline constexpr const char* OtherFunction = QT_TRANSLATE_NOOP("LineMeaning", "function %1, the request was %2");
// %1 takes a description already made, so a frame that fits no request is still explained.
inline constexpr const char* AnswersNone = QT_TRANSLATE_NOOP("LineMeaning", "answers no request: %1");
// On the line an exception reply carries the function with its top bit set, 0x84 for function 4.
inline constexpr const char* Exception = QT_TRANSLATE_NOOP("LineMeaning", "exception %1 (%2) from address %3 to function %4");
// A device accepts a Modbus single write by sending the same frame back. This is its answer, not
// the converter's echo that EchoAsSent speaks of.
inline constexpr const char* Echo = QT_TRANSLATE_NOOP("LineMeaning", "echo of the write: accepted");
inline constexpr const char* WriteReply = QT_TRANSLATE_NOOP("LineMeaning", "write reply: register 0x%1 = %2");
// Register and value are those of the reply. The request's own are not repeated here.
inline constexpr const char* WriteReplyDiffers =
    QT_TRANSLATE_NOOP("LineMeaning", "write reply: register 0x%1 = %2 (differs from the request)");
inline constexpr const char* OtherReply = QT_TRANSLATE_NOOP("LineMeaning", "%1 (function %2), %3 bytes");
// %3 takes the reading of the reply itself: "5", "17", "CRC good" give "reply from address 5 to a
// request for 17: CRC good".
inline constexpr const char* WrongAddress = QT_TRANSLATE_NOOP("LineMeaning", "reply from address %1 to a request for %2: %3");
inline constexpr const char* WrongFunction = QT_TRANSLATE_NOOP("LineMeaning", "function %1 in reply to function %2: %3");
inline constexpr const char* MoreAfter = QT_TRANSLATE_NOOP("LineMeaning", "%1 more bytes after the reply belong to no request");
// There is no space before %2, so the list must bring its own: " 5 7" gives "2 registers: 5 7".
inline constexpr const char* Registers = QT_TRANSLATE_NOOP("LineMeaning", "%1 registers:%2");
inline constexpr const char* Register = QT_TRANSLATE_NOOP("LineMeaning", "%1 register:%2");
// The first register takes %2 and moves the list to %3.
inline constexpr const char* RegistersFrom = QT_TRANSLATE_NOOP("LineMeaning", "%1 registers from 0x%2:%3");
inline constexpr const char* RegisterFrom = QT_TRANSLATE_NOOP("LineMeaning", "%1 register from 0x%2:%3");
// The units differ: a register holds two bytes, so 3 registers asked for would need 6 data bytes.
inline constexpr const char* DataBytes = QT_TRANSLATE_NOOP("LineMeaning", "%1 (%2 data bytes; %3 registers were asked)");

// --- letter commands ---
inline constexpr const char* WornClock = QT_TRANSLATE_NOOP("LineMeaning", "%1 (digits above 9: worn clock bytes)");
// The quotes are in the phrase, so %2 is passed bare.
inline constexpr const char* SoFar = QT_TRANSLATE_NOOP("LineMeaning", "%1: \"%2\" so far");
// Number, name, then text. Field has no name, so its text moves up to %3.
inline constexpr const char* FieldNamed = QT_TRANSLATE_NOOP("LineMeaning", "%1, field %2 (%3): \"%4\"");
inline constexpr const char* Field = QT_TRANSLATE_NOOP("LineMeaning", "%1, field %2: \"%3\"");
// The count found goes before the count expected, behind a description passed as %1.
inline constexpr const char* FieldCount = QT_TRANSLATE_NOOP("LineMeaning", "%1 (%2 fields, %3 expected)");
inline constexpr const char* PartSoFar = QT_TRANSLATE_NOOP("LineMeaning", "%1: %2 of %3 bytes so far");
// %2 names what stood where the CR was due.
inline constexpr const char* EndedBy = QT_TRANSLATE_NOOP("LineMeaning", "%1, ended by %2 instead of CR");
inline constexpr const char* MoreNoRequest = QT_TRANSLATE_NOOP("LineMeaning", "%1; %2 more bytes belong to no request");
inline constexpr const char* NotACommand = QT_TRANSLATE_NOOP("LineMeaning", "%1: not a command of this program");
inline constexpr const char* NotACommandMore =
    QT_TRANSLATE_NOOP("LineMeaning", "%1: not a command of this program (+ %2 bytes)");
// For a letter with two uses: both readings are given instead of choosing one.
inline constexpr const char* TwoUses = QT_TRANSLATE_NOOP("LineMeaning", "'%1': %2, or %3");
inline constexpr const char* AnswersNoRequest = QT_TRANSLATE_NOOP("LineMeaning", "%1 bytes that answer no request");
inline constexpr const char* NoneExpected = QT_TRANSLATE_NOOP("LineMeaning", "nothing came (none expected)");
// Like AfterBroadcast, but the request has no reply for a reason other than being sent to all.
inline constexpr const char* NoReplyExpected = QT_TRANSLATE_NOOP("LineMeaning", "%1 bytes after a request that has no reply");
inline constexpr const char* NoAnswer = QT_TRANSLATE_NOOP("LineMeaning", "%1: no answer");
inline constexpr const char* Terminal = QT_TRANSLATE_NOOP("LineMeaning", "%1 answered: a terminal (%2)");
inline constexpr const char* NotTerminal =
    QT_TRANSLATE_NOOP("LineMeaning", "%1 answered by a device that is not the terminal: first byte %2");
inline constexpr const char* NamedNoReply = QT_TRANSLATE_NOOP("LineMeaning", "%1: no reply");
// The count announced nothing, so an empty reply agrees with it. NamedNothingCame makes no such
// claim.
inline constexpr const char* EmptyAsCounted = QT_TRANSLATE_NOOP("LineMeaning", "%1: nothing, as the event count said");
inline constexpr const char* NamedNothingCame = QT_TRANSLATE_NOOP("LineMeaning", "%1: nothing came");
// For a count that needs showing beside what came. AsCounted is the form for agreement.
inline constexpr const char* CountSaid = QT_TRANSLATE_NOOP("LineMeaning", "%1; the event count said %2");
// Only whole records count: 37 bytes in records of 16 are 2 records, with 5 bytes left for
// CutRecord.
inline constexpr const char* Records = QT_TRANSLATE_NOOP("LineMeaning", "%1: %2 records of %3 bytes");
inline constexpr const char* Record = QT_TRANSLATE_NOOP("LineMeaning", "%1: %2 record of %3 bytes");
inline constexpr const char* CutRecord = QT_TRANSLATE_NOOP("LineMeaning", "%1 and %2 bytes of a cut record");
inline constexpr const char* AsCounted = QT_TRANSLATE_NOOP("LineMeaning", "%1, as the event count said");
// Warns that the values on show are old, since this request brought none.
inline constexpr const char* EarlierLeft =
    QT_TRANSLATE_NOOP("LineMeaning", "%1: no reply; the program shows what an earlier reply left");
inline constexpr const char* EarlierCount =
    QT_TRANSLATE_NOOP("LineMeaning", "%1: no reply; the program takes %2 from an earlier reply");
inline constexpr const char* ShortReply = QT_TRANSLATE_NOOP("LineMeaning", "a short reply");
// With 5 of 8 bytes, the last 3 shown are from an earlier reply.
inline constexpr const char* Short =
    QT_TRANSLATE_NOOP("LineMeaning", "%1 (short: %2 of %3 bytes; the rest shows what an earlier reply left)");
// %2 is the surplus, not the length: 10 bytes for a reply of 8 give "2".
inline constexpr const char* MoreThanReply = QT_TRANSLATE_NOOP("LineMeaning", "%1; %2 more bytes than the reply has");

}  // namespace phrase

// Every phrase above, for the window to find them in a meaning.
std::span<const char* const> Phrases();

// The phrase with each %N replaced by the N-th argument, in one pass (an
// argument with "%2" in it stays as it is).
std::string Say(const char* phrase, std::initializer_list<std::string_view> args = {});

// The variable parts as the meanings write them.
std::string Num(long long n);
// Rounded, not cut: 25.36 gives "25.4".
std::string Ms1(double ms);      // "25.4"
std::string Hex2(unsigned byte);  // "0B"
// No 0x is added, because the phrases that show a register already hold it.
std::string Hex4(unsigned word);  // "3003"

}  // namespace linemon
