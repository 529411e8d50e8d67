// One poll of a card as the window saw it, handed to whoever follows the
// polling (the trend and its recording): when it was, what the reply held and
// what the grid shows. No window here.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "cards.h"
#include "link.h"

namespace cardbuf {

// Bytes of a whole reply to a buffer request; any other count is a short,
// long or missing reply.
constexpr int WholeBufferReply = 37;

// The CRC at the end of what the read returned, checked against the bytes
// before it: what the byte count cannot tell of a reply of the right length
// that came garbled. Unknown when nothing came, or more than the receive
// buffer keeps (its end is not there to check).
enum class ReplyCrc : uint8_t { Unknown, Good, Bad };
ReplyCrc CheckReplyCrc(const uint8_t* reply, int count);

struct TickSample {
    std::chrono::steady_clock::time_point Mono;  // when the tick began its exchange
    std::chrono::system_clock::time_point Wall;  // the same moment by the computer's clock
    int32_t CardNo = 0;
    int Count = 0;                             // bytes the read returned; 0 when nothing came
    ReplyCrc Crc = ReplyCrc::Unknown;          // of those bytes
    std::array<uint16_t, CellsPerRow> Words{};  // RxBuf[3..34] as the decoder read them
    bool HasRow = false;                       // the texts went into the grid (cards 1..8)
    RowTexts Texts;                            // as written to the grid; blank without a row
};

// The sample of a tick that polled card N and got polled; the words and the
// CRC are read from the link's receive buffer as the tick left it.
TickSample MakeTickSample(std::chrono::steady_clock::time_point mono, std::chrono::system_clock::time_point wall,
                          int32_t N, const PolledRow& polled, const io6::TComLink& link);

// A reply the trend may trust to set its scale: whole, with a good CRC.
inline bool WholeReply(const TickSample& s)
{
    return s.Count == WholeBufferReply && s.Crc == ReplyCrc::Good;
}

// The number a cell shows: " -100" is -100, " 8192" is 8192. Nothing for a
// cell that shows no number (a blanked one).
std::optional<int32_t> CellValue(const std::string& text);

// A cell's text as a field of its own: without the blank that leads it in
// the grid.
std::string ShownText(const std::string& text);

}  // namespace cardbuf
