// The terminal's letter commands: clock encoding and decoding as tables, and
// the six commands against the simulated terminal.
#include "terminal.h"
#include "terminal_sim.h"
#include "devices.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using io6::ClockRecord;

// struct tm counts years from 1900 and months from 0, so December 2023 is stored as 123 and 11.
// The weekday, day of the year and daylight flag stay zero, since nothing here normalises the
// moment.
std::tm Moment(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// Puts the tens in the high nibble and the units in the low one: 59 gives 5 * 16 + 9 = 0x59. This
// holds for 0 to 99, so a year must be reduced modulo 100 first.
uint8_t Bcd(int v)
{
    return uint8_t((v / 10) * 16 + v % 10);
}

// --- the clock record ------------------------------------------------------------------

TEST(DateTimeText, DayFirstAndTheHourWithoutALeadingZero)
{
    EXPECT_EQ(io6::DateTimeText(Moment(2023, 12, 25, 9, 5, 7)), "25.12.2023 9:05:07");
    EXPECT_EQ(io6::DateTimeText(Moment(2023, 12, 25, 19, 5, 7)), "25.12.2023 19:05:07");
    EXPECT_EQ(io6::DateTimeText(Moment(2024, 1, 1, 0, 0, 0)), "01.01.2024 0:00:00");
}

// A text and the seven bytes it must become, in the order seconds, minutes, hour, a constant 1,
// day, month, two-digit year.
struct EncodeCase {
    const char* text;
    ClockRecord record;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its text instead
// of dumping the struct's bytes.
void PrintTo(const EncodeCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class EncodeClockFromText : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeClockFromText, TakesTheDigitsAtTheirPositions)
{
    EXPECT_EQ(io6::EncodeClock(std::string(GetParam().text)), GetParam().record) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EncodeClockFromText,
    ::testing::Values(
        // 18 characters: the hour is one digit.
        EncodeCase{"25.12.2023 9:05:07", {0x07, 0x05, 0x09, 0x01, 0x25, 0x12, 0x23}},
        EncodeCase{"01.01.2000 0:00:00", {0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x00}},
        // 19 characters: two.
        EncodeCase{"25.12.2023 19:05:07", {0x07, 0x05, 0x19, 0x01, 0x25, 0x12, 0x23}},
        EncodeCase{"31.12.2099 23:59:59", {0x59, 0x59, 0x23, 0x01, 0x31, 0x12, 0x99}},
        EncodeCase{"29.02.2024 10:30:00", {0x00, 0x30, 0x10, 0x01, 0x29, 0x02, 0x24}},
        // The separators are not looked at.
        EncodeCase{"25/12/2023T19-05-07", {0x07, 0x05, 0x19, 0x01, 0x25, 0x12, 0x23}},
        EncodeCase{"25-12-2023_9h05m07", {0x07, 0x05, 0x09, 0x01, 0x25, 0x12, 0x23}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Checks the std::tm form of EncodeClock against a record built here with Bcd, so the expected
// bytes do not come from the code under test. Five dates, 24 hours and four minute-second pairs
// make 480 moments.
TEST(EncodeClock, EqualsTheBcdOfTheMomentAtEveryHour)
{
    const int dates[][3] = {{2000, 1, 1}, {2023, 12, 25}, {2024, 2, 29}, {2031, 7, 4}, {2099, 12, 31}};
    for (const auto& d : dates)
        for (int hour = 0; hour < 24; ++hour)
            for (int ms : {0, 507, 959, 3010}) {
                // One number yields both minute and second: 0 gives 0:00, 507 gives 5:27, 959
                // gives 9:59 and 3010 gives 30:10, which mixes one-digit and two-digit values.
                const std::tm m = Moment(d[0], d[1], d[2], hour, ms / 100 % 60, ms % 60);
                const ClockRecord want{Bcd(m.tm_sec), Bcd(m.tm_min), Bcd(hour), 1, Bcd(d[2]), Bcd(d[1]),
                                       Bcd(d[0] % 100)};
                // ASSERT stops at the first mismatch; EXPECT could repeat one mistake for hundreds
                // of moments.
                ASSERT_EQ(io6::EncodeClock(m), want) << io6::DateTimeText(m);
            }
}

// A record and its printed form. Each nibble is printed as a decimal number of its own, so 0x1F
// becomes "1" and "15", together 115; the fourth byte is printed whole, so 0xFF there is 255.
struct ClockTextCase {
    ClockRecord record;
    const char* text;
};

void PrintTo(const ClockTextCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ClockTextTable : public ::testing::TestWithParam<ClockTextCase> {};

TEST_P(ClockTextTable, SecondsFirstEachNibbleInDecimal)
{
    EXPECT_EQ(io6::ClockText(GetParam().record.data()), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Records, ClockTextTable,
    ::testing::Values(
        ClockTextCase{{0x45, 0x30, 0x12, 0x01, 0x25, 0x12, 0x23}, "Time : 45 30 12 1 25 12 23"},
        // Bit 7 of seconds, day and year is dropped; that of minutes, hours and month is not.
        ClockTextCase{{0xA5, 0x59, 0x23, 0x07, 0x31, 0x12, 0x99}, "Time : 25 59 23 7 31 12 19"},
        ClockTextCase{{0x80, 0x80, 0x80, 0x01, 0x80, 0x80, 0x80}, "Time : 00 80 80 1 00 80 00"},
        ClockTextCase{{0, 0, 0, 0, 0, 0, 0}, "Time : 00 00 00 0 00 00 00"},
        ClockTextCase{{0x1F, 0, 0, 0, 0, 0, 0}, "Time : 115 00 00 0 00 00 00"},
        ClockTextCase{{0x00, 0xFF, 0xAB, 0xFF, 0x0C, 0xD0, 0x7E}, "Time : 00 1515 1011 255 012 130 714"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(EventRecord, FieldsAreLittleEndian)
{
    // Bytes 8 and 9, 07 02, make the identifier 0x0207, and bytes 10 and 11, 23 10, make the value
    // 0x1023.
    const uint8_t raw[12] = {0x45, 0x30, 0x12, 0x01, 0x25, 0x12, 0x23, 0x80, 0x07, 0x02, 0x23, 0x10};
    const io6::EventRecord r = io6::EventRecord::From(raw);
    EXPECT_FALSE(r.KindA());
    EXPECT_EQ(r.Identifier(), 0x0207);
    EXPECT_EQ(r.Value(), 0x1023);
    EXPECT_TRUE(io6::EventRecord{}.KindA());
}

// --- the commands on the line ---------------------------------------------------------------

class TerminalCommands : public ::testing::Test {
protected:
    // The variable has to be set before OpenCom, which is to find the simulator's pseudo-terminal
    // through it. The last argument of setenv lets each test replace the path left by the test
    // before.
    void SetUp() override
    {
        ::setenv("IO6_COM1", sim.Path().c_str(), 1);
        ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
    }

    static io6::LinkProfile Quick()
    {
        // The reader's link with a silent read ending after 0.3 s instead of 32 s.
        io6::LinkProfile p = io6::EventLinkProfile;
        // A silent ReadStr waits for the time of a full 255-byte buffer plus the constant: 255 * 1
        // + 50 = 305 ms.
        p.ReadPerByte = 1;
        p.ReadConstant = 50;
        return p;
    }
    devsim::Terminal& Term() { return sim.As<devsim::Terminal>(); }
    // Waits up to two seconds for count bytes, then a little longer so that surplus bytes also
    // show up in the comparison. It returns the whole log since the last ClearLog, so a test must
    // call it before sending its next command or clear the log first.
    std::string Sent(size_t count)
    {
        sim.Line().WaitReceived(count, 2000);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // and nothing more
        return sim.Line().ReceivedBytes();
    }
    // RxBuf keeps older bytes beyond the latest reply, so n should be the count that the read
    // returned.
    std::string Rx(int n) const { return std::string(link.RxBuf.begin(), link.RxBuf.begin() + n); }

    // Declared before the link, so it is destroyed after it: the link goes away while its far end
    // still exists.
    devsim::Simulator sim{std::make_unique<devsim::Terminal>()};
    io6::TComLink link{Quick()};
};

TEST_F(TerminalCommands, ProbeTellsTheTerminalFromSilenceAndOtherDevices)
{
    // The first byte alone decides: "x}" is refused although the mark comes second, and 0x7C is
    // the value just below the mark's 0x7D. The count covers everything read, so "}v2.41" gives 6.
    struct {
        const char* reply;  // nullptr: silent
        io6::ProbeResult result;
        int n;
    } cases[] = {
        {"}", io6::ProbeResult::Terminal, 1},
        {"}v2.41", io6::ProbeResult::Terminal, 6},
        {"x}", io6::ProbeResult::WrongDevice, 2},
        {"\x7c", io6::ProbeResult::WrongDevice, 1},
        {nullptr, io6::ProbeResult::NoReply, 0},
    };
    for (const auto& c : cases) {
        // Without this, Sent would also return the letters of the earlier passes.
        sim.Line().ClearLog();
        if (c.reply)
            Term().SetProbeReply(c.reply);
        else
            sim.Line().SetFault(devsim::ParseFault("silent*1"));
        // Starts at a value no read gives, so a 0 in the silent case shows that Probe stored the
        // count.
        int n = -1;
        EXPECT_EQ(io6::Probe(link, n), c.result) << (c.reply ? c.reply : "silent");
        EXPECT_EQ(n, c.n);
        EXPECT_EQ(Sent(1), "t");
    }
}

TEST_F(TerminalCommands, SetClockSendsTheLetterAndTheRecordInOneRun)
{
    io6::SetClock(link, Moment(2023, 12, 25, 9, 5, 7));
    EXPECT_EQ(Sent(8), std::string("\x69\x07\x05\x09\x01\x25\x12\x23", 8));
    // Setting the clock brings no reply to wait for, so this polls for up to a second until the
    // simulator has taken the record. A real day is at least 1, so a zero day byte means it has
    // not arrived yet.
    for (int i = 0; i < 100 && Term().LastSetClock()[4] == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Term().LastSetClock(), (ClockRecord{0x07, 0x05, 0x09, 0x01, 0x25, 0x12, 0x23}));
    EXPECT_EQ(link.RxBuf[0], 0);  // nothing was read

    // The terminal's clock runs on from the time it was given.
    EXPECT_EQ(io6::ReadClock(link), 7);
    // The seconds are left out here because the clock is running; the two checks below allow them
    // to have moved from 07 to at most 09.
    EXPECT_EQ(Rx(7).substr(1), std::string("\x05\x09\x01\x25\x12\x23", 6));
    EXPECT_GE(link.RxBuf[0], 0x07);
    EXPECT_LE(link.RxBuf[0], 0x09);
}

TEST_F(TerminalCommands, ReadClockFillsRxBufAndASilentOneLeavesIt)
{
    // A frozen clock makes the reply exact, with no allowance for passing seconds.
    Term().FreezeClock({0x45, 0x30, 0x12, 0x01, 0x25, 0x12, 0x23});
    EXPECT_EQ(io6::ReadClock(link), 7);
    EXPECT_EQ(Sent(1), "u");
    EXPECT_EQ(io6::ClockText(link.RxBuf.data()), "Time : 45 30 12 1 25 12 23");

    // The terminal now holds a different time, so finding the old text afterwards shows that the
    // silent read wrote nothing into RxBuf.
    Term().FreezeClock({0x11, 0x11, 0x11, 0x01, 0x11, 0x11, 0x11});
    sim.Line().SetFault(devsim::ParseFault("silent*1"));
    EXPECT_EQ(io6::ReadClock(link), 0);
    EXPECT_EQ(io6::ClockText(link.RxBuf.data()), "Time : 45 30 12 1 25 12 23");
}

TEST_F(TerminalCommands, EventCountIsTheFirstByteOfTheReply)
{
    io6::Bytes reply;
    Term().SetEvents(devsim::SampleLog(12));
    EXPECT_EQ(io6::EventCount(link, reply), 1);
    EXPECT_EQ(reply, "\x0c");
    EXPECT_EQ(link.RxBuf[0], 12);
    EXPECT_EQ(Sent(1), "q");

    // One byte counts at most 255.
    Term().SetEvents(devsim::SampleLog(300));
    EXPECT_EQ(io6::EventCount(link, reply), 1);
    EXPECT_EQ(link.RxBuf[0], 255);

    // No reply: RxBuf[0] is what the last reply left.
    sim.Line().SetFault(devsim::ParseFault("silent*1"));
    // Three events differ from the 255 left in RxBuf, so the stale byte cannot pass for a fresh
    // count. The reply string is emptied while RxBuf is not, so a caller must look at the returned
    // length.
    Term().SetEvents(devsim::SampleLog(3));
    EXPECT_EQ(io6::EventCount(link, reply), 0);
    EXPECT_EQ(reply, "");
    EXPECT_EQ(link.RxBuf[0], 255);
}

TEST_F(TerminalCommands, ClearEventsSendsOneLetterAndEmptiesTheLog)
{
    Term().SetEvents(devsim::SampleLog(5));
    io6::ClearEvents(link);
    EXPECT_EQ(Sent(1), "r");
    // The clear command has no reply either, so the log is polled until the simulator has emptied
    // it.
    for (int i = 0; i < 100 && !Term().Events().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(Term().Events().empty());
    io6::Bytes reply;
    // An empty log still answers with one byte, of value 0; a return of 0 would mean that no reply
    // came.
    EXPECT_EQ(io6::EventCount(link, reply), 1);
    EXPECT_EQ(link.RxBuf[0], 0);
}

TEST_F(TerminalCommands, EventDumpHoldsTheRecordsBackToBack)
{
    const auto log = devsim::SampleLog(2, 4);
    Term().SetEvents(log);
    // Two records of 12 bytes each.
    EXPECT_EQ(io6::EventDump(link), 24);
    EXPECT_EQ(Sent(1), "e");
    EXPECT_EQ(io6::EventRecord::From(link.BulkBuf.data()).Bytes, log[0].Bytes);
    EXPECT_EQ(io6::EventRecord::From(link.BulkBuf.data() + 12).Bytes, log[1].Bytes);

    // A full log in one read; an empty one answers nothing and leaves the buffer.
    const auto full = devsim::SampleLog(255, 8);
    Term().SetEvents(full);
    EXPECT_EQ(io6::EventDump(link), 3060);
    // The last of 255 records starts at 12 * 254 = 3048 and ends at 3060, so a dump cut short
    // would fail here.
    EXPECT_EQ(io6::EventRecord::From(link.BulkBuf.data() + 12 * 254).Bytes, full[254].Bytes);
    Term().SetEvents({});
    EXPECT_EQ(io6::EventDump(link), 0);
    EXPECT_EQ(io6::EventRecord::From(link.BulkBuf.data()).Bytes, full[0].Bytes);
}

TEST(TerminalOptions, ClockStartsWhereTheCommandLineSetsIt)
{
    devsim::Options o;
    o.Values = {{"clock", "02.12.2023 17:30:00"}, {"events", "7"}};
    auto device = devsim::MakeTerminal(o);
    auto& t = dynamic_cast<devsim::Terminal&>(*device);
    const ClockRecord c = t.Clock();
    // The seconds are compared apart, because the clock may have advanced since it was made.
    EXPECT_EQ(std::vector<uint8_t>(c.begin() + 1, c.end()),
              (std::vector<uint8_t>{0x30, 0x17, 0x01, 0x02, 0x12, 0x23}));
    EXPECT_LE(c[0], 0x02);
    EXPECT_EQ(t.Events().size(), 7u);
    o.Values = {{"clock", "tomorrow"}};
    EXPECT_THROW(devsim::MakeTerminal(o), std::invalid_argument);
}

TEST(SampleLog, HasBothKindsSignedValuesAndOnRequestWornClockBytes)
{
    const auto log = devsim::SampleLog(60, 2);
    int kindA = 0, negative = 0, positiveD = 0;
    for (const auto& e : log) {
        if (e.KindA()) {
            ++kindA;
        } else {
            (e.Value() & 0x1000 ? negative : positiveD) += 1;
        }
        // Both nibbles of each clock byte must be decimal digits. Byte 3 is left out, since
        // ClockText prints it as a plain number.
        for (int i : {0, 1, 2, 4, 5, 6})
            ASSERT_TRUE((e.Bytes[size_t(i)] & 0x0F) <= 9 && (e.Bytes[size_t(i)] >> 4) <= 9);
    }
    EXPECT_GT(kindA, 0);
    EXPECT_GT(negative, 0);
    EXPECT_GT(positiveD, 0);

    bool wild = false;
    // With the third argument set, one seconds or year byte with bit 7 set or a low nibble above 9
    // is enough.
    for (const auto& e : devsim::SampleLog(10, 2, true))
        for (int i : {0, 6})
            wild = wild || (e.Bytes[size_t(i)] & 0x0F) > 9 || (e.Bytes[size_t(i)] & 0x80);
    EXPECT_TRUE(wild);
}

}  // namespace
