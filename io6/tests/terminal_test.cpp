#include "terminal.h"
#include "terminal_sim.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalSmoke, ProbeAnsweredByTheSimulator)
{
    devsim::Simulator sim(std::make_unique<devsim::Terminal>());
    setenv("IO6_COM1", sim.Path().c_str(), 1);
    io6::TComLink link(io6::SetLinkProfile);
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
    int n = 0;
    EXPECT_EQ(io6::Probe(link, n), io6::ProbeResult::Terminal);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(sim.Line().ReceivedBytes(), "t");
}

}  // namespace
