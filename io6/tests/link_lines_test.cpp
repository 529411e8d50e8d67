// The RTS and DTR sequence of the link on Linux, through a recording
// stand-in for the modem-line calls: pseudo-terminals have no such lines.
#include "link_fixture.h"
#include "transport_posix.h"

#include <cerrno>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <vector>

namespace {

using namespace linktest;

class RecordingLines : public io6::LineControl {
public:
    enum class Driver { NoRs485, Rs485, NoModemLines, BrokenDtr };
    explicit RecordingLines(Driver d) : driver(d) {}

    int GetRs485(int, serial_rs485& conf) override
    {
        if (driver != Driver::Rs485)
            return -ENOTTY;
        conf = rs485;
        return 0;
    }
    int SetRs485(int, const serial_rs485& conf) override
    {
        if (driver != Driver::Rs485)
            return -ENOTTY;
        rs485 = conf;
        events.push_back(conf.flags & SER_RS485_ENABLED ? "rs485 on" : "rs485 off");
        return 0;
    }
    int SetModemBits(int, int bits) override
    {
        if (driver == Driver::NoModemLines)
            return -ENOTTY;
        if (driver == Driver::BrokenDtr && (bits & TIOCM_DTR))
            return -EIO;
        lines |= bits;
        Note(bits, "+");
        return 0;
    }
    int ClearModemBits(int, int bits) override
    {
        if (driver == Driver::NoModemLines)
            return -ENOTTY;
        lines &= ~bits;
        Note(bits, "-");
        return 0;
    }
    int GetModemBits(int, int& bits) override
    {
        if (driver == Driver::NoModemLines)
            return -ENOTTY;
        bits = lines;
        return 0;
    }
    int OutputPending(int, int& count) override
    {
        // The write itself is done by now; pretend two bytes are still going out.
        events.push_back(std::string("drain") + ((lines & TIOCM_RTS) ? " rts" : ""));
        count = stuck ? pending : pending > 0 ? pending-- : 0;
        return 0;
    }
    int TransmitterEmpty(int, bool& empty) override
    {
        empty = true;
        return 0;
    }
    void Note(int bits, const char* sign)
    {
        if (bits & TIOCM_RTS)
            events.push_back(std::string("RTS") + sign);
        if (bits & TIOCM_DTR)
            events.push_back(std::string("DTR") + sign);
    }

    Driver driver;
    int lines = TIOCM_RTS | TIOCM_DTR;  // as Linux leaves them at open
    int pending = 0;
    bool stuck = false;  // the bytes never leave
    serial_rs485 rs485{};
    std::vector<std::string> events;
};

TEST_F(LinkTest, RtsIsHighOnlyWhileAWriteIsOnTheLine)
{
    RecordingLines lines(RecordingLines::Driver::NoRs485);
    io6::TComLink link(Quick(), &lines);
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
    EXPECT_FALSE(link.DriverRs485());
    EXPECT_EQ(lines.events, (std::vector<std::string>{"DTR+", "RTS-"}));
    EXPECT_EQ(lines.lines, TIOCM_DTR);

    lines.events.clear();
    lines.pending = 2;
    link.TxBuf[0] = 1;
    EXPECT_EQ(link.WriteBuf(1), 1);
    // RTS up before the bytes, held while they drain, down once they are out.
    EXPECT_EQ(lines.events, (std::vector<std::string>{"RTS+", "drain rts", "drain rts", "drain rts", "RTS-"}));
    EXPECT_EQ(lines.lines, TIOCM_DTR);

    // Reads and empty writes leave RTS alone.
    lines.events.clear();
    io6::Bytes text;
    link.ReadStr(text);
    link.WriteStr("");
    EXPECT_TRUE(lines.events.empty());
}

TEST_F(LinkTest, WriteThatCannotFinishEndsAtItsTimeOut)
{
    RecordingLines lines(RecordingLines::Driver::NoRs485);
    io6::TComLink link(Quick(), &lines);
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
    lines.pending = 2;
    lines.stuck = true;
    const auto t0 = Clock::now();
    // 3 bytes may take 100 x 3 + 55 ms; two of them never left.
    EXPECT_EQ(link.WriteStr("abc"), 1);
    const double ms = MsSince(t0);
    EXPECT_GE(ms, 354.0);
    EXPECT_LT(ms, 2000.0);
    EXPECT_EQ(lines.lines, TIOCM_DTR);  // RTS dropped all the same
}

TEST_F(LinkTest, DriverRs485ModeSwitchesRtsItself)
{
    RecordingLines lines(RecordingLines::Driver::Rs485);
    {
        io6::TComLink link(Quick(), &lines);
        ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
        EXPECT_TRUE(link.DriverRs485());
        EXPECT_TRUE(lines.rs485.flags & SER_RS485_ENABLED);
        EXPECT_TRUE(lines.rs485.flags & SER_RS485_RTS_ON_SEND);
        EXPECT_FALSE(lines.rs485.flags & SER_RS485_RTS_AFTER_SEND);
        lines.events.clear();
        link.WriteStr("t");
        for (const auto& e : lines.events)
            EXPECT_TRUE(e.rfind("drain", 0) == 0) << e;
    }
    // Closing gives the driver back the setting it had.
    EXPECT_FALSE(lines.rs485.flags & SER_RS485_ENABLED);
}

TEST_F(LinkTest, DeviceWithoutModemLinesIsAccepted)
{
    RecordingLines lines(RecordingLines::Driver::NoModemLines);
    io6::TComLink link(Quick(), &lines);
    EXPECT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
    EXPECT_EQ(link.WriteStr("t"), 1);
}

TEST_F(LinkTest, ModemLineFailureFailsTheOpenButKeepsThePort)
{
    RecordingLines lines(RecordingLines::Driver::BrokenDtr);
    io6::TComLink link(Quick(), &lines);
    EXPECT_FALSE(link.OpenCom(2048, 2048, 9600));
    EXPECT_NE(link.hCom, io6::TComLink::NoPort);
    EXPECT_NE(link.LastError().find("DTR"), std::string::npos);
}

}  // namespace
