// velmar through a serial server on loopback: ser2net in front of the
// simulated sensor, by RFC 2217 and by raw TCP, and a server that is not there.
#include "velmar_run.h"

#include <gtest/gtest.h>

#include "line.h"
#include "net_servers.h"
#include "sensor_sim.h"

namespace {

TEST(VelmarOverTheNetwork, ASensorReadGoesThroughASerialServer)
{
    devsim::SensorState s;
    s.Address = 5;
    devsim::Simulator sim(std::make_unique<devsim::Sensor>(s));
    nettest::Ser2Net server(sim.Path());
    for (const std::string& url : {server.RfcUrl(), server.RawUrl()}) {
        SCOPED_TRACE(url);
        const VelmarResult r = RunVelmar({"sensor", "read", "--address", "5", "--port", url}, {{"HOME", "/nonexistent"}});
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Out.rfind("address 5: ID 5,", 0), 0u) << r.Out;
    }
    const VelmarResult none = RunVelmar(
        {"sensor", "read", "--address", "5", "--port", "socket://127.0.0.1:" + std::to_string(nettest::FreePort())},
        {{"HOME", "/nonexistent"}});
    EXPECT_EQ(none.Status, 3);
    EXPECT_NE(none.Err.find("127.0.0.1"), std::string::npos) << none.Err;
}

}  // namespace
