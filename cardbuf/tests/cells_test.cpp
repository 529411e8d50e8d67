// Register addresses and cell texts of the card reader.
#include "cards.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

using namespace cardbuf;

TEST(CardRegisters, IdentifierReadsAreBoundedWhateverTheCount)
{
    // Counts of 0 or less give no reads and counts over 128 give 128; the table steps across both
    // limits and ends at the extremes of int32_t.
    const struct {
        int32_t count;
        int reads;
    } cases[] = {{INT_MIN, 0}, {-1, 0}, {0, 0}, {1, 1}, {8, 8}, {9, 9}, {128, 128}, {129, 128}, {INT_MAX, 128}};
    for (const auto& c : cases)
        EXPECT_EQ(IdCardsToRead(c.count), c.reads) << "count " << c.count;
}

TEST(CellTexts, IdentifierBytes)
{
    // A zero byte shows as dashes after a space; other values are plain decimal with no leading
    // space.
    const struct {
        uint8_t b;
        const char* text;
    } cases[] = {{0, " --"}, {1, "1"}, {7, "7"}, {10, "10"}, {100, "100"}, {255, "255"}};
    for (const auto& c : cases)
        EXPECT_EQ(IdCellText(c.b), c.text) << int(c.b);
}

TEST(CellTexts, BufferWordsSignedByBit12)
{
    // With bit 12 set, the value is the low 12 bits minus 4096 and bits 13 to 15 are ignored:
    // 0x3001 gives 1 - 4096 = -4095. With it clear, the whole word counts as unsigned, so 0xE000
    // is 57344.
    const struct {
        uint16_t w;
        const char* text;
    } cases[] = {
        {0x0000, " 0"},     {0x0001, " 1"},    {0x0FFF, " 4095"},  {0x1FFF, " -1"},
        {0xFFFF, " -1"},    {0x1000, " -4096"}, {0x3001, " -4095"}, {0xF000, " -4096"},
        {0x2000, " 8192"},  {0xE000, " 57344"}, {0x8000, " 32768"}, {0xEFFF, " 61439"},
        {0x1F9C, " -100"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BufferCellText(c.w), c.text) << std::hex << c.w;
}

TEST(CellTexts, HeadingsAndBlanks)
{
    EXPECT_EQ(HeaderText(1), " 1");
    EXPECT_EQ(HeaderText(8), " 8");
    EXPECT_EQ(HeaderText(16), " 16");
    for (const std::string& cell : BlankRow())
        EXPECT_EQ(cell, " ");
}

// Texts come from fixed places of the receive buffer, whatever the read got:
// here no port is open, so the reads return 0 and decode what lies there.
TEST(CellTexts, DecodedFromFixedPlacesOfTheReceiveBuffer)
{
    io6::TComLink link(io6::CardLinkProfile);
    // Each byte holds its own index, so a wrong text shows which offset was read.
    for (size_t i = 0; i < link.RxBuf.size(); ++i)
        link.RxBuf[i] = i < 35 ? uint8_t(i) : 0xFF;  // past byte 34 nothing may show

    const BufferRow buffer = ReadBufferRow(link, 1);
    EXPECT_EQ(buffer.Count, 0);
    for (int k = 1; k <= 16; ++k) {
        // High byte first, from byte 3 on: word 1 is 0x0304, word 16 ends at byte 34.
        const uint16_t w = uint16_t((2 * k + 1) << 8 | (2 * k + 2));
        EXPECT_EQ(buffer.Texts[size_t(k - 1)], BufferCellText(w)) << "word " << k;
    }

    // Starts at -1 so that the 0 must come from ReadIdRow.
    int n = -1;
    const RowTexts id = ReadIdRow(link, 1, &n);
    EXPECT_EQ(n, 0);
    // One byte per cell here: cell 1 is byte 3, cell 16 byte 18.
    for (int c = 1; c <= 16; ++c)
        EXPECT_EQ(id[size_t(c - 1)], IdCellText(uint8_t(c + 2))) << "byte " << c;
}

}  // namespace
