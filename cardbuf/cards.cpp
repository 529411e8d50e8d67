/*
 * Asks a card terminal for identifiers and value buffers over Modbus and turns the replies into
 * grid cell texts. ReadStr takes each reply, and the cells are then decoded from link.RxBuf, so
 * that shared buffer must be read before the next exchange. ReadIdRows repeats this card by card,
 * while PollBufferRow does it once and adds the grid row.
 */
#include "cards.h"

#include <algorithm>

#include "modbus_frame.h"
#include "signed13.h"

namespace cardbuf {

RowTexts BlankRow()
{
    RowTexts row;
    row.fill(BlankCell);
    return row;
}

std::string IdCellText(uint8_t b)
{
    return b == 0 ? std::string(" ") + NoIdByte : std::to_string(b);
}

std::string BufferCellText(uint16_t w)
{
    return " " + std::to_string(io6::Signed13Value(w));
}

std::string HeaderText(int n)
{
    return " " + std::to_string(n);
}

uint8_t IdByte(const io6::TComLink& link, int c)
{
    return link.RxBuf[size_t(io6::ReadReplyHeader + c - 1)];
}

uint16_t BufferWord(const io6::TComLink& link, int k)
{
    const size_t at = size_t(io6::ReadReplyHeader + 2 * (k - 1));
    // For k = 2 the word starts two bytes past the header; bytes 0x01 and 0x2C there give 0x012C,
    // or 300.
    return uint16_t(link.RxBuf[at] << 8 | link.RxBuf[at + 1]);
}

RowTexts ReadIdRow(io6::TComLink& link, int64_t r, int* count)
{
    link.ModbusReadInput(IdRegister(r), IdWords);
    io6::Bytes reply;
    const int n = link.ReadStr(reply);
    if (count)
        *count = n;
    RowTexts texts;
    for (int c = 1; c <= CellsPerRow; ++c)
        texts[size_t(c - 1)] = IdCellText(IdByte(link, c));
    return texts;
}

BufferRow ReadBufferRow(io6::TComLink& link, int64_t N)
{
    if (HasBuffer(N))
        link.ModbusReadInput(BufferRegister(int(N)), BufferWords);
    io6::Bytes reply;
    BufferRow row;
    row.Count = link.ReadStr(reply);
    for (int k = 1; k <= CellsPerRow; ++k)
        row.Texts[size_t(k - 1)] = BufferCellText(BufferWord(link, k));
    return row;
}

void SendClosingWrite(io6::TComLink& link)
{
    link.ModbusWriteReg(ClosingRegister, ClosingValue);
}

int IdCardsToRead(int32_t CardCount)
{
    return std::clamp<int32_t>(CardCount, 0, IdBlockCycle);
}

IdRows ReadIdRows(io6::TComLink& link, int32_t CardCount)
{
    IdRows result;
    result.Rows.fill(BlankRow());
    if (CardCount <= 0)
        return result;
    const int last = IdCardsToRead(CardCount);
    result.Capped = CardCount > last;
    for (int r = 1; r <= last; ++r) {
        int n = 0;
        RowTexts texts = ReadIdRow(link, r, &n);
        ++result.Requested;
        // Cards with a grid row keep their texts whatever n is, so a silent one among them neither
        // ends the loop nor sets SilentCard.
        if (r <= CardRows) {
            result.Rows[size_t(r - 1)] = std::move(texts);
            continue;
        }
        // A terminal has at most eight cards; past them, one that stays
        // silent means the rest will too, each costing a full read time-out.
        if (n == 0) {
            // Requested already counts this card but its texts are dropped: with card 9 silent,
            // Requested is 9 and Extra stays empty.
            result.SilentCard = r;
            break;
        }
        result.Extra.push_back(std::move(texts));
    }
    return result;
}

PolledRow PollBufferRow(io6::TComLink& link, int32_t N)
{
    BufferRow read = ReadBufferRow(link, N);
    PolledRow polled;
    polled.Count = read.Count;
    polled.Texts = std::move(read.Texts);
    // Texts are filled even when this is 0, so callers must test Row before using it as an index.
    polled.Row = HasBuffer(N) ? int(N) : 0;
    return polled;
}

}  // namespace cardbuf
