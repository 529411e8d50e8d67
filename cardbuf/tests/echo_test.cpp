// The card poll behind a converter that hands every request back: with echo
// removal it reads what it reads on a clean line; without it the request
// stands where the reply should be; a converter that hands back part is a
// fault in the write's entry.
#include "cards.h"
#include "cards_sim.h"
#include "echo_line.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using devsim_testing::EchoLine;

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
