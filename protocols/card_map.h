// The terminal's cards as a Modbus register map: where each card's
// identifier and value buffer stand, the write that tells the terminal the
// reader has gone, and which card a register belongs to. The card reader asks
// by this map, the simulated terminal answers by it and the line monitor
// names the traffic by it.
#pragma once

#include <cstdint>
#include <optional>

namespace protocols::cards {

// A block of input registers for each card (function 4): card r's block
// starts at First + (r - 1) x Stride, computed in 16 bits.
struct CardBlocks {
    uint16_t First;
    uint16_t Stride;
    uint8_t Words;
};
inline constexpr CardBlocks IdBlocks{0x3003, 0x200, 8};       // the 16-byte identifier, any card
inline constexpr CardBlocks BufferBlocks{0x4000, 0x100, 16};  // 16 values, cards 1 to BufferCards only
constexpr uint16_t ClosingRegister = 0x3015;  // written with ClosingValue (function 6) when the reader closes
constexpr uint16_t ClosingValue = 1;

constexpr int BufferCards = 8;  // the cards that have a value buffer
constexpr uint8_t IdWords = IdBlocks.Words;
constexpr uint8_t BufferWords = BufferBlocks.Words;

// The identifier stride wraps in the 16-bit register space after this many
// cards: card 129 asks for the same registers as card 1.
constexpr int IdBlockCycle = 0x10000 / IdBlocks.Stride;

// An identifier byte 0 is shown as this mark; a buffer word is a signed
// 13-bit value (io6/signed13.h).
constexpr char NoIdByte[] = "--";

// First register of card r's identifier block, in 16 bits (card 9 gives 0x4003).
uint16_t IdRegister(int64_t r);
// Only cards 1..BufferCards have a value buffer.
bool HasBuffer(int64_t N);
// First register of card N's buffer, N 1..BufferCards.
uint16_t BufferRegister(int N);

// Where a register stands: the card, which of its blocks, and the word of
// the block (0 for the block's first register).
struct CardPlace {
    enum Block { Identifier, Buffer };
    int Card = 0;
    Block Kind = Identifier;
    int Word = 0;
};
// The block that holds register reg, among the identifier blocks of cards
// 1..idCards (at most IdBlockCycle) and the buffers of cards 1..BufferCards;
// none outside them. Past card 8 the identifier blocks run into the buffers
// (card 9's starts at word 3 of card 1's); there the identifier is taken.
std::optional<CardPlace> CardAt(uint16_t reg, int idCards = BufferCards);

}  // namespace protocols::cards
