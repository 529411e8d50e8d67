// The card register map: the blocks' registers, and which card a register
// belongs to across the blocks' edges.
#include "card_map.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

using namespace protocols::cards;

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
    for (int64_t n : {int64_t(0), int64_t(9), int64_t(-1), int64_t(INT_MIN), int64_t(INT_MAX)})
        EXPECT_FALSE(HasBuffer(n)) << "card " << n;
}

struct PlaceCase {
    uint16_t reg;
    int idCards;
    int card;  // 0: no block holds it
    CardPlace::Block kind;
    int word;
};

TEST(CardAt, FindsTheBlockAcrossItsEdges)
{
    constexpr auto Id = CardPlace::Identifier;
    constexpr auto Buf = CardPlace::Buffer;
    const PlaceCase cases[] = {
        {0x3002, 8, 0, Id, 0},   {0x3003, 8, 1, Id, 0},   {0x300A, 8, 1, Id, 7},    {0x300B, 8, 0, Id, 0},
        {0x3202, 8, 0, Id, 0},   {0x3203, 8, 2, Id, 0},   {0x3E0A, 8, 8, Id, 7},    {0x3E0B, 8, 0, Id, 0},
        {0x3FFF, 8, 0, Id, 0},   {0x4000, 8, 1, Buf, 0},  {0x400F, 8, 1, Buf, 15},  {0x4010, 8, 0, Id, 0},
        {0x40FF, 8, 0, Id, 0},   {0x4100, 8, 2, Buf, 0},  {0x470F, 8, 8, Buf, 15},  {0x4710, 8, 0, Id, 0},
        {0x0000, 8, 0, Id, 0},   {0xFFFF, 8, 0, Id, 0},   {0x3015, 8, 0, Id, 0},  // the closing register
        // Card 9's identifier block starts inside card 1's buffer: with the
        // cards past 8 counted, the identifier is taken.
        {0x4003, 8, 1, Buf, 3},  {0x4003, 9, 9, Id, 0},   {0x400A, 9, 9, Id, 7},    {0x400B, 9, 1, Buf, 11},
        {0x4002, IdBlockCycle, 1, Buf, 2},
        // Blocks past the 16-bit wrap: card 105 at 0x0003, card 128 just below card 1.
        {0x0003, 8, 0, Id, 0},   {0x0003, IdBlockCycle, 105, Id, 0},  {0x2E0A, IdBlockCycle, 128, Id, 7},
        // More cards than one turn of the register space count as one turn;
        // none but the buffers when no identifier is counted.
        {0x3003, 100000, 1, Id, 0}, {0x3003, 0, 0, Id, 0}, {0x4000, 0, 1, Buf, 0}, {0x3003, -5, 0, Id, 0},
    };
    for (const auto& c : cases) {
        const auto place = CardAt(c.reg, c.idCards);
        SCOPED_TRACE(testing::Message() << std::hex << "register 0x" << c.reg << std::dec << ", " << c.idCards
                                        << " cards");
        if (c.card == 0) {
            EXPECT_FALSE(place.has_value()) << "card " << place->Card;
            continue;
        }
        ASSERT_TRUE(place.has_value());
        EXPECT_EQ(place->Card, c.card);
        EXPECT_EQ(place->Kind, c.kind);
        EXPECT_EQ(place->Word, c.word);
    }
}

// Every block's first register names its own card, on both sides of the
// 16-bit wrap, so a reading of the map never gives a request to another card.
TEST(CardAt, EveryBlockStartIsItsOwnCard)
{
    for (int r = 1; r <= IdBlockCycle; ++r) {
        const auto place = CardAt(IdRegister(r), IdBlockCycle);
        ASSERT_TRUE(place.has_value()) << r;
        EXPECT_EQ(place->Card, r);
        EXPECT_EQ(place->Kind, CardPlace::Identifier) << r;
        EXPECT_EQ(place->Word, 0) << r;
    }
    for (int n = 1; n <= BufferCards; ++n) {
        const auto place = CardAt(BufferRegister(n), IdBlockCycle);
        ASSERT_TRUE(place.has_value()) << n;
        EXPECT_EQ(place->Card, n);
        EXPECT_EQ(place->Kind, CardPlace::Buffer) << n;
    }
}

}  // namespace
