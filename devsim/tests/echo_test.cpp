// Each device behind a converter that hands every request back: with echo
// removal chosen for the port an exchange reads what it reads on a clean
// line; without it the request stands in front of the reply, as on such a
// converter in the field. The programs' own exchanges on such a line are
// tested beside them (cardbuf/tests, pkl_set/tests).
#include "echo_line.h"
#include "terminal.h"
#include "terminal_sim.h"

#include <gtest/gtest.h>

namespace {

using devsim_testing::EchoLine;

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

}  // namespace
