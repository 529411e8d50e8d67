// The sensor's codes and their texts.
#include "sensor_map.h"

#include <gtest/gtest.h>

namespace {

using namespace protocols::sensor;

// 0x01, 0x05 and 0x80 pin the order, most significant bit first. 0xA5 reads the same both ways, so
// it would not catch a reversal.
TEST(SensorDecoding, StatusBits)
{
    const struct {
        uint8_t value;
        const char* bits;
    } cases[] = {{0x00, "00000000"}, {0x05, "00000101"}, {0x80, "10000000"}, {0xA5, "10100101"},
                 {0x01, "00000001"}, {0xFF, "11111111"}};
    for (const auto& c : cases)
        EXPECT_EQ(ByteToBits(c.value), c.bits) << int(c.value);
}

// The same code goes to both lookups, which answer independently: 3 has a gas but no speed, 4 a
// speed but no gas. Codes neither knows give empty texts.
TEST(SensorDecoding, SpeedAndGasCodes)
{
    const struct {
        int code;
        const char* speed;
        const char* gas;
    } cases[] = {{1, "1200", "Метан"}, {2, "2400", "Пропан"}, {3, "", "Гексан"}, {4, "4800", ""},
                 {8, "9600", ""},      {16, "19200", ""},     {0, "", ""},         {32, "", ""},
                 {255, "", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(SpeedText(c.code), c.speed) << c.code;
        EXPECT_EQ(GasName(c.code), c.gas) << c.code;
    }
}

}  // namespace
