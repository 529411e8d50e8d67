/*
 * Packs one polling tick into a TickSample and turns padded cell texts back into plain text or
 * numbers. MakeTickSample checks the CRC and takes the words straight from the link's buffer, so
 * it has to run before the next exchange overwrites them. CellValue builds on ShownText, which
 * drops the leading spaces.
 */
#include "tick_sample.h"

#include "modbus_frame.h"

#include <charconv>

namespace cardbuf {

ReplyCrc CheckReplyCrc(const uint8_t* reply, int count)
{
    // No reply, or a count the buffer cannot hold, leaves nothing to check.
    if (count <= 0 || count > io6::TComLink::RxSize)
        return ReplyCrc::Unknown;
    // Address, function and the two CRC bytes at the least.
    if (count < 4)
        return ReplyCrc::Bad;
    const uint16_t crc =
        io6::ModbusCrc(std::string_view(reinterpret_cast<const char*>(reply), size_t(count - 2)));
    // The CRC comes low byte first: 56 CE is 0xCE56.
    const uint16_t came = uint16_t(reply[count - 2] | (reply[count - 1] << 8));
    return came == crc ? ReplyCrc::Good : ReplyCrc::Bad;
}

TickSample MakeTickSample(std::chrono::steady_clock::time_point mono, std::chrono::system_clock::time_point wall,
                          int32_t N, const PolledRow& polled, const io6::TComLink& link)
{
    TickSample s;
    s.Mono = mono;
    s.Wall = wall;
    s.CardNo = N;
    s.Count = polled.Count;
    s.Crc = CheckReplyCrc(link.RxBuf.data(), polled.Count);
    for (int k = 1; k <= CellsPerRow; ++k)
        s.Words[size_t(k - 1)] = BufferWord(link, k);
    s.HasRow = polled.Row > 0;
    s.Texts = s.HasRow ? polled.Texts : BlankRow();
    return s;
}

std::string ShownText(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::optional<int32_t> CellValue(const std::string& text)
{
    const std::string shown = ShownText(text);
    if (shown.empty())
        return std::nullopt;
    int32_t v = 0;
    const char* end = shown.data() + shown.size();
    const auto [p, ec] = std::from_chars(shown.data(), end, v);
    // The whole text must be a number: "12a" gives no value, not 12.
    if (ec != std::errc() || p != end)
        return std::nullopt;
    return v;
}

}  // namespace cardbuf
