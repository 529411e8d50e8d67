// The sensor protocol without a window: reads, writes and the address
// search, against the simulated sensor on a pseudo-terminal (the decoding is
// in decoding_test.cpp).
#include "sensor_protocol.h"

#include "sensor_fixtures.h"
#include "line.h"
#include "sensor_sim.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// --- frames, worked out apart from the code under test ------------------------------

std::string Probe(int address) { return Request(address, 4, 0, 1); }

// --- against the simulated sensor -------------------------------------------------------

// Time-outs for tests only: a silent probe costs 300 ms instead of 768 ms,
// still far longer than the simulator takes to answer.
io6::LinkProfile Quick(int constantMs = 300)
{
    io6::LinkProfile p = io6::SensorLinkProfile;
    p.ReadPerByte = 0;
    p.ReadConstant = constantMs;
    return p;
}


class SensorTest : public ::testing::Test {
protected:
    explicit SensorTest(const devsim::SensorState& state = Sample())
        : sim(std::make_unique<devsim::Sensor>(state))
    {
        setenv("IO6_COM1", sim.Path().c_str(), 1);
    }
    void TearDown() override { unsetenv("IO6_COM1"); }

    devsim::Sensor& Sensor() { return sim.As<devsim::Sensor>(); }

    // A link on the simulator's line and the protocol on it.
    struct Tool {
        explicit Tool(const io6::LinkProfile& profile) : link(profile), proto(link)
        {
            link.NCom = 1;
            opened = link.OpenCom(2048, 2048, 9600);
        }
        io6::TComLink link;
        pkl::TSensorProtocol proto;
        bool opened;
    };

    // Everything the sensor has received, once it has had time to take it.
    std::string Line(size_t atLeast)
    {
        sim.Line().WaitReceived(atLeast, 2000);
        return sim.Line().ReceivedBytes();
    }

    devsim::Simulator sim;
};

TEST_F(SensorTest, ReadDecodesTheFourRegistersAndKeepsDevAddr)
{
    Tool t(io6::SensorLinkProfile);
    ASSERT_TRUE(t.opened) << t.link.LastError();
    t.link.DevAddr = 3;
    const pkl::SensorRead r = t.proto.ReadSensor(7);
    EXPECT_EQ(r.Count, 13);
    EXPECT_EQ(r.Texts.Id, "  7");
    EXPECT_EQ(r.Texts.Speed, "19200");
    EXPECT_EQ(r.Texts.GasCode, "2");
    EXPECT_EQ(r.Texts.Gas, " Пропан");
    EXPECT_EQ(r.Texts.Status, "  10100101");
    EXPECT_EQ(r.Texts.Concentration, "-10");
    EXPECT_EQ(r.Texts.Threshold1, "  30");
    EXPECT_EQ(r.Texts.Threshold2, "  200");
    EXPECT_EQ(t.proto.SpeedCode, 16);
    EXPECT_EQ(t.link.DevAddr, 3);

    // Only the low 8 bits of the address go out.
    EXPECT_EQ(t.proto.ReadSensor(7 + 256).Count, 13);
    EXPECT_EQ(Hex(Line(16)), Hex(Read(7) + Read(7)));
}

TEST_F(SensorTest, ReadWithoutAWholeReplyShowsWhatRxBufHolds)
{
    Tool t(Quick());
    ASSERT_TRUE(t.opened);
    // Nothing received yet in this run: the texts of a zeroed buffer.
    Sensor().SetFault({devsim::SensorFault::Silent});
    pkl::SensorRead r = t.proto.ReadSensor(7);
    EXPECT_EQ(r.Count, 0);
    EXPECT_EQ(r.Texts.Id, "  0");
    EXPECT_EQ(r.Texts.Speed, "");
    EXPECT_EQ(r.Texts.Gas, " ");
    EXPECT_EQ(r.Texts.Status, "  00000000");
    EXPECT_EQ(r.Texts.Concentration, " 0");
    EXPECT_EQ(t.proto.SpeedCode, 0);

    Sensor().SetFault({});
    ASSERT_EQ(t.proto.ReadSensor(7).Count, 13);

    // A reply cut after 5 bytes: the speed code is new, the rest is the
    // earlier reply's.
    devsim::SensorState s = Sample();
    s.Speed = 4;
    s.Status = 0x00;
    s.Threshold1 = 1;
    Sensor().SetState(s);
    Sensor().SetFault({devsim::SensorFault::Short, 5});
    r = t.proto.ReadSensor(7);
    EXPECT_EQ(r.Count, 5);
    EXPECT_EQ(r.Texts.Speed, "4800");
    EXPECT_EQ(t.proto.SpeedCode, 4);
    EXPECT_EQ(r.Texts.Status, "  10100101");
    EXPECT_EQ(r.Texts.Threshold1, "  30");

    // An exception reply is decoded like any other bytes: its CRC lands
    // where the identifier and the speed code stand.
    Sensor().SetFault({devsim::SensorFault::Exception, 4});
    r = t.proto.ReadSensor(7);
    const std::string exception = WithCrc(std::string("\x07\x84\x04", 3));
    EXPECT_EQ(r.Count, 5);
    EXPECT_EQ(r.Texts.Id, "  " + std::to_string(uint8_t(exception[3])));
    EXPECT_EQ(t.proto.SpeedCode, uint8_t(exception[4]));
    EXPECT_EQ(r.Texts.Status, "  10100101");
}

// --- the search ---------------------------------------------------------------------------

// What the search reported, pass by pass.
struct SearchLog {
    std::vector<int> counts, next, found;
    int passes = 0;
    int devAddrAtFound = -1;
    std::function<void(int pass)> onPass;

    pkl::SearchReports Reports(pkl::TSensorProtocol& proto)
    {
        pkl::SearchReports r;
        r.ProcessEvents = [this] {
            ++passes;
            if (onPass)
                onPass(passes);
        };
        r.ProbeCount = [this](int n) { counts.push_back(n); };
        r.NextAddress = [this](int a) { next.push_back(a); };
        r.Found = [this, &proto](int a) {
            found.push_back(a);
            devAddrAtFound = proto.Link().DevAddr;
        };
        return r;
    }
};

std::vector<int> Range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

std::string Probes(int from, int to)
{
    std::string s;
    for (int a = from; a <= to; ++a)
        s += Probe(a);
    return s;
}

// With the program's own time-outs: seven silent addresses take about 5.4 s.
TEST_F(SensorTest, SearchFindsTheSensorAtSeven)
{
    Tool t(io6::SensorLinkProfile);
    ASSERT_TRUE(t.opened);
    SearchLog log;
    const std::optional<int> found = t.proto.Search(log.Reports(t.proto));
    EXPECT_EQ(found, 7);
    EXPECT_EQ(log.next, Range(1, 7));
    EXPECT_EQ(log.counts, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 7}));
    EXPECT_EQ(log.found, std::vector<int>{7});
    EXPECT_EQ(log.devAddrAtFound, 0);  // reported first, then taken
    EXPECT_EQ(t.link.DevAddr, 7);
    EXPECT_EQ(t.proto.SearchOn, 0);
    EXPECT_EQ(log.passes, 8);
    EXPECT_EQ(Hex(Line(64)), Hex(Probes(0, 7)));
}

TEST_F(SensorTest, StopEndsTheSearchAfterAtMostOneMoreProbe)
{
    Sensor().SetFault({devsim::SensorFault::Silent});
    Tool t(Quick(50));
    ASSERT_TRUE(t.opened);
    t.link.DevAddr = 42;

    // No search running: the stop changes nothing and sends nothing.
    t.proto.StopSearch();
    EXPECT_EQ(t.proto.SearchOn, 0);

    SearchLog log;
    log.onPass = [&](int pass) {
        EXPECT_EQ(t.proto.SearchOn, 1);
        if (pass == 3)
            t.proto.StopSearch();  // as the stop button's handler would, nested
    };
    EXPECT_EQ(t.proto.Search(log.Reports(t.proto)), std::nullopt);
    EXPECT_EQ(log.passes, 3);
    EXPECT_EQ(log.next, Range(1, 3));  // the probe of the third pass still went out and was shown
    EXPECT_EQ(t.link.DevAddr, 42);
    EXPECT_EQ(Hex(Line(24)), Hex(Probes(0, 2)));
}

TEST_F(SensorTest, SilentLineIsSweptFromZeroTo254)
{
    Sensor().SetFault({devsim::SensorFault::Silent});
    Tool t(Quick(10));
    ASSERT_TRUE(t.opened);
    t.link.DevAddr = 42;
    SearchLog log;
    EXPECT_EQ(t.proto.Search(log.Reports(t.proto)), std::nullopt);
    EXPECT_EQ(log.next, Range(1, 255));
    EXPECT_EQ(log.counts, std::vector<int>(255, 0));
    EXPECT_TRUE(log.found.empty());
    EXPECT_EQ(t.link.DevAddr, 42);
    EXPECT_EQ(t.proto.SearchOn, 1);  // only a match or the stop clears it
    EXPECT_EQ(Hex(Line(255 * 8)), Hex(Probes(0, 254)));
}

TEST_F(SensorTest, AnotherIdentifierKeepsTheSearchOnThatAddressUntilStop)
{
    Sensor().SetFault({devsim::SensorFault::WrongId, 9, 4});
    Tool t(Quick());
    ASSERT_TRUE(t.opened);
    SearchLog log;
    log.onPass = [&](int pass) {
        if (pass == 12)
            t.proto.StopSearch();
    };
    EXPECT_EQ(t.proto.Search(log.Reports(t.proto)), std::nullopt);
    EXPECT_EQ(log.next, Range(1, 7));
    EXPECT_EQ(log.counts, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 7}));
    EXPECT_TRUE(log.found.empty());
    EXPECT_EQ(t.link.DevAddr, 0);
    EXPECT_EQ(t.link.RxBuf[3], 9);
    EXPECT_EQ(Hex(Line(12 * 8)), Hex(Probes(0, 6) + Probe(7) + Probe(7) + Probe(7) + Probe(7) + Probe(7)));
}

// --- writes -----------------------------------------------------------------------------

TEST_F(SensorTest, WriteIsAcceptedExactlyOnAnEightByteReply)
{
    Tool t(Quick());
    ASSERT_TRUE(t.opened);
    t.link.DevAddr = 7;
    std::string sent;
    const struct {
        const char* what;
        const char* lineFault;      // spoils the reply on the line
        devsim::SensorFault fault;  // the sensor's own misbehaviour
        bool accepted;
    } cases[] = {
        {"echo", "", {}, true},
        {"exception reply", "", {devsim::SensorFault::Exception, 4}, false},
        {"no reply", "", {devsim::SensorFault::Silent}, false},
        {"seven bytes", "short:7", {}, false},
        {"eight bytes of noise", "garbage", {}, true},
    };
    for (const auto& c : cases) {
        Sensor().SetFault(c.fault);
        sim.Line().SetFault(*c.lineFault ? devsim::ParseFault(c.lineFault) : devsim::Fault{});
        EXPECT_EQ(t.proto.WriteThreshold1(33), c.accepted) << c.what;
        sent += Write(7, 5, 33);
    }
    EXPECT_EQ(Hex(Line(sent.size())), Hex(sent));
}

TEST_F(SensorTest, TheFourWriteOperations)
{
    Tool t(Quick());
    ASSERT_TRUE(t.opened);
    t.link.DevAddr = 7;

    EXPECT_TRUE(t.proto.WriteThreshold1(30 + 0x10000));  // low 16 bits only
    EXPECT_TRUE(t.proto.WriteThreshold2(99));
    EXPECT_FALSE(t.proto.WriteThreshold2(-1));  // FF FF: more than the sensor takes
    EXPECT_TRUE(t.proto.SetZero());
    std::string sent = Write(7, 5, 30) + Write(7, 6, 99) + Write(7, 6, 0xFFFF) + Write(7, 1, 1);
    devsim::SensorState s = Sensor().State();
    EXPECT_EQ(s.Threshold1, 30);
    EXPECT_EQ(s.Threshold2, 99);
    EXPECT_EQ(s.ZeroSets, 1);

    // The identifier carries the speed code the last read found.
    ASSERT_EQ(t.proto.ReadSensor(7).Count, 13);
    sent += Read(7);
    EXPECT_EQ(t.proto.SpeedCode, 16);
    EXPECT_TRUE(t.proto.WriteIdentifier(9));
    sent += Write(7, 0, 9 * 256 + 16);
    EXPECT_EQ(t.link.DevAddr, 7);  // the window keeps writing to the old address
    EXPECT_EQ(Sensor().State().Address, 9);
    EXPECT_EQ(t.proto.ReadSensor(9).Texts.Id, "  9");
    sent += Read(9);
    EXPECT_FALSE(t.proto.SetZero());  // nobody at 7 any more
    sent += Write(7, 1, 1);

    // Computed in full, then cut: identifier 300 with speed code 8 is 2C 08.
    t.link.DevAddr = 9;
    t.proto.SpeedCode = 8;
    t.proto.WriteIdentifier(300);
    sent += Write(9, 0, 0x2C08);
    EXPECT_EQ(Hex(Line(sent.size())), Hex(sent));
}

TEST_F(SensorTest, WritesBeforeAnySearchGoToAddressZero)
{
    Tool t(Quick());
    ASSERT_TRUE(t.opened);
    EXPECT_EQ(t.proto.SpeedCode, 0);
    // Address 0 is Modbus's broadcast: the sensor acts on it and stays silent.
    EXPECT_FALSE(t.proto.SetZero());
    EXPECT_FALSE(t.proto.WriteThreshold1(12));
    EXPECT_FALSE(t.proto.WriteIdentifier(5));  // speed code 0 before any read
    EXPECT_EQ(Hex(Line(24)), Hex(Write(0, 1, 1) + Write(0, 5, 12) + Write(0, 0, 0x0500)));
    EXPECT_EQ(Sensor().State().ZeroSets, 1);
    EXPECT_EQ(Sensor().State().Threshold1, 12);
}

TEST(SensorWithoutPort, ExchangesReceiveNothing)
{
    io6::TComLink link(io6::SensorLinkProfile);
    pkl::TSensorProtocol proto(link);
    EXPECT_EQ(proto.ReadSensor(7).Count, 0);
    EXPECT_FALSE(proto.SetZero());
    SearchLog log;
    EXPECT_EQ(proto.Search(log.Reports(proto)), std::nullopt);
    EXPECT_EQ(log.next.back(), 255);
}

// --- the simulated sensor's own options ------------------------------------------------------

TEST(SimulatedSensor, FaultSpecsAndConcentrationWords)
{
    const struct {
        const char* text;
        int kind, param, function, times;
    } cases[] = {
        {"silent", devsim::SensorFault::Silent, 0, 0, -1},
        {"exception", devsim::SensorFault::Exception, 4, 0, -1},
        {"exception:2/write*1", devsim::SensorFault::Exception, 2, 6, 1},
        {"wrong-id:9", devsim::SensorFault::WrongId, 9, 4, -1},
        {"wrong-id", devsim::SensorFault::WrongId, -1, 4, -1},
        {"short:5/read*3", devsim::SensorFault::Short, 5, 4, 3},
    };
    for (const auto& c : cases) {
        const devsim::SensorFault f = devsim::ParseSensorFault(c.text);
        EXPECT_EQ((std::vector<int>{f.Kind, f.Param, f.Function, f.Times}),
                  (std::vector<int>{c.kind, c.param, c.function, c.times}))
            << c.text;
    }
    for (const char* bad : {"loud", "silent/both", "short:x"})
        EXPECT_THROW(devsim::ParseSensorFault(bad), std::invalid_argument) << bad;

    // The words the tool reads back as the same values.
    for (int v : {-4096, -4095, -10, -1, 0, 42, 4095})
        EXPECT_EQ(pkl::ConcentrationText(devsim::ConcentrationWord(v)), (v < 0 ? "" : " ") + std::to_string(v));
    EXPECT_THROW(devsim::ConcentrationWord(4096), std::invalid_argument);
    EXPECT_THROW(devsim::ConcentrationWord(-4097), std::invalid_argument);
}

}  // namespace
