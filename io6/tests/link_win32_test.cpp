// The Win32 link through a recording stand-in for its system calls: the name
// it opens and how, the five time-outs, the queues and the device-control
// block; RTS raised around each write where the driver refuses to toggle it;
// the capped bulk read; and ports that cannot be had or that fail. The cases
// with a far end on a real line run under Wine from Linux
// (win_link_driver_test.cpp).
#include "comm_control.h"
#include "link.h"
#include "port_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Drives a TComLink against a scripted driver and checks the exact calls the link makes. Most
// tests build a RecordingComm, pass it to the link, set its fields to choose how the driver
// answers, then compare the logged events and arguments with what the link reports. The link works
// on that same object, so fields changed after construction take effect at the next call, and the
// recorder is declared first so that it outlives the link. Tests clear the event list between
// phases so that a comparison covers just the later calls. The last two tests build the link
// without a recorder and ask the real system.
HANDLE FakeHandle()
{
    // The value has to differ from INVALID_HANDLE_VALUE, which Open returns on failure. The
    // recorder's methods ignore the handle they are given, so it never reaches the system.
    return reinterpret_cast<HANDLE>(intptr_t(0x1234));
}

// Overrides log a word in events in call order and succeed unless a field below tells them to
// fail. FileType and LastError log nothing, so the expected event lists in the tests leave them
// out.
class RecordingComm : public io6::CommControl {
public:
    HANDLE Open(const char* name, DWORD access, DWORD share, DWORD disposition, DWORD flags) override
    {
        opened = name;
        openAccess = access;
        openShare = share;
        openDisposition = disposition;
        openFlags = flags;
        // Logged before the error check, so a refused open appears in events too.
        events.push_back("open");
        if (openError) {
            error = openError;
            return INVALID_HANDLE_VALUE;
        }
        return FakeHandle();
    }
    DWORD FileType(HANDLE) override { return fileType; }
    BOOL SetTimeouts(HANDLE, const COMMTIMEOUTS& t) override
    {
        timeouts.push_back(t);
        events.push_back("timeouts");
        return TRUE;
    }
    BOOL SetQueues(HANDLE, DWORD in, DWORD out) override
    {
        queueIn = in;
        queueOut = out;
        events.push_back("queues");
        return TRUE;
    }
    BOOL SetState(HANDLE, const DCB& dcb) override
    {
        // Stored before any refusal, so a test can count the attempts and inspect the block that
        // was turned down.
        states.push_back(dcb);
        events.push_back("state");
        // Refuses only the toggle mode; a second block with another RTS setting still passes,
        // unless stateError is set, which refuses any block.
        if (dcb.fRtsControl == RTS_CONTROL_TOGGLE && !toggle) {
            error = ERROR_NOT_SUPPORTED;
            return FALSE;
        }
        if (stateError) {
            error = stateError;
            return FALSE;
        }
        return TRUE;
    }
    BOOL Escape(HANDLE, DWORD function) override
    {
        events.push_back(function == SETRTS ? "RTS+" : function == CLRRTS ? "RTS-" : "escape");
        return TRUE;
    }
    BOOL Status(HANDLE, DWORD& errors, COMSTAT& stat) override
    {
        errors = 0;
        stat = COMSTAT{};
        // Counts down one byte per query: with pending = 2 the calls report 2, 1 and then 0, so a
        // caller waiting for an empty queue asks three times.
        stat.cbOutQue = pending > 0 ? DWORD(pending--) : 0;
        events.push_back("status");
        return TRUE;
    }
    BOOL Purge(HANDLE, DWORD) override
    {
        events.push_back("purge");
        return TRUE;
    }
    BOOL Write(HANDLE, const void* data, DWORD count, DWORD& done) override
    {
        events.push_back("write " + std::to_string(count));
        // The bytes are recorded even when the write then fails with done = 0, so written shows
        // what was handed over, not what was sent.
        written.append(static_cast<const char*>(data), count);
        done = ioError ? 0 : count;
        if (ioError)
            error = ioError;
        return ioError ? FALSE : TRUE;
    }
    BOOL Read(HANDLE, void* into, DWORD count, DWORD& done) override
    {
        events.push_back("read " + std::to_string(count));
        done = 0;
        if (ioError) {
            error = ioError;
            return FALSE;
        }
        // With no reply queued the call succeeds with done = 0 and leaves the buffer untouched, as
        // ReadFile does when a serial time-out expires. No real time passes.
        if (!replies.empty()) {
            std::string r = replies.front();
            replies.pop_front();
            // A reply longer than the request stays queued for the next read: 300 bytes read with
            // count 255 give 255 now and leave 45. The tail must be put back before resize cuts it
            // off.
            if (r.size() > count) {
                replies.push_front(r.substr(count));
                r.resize(count);
            }
            std::memcpy(into, r.data(), r.size());
            done = DWORD(r.size());
        }
        return TRUE;
    }
    BOOL Close(HANDLE) override
    {
        events.push_back("close");
        return TRUE;
    }
    DWORD LastError() override { return error; }

    // What the stand-in does.
    DWORD openError = 0;
    DWORD fileType = FILE_TYPE_CHAR;
    bool toggle = true;
    DWORD stateError = 0;
    DWORD ioError = 0;
    int pending = 0;
    std::deque<std::string> replies;

    // What it was asked.
    std::string opened;
    // openShare starts at 1, so the test's check for 0 can pass only if Open really received 0.
    DWORD openAccess = 0, openShare = 1, openDisposition = 0, openFlags = 0;
    std::vector<COMMTIMEOUTS> timeouts;
    DWORD queueIn = 0, queueOut = 0;
    std::vector<DCB> states;
    std::string written;
    std::vector<std::string> events;
    // Stays set after later successes, like the system's last-error value, so it means something
    // only right after a failed call.
    DWORD error = 0;
};

// The DCB's flags as the one 32-bit word the driver receives.
DWORD FlagsWord(const DCB& dcb)
{
    DWORD word;
    // The flags are bit-fields, which offsetof cannot name, so the word is found as the one that
    // follows BaudRate.
    std::memcpy(&word, reinterpret_cast<const char*>(&dcb) + offsetof(DCB, BaudRate) + sizeof(DWORD), sizeof word);
    return word;
}

TEST(Win32Link, OpenAsksForTheDeviceExclusivelyAndSetsTheProgramsTimeOutsQueuesAndLine)
{
    // The values expected for ReadIntervalTimeout, ReadTotalTimeoutMultiplier and
    // ReadTotalTimeoutConstant, in milliseconds.
    struct Row {
        const io6::LinkProfile* profile;
        DWORD interval, perByte, constant;
    };
    for (const Row& r : {Row{&io6::EventLinkProfile, 125, 125, 125}, Row{&io6::SetLinkProfile, 25, 25, 25},
                         Row{&io6::CardLinkProfile, 25, 25, 25}, Row{&io6::SensorLinkProfile, 3, 3, 3}}) {
        SCOPED_TRACE(r.profile->Program);
        RecordingComm comm;
        io6::TComLink link(*r.profile, comm);
        link.NCom = 3;
        ASSERT_TRUE(link.OpenCom(2048, 2048, 19200)) << link.LastError();
        EXPECT_EQ(comm.opened, "\\\\.\\COM3");
        EXPECT_EQ(comm.openAccess, DWORD(GENERIC_READ | GENERIC_WRITE));
        EXPECT_EQ(comm.openShare, 0u);
        EXPECT_EQ(comm.openDisposition, DWORD(OPEN_EXISTING));
        EXPECT_EQ(comm.openFlags, DWORD(FILE_ATTRIBUTE_NORMAL));  // no overlapped I/O
        // The order is part of the check, and the single "state" shows that the first control
        // block was accepted with no second attempt.
        EXPECT_EQ(comm.events, (std::vector<std::string>{"open", "purge", "timeouts", "queues", "state"}));
        ASSERT_EQ(comm.timeouts.size(), 1u);
        const COMMTIMEOUTS& t = comm.timeouts[0];
        EXPECT_EQ(t.ReadIntervalTimeout, r.interval);
        EXPECT_EQ(t.ReadTotalTimeoutMultiplier, r.perByte);
        EXPECT_EQ(t.ReadTotalTimeoutConstant, r.constant);
        EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 100u);
        EXPECT_EQ(t.WriteTotalTimeoutConstant, 55u);
        EXPECT_EQ(comm.queueIn, 2048u);
        EXPECT_EQ(comm.queueOut, 2048u);
        ASSERT_EQ(comm.states.size(), 1u);
        const DCB& d = comm.states[0];
        EXPECT_EQ(d.DCBlength, 28u);
        // 0x0001 is binary mode, 0x0010 is DTR enabled and 0x3000 is RTS toggle. The other flags
        // are 0, among them XON/XOFF flow control, so the limits and characters checked below are
        // passed on without being in force.
        EXPECT_EQ(FlagsWord(d), 0x3011u);
        EXPECT_EQ(d.BaudRate, 19200u);
        EXPECT_EQ(d.XonLim, 600);
        EXPECT_EQ(d.XoffLim, 150);
        EXPECT_EQ(d.ByteSize, 8);
        EXPECT_EQ(d.Parity, NOPARITY);
        EXPECT_EQ(d.StopBits, ONESTOPBIT);
        EXPECT_EQ(d.XonChar, 17);
        EXPECT_EQ(d.XoffChar, 19);
        EXPECT_EQ(d.ErrorChar, 0);
        EXPECT_EQ(d.EofChar, 0);
        EXPECT_EQ(d.EvtChar, 0);
        EXPECT_TRUE(link.DriverRs485());
        EXPECT_EQ(link.Record().Entries().back().Text, "RTS switched by the driver (RTS toggle)");
        // The driver toggles RTS: writes go out without the link touching it.
        comm.events.clear();
        link.TxBuf[0] = 1;
        EXPECT_EQ(link.WriteBuf(1), 1);
        for (const auto& e : comm.events)
            EXPECT_TRUE(e.rfind("RTS", 0) != 0) << e;
    }
}

TEST(Win32Link, ADriverWithoutRtsToggleHasRtsRaisedAroundEachWrite)
{
    RecordingComm comm;
    comm.toggle = false;
    io6::TComLink link(io6::SetLinkProfile, comm);
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
    // The first block asked for toggle and was refused; the second is the fallback.
    ASSERT_EQ(comm.states.size(), 2u);
    EXPECT_EQ(comm.states[1].fRtsControl, DWORD(RTS_CONTROL_DISABLE));  // RTS low between writes
    // Masks out the two RTS bits, the only ones that may differ from the first block: 0x3011
    // without 0x3000 is 0x0011.
    EXPECT_EQ(FlagsWord(comm.states[1]) & ~0x3000u, 0x0011u);           // the rest as asked
    EXPECT_FALSE(link.DriverRs485());
    EXPECT_EQ(link.Record().Entries().back().Text, "RTS raised around each write");

    comm.events.clear();
    comm.pending = 2;  // two bytes still in the driver's queue after the write
    EXPECT_EQ(link.WriteStr("ab"), 2);
    // The three status calls saw 2, 1 and 0 bytes waiting. RTS must not drop before the queue is
    // empty, or the transmitter would be switched off with bytes still unsent.
    EXPECT_EQ(comm.events,
              (std::vector<std::string>{"RTS+", "write 2", "status", "status", "status", "RTS-"}));
    // Reads and empty writes leave RTS alone.
    comm.events.clear();
    io6::Bytes text;
    link.ReadStr(text);
    link.WriteStr("");
    EXPECT_EQ(comm.events, (std::vector<std::string>{"read 255"}));
}

TEST(Win32Link, PortsThatCannotBeHad)
{
    struct Row {
        const char* what;
        DWORD openError;
        DWORD fileType;
        std::string reason;
    };
    // The first three rows fail in Open itself. In the last one Open succeeds and the link turns
    // the port down for its file type, yet hCom must still end as NoPort.
    const Row rows[] = {
        {"no such port", ERROR_FILE_NOT_FOUND, FILE_TYPE_CHAR, "COM3: " + io6::SystemErrorText(ERROR_FILE_NOT_FOUND)},
        {"held by another program", ERROR_ACCESS_DENIED, FILE_TYPE_CHAR, "COM3: in use by another program"},
        {"shared elsewhere", ERROR_SHARING_VIOLATION, FILE_TYPE_CHAR, "COM3: in use by another program"},
        {"mapped to a file", 0, FILE_TYPE_DISK, "COM3: not a serial device"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        RecordingComm comm;
        comm.openError = r.openError;
        comm.fileType = r.fileType;
        io6::TComLink link(io6::SetLinkProfile, comm);
        link.NCom = 3;
        link.RxBuf[0] = 0x42;
        EXPECT_FALSE(link.OpenCom(2048, 2048, 9600));
        EXPECT_EQ(link.hCom, io6::TComLink::NoPort);
        EXPECT_EQ(link.LastError(), r.reason);
        // Drops what the open logged, so the emptiness check below covers only the read and the
        // write.
        comm.events.clear();
        io6::Bytes text = "old";
        EXPECT_EQ(link.ReadStr(text), 0);
        EXPECT_EQ(text, "");
        EXPECT_EQ(link.WriteStr("t"), 0);
        EXPECT_TRUE(comm.events.empty());  // nothing reaches a port it does not hold
        EXPECT_EQ(link.RxBuf[0], 0x42);
    }
    // The first row builds its expected text with the same function, so an empty result would go
    // unnoticed there.
    EXPECT_NE(io6::SystemErrorText(ERROR_FILE_NOT_FOUND), "");
}

TEST(Win32Link, SettingsTheDriverRefusesLeaveThePortHeldButCarryingNothing)
{
    for (int baud : {9600, 12345}) {
        SCOPED_TRACE(baud);
        RecordingComm comm;
        // 9600 is refused by the driver. For 12345 the driver would accept the block, so that
        // refusal has to come from the link.
        comm.stateError = baud == 9600 ? ERROR_INVALID_PARAMETER : 0;
        io6::TComLink link(io6::SetLinkProfile, comm);
        EXPECT_FALSE(link.OpenCom(2048, 2048, baud));
        EXPECT_NE(link.hCom, io6::TComLink::NoPort);
        EXPECT_FALSE(link.Configured());
        if (baud == 12345) {
            EXPECT_NE(link.LastError().find("unsupported baud rate 12345"), std::string::npos) << link.LastError();
        }
        comm.events.clear();
        io6::Bytes text;
        EXPECT_EQ(link.WriteStr("t"), 0);
        EXPECT_EQ(link.ReadStr(text), 0);
        EXPECT_TRUE(comm.events.empty());
        // The next open closes it first.
        comm.stateError = 0;
        EXPECT_TRUE(link.OpenCom(2048, 2048, 9600));
        // The list was empty before this open, so its first event is the release of the held
        // handle. The port is opened without sharing and has to be given up before it can be had
        // again.
        EXPECT_EQ(comm.events.front(), "close");
    }
}

TEST(Win32Link, ReadStrIsOneReadFileAndKeepsWhatRxBufHeld)
{
    RecordingComm comm;
    io6::TComLink link(io6::SetLinkProfile, comm);
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
    comm.events.clear();
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += char(i);
    // The second reply overwrites RxBuf[0..2] and leaves bytes 3 to 19 of the first. The third
    // needs two calls, 255 bytes and then 45.
    comm.replies = {twenty, std::string("\xAA\0\xCC", 3), std::string(300, 'z')};
    io6::Bytes text;
    EXPECT_EQ(link.ReadStr(text), 20);
    EXPECT_EQ(link.ReadStr(text), 3);
    EXPECT_EQ(text, std::string("\xAA\0\xCC", 3));
    EXPECT_EQ(link.RxBuf[0], 0xAA);
    EXPECT_EQ(link.RxBuf[1], 0);
    for (int i = 3; i < 20; ++i)
        EXPECT_EQ(link.RxBuf[size_t(i)], i);
    EXPECT_EQ(link.ReadStr(text), 255);
    // Complete because the read got all 255 bytes it asked for.
    EXPECT_EQ(link.Record().Entries().back().End, io6::LineEnd::Complete);
    EXPECT_EQ(link.ReadStr(text), 45);
    // One driver read for each of the four ReadStr calls: a short reply is not followed by another
    // attempt.
    EXPECT_EQ(comm.events, (std::vector<std::string>(4, "read 255")));
}

TEST(Win32Link, BulkReadWaitsForAFirstByteNoLongerThanASilentReadStr)
{
    RecordingComm comm;
    io6::TComLink link(io6::EventLinkProfile, comm);
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
    // The first 32000 is in milliseconds, 125 * 255 + 125, and only happens to equal the buffer
    // size. 33334 is the time for 32000 bytes of 10 bits at 9600 baud, rounded up.
    const DWORD limit = DWORD(link.BulkLimitMs());  // 32000 + 33334 at 9600 baud
    comm.timeouts.clear();
    comm.events.clear();
    link.BulkBuf[0] = 0x5A;
    EXPECT_EQ(link.ReadBulk(), 0);  // silence: one read of the first byte, then the usual time-outs
    EXPECT_EQ(link.BulkBuf[0], 0x5A);
    EXPECT_EQ(comm.events, (std::vector<std::string>{"timeouts", "read 1", "timeouts"}));
    ASSERT_EQ(comm.timeouts.size(), 2u);
    EXPECT_EQ(comm.timeouts[0].ReadTotalTimeoutMultiplier, 0u);
    // Under the profile's own rule a one-byte read would give up after 125 * 1 + 125 = 250 ms, so
    // the wait is set as a constant with a zero multiplier.
    EXPECT_EQ(comm.timeouts[0].ReadTotalTimeoutConstant, 32000u);
    EXPECT_EQ(comm.timeouts[1].ReadIntervalTimeout, 125u);
    EXPECT_EQ(comm.timeouts[1].ReadTotalTimeoutMultiplier, 125u);

    comm.timeouts.clear();
    comm.events.clear();
    comm.replies = {std::string(3060, 'e')};
    EXPECT_EQ(link.ReadBulk(), 3060);
    // The first read takes one byte of the 3060 and the second asks for the 31999 that still fit,
    // getting 3059. The last "timeouts" restores the profile's values, which later ReadStr calls
    // depend on.
    EXPECT_EQ(comm.events, (std::vector<std::string>{"timeouts", "read 1", "timeouts", "read 31999", "timeouts"}));
    ASSERT_EQ(comm.timeouts.size(), 3u);
    // The rest under the read interval, the whole read within the bulk limit.
    EXPECT_EQ(comm.timeouts[1].ReadIntervalTimeout, 125u);
    EXPECT_EQ(comm.timeouts[1].ReadTotalTimeoutMultiplier, 0u);
    EXPECT_LE(comm.timeouts[1].ReadTotalTimeoutConstant, limit);
    // The time already spent on the first byte is taken off the limit; the 1000 ms of slack allows
    // for a slow machine.
    EXPECT_GE(comm.timeouts[1].ReadTotalTimeoutConstant, limit - 1000);
    EXPECT_EQ(comm.timeouts[2].ReadTotalTimeoutConstant, 125u);
    // The second read came back short of its 31999 bytes and before the total limit, so it is
    // recorded as ended by silence.
    EXPECT_EQ(link.Record().Entries().back().End, io6::LineEnd::Interval);
}

TEST(Win32Link, AFailingReadOrWriteLosesThePortAtOnce)
{
    for (const bool reading : {true, false}) {
        SCOPED_TRACE(reading ? "read" : "write");
        RecordingComm comm;
        io6::TComLink link(io6::SetLinkProfile, comm);
        ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
        comm.ioError = ERROR_BAD_COMMAND;  // an adapter pulled out
        io6::Bytes text;
        // Only the chosen operation runs, so each pass shows that this one failure is enough to
        // lose the port.
        EXPECT_EQ(reading ? link.ReadStr(text) : link.WriteStr("t"), 0);
        EXPECT_TRUE(link.PortLost());
        EXPECT_EQ(link.hCom, io6::TComLink::NoPort);
        EXPECT_EQ(link.LastError(), "COM1: " + io6::SystemErrorText(ERROR_BAD_COMMAND));
        EXPECT_EQ(comm.events.back(), "close");
        EXPECT_EQ(link.Record().Entries().back().End, io6::LineEnd::Lost);
        comm.events.clear();
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(link.ReadStr(text), 0);
            EXPECT_EQ(link.WriteBuf(8), 0);
        }
        // After the loss hCom is NoPort, so reads and writes return 0 without calling the driver.
        EXPECT_TRUE(comm.events.empty());
        // A new open works as ever.
        comm.ioError = 0;
        EXPECT_TRUE(link.OpenCom(2048, 2048, 9600));
        EXPECT_FALSE(link.PortLost());
    }
}

// Opens nothing, so it runs on a computer without serial ports; the enumeration at the end may be
// empty.
TEST(Win32Link, ComnIsTheSystemsOwnPortOfThatName)
{
    io6::TComLink link(io6::SetLinkProfile);
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(link.ComNames[size_t(n)], "COM" + std::to_string(n));
        EXPECT_EQ(link.DeviceName(n), "COM" + std::to_string(n));
        EXPECT_EQ(io6::PortTip(io6::InspectPort(n)).rfind("COM" + std::to_string(n) + ", the system's own port", 0),
                  0u);
    }
    // Numbers just outside 1 to 8 give an empty name.
    EXPECT_EQ(io6::ComDevice(0), "");
    EXPECT_EQ(io6::ComDevice(9), "");
    for (const auto& port : io6::PresentSerialDevices())
        EXPECT_EQ(port.rfind("COM", 0), 0u) << port;
}

bool UnderWine()
{
    // Wine's ntdll exports wine_get_version and the Windows one does not. The module is tested
    // first, so a null handle is not passed on.
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// Exclusive use is the system's own doing: it needs a real port.
TEST(Win32Link, APortHeldByAnotherProgramIsRefused)
{
    if (UnderWine())
        GTEST_SKIP() << "Wine does not refuse a second open of a COM port";
    const auto present = io6::PresentSerialDevices();
    // Finds the lowest of COM1 to COM8 that is present; 0 means none, and the outer loop stops at
    // the first match.
    int n = 0;
    for (int k = 1; k <= 8 && !n; ++k)
        for (const auto& p : present)
            if (p == "COM" + std::to_string(k))
                n = k;
    if (!n)
        GTEST_SKIP() << "no serial port among COM1 to COM8 on this computer";
    io6::TComLink holder(io6::SetLinkProfile);
    holder.NCom = n;
    // A listed port may already be in use or fail to open, which says nothing about the link, so
    // the test is skipped.
    if (!holder.OpenCom(2048, 2048, 9600))
        GTEST_SKIP() << "COM" << n << " cannot be opened here: " << holder.LastError();
    io6::TComLink link(io6::SetLinkProfile);
    link.NCom = n;
    EXPECT_FALSE(link.OpenCom(2048, 2048, 9600));
    EXPECT_EQ(link.LastError(), "COM" + std::to_string(n) + ": in use by another program");
    holder.CloseCom();
    // The same link succeeds once the holder lets go, so the refusal above was due to the holder
    // and left the link usable.
    EXPECT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
}

}  // namespace
