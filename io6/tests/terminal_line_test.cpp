// The terminal's six shared commands against the simulated terminal. Apart
// from io6_tests, which build on the link and the pseudo-terminal line alone.
#include "terminal.h"
#include "terminal_sim.h"
#include "devices.h"
#include "moment.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using io6::ClockRecord;

// --- the commands on the line ---------------------------------------------------------------

class TerminalCommands : public ::testing::Test {
protected:
    // Runs before each test with a fresh fixture. IO6_COM1 must hold the simulator's path before
    // OpenCom is called, and a failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        ::setenv("IO6_COM1", sim.Path().c_str(), 1);
        ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
    }

    static io6::LinkProfile Quick()
    {
        // The reader's link with a silent read ending after 0.3 s instead of 32 s.
        io6::LinkProfile p = io6::EventLinkProfile;
        // A silent read lasts ReadPerByte for each of 255 bytes plus ReadConstant: 1 * 255 + 50 =
        // 305 ms. The other fields keep the event link's values.
        p.ReadPerByte = 1;
        p.ReadConstant = 50;
        return p;
    }
    devsim::Terminal& Term() { return sim.As<devsim::Terminal>(); }
    // Waits for count bytes to reach the far end, then hands back the whole log and not just count
    // bytes, so a surplus byte fails the comparison. Call it before the next command is sent, or
    // clear the log first.
    std::string Sent(size_t count)
    {
        sim.Line().WaitReceived(count, 2000);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // and nothing more
        return sim.Line().ReceivedBytes();
    }
    std::string Rx(int n) const { return std::string(link.RxBuf.begin(), link.RxBuf.begin() + n); }

    // Declared before link and so destroyed after it: the port closes while its far end still
    // exists.
    devsim::Simulator sim{std::make_unique<devsim::Terminal>()};
    io6::TComLink link{Quick()};
};

TEST_F(TerminalCommands, ProbeTellsTheTerminalFromSilenceAndOtherDevices)
{
    // The first byte alone decides: "}v2.41" is a terminal with all 6 bytes counted, while "x}" is
    // not, though a brace follows. 0x7C is the value just below the brace's 0x7D.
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
        // Without this the letters of earlier rows would still be in the log, and Sent(1) would
        // give "tt" on the second row.
        sim.Line().ClearLog();
        if (c.reply)
            Term().SetProbeReply(c.reply);
        else
            sim.Line().SetFault(devsim::ParseFault("silent*1"));
        // Starts at a value no row expects, so the 0 of the silent row has to come from Probe
        // itself.
        int n = -1;
        EXPECT_EQ(io6::Probe(link, n), c.result) << (c.reply ? c.reply : "silent");
        EXPECT_EQ(n, c.n);
        EXPECT_EQ(Sent(1), "t");
    }
}

TEST_F(TerminalCommands, SetClockSendsTheLetterAndTheRecordInOneRun)
{
    io6::SetClock(link, Moment(2023, 12, 25, 9, 5, 7));
    // The letter 0x69, then 07 05 09 for 9:05:07 read from the seconds up, a constant 01, and 25
    // 12 23 for the date.
    EXPECT_EQ(Sent(8), std::string("\x69\x07\x05\x09\x01\x25\x12\x23", 8));
    // SetClock gets no reply to wait for, so the terminal's side is polled for up to 100 * 10 ms.
    // Byte 4 is the day, which is never 0 in a real date, so 0 means the record has not been taken
    // yet.
    for (int i = 0; i < 100 && Term().LastSetClock()[4] == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Term().LastSetClock(), (ClockRecord{0x07, 0x05, 0x09, 0x01, 0x25, 0x12, 0x23}));
    EXPECT_EQ(link.RxBuf[0], 0);  // nothing was read

    // The terminal's clock runs on from the time it was given.
    EXPECT_EQ(io6::ReadClock(link), 7);
    EXPECT_EQ(Rx(7).substr(1), std::string("\x05\x09\x01\x25\x12\x23", 6));
    // Two seconds of slack for a slow machine. Starting from 07 the minute cannot turn within
    // them, which is why the other six bytes can be compared exactly.
    EXPECT_GE(link.RxBuf[0], 0x07);
    EXPECT_LE(link.RxBuf[0], 0x09);
}

TEST_F(TerminalCommands, ReadClockFillsRxBufAndASilentOneLeavesIt)
{
    Term().FreezeClock({0x45, 0x30, 0x12, 0x01, 0x25, 0x12, 0x23});
    EXPECT_EQ(io6::ReadClock(link), 7);
    EXPECT_EQ(Sent(1), "u");
    EXPECT_EQ(io6::ClockText(link.RxBuf.data()), "Time : 45 30 12 1 25 12 23");

    // A time unlike the first, so that the old text below proves the buffer was left alone and not
    // filled again with equal bytes.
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
    // 300 is held at 255; cut to its low byte it would read 300 - 256 = 44.
    EXPECT_EQ(io6::EventCount(link, reply), 1);
    EXPECT_EQ(link.RxBuf[0], 255);

    // No reply: RxBuf[0] is what the last reply left.
    sim.Line().SetFault(devsim::ParseFault("silent*1"));
    Term().SetEvents(devsim::SampleLog(3));
    EXPECT_EQ(io6::EventCount(link, reply), 0);
    EXPECT_EQ(reply, "");
    // The stale 255 looks like a real count, so a caller must go by the returned 0 and not by
    // RxBuf[0].
    EXPECT_EQ(link.RxBuf[0], 255);
}

TEST_F(TerminalCommands, ClearEventsSendsOneLetterAndEmptiesTheLog)
{
    Term().SetEvents(devsim::SampleLog(5));
    io6::ClearEvents(link);
    EXPECT_EQ(Sent(1), "r");
    // The command has no answer, so its effect is awaited on the simulator, for about a second at
    // most.
    for (int i = 0; i < 100 && !Term().Events().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(Term().Events().empty());
    io6::Bytes reply;
    // An empty log still answers the count with one byte, 0, unlike the dump, which answers
    // nothing.
    EXPECT_EQ(io6::EventCount(link, reply), 1);
    EXPECT_EQ(link.RxBuf[0], 0);
}

TEST_F(TerminalCommands, EventDumpHoldsTheRecordsBackToBack)
{
    const auto log = devsim::SampleLog(2, 4);
    Term().SetEvents(log);
    // Two records of 12 bytes each; the second therefore starts at BulkBuf + 12.
    EXPECT_EQ(io6::EventDump(link), 24);
    EXPECT_EQ(Sent(1), "e");
    EXPECT_EQ(io6::EventRecord::From(link.BulkBuf.data()).Bytes, log[0].Bytes);
    EXPECT_EQ(io6::EventRecord::From(link.BulkBuf.data() + 12).Bytes, log[1].Bytes);

    // A full log in one read; an empty one answers nothing and leaves the buffer.
    const auto full = devsim::SampleLog(255, 8);
    Term().SetEvents(full);
    // 255 * 12 = 3060 bytes. The last record, at offset 12 * 254 = 3048, is checked to show that
    // the end of the dump arrived in place.
    EXPECT_EQ(io6::EventDump(link), 3060);
    EXPECT_EQ(io6::EventRecord::From(link.BulkBuf.data() + 12 * 254).Bytes, full[254].Bytes);
    Term().SetEvents({});
    EXPECT_EQ(io6::EventDump(link), 0);
    // The previous dump's first record is still there: only the returned 0 tells that the log is
    // empty.
    EXPECT_EQ(io6::EventRecord::From(link.BulkBuf.data()).Bytes, full[0].Bytes);
}

}  // namespace
