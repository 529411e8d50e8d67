// The cards' Modbus replies as cardbuf reads them: whatever a read left in
// the receive buffer becomes the identifier and value cells, the tick's
// sample and its CRC verdict, the trend's points, and the line monitor's
// names for the reply. Input: the reply's bytes, and from the end backwards
// the byte count the read returned (up to 255, more than the buffer keeps),
// the card, the count of cards and the request the monitor matches it to.
#include "cards.h"
#include "device_maps.h"
#include "modbus_frame.h"
#include "protocol.h"
#include "tick_sample.h"
#include "trend_model.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Fault(const char* what)
{
    std::fprintf(stderr, "card_replies: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider in(bytes, size);
    const int count = in.ConsumeIntegralInRange<int>(0, io6::TComLink::StrMax);
    const int32_t card = in.ConsumeIntegral<int32_t>();
    const int32_t cards = in.ConsumeIntegralInRange<int32_t>(-2, cardbuf::IdBlockCycle + 2);
    linemon::ModbusRequest request;
    request.Address = in.ConsumeIntegral<uint8_t>();
    request.Function = in.ConsumeBool() ? io6::ReadInputRegisters : in.ConsumeIntegral<uint8_t>();
    request.Register = in.ConsumeIntegral<uint16_t>();
    request.Value = in.ConsumeIntegral<uint16_t>();
    const std::string reply = in.ConsumeRemainingBytesAsString();

    // No port: every request goes nowhere and every read leaves the buffer
    // as the reply left it, which is what the decoders then read.
    io6::TComLink link(io6::CardLinkProfile);
    std::memcpy(link.RxBuf.data(), reply.data(), std::min(reply.size(), link.RxBuf.size()));

    for (int c = 1; c <= cardbuf::CellsPerRow; ++c) {
        if (cardbuf::IdCellText(cardbuf::IdByte(link, c)).empty())
            Fault("an empty identifier cell");
        if (cardbuf::BufferCellText(cardbuf::BufferWord(link, c)).size() < 2)
            Fault("a value cell without its sign place");
    }
    (void)cardbuf::ReadIdRow(link, card);
    const cardbuf::IdRows ids = cardbuf::ReadIdRows(link, cards);
    if (ids.Requested > cardbuf::IdCardsToRead(cards))
        Fault("more identifier requests than the count allows");

    cardbuf::PolledRow polled = cardbuf::PollBufferRow(link, card);
    if (polled.Row < 0 || polled.Row > cardbuf::CardRows)
        Fault("a polled row outside the grid");
    polled.Count = count;  // as a read that returned so many bytes
    const auto mono = std::chrono::steady_clock::time_point(std::chrono::seconds(1000));
    const auto wall = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    const cardbuf::TickSample sample = cardbuf::MakeTickSample(mono, wall, card, polled, link);
    const cardbuf::ReplyCrc crc = cardbuf::CheckReplyCrc(link.RxBuf.data(), count);
    if (count > io6::TComLink::RxSize && crc != cardbuf::ReplyCrc::Unknown)
        Fault("a CRC judged on bytes the buffer does not keep");
    cardbuf::TrendModel trend(mono);
    trend.Add(sample);
    trend.Stop(mono + std::chrono::seconds(1));

    bool error = false;
    const linemon::ModbusMap& map = linemon::CardLineMap();
    (void)map.Request(request);
    (void)map.Reply(request, reply, error);
    (void)map.Silence(request);
    return 0;
}
