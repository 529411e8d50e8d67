// The sensor's read and a write behind a converter that hands every request
// back: with echo removal the write's reply, which is its own echo, is still
// read as the sensor's answer.
#include "echo_line.h"
#include "sensor_protocol.h"
#include "sensor_sim.h"

#include <gtest/gtest.h>

namespace {

using devsim_testing::EchoLine;

TEST_F(EchoLine, TheSensorsReadAndAWriteWhoseReplyIsItsOwnEcho)
{
    devsim::SensorState state;
    state.Address = 2;
    state.Threshold1 = 33;
    devsim::Simulator sim(std::make_unique<devsim::Sensor>(state));
    auto link = Open(sim, io6::SensorLinkProfile, true);
    pkl::TSensorProtocol sensor(*link);
    const pkl::SensorRead read = sensor.ReadSensor(2);
    EXPECT_EQ(read.Count, 13);
    EXPECT_EQ(read.Texts.Threshold1, "  33");
    link->DevAddr = 2;
    EXPECT_TRUE(sensor.WriteThreshold1(44));
    EXPECT_TRUE(LastWrite(*link).EchoOk);
    EXPECT_EQ(sim.As<devsim::Sensor>().State().Threshold1, 44);
}

}  // namespace
