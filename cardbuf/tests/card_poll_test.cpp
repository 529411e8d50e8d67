// cardbuf's poll against the simulated card terminal at addresses a search
// or a mistyped address meets: after ticks at an empty address, the first
// tick back at the terminal's own gets the whole buffer.
#include "cards.h"

#include "cards_sim.h"
#include "line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(CardPoll, FirstTickBackAtTheTerminalsAddressIsAnswered)
{
    // A silent tick costs 400 ms instead of 6.4 s: still far longer than
    // the simulator takes to answer.
    io6::LinkProfile quick = io6::CardLinkProfile;
    quick.ReadPerByte = 0;
    quick.ReadConstant = 400;
    for (int at : {2, 10, 254}) {
        SCOPED_TRACE("terminal at " + std::to_string(at));
        devsim::Simulator sim(std::make_unique<devsim::CardTerminal>(at));
        setenv("IO6_COM1", sim.Path().c_str(), 1);
        io6::TComLink link(quick);
        link.NCom = 1;
        ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();

        link.DevAddr = at;
        EXPECT_EQ(cardbuf::ReadBufferRow(link, 1).Count, 37);
        link.DevAddr = at == 254 ? 253 : at + 1;  // as while the address is being typed
        EXPECT_EQ(cardbuf::ReadBufferRow(link, 1).Count, 0);
        link.DevAddr = at;
        EXPECT_EQ(cardbuf::ReadBufferRow(link, 2).Count, 37);
        EXPECT_EQ(cardbuf::ReadBufferRow(link, 3).Count, 37);
        unsetenv("IO6_COM1");
    }
}

}  // namespace
