#include "cards.h"

#include <algorithm>

#include "modbus_frame.h"
#include "protocol.h"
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
        if (r <= CardRows) {
            result.Rows[size_t(r - 1)] = std::move(texts);
            continue;
        }
        // A terminal has at most eight cards; past them, one that stays
        // silent means the rest will too, each costing a full read time-out.
        if (n == 0) {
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
    polled.Row = HasBuffer(N) ? int(N) : 0;
    return polled;
}

// --- the map as the line monitor reads it --------------------------------------------

namespace {

// The card whose block starts at reg, 0 for none.
int IdCard(uint16_t reg)
{
    for (int r = 1; r <= IdBlockCycle; ++r)
        if (IdRegister(r) == reg)
            return r;
    return 0;
}

int BufferCard(uint16_t reg)
{
    for (int n = 1; n <= CardRows; ++n)
        if (BufferRegister(n) == reg)
            return n;
    return 0;
}

class CardMap : public linemon::ModbusMap {
public:
    std::string Request(const linemon::ModbusRequest& r) const override
    {
        if (r.Function == io6::ReadInputRegisters) {
            if (const int card = IdCard(r.Register); card && r.Value == IdBlocks.Words)
                return "identifier of card " + std::to_string(card);
            if (const int card = BufferCard(r.Register); card && r.Value == BufferBlocks.Words)
                return "buffer of card " + std::to_string(card);
        } else if (r.Function == io6::WriteSingleRegister && r.Register == ClosingRegister && r.Value == ClosingValue) {
            return "sign-off (the closing write, no reply read)";
        }
        return {};
    }

    std::string Reply(const linemon::ModbusRequest& r, std::string_view data, bool&) const override
    {
        if (r.Function != io6::ReadInputRegisters)
            return {};
        std::string s;
        if (const int card = IdCard(r.Register); card && r.Value == IdBlocks.Words) {
            s = "identifier of card " + std::to_string(card) + ":";
            for (unsigned char b : data)
                s += " " + (b ? std::to_string(b) : std::string(NoIdByte));
        } else if (const int n = BufferCard(r.Register); n && r.Value == BufferBlocks.Words) {
            s = "values of card " + std::to_string(n) + ":";
            for (size_t i = 0; i + 1 < data.size(); i += 2)
                s += " " + std::to_string(io6::Signed13Value(uint16_t(uint8_t(data[i]) << 8 | uint8_t(data[i + 1]))));
        }
        return s;
    }
};

}  // namespace

const linemon::ModbusMap& CardLineMap()
{
    static const CardMap map;
    return map;
}

}  // namespace cardbuf
