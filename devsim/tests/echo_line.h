// A device behind a converter that hands every request back: a link on COM1
// to a simulated device, echo removal as asked, for the simulator's own tests
// and the programs' tests of their exchanges on such a line.
#pragma once

#include "line.h"
#include "link.h"
#include "port_choice.h"
#include "terminal_sim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace devsim_testing {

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

}  // namespace devsim_testing
