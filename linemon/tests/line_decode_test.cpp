// The line view's reading of the traffic: for each program, byte sequences
// as the link records them and what a technician is told they mean; then the
// log line and CSV formats.
#include "line_decode.h"

#include <gtest/gtest.h>

#include "device_maps.h"
#include "line_sessions.h"
#include "terminal_set.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using io6::LineDir;
using io6::LineEnd;
using io6::LineEntry;

using line_sessions::B;
using line_sessions::Frame;
using line_sessions::kMs;

// One step of a sequence: a write or a read at a time in ms since the open.
struct Step {
    LineDir Dir;
    std::string Bytes;
    // Fractions matter: one byte written at 0 drains at 1 ms, so a write at 1.1 follows it by 0.1
    // ms and is read as the rest of the same request.
    double AtMs;
    // What the row's meaning begins with (whole items, before the end note),
    // and whether it counts as an error. Empty: not looked at.
    std::string Meaning;
    // Compared only when Meaning is given; a step without one is decoded for its effect on later
    // steps and this flag is ignored.
    bool Error = false;
};

// A write by the program. The defaults let a sequence set up a request without saying what its row
// reads.
Step Tx(std::string bytes, double atMs, std::string meaning = {}, bool error = false)
{
    return {LineDir::Tx, std::move(bytes), atMs, std::move(meaning), error};
}

// A read by the program. Empty bytes stand for a read that ran to its total time-out.
Step Rx(std::string bytes, double atMs, std::string meaning = {}, bool error = false)
{
    return {LineDir::Rx, std::move(bytes), atMs, std::move(meaning), error};
}

// The entry the link would record: a write drains at one byte a ms; a read
// ends 25 ms after its last byte, or after 768 ms with nothing.
LineEntry Entry(const Step& s, uint64_t seq)
{
    // An entry without bytes keeps the default FirstNs and LastNs, so it carries no byte times,
    // only a start and an end.
    LineEntry e;
    e.Seq = seq;
    e.Dir = s.Dir;
    e.Bytes = s.Bytes;
    // Steps count in ms, entries in ns: a step at 1.5 starts at 1,500,000 ns.
    const int64_t at = int64_t(s.AtMs * kMs);
    const int n = int(s.Bytes.size());
    e.StartNs = at;
    if (s.Dir == LineDir::Tx) {
        e.Op = "WriteStr";
        // A whole write. Tests of failed writes lower Result afterwards and leave Requested, so
        // the row can say "3 of 8 bytes".
        e.Requested = e.Result = n;
        e.End = LineEnd::Complete;
        if (n) {
            e.FirstNs = at;
            // The end of the last byte, not its start: eight bytes written at 12 ms give 20 ms,
            // the point from which the next silence is counted.
            e.LastNs = at + n * kMs;
        }
        e.EndNs = at + n * kMs;
    } else {
        e.Op = "ReadStr";
        // The same 255 whatever the reply's length, so a read made here ends by silence; a test
        // that wants a full read passes 255 bytes and sets End itself.
        e.Requested = 255;
        e.Result = n;
        if (n) {
            e.FirstNs = at;
            e.LastNs = at + n * kMs;
            // One piece, at offset 0. The test of a split reply replaces this list with its own
            // pairs of offset and time.
            e.Pieces.push_back({0, at});
            e.End = LineEnd::Interval;
            // A 7-byte reply at 10 ms has its last byte at 17 ms, and the read returns at 42 ms.
            e.EndNs = e.LastNs + 25 * kMs;
        } else {
            e.End = LineEnd::Total;
            // The total time runs from the start of the read, since no byte came to count from.
            e.EndNs = at + 768 * kMs;
        }
    }
    return e;
}

// The meaning begins with the expected items: the text then either ends or
// goes on with the next item.
::testing::AssertionResult BeginsWith(const std::string& meaning, const std::string& expected)
{
    // The separator is 4 bytes in UTF-8 (space, C2, B7, space), hence the count given to compare.
    // Asking for it after the match stops a longer number from passing: "event count: 5" does not
    // accept "event count: 50". A meaning shorter than the expected text fails the first compare.
    if (meaning.compare(0, expected.size(), expected) == 0 &&
        (meaning.size() == expected.size() || meaning.compare(expected.size(), 4, " · ") == 0))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "meaning \"" << meaning << "\"\n  expected to begin with \"" << expected
                                         << "\"";
}

// Each program's tables, as it hands them to its monitor.
linemon::Protocol EventReader()
{
    // No command table is passed, so only the built-in letters are known; the configuration tool's
    // ']' or 'y' is an error here.
    return linemon::Protocol::Terminal();
}
linemon::Protocol ConfigurationTool()
{
    // The command table adds this tool's own letters: 'y' reads the address and delay block here
    // and is an error for the event reader.
    return linemon::Protocol::Terminal(protocols::terminal_set::Commands);
}
linemon::Protocol CardReader()
{
    // The map names requests by address and count: 16 registers from 0x4000 are "buffer of card
    // 1", while the reply to a read of 2 registers from the same place stays a plain list.
    return linemon::Protocol::ModbusMaster(&linemon::CardLineMap());
}
linemon::Protocol SensorTool()
{
    // Framing and CRC check are those of the card reader; only the map differs, so a request
    // outside it still reads as plain Modbus.
    return linemon::Protocol::ModbusMaster(&linemon::SensorLineMap());
}

// One conversation with a device, played in order into one decoder. Order and times are part of
// the case: later steps rest on what earlier ones left, such as an event count or an open request.
struct Sequence {
    const char* Name;
    linemon::Protocol Protocol;
    std::vector<Step> Steps;
};

// googletest finds this by argument-dependent lookup and prints the name for a failed parameter,
// in place of a raw dump of the struct's bytes.
void PrintTo(const Sequence& s, std::ostream* os)
{
    *os << s.Name;
}

class Decodes : public ::testing::TestWithParam<Sequence> {};

// Plays a sequence through the decoder and compares the rows whose step gives a meaning. The end
// note that follows the items is left to the tests further down.
TEST_P(Decodes, EachEntryAsATechnicianReadsIt)
{
    const Sequence& seq = GetParam();
    // One decoder for the whole sequence, since a reply is read against the request before it, and
    // a new one per sequence, so that nothing carries over to the next.
    linemon::LineDecoder d(seq.Protocol);
    uint64_t n = 0;
    for (const Step& s : seq.Steps) {
        // Numbers run 1, 2, 3 without a gap: a jump would make the decoder report entries not kept
        // and forget the open request. Decoding comes before the check for an empty Meaning, so
        // set-up steps still take effect.
        const linemon::LineRow row = d.Decode(Entry(s, ++n));
        if (s.Meaning.empty())
            continue;
        // Puts the step, counted from 1, into a failure message; the two checks below are the same
        // lines for each step and would not tell which one failed.
        SCOPED_TRACE("step " + std::to_string(n));
        EXPECT_TRUE(BeginsWith(row.Meaning, s.Meaning));
        EXPECT_EQ(row.Error, s.Error) << row.Meaning;
    }
}

// Windows-1251 "Метан" and "%НКПР", as the table file holds them.
const std::string kMetan = "\xCC\xE5\xF2\xE0\xED";
// With its tab each of the two names is 6 bytes, so 6 ms on the line, and the times of the upload
// row are built on that. The row shows them converted to UTF-8.
const std::string kNkpr = "%\xCD\xCA\xCF\xD0";

// The clock is packed decimal, seconds first: 45 30 12 01 25 12 23 is 12:30:45 on 25.12.23, the
// fourth byte standing apart as 1. A nibble above 9 prints as its own number, so 0x1F gives 115. A
// dump is cut into 12-byte records and held against the last count: 60 bytes are 5 records, 50 are
// 4 and 2 left over. When a count does not come, the earlier 7 stays in force, so 84 bytes still
// match. A read uses up its request: after 'r' the first stray bytes are tied to it, the next ones
// to nothing.
INSTANTIATE_TEST_SUITE_P(
    EventReader, Decodes,
    ::testing::Values(
        Sequence{"ProbeThreeWays", EventReader(),
                 {Tx("t", 0, "probe: is a terminal there?"), Rx("}", 10, "probe answered: a terminal ('}')"),
                  Tx("t", 100), Rx("x}", 110, "probe answered by a device that is not the terminal: first byte 'x'", true),
                  Tx("t", 200), Rx("", 201, "probe: no answer", true)}},
        Sequence{"TheLetterHandedBackInFrontOfTheReply", EventReader(),
                 {Tx("t", 0),
                  Rx("t}", 10,
                     "the request sent came back in front of the reply · this converter seems to echo what is sent: "
                     "turn on echo removal for Com1 in Ports…",
                     true),
                  Tx("q", 100), Rx("q\x05", 110, "the request sent came back in front of the reply", true),
                  Tx("q", 200), Rx("q", 210)}},
        Sequence{"SetClockIsTheLetterAndItsClock", EventReader(),
                 {Tx("i", 0, "set-clock: the clock follows"),
                  Tx(B({0x07, 0x05, 0x09, 0x01, 0x25, 0x12, 0x23}), 1.5,
                     "set-clock to 9:05:07 25.12.23 (Time : 07 05 09 1 25 12 23)")}},
        Sequence{"ReadClockWholeShortAndWorn", EventReader(),
                 {Tx("u", 0, "read-clock"),
                  Rx(B({0x45, 0x30, 0x12, 0x01, 0x25, 0x12, 0x23}), 5,
                     "clock: 12:30:45 25.12.23 (Time : 45 30 12 1 25 12 23)"),
                  Tx("u", 100), Rx(B({0x45, 0x30, 0x12}), 105,
                                   "clock: a short reply (short: 3 of 7 bytes; the rest shows what an earlier reply left)", true),
                  Tx("u", 200), Rx(B({0x1F, 0, 0, 0, 0, 0, 0}), 205,
                                   "clock: Time : 115 00 00 0 00 00 00 (digits above 9: worn clock bytes)")}},
        Sequence{"DumpCheckedAgainstTheCount", EventReader(),
                 {Tx("q", 0, "event-count"), Rx(B({5}), 5, "event count: 5"), Tx("e", 100, "event-dump"),
                  Rx(std::string(60, '\x11'), 105, "event-dump: 5 records of 12 bytes, as the event count said"),
                  Tx("q", 1000), Rx(B({5}), 1005), Tx("e", 1100),
                  Rx(std::string(50, '\x11'), 1105,
                     "event-dump: 4 records of 12 bytes and 2 bytes of a cut record; the event count said 5", true)}},
        Sequence{"ACountThatDidNotComeIsTheOldByte", EventReader(),
                 {Tx("q", 0), Rx(B({7}), 5), Tx("q", 100),
                  Rx("", 105, "event count: no reply; the program takes 7 from an earlier reply", true), Tx("e", 1000),
                  Rx(std::string(84, '\x11'), 1005, "event-dump: 7 records of 12 bytes, as the event count said")}},
        Sequence{"AnEmptyLogGivesAnEmptyDump", EventReader(),
                 {Tx("q", 0), Rx(B({0}), 5, "event count: 0"), Tx("e", 100),
                  Rx("", 105, "event-dump: nothing, as the event count said"), Tx("q", 1000), Rx(B({2}), 1005),
                  Tx("e", 1100), Rx("", 1105, "event-dump: nothing came; the event count said 2", true)}},
        Sequence{"ClearHasNoReplyAndStrayBytesAreNamed", EventReader(),
                 {Tx("r", 0, "clear-events: the terminal's log is cleared (no reply)"),
                  Rx("ab", 50, "2 bytes after a request that has no reply", true),
                  Rx("cd", 150, "2 bytes that answer no request", true), Tx("r", 300), Rx("", 301, "nothing came (none expected)"),
                  Tx("y", 1000, "'y': not a command of this program", true)}}));

// Two-byte values are low byte first: 06 10 is 0x1006, 4102, and 232 3 is 1000. Writes 0.1 ms
// apart are one request, so 'b' and 44 set an address, while 'b' alone asks for points; 60 ms
// after '!' the ']' is a request of its own. A reply of the wrong length is still read as far as
// it goes: 1 2 gives 513, marked 2 of 6 bytes. In the upload row each field starts just after the
// last one drained (6 bytes at 1.1 end at 7.1, the next starts at 7.2) and CR closes the row.
INSTANTIATE_TEST_SUITE_P(
    ConfigurationTool, Decodes,
    ::testing::Values(
        Sequence{"LetterBServesTwice", ConfigurationTool(),
                 {Tx("b", 0, "'b': read the 20 mA points, or write the Modbus address if a byte follows"),
                  Tx(B({44}), 1.1, "write the Modbus address: 44"), Tx("b", 1000),
                  Rx(B({0x06, 0x10, 0x9C, 0x13}), 1010, "20 mA points: 4102 5020")}},
        Sequence{"ALetterAloneThenAnotherClickIsTwoRequests", ConfigurationTool(),
                 {Tx("!", 0, "write the 3d value: a byte follows (none for 0)"), Tx("]", 61, "read the B7 version"),
                  Rx(B({27}), 410, "B7 version: 27"), Tx("!", 1000), Tx(B({7}), 1001.1, "write the 3d value: 7")}},
        Sequence{"WritingCommands", ConfigurationTool(),
                 {Tx("k", 0), Tx(B({16}), 1.1, "write the rate code: 16 (19200 baud)"), Tx("}", 500),
                  Tx(B({255}), 501.1, "write the mode: 255 (Orvel)"), Tx("[", 1000),
                  Tx(B({5, 5, 5}), 1001.1, "write the delays: 5 5 5"), Tx(":", 1500),
                  Tx(B({0xE8, 0x03}), 1501.1, "write the time-out: 1000"), Tx("[", 2000),
                  Tx(B({1, 2, 3, 4}), 2001.1, "write the delays: 1 2 3; 1 more bytes belong to no request", true)}},
        Sequence{"ReadingCommands", ConfigurationTool(),
                 {Tx("y", 0, "read the address and delay block (Read Adr, Read Del)"),
                  Rx(B({1, 0, 5}), 10, "address and delay block: 1 0 5"), Tx("a", 100),
                  Rx(B({16, 39, 232, 3}), 110, "4 mA points: 10000 1000"), Tx("1", 200),
                  Rx(B({1, 2}), 210, "threshold set 1: 513 (short: 2 of 6 bytes; the rest shows what an earlier reply left)", true),
                  Tx("9", 300), Rx(B({30, 0}), 310, "time-out: 30"), Tx("#", 400), Rx(B({3}), 410, "3d value: 3"),
                  Tx("#", 500), Rx(B({3, 9}), 510, "3d value: 3; 1 more bytes than the reply has", true),
                  Tx("2", 600), Rx("", 610, "read threshold set 2: no reply; the program shows what an earlier reply left", true)}},
        Sequence{"UploadRowNamedWhole", ConfigurationTool(),
                 {Tx("g", 0, "'g': restore the default 4-20 mA points, or a gas row of the upload follows"),
                  Tx(kMetan + "\t", 1.1, "gas row, field 1 (Gas): \"Метан\""), Tx(kNkpr + "\t", 7.2),
                  Tx("100\t", 13.3), Tx("10\t", 17.4), Tx("20\t", 20.5), Tx("30\t", 23.6, "gas row, field 6 (Th3): \"30\""),
                  Tx("\r", 26.7, "gas row of the upload: Метан | %НКПР | 100 | 10 | 20 | 30"),
                  Tx("g", 500), Tx("x\t", 501.1), Tx("\r", 503.2, "gas row of the upload: x (1 fields, 6 expected)", true)}},
        Sequence{"UploadThresholdRecordAndNext", ConfigurationTool(),
                 {Tx("z", 0, "threshold record of the upload: 7 bytes follow"),
                  Tx(B({200, 0, 232, 3, 255, 15, 13}), 1.1, "threshold record: Th1 200, Th2 1000, Th3 4095"),
                  Tx(">", 8.2, "'>': next step of the upload (alone: its end)"), Tx("z", 500),
                  Tx(B({200, 0, 232, 3, 255, 15, 10}), 501.1,
                     "threshold record: Th1 200, Th2 1000, Th3 4095, ended by 0x0A instead of CR", true)}},
        Sequence{"BytesLeftFromTheUploadReachTheNextRead", ConfigurationTool(),
                 {Tx(">", 0), Tx("]", 300), Rx(B({27, 99}), 310, "B7 version: 27; 1 more bytes than the reply has", true)}}));

// Buffer values are 13-bit signed: 0x1FFF is 8191 - 8192 = -1, 0x1000 is -4096, 0x0FFF stays 4095,
// and 0x2000, beyond 13 bits, is shown as 8192. Identifier registers are shown byte by byte, 0 as
// two dashes. A reply's address, function and length are held against the request, so a frame with
// a good CRC can still be an error; function 0x84 is 4 with the top bit set, an exception. Half a
// frame of 9 bytes is 3 + 4 + 2. The read at 5000 answers nothing because the garbage before it
// used up the request.
INSTANTIATE_TEST_SUITE_P(
    CardReader, Decodes,
    ::testing::Values(
        Sequence{"RequestsByTheRegisterMap", CardReader(),
                 {Tx(B({0x01, 0x04, 0x30, 0x03, 0x00, 0x08, 0x0E, 0xCC}), 0,
                     "identifier of card 1: read 8 input registers from 0x3003 at address 1 · CRC good"),
                  Tx(B({0x01, 0x04, 0x40, 0x00, 0x00, 0x10, 0xE4, 0x06}), 100,
                     "buffer of card 1: read 16 input registers from 0x4000 at address 1 · CRC good"),
                  Tx(B({0x01, 0x06, 0x30, 0x15, 0x00, 0x01, 0x56, 0xCE}), 200,
                     "sign-off (the closing write, no reply read): write 1 to register 0x3015 at address 1 · CRC good"),
                  Tx(B({0x01, 0x04, 0x40, 0x00, 0x00, 0x10, 0xE4, 0x07}), 300,
                     "buffer of card 1: read 16 input registers from 0x4000 at address 1 · CRC bad: came E4 07, "
                     "expected E4 06",
                     true),
                  Tx(B({0x01, 0x04, 0x40}), 400, "not a request frame of 8 bytes: 3 bytes", true)}},
        Sequence{"RepliesCheckedAgainstTheRequest", CardReader(),
                 {Tx(Frame({1, 4, 0x40, 0x00, 0, 16}), 0),
                  Rx(Frame({1, 4, 32, 0, 1, 0, 2, 0x1F, 0xFF, 0x10, 0, 0x0F, 0xFF, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                     10, "values of card 1: 1 2 -1 -4096 4095 8192 0 0 0 0 0 0 0 0 0 0 · CRC good"),
                  Tx(Frame({1, 4, 0x30, 0x03, 0, 8}), 100),
                  Rx(Frame({1, 4, 16, 7, 0, 255, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}), 110,
                     "identifier of card 1: 7 -- 255 1 -- -- -- -- -- -- -- -- -- -- -- 9 · CRC good"),
                  Tx(Frame({1, 4, 0x40, 0x00, 0, 16}), 200),
                  Rx(Frame({1, 0x84, 2}), 210, "exception 02 (illegal data address) from address 1 to function 4 · CRC good", true),
                  Tx(Frame({1, 4, 0x40, 0x00, 0, 2}), 300),
                  Rx(Frame({2, 4, 4, 0, 1, 0, 2}), 310, "reply from address 2 to a request for 1: 2 registers from 0x4000: 1 2 · CRC good", true),
                  Tx(Frame({1, 4, 0x40, 0x00, 0, 2}), 400),
                  Rx(B({1, 4, 4, 0, 1, 0, 2, 0x00, 0x00}), 410, "2 registers from 0x4000: 1 2 · CRC bad: came 00 00, expected 2B 85", true),
                  Tx(Frame({1, 4, 0x40, 0x00, 0, 2}), 500),
                  Rx(Frame({1, 3, 4, 0, 1, 0, 2}), 510, "function 3 in reply to function 4: 2 registers: 1 2 · CRC good", true),
                  Tx(Frame({1, 4, 0x40, 0x00, 0, 3}), 600),
                  Rx(Frame({1, 4, 4, 0, 1, 0, 2}), 610, "2 registers from 0x4000: 1 2 (4 data bytes; 3 registers were asked) · CRC good", true)}},
        Sequence{"SilenceHalfFramesStrayBytesAndGarbage", CardReader(),
                 {Tx(Frame({1, 4, 0x40, 0x00, 0, 16}), 0), Rx("", 10, "no reply", true),
                  Tx(Frame({1, 4, 0x40, 0x00, 0, 2}), 1000),
                  Rx(Frame({1, 4, 4, 0, 1, 0, 2}).substr(0, 5), 1010, "half a frame: 5 of 9 bytes", true),
                  Tx(Frame({1, 4, 0x40, 0x00, 0, 2}), 2000),
                  Rx(B({0, 2, 0x55}) + Frame({1, 4, 4, 0, 1, 0, 2}), 2010,
                     "3 stray bytes before the reply · 2 registers from 0x4000: 1 2 · CRC good", true),
                  Tx(Frame({1, 4, 0x40, 0x00, 0, 2}), 3000),
                  Rx(Frame({1, 4, 4, 0, 1, 0, 2}) + B({9, 9}), 3010,
                     "2 registers from 0x4000: 1 2 · CRC good · 2 more bytes after the reply belong to no request", true),
                  Tx(Frame({1, 4, 0x40, 0x00, 0, 2}), 4000),
                  Rx(B({0x55, 0xAA, 0x00, 0xFF, 0x13}), 4010, "no Modbus frame: 5 bytes · address 85, the request asked 1", true),
                  Rx(Frame({1, 4, 2, 0, 1}), 5000, "answers no request: 1 register: 1 · CRC good", true)}}));

// Whether silence is an error depends on the request: an address probe and a broadcast to address
// 0 may go unanswered. Registers can hold two packed bytes: 5 8 is identifier 5 and speed code 8,
// 20 50 are two thresholds, and identifier 44 with code 8 is written as 44 * 256 + 8 = 11272. The
// concentration is 13-bit signed: 0x1FF6 is 8182 - 8192 = -10. A write counts as accepted when its
// reply repeats the request; another value in the reply is an error.
INSTANTIATE_TEST_SUITE_P(
    SensorTool, Decodes,
    ::testing::Values(
        Sequence{"SearchProbes", SensorTool(),
                 {Tx(Frame({6, 4, 0, 0, 0, 1}), 0, "search: probe address 6: read 1 input register from 0x0000 at address 6 · CRC good"),
                  Rx("", 10, "no reply: nothing at address 6"), Tx(Frame({7, 4, 0, 0, 0, 1}), 800),
                  Rx(Frame({7, 4, 2, 3, 8}), 810, "search: identifier 3 answers the probe of address 7; the search asks 7 again · CRC good", true),
                  Tx(Frame({7, 4, 0, 0, 0, 1}), 900),
                  Rx(Frame({7, 4, 2, 7, 8}), 910, "search: the sensor at address 7 answers with its identifier · CRC good")}},
        Sequence{"ReadNamesTheFields", SensorTool(),
                 {Tx(Frame({5, 4, 0, 0, 0, 4}), 0, "read the sensor: read 4 input registers from 0x0000 at address 5 · CRC good"),
                  Rx(Frame({5, 4, 8, 5, 8, 1, 0xA5, 0x1F, 0xF6, 20, 50}), 10,
                     "sensor: ID 5, speed code 8 (9600), gas 1 Метан, status 10100101, concentration -10, thresholds 20 and 50 · CRC good")}},
        Sequence{"WritesEchoedRefusedAndBroadcast", SensorTool(),
                 {Tx(Frame({5, 6, 0, 5, 0, 20}), 0, "write threshold 1 = 20: write 20 to register 0x0005 at address 5 · CRC good"),
                  Rx(Frame({5, 6, 0, 5, 0, 20}), 10, "echo of the write: accepted · CRC good"),
                  Tx(Frame({5, 6, 0, 6, 0x01, 0x2C}), 100),
                  Rx(Frame({5, 0x86, 3}), 110, "exception 03 (illegal data value) from address 5 to function 6 · CRC good", true),
                  Tx(Frame({5, 6, 0, 1, 0, 1}), 200, "set the zero point: write 1 to register 0x0001 at address 5 · CRC good"),
                  Rx(Frame({5, 6, 0, 1, 0, 2}), 210, "write reply: register 0x0001 = 2 (differs from the request) · CRC good", true),
                  Tx(Frame({0, 6, 0, 0, 0x2C, 0x08}), 300,
                     "write identifier 44 (speed code 8): write 11272 to register 0x0000 to all (broadcast: no device answers) · CRC good"),
                  Rx("", 310, "nothing came (a broadcast has no reply)")}},
        // A converter that hears itself, without echo removal: the request
        // stands in front of the reply (a write's reply is itself a copy of
        // the request, so only two copies tell); the hint comes once.
        Sequence{"ARequestHandedBackInFrontOfTheReply", SensorTool(),
                 {Tx(Frame({5, 4, 0, 0, 0, 4}), 0),
                  Rx(Frame({5, 4, 0, 0, 0, 4}) + Frame({5, 4, 8, 5, 8, 1, 0xA5, 0x1F, 0xF6, 20, 50}), 10,
                     "the request sent came back in front of the reply · this converter seems to echo what is sent: "
                     "turn on echo removal for Com1 in Ports… · sensor: ID 5, speed code 8 (9600), gas 1 Метан, "
                     "status 10100101, concentration -10, thresholds 20 and 50 · CRC good",
                     true),
                  Tx(Frame({5, 6, 0, 5, 0, 20}), 100),
                  Rx(Frame({5, 6, 0, 5, 0, 20}) + Frame({5, 6, 0, 5, 0, 20}), 110,
                     "the request sent came back in front of the reply · echo of the write: accepted · CRC good", true),
                  Tx(Frame({5, 6, 0, 5, 0, 20}), 200),
                  Rx(Frame({5, 6, 0, 5, 0, 20}), 210, "echo of the write: accepted · CRC good"),
                  // The read ended before the reply came: the copy alone.
                  Tx(Frame({5, 4, 0, 0, 0, 4}), 300),
                  Rx(Frame({5, 4, 0, 0, 0, 4}), 310, "the request sent came back in front of the reply", true)}}));

// --- times, pieces, ends, opens ------------------------------------------------------

LineEntry OpenEntry(uint64_t seq, double atMs, bool ok = true)
{
    LineEntry open;
    open.Seq = seq;
    open.Dir = LineDir::Open;
    open.Op = "OpenCom";
    open.Ok = ok;
    open.Port = 1;
    open.Baud = 9600;
    open.Device = "/dev/ttyUSB0";
    // One field with two uses: a note on the port when the open worked, the reason when it failed.
    // Ok decides how it is read.
    open.Text = ok ? "RTS raised around each write" : "/dev/ttyUSB0: No such file or directory";
    open.StartNs = int64_t(atMs * double(kMs));
    // The time since the open counts from the end of the open, so an open at 800 ms gives 802 as
    // the base.
    open.EndNs = open.StartNs + 2 * kMs;
    return open;
}

// Two measures are checked: DeltaMs, the silence on the line before an entry, and SinceOpenMs, the
// time from the end of the open to the entry. Each has its own flag, as one can be known without
// the other.
TEST(LineDecoder, SilenceBeforeEachEntryIsFromTheLastByteOnTheLine)
{
    linemon::LineDecoder d(CardReader());
    const linemon::LineRow o = d.Decode(OpenEntry(1, 0));
    EXPECT_FALSE(o.HasDelta);
    EXPECT_EQ(o.Meaning, "open COM1 (/dev/ttyUSB0) at 9600 baud: open · RTS raised around each write");
    EXPECT_FALSE(o.Error);

    // No byte has been on the line yet: the silence before the first request
    // is unknown; the open is 10 ms back.
    const linemon::LineRow tx = d.Decode(Entry(Tx(Frame({1, 4, 0x40, 0, 0, 16}), 12), 2));
    EXPECT_FALSE(tx.HasDelta);
    // An assert, not an expect: the value below means nothing unless its flag is set.
    ASSERT_TRUE(tx.HasSinceOpen);
    EXPECT_DOUBLE_EQ(tx.SinceOpenMs, 10.0);
    // The request drained at 20 ms; the reply's first byte came at 32.5.
    const linemon::LineRow rx = d.Decode(Entry(Rx(std::string(37, '\0'), 32.5), 3));
    // The 37 bytes are the length of a full reply for 16 registers, 3 + 32 + 2; what they say is
    // of no account here.
    EXPECT_DOUBLE_EQ(rx.DeltaMs, 12.5);
    // A silent read does not count as activity: the next write's silence runs
    // from the last byte of that reply.
    d.Decode(Entry(Tx(Frame({1, 4, 0x40, 0, 0, 16}), 1000), 4));
    // Starts at 1008, when the 8-byte request sent at 1000 has drained, and brings no byte.
    d.Decode(Entry(Rx("", 1008), 5));
    const linemon::LineRow next = d.Decode(Entry(Tx(Frame({1, 4, 0x40, 0, 0, 16}), 2000), 6));
    // 1008 is the end of request 4, the last byte seen on the line, which gives 992 ms. The open
    // ended at 2 ms, hence 1998 below.
    EXPECT_DOUBLE_EQ(next.DeltaMs, 2000.0 - 1008.0);
    EXPECT_DOUBLE_EQ(next.SinceOpenMs, 1998.0);
}

TEST(LineDecoder, OpeningThePortAgainPutsNoByteOnTheLine)
{
    linemon::LineDecoder d(CardReader());
    d.Decode(OpenEntry(1, 0));
    d.Decode(Entry(Tx(Frame({1, 4, 0x40, 0, 0, 16}), 100), 2));
    d.Decode(Entry(Rx(std::string(37, '\0'), 110), 3));  // last byte at 147 ms
    // A failed open, then one that works: the next request's silence runs
    // from the reply's last byte, its time since the open from the open.
    const linemon::LineRow failed = d.Decode(OpenEntry(4, 500, false));
    EXPECT_FALSE(failed.HasDelta);
    // The entry is altered after it is built: a write without a port puts no byte on the line, so
    // its byte times are cleared and the silence before it has to be taken from its start at 600.
    LineEntry noPort = Entry(Tx(Frame({1, 4, 0x40, 0, 0, 16}), 600), 5);
    noPort.End = LineEnd::NoPort;
    noPort.Result = 0;
    noPort.FirstNs = noPort.LastNs = 0;
    const linemon::LineRow lost = d.Decode(noPort);
    EXPECT_DOUBLE_EQ(lost.DeltaMs, 600.0 - 147.0);
    EXPECT_FALSE(lost.HasSinceOpen);  // no port open
    d.Decode(OpenEntry(6, 800));
    const linemon::LineRow probe = d.Decode(Entry(Tx(Frame({1, 4, 0x40, 0, 0, 16}), 973), 7));
    ASSERT_TRUE(probe.HasDelta);
    // 826 ms: neither the two opens nor the write that found no port moved a byte, so the reply's
    // end at 147 still counts.
    EXPECT_DOUBLE_EQ(probe.DeltaMs, 973.0 - 147.0);
    ASSERT_TRUE(probe.HasSinceOpen);
    EXPECT_DOUBLE_EQ(probe.SinceOpenMs, 973.0 - 802.0);
    // Entries the record dropped may have carried bytes: unknown again.
    const linemon::LineRow after = d.Decode(Entry(Tx(Frame({1, 4, 0x40, 0, 0, 16}), 2000), 12));
    // Sequence 12 after 7 leaves out 8 to 11. The time since the open goes too, as one of them
    // could have been an open.
    EXPECT_FALSE(after.HasDelta);
    EXPECT_FALSE(after.HasSinceOpen);
}

// Checks the end of a read's meaning, which BeginsWith does not look at: the pieces first, then
// how the read ended.
TEST(LineDecoder, ReadsSayHowTheyEndedAndInHowManyPieces)
{
    linemon::LineDecoder d(EventReader());
    d.Decode(Entry(Tx("u", 0), 1));
    LineEntry e = Entry(Rx(B({0x45, 0x30, 0x12, 0x01, 0x25, 0x12, 0x23}), 10), 2);
    // The second piece starts at offset 4 and 40 ms after the first, so the pieces hold 4 and 7 -
    // 4 = 3 bytes. LastNs and EndNs stay at 17 and 42 ms, which gives the 25.0 ms of silence.
    e.Pieces = {{0, 10 * kMs}, {4, 50 * kMs}};
    EXPECT_EQ(d.Decode(e).Meaning,
              "clock: 12:30:45 25.12.23 (Time : 45 30 12 1 25 12 23) · in 2 pieces: 4 at +0.0 ms, 3 at +40.0 ms · "
              "end: 25.0 ms of silence after the last byte");

    struct Case {
        LineEnd End;
        // Also the length of the reply, which is made of '}' so that the probe counts as answered
        // when anything comes.
        int Result;
        std::string Note;
        bool Error;
        std::string Why = {};  // the link's reason, where it lost the port
    };
    const Case cases[] = {
        {LineEnd::Complete, 255, "all 255 bytes asked for came", false},
        {LineEnd::Total, 0, "total time-out: silent for 768.0 ms", true},  // the probe expected an answer
        {LineEnd::Lost, 0, "the port was lost", true},
        {LineEnd::Lost, 0, "the port was lost (/dev/ttyUSB0: the port hung up)", true,
         "/dev/ttyUSB0: the port hung up"},
        {LineEnd::NoPort, 0, "no port open: nothing was read", true},
    };
    for (const Case& c : cases) {
        // A new probe for each case, since the last one has had its read. What matters is that 11
        // follows 10, so the read is matched to the probe; that the pair repeats and does not
        // follow on from 2 can only touch the front of the text, which is not compared.
        d.Decode(Entry(Tx("t", 1000), 10));
        LineEntry r = Entry(Rx(std::string(size_t(c.Result), '}'), 1010), 11);
        r.End = c.End;
        r.Text = c.Why;
        const linemon::LineRow row = d.Decode(r);
        const std::string tail = " · " + c.Note;
        // Guards the substr below: with a meaning shorter than the tail the unsigned subtraction
        // would wrap and substr would throw.
        ASSERT_GE(row.Meaning.size(), tail.size());
        EXPECT_EQ(row.Meaning.substr(row.Meaning.size() - tail.size()), tail) << row.Meaning;
        EXPECT_EQ(row.Error, c.Error) << row.Meaning;
    }
}

// The request is named from the bytes meant to go, even when few or none left; the failure follows
// as an item of its own and makes the row an error.
TEST(LineDecoder, WritesThatDidNotLeaveAreErrors)
{
    linemon::LineDecoder d(CardReader());
    LineEntry e = Entry(Tx(Frame({1, 4, 0x40, 0, 0, 16}), 0), 1);
    e.End = LineEnd::TimedOut;
    // Bytes that left the line; Requested keeps the 8 that Entry set.
    e.Result = 3;
    linemon::LineRow row = d.Decode(e);
    EXPECT_TRUE(BeginsWith(row.Meaning, "buffer of card 1: read 16 input registers from 0x4000 at address 1 · CRC good · "
                                        "write time-out: 3 of 8 bytes left the line"));
    EXPECT_TRUE(row.Error);
    e = Entry(Tx(Frame({1, 4, 0x40, 0, 0, 16}), 10), 2);
    e.End = LineEnd::NoPort;
    e.Result = 0;
    row = d.Decode(e);
    EXPECT_NE(row.Meaning.find("no port open: nothing was written"), std::string::npos);
    EXPECT_TRUE(row.Error);
    // After the port vanished the link tries nothing more until the next open.
    e = Entry(Tx(Frame({1, 4, 0x40, 0, 0, 16}), 20), 3);
    e.End = LineEnd::NoPort;
    e.Result = 0;
    // Splits NoPort in two: without this flag no port is open, with it the port vanished and the
    // row says what has to happen before writes go out again.
    e.PortLost = true;
    row = d.Decode(e);
    EXPECT_NE(row.Meaning.find("the port is lost: nothing was written until it is opened again"), std::string::npos);
}

TEST(LineDecoder, FailedOpensSayWhy)
{
    linemon::LineDecoder d(SensorTool());
    // Ok and the times stay at their defaults; only the wording of the failure is tested here.
    LineEntry e;
    e.Seq = 1;
    e.Dir = LineDir::Open;
    e.Port = 3;
    e.Baud = 19200;
    e.Device = "/dev/ttyS2";
    e.Text = "/dev/ttyS2: Permission denied";
    linemon::LineRow row = d.Decode(e);
    EXPECT_EQ(row.Meaning, "open COM3 (/dev/ttyS2) at 19200 baud failed: /dev/ttyS2: Permission denied");
    EXPECT_TRUE(row.Error);
    e.Seq = 2;
    // With no device and no text, the path in brackets drops out and the reason is made from the
    // port number.
    e.Device.clear();
    e.Text.clear();
    row = d.Decode(e);
    EXPECT_EQ(row.Meaning, "open COM3 at 19200 baud failed: COM3 leads to no device");
}

// A network port's server: bytes beyond the port's buffer, in any entry, and
// a reply cut by a sub-negotiation still open when the read ended.
TEST(LineDecoder, WhatAServerDidBesideTheReplyIsAnError)
{
    linemon::LineDecoder d(CardReader());
    LineEntry open = OpenEntry(1, 0);
    // The open itself worked, so the dropped bytes alone turn this row into an error.
    open.Dropped = 104857600;
    linemon::LineRow row = d.Decode(open);
    EXPECT_EQ(row.Meaning, "open COM1 (/dev/ttyUSB0) at 9600 baud: open · RTS raised around each write · the server "
                           "sent 104857600 bytes that no reply holds: dropped");
    EXPECT_TRUE(row.Error);

    LineEntry tx = Entry(Tx(Frame({1, 4, 0x40, 0, 0, 16}), 100), 2);
    tx.Dropped = 65536;
    row = d.Decode(tx);
    EXPECT_TRUE(row.Error);
    // rfind cuts at the last separator, so this also checks that the note is the final item.
    EXPECT_EQ(row.Meaning.substr(row.Meaning.rfind(" · ")), " · the server sent 65536 bytes that no reply holds: dropped");

    LineEntry rx = Entry(Rx("", 110), 3);
    // The read runs from 110 to 878 ms, so this is 66 ms, before the read and its request began.
    // The 812 ms are counted up to the end of the read and may exceed its own 768.
    rx.SubnegotiationNs = rx.EndNs - 812 * kMs;
    row = d.Decode(rx);
    EXPECT_TRUE(row.Error);
    EXPECT_NE(row.Meaning.find("total time-out: silent for 768.0 ms · cut by a Telnet sub-negotiation without end "
                               "(open for 812.0 ms)"),
              std::string::npos)
        << row.Meaning;
    // The same on a write means nothing: no reply was cut.
    tx = Entry(Tx(Frame({1, 4, 0x40, 0, 0, 16}), 1000), 4);
    // A real time is set, so it is the direction of the entry, not an empty field, that keeps the
    // note away.
    tx.SubnegotiationNs = tx.StartNs;
    row = d.Decode(tx);
    EXPECT_FALSE(row.Error) << row.Meaning;
}

// Between 1 and 5 three numbers are missing. The reply's row then lacks "from 0x4000", because the
// start address stands only in the request, and has no silence, because the last byte on the line
// is no longer known.
TEST(LineDecoder, EntriesMissingFromTheRecordBreakTheMatching)
{
    linemon::LineDecoder d(CardReader());
    d.Decode(Entry(Tx(Frame({1, 4, 0x40, 0, 0, 2}), 0), 1));
    // Entries 2 to 4 were dropped: the reply cannot be matched to a request.
    const linemon::LineRow row = d.Decode(Entry(Rx(Frame({1, 4, 4, 0, 1, 0, 2}), 10), 5));
    EXPECT_TRUE(BeginsWith(row.Meaning, "(3 earlier entries not kept) answers no request: 2 registers: 1 2 · CRC good"));
    EXPECT_FALSE(row.HasDelta);
}

// The two kinds of program differ on what their tables lack: an unknown letter is an error, while
// an unnamed Modbus request is still read by its function, registers and address, with no name in
// front.
TEST(LineDecoder, EachProgramIsReadByItsOwnTablesOnly)
{
    // The event reader has none of the configuration tool's letters.
    linemon::LineDecoder d(EventReader());
    EXPECT_TRUE(d.Decode(Entry(Tx("]", 0), 1)).Error);
    // The card map does not name the sensor's requests, nor the sensor map the cards'.
    linemon::LineDecoder cards(CardReader());
    EXPECT_TRUE(BeginsWith(cards.Decode(Entry(Tx(Frame({5, 4, 0, 0, 0, 4}), 0), 1)).Meaning,
                           "read 4 input registers from 0x0000 at address 5 · CRC good"));
    linemon::LineDecoder sensor(SensorTool());
    EXPECT_TRUE(BeginsWith(sensor.Decode(Entry(Tx(Frame({1, 4, 0x40, 0, 0, 16}), 0), 1)).Meaning,
                           "read 16 input registers from 0x4000 at address 1 · CRC good"));
}

// PlainProtocol goes by the link profile: Modbus without a map for one, the built-in letters for
// the other. Registers are then shown unsigned, so 0x1FFF is 8191, where the card map's buffer row
// shows -1.
TEST(LineDecoder, AProgramWithoutTablesIsReadByWhatItsLinkDoes)
{
    linemon::LineDecoder modbus(linemon::PlainProtocol(io6::CardLinkProfile));
    modbus.Decode(Entry(Tx(Frame({1, 4, 0x40, 0, 0, 2}), 0), 1));
    EXPECT_TRUE(BeginsWith(modbus.Decode(Entry(Rx(Frame({1, 4, 4, 0, 1, 0x1F, 0xFF}), 10), 2)).Meaning,
                           "2 registers from 0x4000: 1 8191 · CRC good"));
    linemon::LineDecoder letters(linemon::PlainProtocol(io6::SetLinkProfile));
    EXPECT_TRUE(BeginsWith(letters.Decode(Entry(Tx("t", 0), 1)).Meaning, "probe: is a terminal there?"));
    // 'y' is in the configuration tool's command table, which the profile does not bring in.
    EXPECT_TRUE(letters.Decode(Entry(Tx("y", 100), 2)).Error);
}

// Asks just two things of each row: that it says something, and that its text is well formed
// whatever bytes went in.
TEST(LineDecoder, GarbageOfEveryLengthIsNamedNeverRead)
{
    // Every prefix of noise, in every program: a meaning, valid UTF-8 only.
    std::string noise;
    // A fixed start for a xorshift generator, so the noise is the same on each run and a failure
    // can be repeated. It must not be zero: zero would give zeros for ever.
    uint32_t x = 0x2545F491;
    for (int i = 0; i < 300; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        noise += char(x & 0xFF);
    }
    for (const linemon::Protocol& p : {EventReader(), ConfigurationTool(), CardReader(), SensorTool()}) {
        linemon::LineDecoder d(p);
        uint64_t seq = 0;
        // Lengths 0, 7, 14 and so on up to 294, 43 in number. Length 0 gives the empty write and
        // the silent read.
        for (size_t len = 0; len <= noise.size(); len += 7) {
            const std::string part = noise.substr(0, len);
            // Both steps are built before the loop body raises seq, so they share a base: 0 and 5
            // ms, then 20 and 25. Longer writes are still draining when their read starts, so
            // overlapping times are part of the test.
            for (const Step& s : {Tx(part, double(seq) * 10), Rx(part, double(seq) * 10 + 5)}) {
                const linemon::LineRow row = d.Decode(Entry(s, ++seq));
                EXPECT_FALSE(row.Meaning.empty());
                // Strict UTF-8: lead bytes followed by the right number of continuation bytes.
                const std::string& m = row.Meaning;
                for (size_t i = 0; i < m.size();) {
                    const uint8_t c = uint8_t(m[i]);
                    // Length of the character, from the top bits of its lead byte: 0xC2 >> 5 is 6,
                    // so 2 bytes; 0xE2 >> 4 is 14, so 3. A continuation byte such as 0x80 in this
                    // place gives 0 and fails.
                    const size_t k = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
                    ASSERT_NE(k, 0u) << m;
                    // Comes before the loop that reads ahead: a character cut off at the end of
                    // the text would be indexed past its last byte.
                    ASSERT_LE(i + k, m.size()) << m;
                    for (size_t j = 1; j < k; ++j)
                        ASSERT_EQ(uint8_t(m[i + j]) >> 6, 2) << m;
                    i += k;
                }
            }
        }
    }
}

// A code without a name still gives a text, so it can be put into a row like the others.
TEST(ModbusExceptions, StandardNames)
{
    EXPECT_STREQ(linemon::ModbusExceptionName(2), "illegal data address");
    EXPECT_STREQ(linemon::ModbusExceptionName(0x0B), "gateway target device failed to respond");
    EXPECT_STREQ(linemon::ModbusExceptionName(0x77), "unknown exception code");
}

}  // namespace

namespace {

// On a port with echo removal: the open says so, and each write says what
// came back of it; a port that came back by itself says that too.
TEST(LineDecoder, EchoRemovalAndAPortThatCameBack)
{
    linemon::LineDecoder d(SensorTool());
    LineEntry open = OpenEntry(1, 0);
    open.Echoed = true;
    open.CameBack = true;
    const linemon::LineRow o = d.Decode(open);
    EXPECT_NE(o.Meaning.find("the port came back after it was lost"), std::string::npos) << o.Meaning;
    EXPECT_NE(o.Meaning.find("each write's echo is read back and checked"), std::string::npos) << o.Meaning;

    // The bytes are 05 04 00 00 00 04 and two of CRC. The third is 00, the one the second case
    // replaces with 09.
    const std::string req = Frame({5, 4, 0, 0, 0, 4});
    struct Case {
        // The echo as it was read from the line. The verdict in ok is set by hand, as the link
        // would record it; which byte differs, or how many came, has to be worked out from these
        // bytes and those sent.
        std::string back;
        bool ok;
        const char* says;
    } cases[] = {
        {req, true, "echo as sent"},
        {req.substr(0, 2) + "\x09" + req.substr(3), false, "echo fault: byte 3 came back as 09, 00 was sent"},
        {"", false, "echo fault: none of the 8 bytes sent came back"},
        {req.substr(0, 3), false, "echo fault: 3 of the 8 bytes sent came back"},
    };
    uint64_t seq = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // The open was number 1; a write and its reply each take the next one, so no entry seems
        // to be missing between cases.
        ++seq;
        LineEntry w = Entry(Tx(req, double(seq) * 100), seq);
        w.Echoed = true;
        w.EchoOk = c.ok;
        w.EchoBytes = c.back;
        const linemon::LineRow row = d.Decode(w);
        EXPECT_NE(row.Meaning.find(c.says), std::string::npos) << row.Meaning;
        // The request itself is good, so the echo alone decides whether the row is an error.
        EXPECT_EQ(row.Error, !c.ok);
        ++seq;
        // Answers the request, so the next case does not start with this one still open.
        d.Decode(Entry(Rx(Frame({5, 4, 8, 5, 8, 1, 0xA5, 0x1F, 0xF6, 20, 50}), double(seq) * 100 + 10), seq));
    }
}

}  // namespace
