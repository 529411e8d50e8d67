// Register addresses and cell texts of the card reader.
#include "cards.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

using namespace cardbuf;

// Card 0 steps one stride back, 0x3003 - 0x200 = 0x2E03. The INT_MAX case comes to 0x2C03, since
// the 64-bit product keeps its low 16 bits intact.
TEST(CardRegisters, IdentifierBlocksFollowTheStrideAndWrapIn16Bits)
{
    const struct {
        int64_t card;
        uint16_t reg;
    } cases[] = {
        {1, 0x3003}, {2, 0x3203}, {3, 0x3403}, {4, 0x3603}, {5, 0x3803}, {6, 0x3A03}, {7, 0x3C03}, {8, 0x3E03},
        {9, 0x4003},    // beyond the cards: the stride goes on
        {105, 0x0003},  // 0x3003 + 104 * 0x200 = 0x10003, wrapped
        {129, 0x3003},  // one whole turn of the 16-bit space: card 1 again
        {0, 0x2E03},
        {INT_MAX, uint16_t(0x3003 + uint64_t(INT_MAX - 1) * 0x200)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IdRegister(c.card), c.reg) << "card " << c.card;
}

TEST(CardRegisters, OnlyCardsOneToEightHaveABuffer)
{
    const uint16_t regs[] = {0x4000, 0x4100, 0x4200, 0x4300, 0x4400, 0x4500, 0x4600, 0x4700};
    for (int n = 1; n <= 8; ++n) {
        EXPECT_TRUE(HasBuffer(n));
        EXPECT_EQ(BufferRegister(n), regs[n - 1]) << "card " << n;
    }
    // The values next to the range and the int extremes must be refused, because BufferRegister
    // does no check of its own.
    for (int64_t n : {int64_t(0), int64_t(9), int64_t(-1), int64_t(INT_MIN), int64_t(INT_MAX)})
        EXPECT_FALSE(HasBuffer(n)) << "card " << n;
}

// 128 and 129 sit on either side of the cap: both give 128 reads, as card 129 would repeat card
// 1's registers.
TEST(CardRegisters, IdentifierReadsAreBoundedWhateverTheCount)
{
    const struct {
        int32_t count;
        int reads;
    } cases[] = {{INT_MIN, 0}, {-1, 0}, {0, 0}, {1, 1}, {8, 8}, {9, 9}, {128, 128}, {129, 128}, {INT_MAX, 128}};
    for (const auto& c : cases)
        EXPECT_EQ(IdCardsToRead(c.count), c.reads) << "count " << c.count;
}

TEST(CellTexts, IdentifierBytes)
{
    const struct {
        uint8_t b;
        const char* text;
    } cases[] = {{0, " --"}, {1, "1"}, {7, "7"}, {10, "10"}, {100, "100"}, {255, "255"}};
    for (const auto& c : cases)
        EXPECT_EQ(IdCellText(c.b), c.text) << int(c.b);
}

// Bit 12 decides: 0x1F9C has it set and low bits 0xF9C = 3996, so 4096 - 3996 gives -100. 0xE000
// has it clear, so the whole word shows as 57344.
TEST(CellTexts, BufferWordsSignedByBit12)
{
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
    // Each byte holds its own offset, so a decoded value shows where it was read. The 35 bytes are
    // 3 of header and 32 of data.
    for (size_t i = 0; i < link.RxBuf.size(); ++i)
        link.RxBuf[i] = i < 35 ? uint8_t(i) : 0xFF;  // past byte 34 nothing may show

    const BufferRow buffer = ReadBufferRow(link, 1);
    EXPECT_EQ(buffer.Count, 0);
    for (int k = 1; k <= 16; ++k) {
        // Word k comes from offsets 2k + 1 and 2k + 2: word 1 is 0x0304, shown as 772.
        const uint16_t w = uint16_t((2 * k + 1) << 8 | (2 * k + 2));
        EXPECT_EQ(buffer.Texts[size_t(k - 1)], BufferCellText(w)) << "word " << k;
    }

    // Starting at -1 makes the 0 below proof that ReadIdRow stored the count.
    int n = -1;
    const RowTexts id = ReadIdRow(link, 1, &n);
    EXPECT_EQ(n, 0);
    // Identifier byte c lies at offset c + 2, so bytes 1 to 16 read as 3 to 18.
    for (int c = 1; c <= 16; ++c)
        EXPECT_EQ(id[size_t(c - 1)], IdCellText(uint8_t(c + 2))) << "byte " << c;
}

}  // namespace
