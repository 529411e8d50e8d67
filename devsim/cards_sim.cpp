#include "cards_sim.h"
#include "devices.h"
#include "modbus_frame.h"
#include "signed13.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace devsim {

namespace cards = protocols::cards;

namespace {

// Room for every block: up to the end of the last card's buffer, and the
// closing register.
constexpr int kInputRegisters = cards::BufferBlocks.First + CardTerminal::Cards * cards::BufferBlocks.Stride;
constexpr int kHoldingRegisters = cards::ClosingRegister + 1;

// An identifier's bytes as its registers, high byte first.
std::array<uint16_t, cards::IdBlocks.Words> IdWords(const CardTerminal::Identifier& id)
{
    std::array<uint16_t, cards::IdBlocks.Words> words{};
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint16_t(id[2 * i] << 8 | id[2 * i + 1]);
    return words;
}

}  // namespace

CardTerminal::CardTerminal(int address)
    : ModbusSlave(address, kInputRegisters, kHoldingRegisters), start_(std::chrono::steady_clock::now())
{
    std::lock_guard<std::mutex> lock(Mutex());
    for (int c = 1; c <= Cards; ++c) {
        const auto words = IdWords(SampleIdentifier(c));
        Store(IdBlock(c), words.data(), int(words.size()));
    }
    Refresh();
}

int CardTerminal::IdBlock(int card)
{
    return cards::IdRegister(card);
}

int CardTerminal::BufferBlock(int card)
{
    return cards::BufferRegister(card);
}

CardTerminal::Identifier CardTerminal::SampleIdentifier(int card)
{
    const auto r = uint8_t(card);
    return Identifier{r, 0, uint8_t(20 + r), 42, 0, uint8_t(100 + r), 7, 255,
                      0, 0, uint8_t(3 * r), 128, uint8_t(64 + r), 0, uint8_t(r * 17), 1};
}

CardTerminal::Buffer CardTerminal::SampleBuffer(int card, int64_t second)
{
    const int s = int(second % 1000000);
    Buffer b{};
    b[0] = uint16_t(s & 0x0FFF);                       // a seconds counter
    for (int k = 2; k <= 9; ++k)                       // channels swinging through zero
        b[size_t(k - 1)] = io6::Signed13Word((s * 7 + k * 13 + card * 29) % 200 - 60);
    static const uint16_t extremes[3] = {0x1000, 0x1FFF, 0x0FFF};  // -4096, -1, 4095
    b[9] = extremes[s % 3];
    b[10] = uint16_t(0xE000 | (s & 0x0FFF));           // bits 13..15 set, no sign
    b[11] = uint16_t(0xF000 | ((4096 - (s % 50 + 1)) & 0x0FFF));  // bits 13..15 and the sign
    b[12] = uint16_t(0x2000 + card);
    b[13] = 0;
    b[14] = uint16_t(card);
    b[15] = s % 2 ? 0x8000 : 0x0001;
    return b;
}

void CardTerminal::Store(int first, const uint16_t* words, int count)
{
    for (int i = 0; i < count; ++i)
        Map()->tab_input_registers[first + i] = words[i];
}

void CardTerminal::Refresh()
{
    const int64_t second =
        frozen_ ? frozenSecond_
                : std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_).count();
    for (int c = 1; c <= Cards; ++c) {
        if (pinned_[size_t(c)])
            continue;
        const Buffer b = SampleBuffer(c, second);
        Store(BufferBlock(c), b.data(), int(b.size()));
    }
}

void CardTerminal::SetIdentifier(int card, const Identifier& id)
{
    if (card < 1 || card > Cards)
        throw std::out_of_range("no such card");
    std::lock_guard<std::mutex> lock(Mutex());
    const auto words = IdWords(id);
    Store(IdBlock(card), words.data(), int(words.size()));
}

void CardTerminal::SetBuffer(int card, const Buffer& words)
{
    if (card < 1 || card > Cards)
        throw std::out_of_range("no such card");
    std::lock_guard<std::mutex> lock(Mutex());
    pinned_[size_t(card)] = true;
    Store(BufferBlock(card), words.data(), int(words.size()));
}

void CardTerminal::SetFrozen(bool frozen)
{
    std::lock_guard<std::mutex> lock(Mutex());
    if (frozen && !frozen_)
        frozenSecond_ =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_).count();
    frozen_ = frozen;
    Refresh();
}

void CardTerminal::SetSilentCard(int card)
{
    std::lock_guard<std::mutex> lock(Mutex());
    silentCard_ = card;
}

void CardTerminal::SetShortCard(int card, int bytes)
{
    std::lock_guard<std::mutex> lock(Mutex());
    shortCard_ = card;
    shortBytes_ = bytes;
}

std::vector<std::pair<int, int>> CardTerminal::Writes() const
{
    std::lock_guard<std::mutex> lock(const_cast<CardTerminal*>(this)->Mutex());
    return writes_;
}

int CardTerminal::ClosingWrites() const
{
    int n = 0;
    for (const auto& w : Writes())
        if (w.first == ClosingRegister && w.second == 1)
            ++n;
    return n;
}

int CardTerminal::CardOf(int first, int count, bool& known)
{
    const auto place = cards::CardAt(uint16_t(first));
    if (!place) {
        known = false;
        return 0;
    }
    const int words = place->Kind == cards::CardPlace::Identifier ? cards::IdWords : cards::BufferWords;
    known = place->Word + count <= words;
    return place->Card;
}

ModbusSlave::Action CardTerminal::OnRequest(const uint8_t* request, int length)
{
    Action a;
    if (length < 6)
        return {Action::Exception, MODBUS_EXCEPTION_ILLEGAL_FUNCTION, {}};
    const int function = request[1];
    const int reg = request[2] << 8 | request[3];
    const int field = request[4] << 8 | request[5];
    if (function == io6::ReadInputRegisters) {
        bool known = false;
        const int card = CardOf(reg, field, known);
        if (trace_)
            std::printf("devsim: read input 0x%04X x%d%s\n", reg, field,
                        card ? (reg >= BufferBlock(1) ? " (buffer)" : " (identifier)") : "");
        if (trace_)
            std::fflush(stdout);
        if (card != 0 && card == silentCard_)
            return {Action::Silent, 0, {}};
        if (!known || field < 1)
            return {Action::Exception, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, {}};
        Refresh();
        return a;
    }
    if (function == io6::WriteSingleRegister) {
        if (trace_)
            std::printf("devsim: write 0x%04X = %d%s\n", reg, field,
                        reg == ClosingRegister ? " (the reader closed)" : "");
        if (trace_)
            std::fflush(stdout);
        if (reg != ClosingRegister)
            return {Action::Exception, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, {}};
        return a;
    }
    return {Action::Exception, MODBUS_EXCEPTION_ILLEGAL_FUNCTION, {}};
}

void CardTerminal::AfterWrite(int reg, int value)
{
    writes_.emplace_back(reg, value);
}

void CardTerminal::OnReply(const uint8_t* request, std::string& reply)
{
    if (shortCard_ == 0 || request[1] != io6::ReadInputRegisters)
        return;
    bool known = false;
    const int card = CardOf(request[2] << 8 | request[3], request[4] << 8 | request[5], known);
    if (card == shortCard_ && int(reply.size()) > shortBytes_)
        reply.resize(size_t(std::max(shortBytes_, 0)));
}

const char* const CardsHelp =
    "  --address N      Modbus address it answers at (default 1)\n"
    "  --frozen         buffers keep their first values instead of moving every second\n"
    "  --silent-card N  card N's registers get no answer at all\n"
    "  --short-card N:B replies about card N are cut to B bytes\n"
    "  --trace          print every request received\n";

std::unique_ptr<Device> MakeCards(const Options& o)
{
    auto t = std::make_unique<CardTerminal>(o.GetInt("address", 1, 0, 255));
    if (o.Has("frozen"))
        t->SetFrozen(true);
    if (o.Has("silent-card"))
        t->SetSilentCard(o.GetInt("silent-card", 0, 0, 255));
    if (o.Has("short-card")) {
        const std::string v = o.Get("short-card");
        const auto colon = v.find(':');
        if (colon == std::string::npos)
            throw std::invalid_argument("--short-card wants CARD:BYTES, e.g. 3:10");
        t->SetShortCard(int(ParseBounded(v.substr(0, colon), 0, 255, "--short-card's CARD")),
                        int(ParseBounded(v.substr(colon + 1), 0, 255, "--short-card's BYTES")));
    }
    if (o.Has("trace"))
        t->SetTrace(true);
    return t;
}

}  // namespace devsim
