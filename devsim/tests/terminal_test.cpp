// The simulated terminal's own settings: the clock and the event log that the
// command line gives it, and the sample log's contents.
#include "devices.h"
#include "terminal_sim.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using io6::ClockRecord;

TEST(TerminalOptions, ClockStartsWhereTheCommandLineSetsIt)
{
    devsim::Options o;
    o.Values = {{"clock", "02.12.2023 17:30:00"}, {"events", "7"}};
    auto device = devsim::MakeTerminal(o);
    // The reference cast throws std::bad_cast if the factory made another type, so the test fails
    // there; t is valid only while device lives.
    auto& t = dynamic_cast<devsim::Terminal&>(*device);
    const ClockRecord c = t.Clock();
    // Packed decimal, minutes before hours: 17:30 reads 0x30, 0x17. The seconds in c[0] are
    // checked apart, with room for two to pass.
    EXPECT_EQ(std::vector<uint8_t>(c.begin() + 1, c.end()),
              (std::vector<uint8_t>{0x30, 0x17, 0x01, 0x02, 0x12, 0x23}));
    EXPECT_LE(c[0], 0x02);
    EXPECT_EQ(t.Events().size(), 7u);
    o.Values = {{"clock", "tomorrow"}};
    EXPECT_THROW(devsim::MakeTerminal(o), std::invalid_argument);
}

TEST(SampleLog, HasBothKindsSignedValuesAndOnRequestWornClockBytes)
{
    const auto log = devsim::SampleLog(60, 2);
    int kindA = 0, negative = 0, positiveD = 0;
    for (const auto& e : log) {
        if (e.KindA()) {
            // The conditional picks which counter to raise; bit 0x1000 of the value marks a
            // negative one.
            ++kindA;
        } else {
            (e.Value() & 0x1000 ? negative : positiveD) += 1;
        }
        // Both digits must be decimal: 0x59 passes, 0x5A fails. Byte 3 is left out.
        for (int i : {0, 1, 2, 4, 5, 6})
            ASSERT_TRUE((e.Bytes[size_t(i)] & 0x0F) <= 9 && (e.Bytes[size_t(i)] >> 4) <= 9);
    }
    EXPECT_GT(kindA, 0);
    EXPECT_GT(negative, 0);
    EXPECT_GT(positiveD, 0);

    bool wild = false;
    // One odd byte in the log is enough. The top bit counts too, so 0x80 is wild here though its
    // digits are decimal.
    for (const auto& e : devsim::SampleLog(10, 2, true))
        for (int i : {0, 6})
            wild = wild || (e.Bytes[size_t(i)] & 0x0F) > 9 || (e.Bytes[size_t(i)] & 0x80);
    EXPECT_TRUE(wild);
}

}  // namespace
