// The sensor's replies decoded into the window's texts: status bits, signed
// concentrations, speed and gas codes, and a whole reply. No port needed.
#include "sensor_protocol.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

TEST(SensorDecoding, ConcentrationWords)
{
    // With bit 12 set just the low 12 bits count: 0xF001 is 1 - 4096 = -4095. With it clear the
    // upper bits add in: 0xE000 is 57344.
    const struct {
        uint16_t word;
        const char* text;
    } cases[] = {
        {0x1000, "-4096"}, {0x1FFF, "-1"},    {0x1FF6, "-10"},   {0xF001, "-4095"},  // sign set: bits 13..15 ignored
        {0xFFFF, "-1"},    {0x0FFF, " 4095"}, {0x002A, " 42"},   {0x0000, " 0"},
        {0x2000, " 8192"}, {0xE000, " 57344"}, {0xEFFF, " 61439"},  // sign clear: all 16 bits count
    };
    for (const auto& c : cases)
        EXPECT_EQ(pkl::ConcentrationText(c.word), c.text) << std::hex << c.word;
}

TEST(SensorDecoding, ReplyBytesToTheEightTexts)
{
    // Each reply stops at byte 10, the last one decoded; the CRC is left out because DecodeSensor
    // does not look at it. In the first row bytes 7 and 8 are 0x1F and 0xF6, the word 0x1FF6,
    // which gives "-10".
    const struct {
        std::vector<int> reply;  // bytes 0.. of RxBuf
        pkl::SensorTexts texts;
    } cases[] = {
        {{7, 4, 8, 7, 8, 1, 0xA5, 0x1F, 0xF6, 30, 200},
         {"  7", "9600", "1", " Метан", "  10100101", "-10", "  30", "  200"}},
        {{0xFE, 4, 8, 254, 16, 3, 0, 0x0F, 0xFF, 0, 255},
         {"  254", "19200", "3", " Гексан", "  00000000", " 4095", "  0", "  255"}},
        // Unknown codes: no speed text, only the space before the gas name.
        {{1, 4, 8, 1, 3, 4, 1, 0x20, 0x00, 1, 2}, {"  1", "", "4", " ", "  00000001", " 8192", "  1", "  2"}},
        {{1, 4, 8, 1, 0, 0, 0x80, 0x10, 0x00, 9, 9}, {"  1", "", "0", " ", "  10000000", "-4096", "  9", "  9"}},
    };
    for (const auto& c : cases) {
        // Zeroed for each case, so no byte of the case before can fill a gap.
        std::array<uint8_t, io6::TComLink::RxSize> rx{};
        for (size_t i = 0; i < c.reply.size(); ++i)
            rx[i] = uint8_t(c.reply[i]);
        const pkl::SensorTexts t = pkl::DecodeSensor(rx);
        EXPECT_EQ(t.Id, c.texts.Id);
        EXPECT_EQ(t.Speed, c.texts.Speed);
        EXPECT_EQ(t.GasCode, c.texts.GasCode);
        EXPECT_EQ(t.Gas, c.texts.Gas);
        EXPECT_EQ(t.Status, c.texts.Status);
        EXPECT_EQ(t.Concentration, c.texts.Concentration);
        EXPECT_EQ(t.Threshold1, c.texts.Threshold1);
        EXPECT_EQ(t.Threshold2, c.texts.Threshold2);
    }
}

}  // namespace
