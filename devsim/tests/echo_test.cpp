// Each device behind a converter that hands every request back: with echo
// removal chosen for the port every program's exchange reads what it reads
// on a clean line; without it the request stands in front of the reply, as
// on such a converter in the field; a converter that hands back part is a
// fault in the write's entry.
#include "cards.h"
#include "cards_sim.h"
#include "line.h"
#include "link.h"
#include "port_choice.h"
#include "sensor_protocol.h"
#include "sensor_sim.h"
#include "terminal.h"
#include "terminal_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

class EchoLine : public ::testing::Test {
protected:
    void TearDown() override
    {
        io6::SetPortEchoChoice(1, false);
        unsetenv("IO6_COM1");
    }
    // A link on COM1 to sim, echo removal as asked, the converter echoing as `echo`.
    std::unique_ptr<io6::TComLink> Open(devsim::Simulator& sim, const io6::LinkProfile& p, bool removal,
                                        devsim::Echo echo = {true, 0})
    {
        sim.Line().SetEcho(echo);
        setenv("IO6_COM1", sim.Path().c_str(), 1);
        io6::SetPortEchoChoice(1, removal);
        auto link = std::make_unique<io6::TComLink>(p);
        EXPECT_TRUE(link->OpenCom(2048, 2048, 9600)) << link->LastError();
        return link;
    }
    static const io6::LineEntry& LastWrite(const io6::TComLink& link)
    {
        const auto& entries = link.Record().Entries();
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->Dir == io6::LineDir::Tx)
                return *it;
        throw std::runtime_error("no write");
    }
};

TEST_F(EchoLine, TheTerminalsLetterCommands)
{
    for (const bool removal : {true, false}) {
        SCOPED_TRACE(removal ? "removal on" : "removal off");
        devsim::Simulator sim(std::make_unique<devsim::Terminal>());
        auto link = Open(sim, io6::EventLinkProfile, removal);
        int n = 0;
        const io6::ProbeResult probe = io6::Probe(*link, n);
        io6::Bytes count;
        const int got = io6::EventCount(*link, count);
        if (removal) {
            EXPECT_EQ(probe, io6::ProbeResult::Terminal);
            EXPECT_EQ(got, 1);
            EXPECT_TRUE(LastWrite(*link).EchoOk);
        } else {
            // The letter sent comes first: the probe's reply is not the terminal's.
            EXPECT_NE(probe, io6::ProbeResult::Terminal);
            EXPECT_EQ(got, 2);
            EXPECT_EQ(count[0], 'q');
        }
    }
}

TEST_F(EchoLine, TheCardBufferPoll)
{
    for (const bool removal : {true, false}) {
        SCOPED_TRACE(removal ? "removal on" : "removal off");
        devsim::Simulator sim(std::make_unique<devsim::CardTerminal>(1));
        auto link = Open(sim, io6::CardLinkProfile, removal);
        link->DevAddr = 1;
        const cardbuf::PolledRow row = cardbuf::PollBufferRow(*link, 2);
        EXPECT_EQ(row.Count, removal ? 37 : 45);
        if (removal) {
            EXPECT_EQ(link->RxBuf[2], 32);  // the reply's byte count
        } else {
            // The request itself where the reply should be.
            EXPECT_TRUE(std::equal(link->TxBuf.begin(), link->TxBuf.begin() + 8, link->RxBuf.begin()));
        }
    }
}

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

TEST_F(EchoLine, AConverterThatHandsBackPartIsAFaultOfTheWrite)
{
    devsim::Simulator sim(std::make_unique<devsim::CardTerminal>(1));
    auto link = Open(sim, io6::CardLinkProfile, true, {true, 3});
    link->DevAddr = 1;
    cardbuf::PollBufferRow(*link, 2);
    const io6::LineEntry& w = LastWrite(*link);
    EXPECT_TRUE(w.Echoed);
    EXPECT_FALSE(w.EchoOk);
    EXPECT_EQ(w.Text.rfind("echo fault: byte 4 came back as ", 0), 0u) << w.Text;
}

}  // namespace
