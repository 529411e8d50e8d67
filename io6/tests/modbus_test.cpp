// Modbus RTU requests: the CRC, the two frames, what goes out on the line, and
// the same frames as libmodbus, a stack written elsewhere, encodes them.
#include "line.h"
#include "link.h"
#include "modbus_frame.h"

#include <gtest/gtest.h>
#include <modbus.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Frame = std::vector<uint8_t>;

Frame Hex(std::initializer_list<int> bytes)
{
    Frame f;
    for (int b : bytes)
        f.push_back(uint8_t(b));
    return f;
}

Frame Head(const io6::TComLink& link)
{
    return Frame(link.TxBuf.begin(), link.TxBuf.begin() + 8);
}

std::string Text(const Frame& f)
{
    std::string out;
    char hex[4];
    for (uint8_t b : f) {
        std::snprintf(hex, sizeof hex, "%02X ", b);
        out += hex;
    }
    return out;
}

std::string Text(const std::string& s)
{
    return Text(Frame(s.begin(), s.end()));
}

// What reached the far end of the line: at least want bytes, or what came
// before the time ran out, and then whatever else follows within lingerMs.
std::string Received(devsim::PtyLine& peer, size_t want, int timeoutMs, int lingerMs = 50)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t buf[512];
    while (peer.ReceivedBytes().size() < want && std::chrono::steady_clock::now() < until)
        peer.Receive(buf, sizeof buf, 10);
    while (peer.Receive(buf, sizeof buf, lingerMs) > 0) {
    }
    return peer.ReceivedBytes();
}

// --- the CRC ----------------------------------------------------------------------

TEST(ModbusCrc, CheckValueAndEmptyCount)
{
    io6::TComLink link(io6::SensorLinkProfile);
    std::memcpy(link.TxBuf.data(), "123456789", 9);
    link.CrcValue = 0xDEADBEEF;
    link.Crc16(9);
    EXPECT_EQ(link.CrcValue, 0x4B37u);

    for (int count : {0, -1, -1000}) {
        link.CrcValue = 0xDEADBEEF;
        link.Crc16(count);
        EXPECT_EQ(link.CrcValue, 0xFFFFu) << count;
    }
}

TEST(ModbusCrc, AgreesWithATableDrivenCrcOverEveryLength)
{
    // The usual table-driven form, which shares no code with the bitwise one.
    uint16_t table[256];
    for (int i = 0; i < 256; ++i) {
        uint16_t c = uint16_t(i);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
        table[i] = c;
    }
    io6::TComLink link(io6::SensorLinkProfile);
    std::mt19937 rng(7);
    for (auto& b : link.TxBuf)
        b = uint8_t(rng());
    for (int count = 1; count <= io6::TComLink::TxSize; ++count) {
        uint16_t crc = 0xFFFF;
        for (int i = 0; i < count; ++i)
            crc = uint16_t((crc >> 8) ^ table[(crc ^ link.TxBuf[size_t(i)]) & 0xFF]);
        link.Crc16(count);
        ASSERT_EQ(link.CrcValue, crc) << "count " << count;
        // The CRC over any bytes, which the monitor and the simulator check replies with.
        ASSERT_EQ(io6::ModbusCrc(std::string_view(reinterpret_cast<const char*>(link.TxBuf.data()), size_t(count))), crc)
            << "count " << count;
    }
    EXPECT_EQ(io6::ModbusCrc("123456789"), 0x4B37);
    EXPECT_EQ(io6::ModbusCrc(""), 0xFFFF);
}

// --- the frames, as built and as sent ------------------------------------------------

struct FrameCase {
    const char* name;
    int32_t devAddr;
    bool write;  // function 6, else function 4
    int64_t reg;
    int64_t valueOrCount;
    Frame expected;
};

// Names the case in test listings (the default prints its raw bytes, pointers included).
void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModbusFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ModbusFrames, BuiltInTxBufAndSentWhole)
{
    const FrameCase& c = GetParam();
    devsim::PtyLine peer;
    setenv("IO6_COM6", peer.Path().c_str(), 1);
    io6::TComLink link(io6::SensorLinkProfile);
    link.NCom = 6;
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();

    for (size_t i = 0; i < link.TxBuf.size(); ++i)
        link.TxBuf[i] = uint8_t(0xA5 ^ i);
    const auto before = link.TxBuf;
    link.DevAddr = c.devAddr;
    if (c.write)
        link.ModbusWriteReg(c.reg, c.valueOrCount);
    else
        link.ModbusReadInput(uint16_t(c.reg), uint8_t(c.valueOrCount));

    EXPECT_EQ(Text(Head(link)), Text(c.expected));
    EXPECT_EQ(link.CrcValue, uint32_t(c.expected[6] | c.expected[7] << 8));
    EXPECT_EQ(link.DevAddr, c.devAddr);
    for (size_t i = 8; i < link.TxBuf.size(); ++i)
        ASSERT_EQ(link.TxBuf[i], before[i]) << "TxBuf[" << i << "] was touched";

    EXPECT_EQ(Text(Received(peer, 8, 2000, 100)), Text(c.expected));
    unsetenv("IO6_COM6");
}

// The CRCs that are not published vectors were worked out apart from this code.
INSTANTIATE_TEST_SUITE_P(
    Vectors, ModbusFrames,
    ::testing::Values(
        FrameCase{"ReadCardIds", 1, false, 0x3003, 8, Hex({0x01, 0x04, 0x30, 0x03, 0x00, 0x08, 0x0E, 0xCC})},
        FrameCase{"ReadCardBuffer", 1, false, 0x4000, 16, Hex({0x01, 0x04, 0x40, 0x00, 0x00, 0x10, 0xE4, 0x06})},
        FrameCase{"WriteSingle", 1, true, 0x3015, 1, Hex({0x01, 0x06, 0x30, 0x15, 0x00, 0x01, 0x56, 0xCE})},
        FrameCase{"WideAddress", 0x1F7, true, 0x3015, 1, Hex({0xF7, 0x06, 0x30, 0x15, 0x00, 0x01, 0x42, 0x58})},
        FrameCase{"NegativeAddress", -249, false, 0, 4, Hex({0x07, 0x04, 0x00, 0x00, 0x00, 0x04, 0xF1, 0xAF})},
        FrameCase{"WideRegisterAndValue", 7, true, 0x12345, 0xABCDEF,
                  Hex({0x07, 0x06, 0x23, 0x45, 0xCD, 0xEF, 0x86, 0xE1})},
        FrameCase{"NegativeValue", 7, true, 5, -1, Hex({0x07, 0x06, 0x00, 0x05, 0xFF, 0xFF, 0x98, 0x1D})},
        FrameCase{"HighestRegisterAndCount", 0x11, false, 0xFFFF, 255,
                  Hex({0x11, 0x04, 0xFF, 0xFF, 0x00, 0xFF, 0xB2, 0xFE})}),
    [](const ::testing::TestParamInfo<FrameCase>& i) { return std::string(i.param.name); });

TEST(ModbusRequest, RequestOnAPortThatIsNotOpenIsBuiltAndLostQuietly)
{
    io6::TComLink link(io6::SensorLinkProfile);
    link.DevAddr = 1;
    link.ModbusWriteReg(0x3015, 1);
    EXPECT_EQ(Text(Head(link)), "01 06 30 15 00 01 56 CE ");
    EXPECT_EQ(link.hCom, io6::TComLink::NoPort);
}

// A caller that puts its own address byte in place of DevAddr and follows
// the same steps gets the frame ModbusReadInput builds for that address.
TEST(ModbusRequest, RequestAssembledByTheCallerMatchesModbusReadInput)
{
    devsim::PtyLine peer;
    setenv("IO6_COM6", peer.Path().c_str(), 1);
    io6::TComLink link(io6::SensorLinkProfile);
    link.NCom = 6;
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
    link.DevAddr = 0x55;  // must play no part

    std::string sent;
    for (int address : {0, 1, 7, 128, 254, 255}) {
        for (int count : {1, 4}) {
            link.TxBuf[0] = uint8_t(address);
            link.TxBuf[1] = 4;
            link.TxBuf[2] = 0;
            link.TxBuf[3] = 0;
            link.TxBuf[4] = 0;
            link.TxBuf[5] = uint8_t(count);
            link.Crc16(6);
            link.TxBuf[6] = uint8_t(link.CrcValue & 0xFF);
            link.TxBuf[7] = uint8_t(link.CrcValue >> 8);
            const Frame own = Head(link);
            link.WriteBuf(8);
            sent.append(own.begin(), own.end());

            io6::TComLink other(io6::SensorLinkProfile);
            other.DevAddr = address;
            other.ModbusReadInput(0, uint8_t(count));
            EXPECT_EQ(Text(own), Text(Head(other))) << "address " << address << " count " << count;
        }
    }
    EXPECT_EQ(link.DevAddr, 0x55);
    EXPECT_EQ(Text(Received(peer, sent.size(), 2000)), Text(sent));
    unsetenv("IO6_COM6");
}

// --- against libmodbus --------------------------------------------------------------

// A libmodbus RTU master whose line is one end of a socket pair; the test
// reads each request it sends from the other end. Nobody answers, so every
// call ends after a 1 ms response time-out.
class ModbusMaster {
public:
    ModbusMaster()
    {
        ctx_ = modbus_new_rtu("/dev/null", 9600, 'N', 8, 1);
        if (!ctx_ || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv_) < 0)
            throw std::runtime_error("no libmodbus master");
        ::fcntl(sv_[0], F_SETFL, O_NONBLOCK);
        modbus_set_socket(ctx_, sv_[1]);
        modbus_set_response_timeout(ctx_, 0, 1000);
    }
    ~ModbusMaster()
    {
        modbus_free(ctx_);
        ::close(sv_[0]);
        ::close(sv_[1]);
    }

    Frame ReadInput(int slave, int reg, int count)
    {
        uint16_t dest[MODBUS_MAX_READ_REGISTERS];
        EXPECT_EQ(modbus_set_slave(ctx_, slave), 0) << slave;
        modbus_read_input_registers(ctx_, reg, count, dest);
        return Take();
    }

    Frame WriteRegister(int slave, int reg, int value)
    {
        EXPECT_EQ(modbus_set_slave(ctx_, slave), 0) << slave;
        modbus_write_register(ctx_, reg, uint16_t(value));
        return Take();
    }

private:
    Frame Take()
    {
        Frame f;
        uint8_t buf[512];
        for (;;) {
            const ssize_t k = ::read(sv_[0], buf, sizeof buf);
            if (k <= 0)
                break;
            f.insert(f.end(), buf, buf + k);
        }
        return f;
    }

    modbus_t* ctx_ = nullptr;
    int sv_[2] = {-1, -1};
};

TEST(ModbusAgainstLibmodbus, ReadInputFramesAreTheSame)
{
    ModbusMaster master;
    io6::TComLink link(io6::CardLinkProfile);
    std::mt19937 rng(11);
    // Every unicast address libmodbus serves, with registers and counts
    // from both ends of their ranges and in between.
    for (int slave = 1; slave <= 247; ++slave) {
        for (int k = 0; k < 3; ++k) {
            const int reg = k == 0 ? 0 : k == 1 ? 0xFFFF - int(rng() % 200) : int(rng() % 0x10000);
            const int count = k == 0 ? 1 : 1 + int(rng() % MODBUS_MAX_READ_REGISTERS);
            link.DevAddr = slave;
            link.ModbusReadInput(uint16_t(reg), uint8_t(count));
            const Frame theirs = master.ReadInput(slave, reg, count);
            ASSERT_EQ(Text(Head(link)), Text(theirs)) << "slave " << slave << " reg " << reg << " count " << count;
        }
    }
}

TEST(ModbusAgainstLibmodbus, WriteRegisterFramesAreTheSame)
{
    ModbusMaster master;
    io6::TComLink link(io6::CardLinkProfile);
    std::mt19937 rng(13);
    // Address 0 too: a write may be broadcast.
    for (int slave = 0; slave <= 247; ++slave) {
        for (int k = 0; k < 3; ++k) {
            const int reg = k == 0 ? 0 : int(rng() % 0x10000);
            const int value = k == 0 ? 0xFFFF : int(rng() % 0x10000);
            link.DevAddr = slave;
            link.ModbusWriteReg(reg, value);
            const Frame theirs = master.WriteRegister(slave, reg, value);
            ASSERT_EQ(Text(Head(link)), Text(theirs)) << "slave " << slave << " reg " << reg << " value " << value;
        }
    }
    // Wider arguments are cut to what libmodbus sends for their low bits.
    link.DevAddr = 0x100 + 9;
    link.ModbusWriteReg(0x10000 + 6, 0x30000 + 300 * 256 + 8);
    EXPECT_EQ(Text(Head(link)), Text(master.WriteRegister(9, 6, (300 * 256 + 8) & 0xFFFF)));
}

}  // namespace
