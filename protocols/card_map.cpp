#include "card_map.h"

#include <algorithm>

namespace protocols::cards {

uint16_t IdRegister(int64_t r)
{
    // Unsigned arithmetic wraps as the 16-bit register address does.
    return uint16_t(IdBlocks.First + uint64_t(r - 1) * IdBlocks.Stride);
}

bool HasBuffer(int64_t N)
{
    return N >= 1 && N <= BufferCards;
}

uint16_t BufferRegister(int N)
{
    return uint16_t(BufferBlocks.First + unsigned(N - 1) * BufferBlocks.Stride);
}

std::optional<CardPlace> CardAt(uint16_t reg, int idCards)
{
    // Offsets in 16 bits, as the blocks wrap: a register below a block's
    // first comes out far past its end.
    const int last = std::clamp(idCards, 0, IdBlockCycle);
    for (int r = 1; r <= last; ++r)
        if (const uint16_t word = uint16_t(reg - IdRegister(r)); word < IdBlocks.Words)
            return CardPlace{r, CardPlace::Identifier, word};
    for (int n = 1; n <= BufferCards; ++n)
        if (const uint16_t word = uint16_t(reg - BufferRegister(n)); word < BufferBlocks.Words)
            return CardPlace{n, CardPlace::Buffer, word};
    return std::nullopt;
}

}  // namespace protocols::cards
