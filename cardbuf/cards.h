// What cardbuf does with the terminal's cards: the register map of
// protocols/card_map.h read into grid cell texts, the window's two steps and
// the write that tells the terminal the reader has gone. No window here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "card_map.h"
#include "link.h"

namespace cardbuf {

// --- the register map (protocols/card_map.h) -----------------------------------------

using protocols::cards::CardBlocks;
using protocols::cards::IdBlocks;
using protocols::cards::BufferBlocks;
using protocols::cards::ClosingRegister;
using protocols::cards::ClosingValue;
using protocols::cards::IdWords;
using protocols::cards::BufferWords;
using protocols::cards::IdBlockCycle;
using protocols::cards::NoIdByte;
using protocols::cards::IdRegister;
using protocols::cards::HasBuffer;
using protocols::cards::BufferRegister;

constexpr int CardRows = protocols::cards::BufferCards;  // cards that have a row in the grids (and a buffer)
constexpr int CellsPerRow = 16;   // data columns 1..16 of a row

// A blanked data cell.
inline const std::string BlankCell = " ";

using RowTexts = std::array<std::string, CellsPerRow>;
RowTexts BlankRow();

// " " and NoIdByte for a 0 byte, otherwise the plain decimal number.
std::string IdCellText(uint8_t b);
// Bit 12 is the sign: " -" and 4096 - (w AND 0x0FFF) with it set (bits 13..15
// do not count then), " " and the whole word without it.
std::string BufferCellText(uint16_t w);
// Heading cells of both grids: " 1".." 16" across, " 1".." 8" down.
std::string HeaderText(int n);

// Identifier byte c (1..16) of the last reply, as the read left RxBuf.
uint8_t IdByte(const io6::TComLink& link, int c);
// Buffer word k (1..16) of the last reply, high byte first.
uint16_t BufferWord(const io6::TComLink& link, int k);

// One request for card r's identifier, then one read; the texts come from
// RxBuf whatever arrived. count, when given, receives the bytes read.
RowTexts ReadIdRow(io6::TComLink& link, int64_t r, int* count = nullptr);

struct BufferRow {
    int Count = 0;   // bytes the read returned; 0 when nothing came
    RowTexts Texts;
};
// One request for card N's buffer (none for N outside 1..8), then one read in
// every case.
BufferRow ReadBufferRow(io6::TComLink& link, int64_t N);

// The write sent when the window closes; no reply is read.
void SendClosingWrite(io6::TComLink& link);

// --- the two steps the window runs ---------------------------------------------

struct IdRows {
    std::array<RowTexts, CardRows> Rows;  // cards 1..8, blank where not read
    int Requested = 0;                    // cards whose identifiers were asked for
    // Cards beyond 8: they have no row, so their texts are kept here.
    std::vector<RowTexts> Extra;          // cards 9, 10, ... in order
    int SilentCard = 0;   // the card beyond 8 that did not answer and ended the reads
    bool Capped = false;  // CardCount went past IdBlockCycle
};
// ReadID: every row blank; nothing more for CardCount <= 0; otherwise cards
// 1..CardCount in order. Beyond card 8 the reads stop at the first card that
// does not answer at all and never go past IdBlockCycle, so that a mistyped
// count cannot hold the window for hours.
IdRows ReadIdRows(io6::TComLink& link, int32_t CardCount);
// How many identifier requests ReadIdRows makes at most for a count.
int IdCardsToRead(int32_t CardCount);

struct PolledRow {
    int Count = 0;
    RowTexts Texts;
    int Row = 0;  // the grid row the texts belong in; 0 when the card has none
};
// One timer tick's exchange for card N.
PolledRow PollBufferRow(io6::TComLink& link, int32_t N);

}  // namespace cardbuf
