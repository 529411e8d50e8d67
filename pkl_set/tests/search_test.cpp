// pkl_set's address search against the simulated sensor at even addresses,
// and a read after a probe of an empty address: the sensor is found at its
// first probe, whatever went unanswered before it.
#include "sensor_protocol.h"

#include "line.h"
#include "sensor_sim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace {

devsim::SensorState At(int address)
{
    devsim::SensorState s;
    s.Address = address;
    return s;
}

class EvenAddress : public ::testing::TestWithParam<int> {
protected:
    EvenAddress() : sim(std::make_unique<devsim::Sensor>(At(GetParam())))
    {
        setenv("IO6_COM1", sim.Path().c_str(), 1);
    }
    ~EvenAddress() override { unsetenv("IO6_COM1"); }

    devsim::Simulator sim;
};

// The program's own time-outs, so a probe that gets no reply costs what it
// costs the technician.
TEST_P(EvenAddress, SearchFindsTheSensorAtItsFirstProbe)
{
    const int at = GetParam();
    io6::TComLink link(io6::SensorLinkProfile);
    pkl::TSensorProtocol proto(link);
    link.NCom = 1;
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();

    std::vector<int> counts, next;
    pkl::SearchReports r;
    r.ProcessEvents = [] {};
    r.ProbeCount = [&](int n) { counts.push_back(n); };
    r.NextAddress = [&](int a) { next.push_back(a); };
    r.Found = [](int) {};
    EXPECT_EQ(proto.Search(r), at);
    EXPECT_EQ(link.DevAddr, at);
    // Every address below it went unanswered once, and its own probe matched.
    std::vector<int> expected(size_t(at), 0);
    expected.push_back(7);
    EXPECT_EQ(counts, expected);
    ASSERT_EQ(next.size(), size_t(at));
    EXPECT_EQ(next.back(), at);

    // Then the read at the found address answers whole at once, after a
    // probe of an empty address too.
    EXPECT_EQ(proto.ReadInputAt(at + 1, 1), 0);
    const pkl::SensorRead read = proto.ReadSensor(at);
    EXPECT_EQ(read.Count, 13);
    EXPECT_EQ(read.Texts.Id, "  " + std::to_string(at));
}

INSTANTIATE_TEST_SUITE_P(Sensor, EvenAddress, ::testing::Values(2, 10),
                         [](const ::testing::TestParamInfo<int>& i) { return "At" + std::to_string(i.param); });

}  // namespace
