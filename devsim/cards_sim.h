// The terminal as cardbuf sees it over Modbus RTU: eight cards, each with a
// 16-byte identifier and a buffer of 16 values that moves on every second,
// and the holding register the reader writes when it closes.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "card_map.h"
#include "modbus_slave.h"

namespace devsim {

class CardTerminal : public ModbusSlave {
public:
    static constexpr int Cards = protocols::cards::BufferCards;
    static constexpr int ClosingRegister = protocols::cards::ClosingRegister;
    using Identifier = std::array<uint8_t, 2 * protocols::cards::IdBlocks.Words>;
    using Buffer = std::array<uint16_t, protocols::cards::BufferBlocks.Words>;

    explicit CardTerminal(int address = 1);

    // Register blocks of the map (first register), as protocols::cards::IdRegister
    // and BufferRegister give them.
    static int IdBlock(int card);
    static int BufferBlock(int card);

    // The sample contents: identifiers with some 0 bytes; buffers with plain
    // values, negative values in the 13-bit form (bit 12 the sign) and words
    // with bits 13 to 15 set, all depending on the second.
    static Identifier SampleIdentifier(int card);
    static Buffer SampleBuffer(int card, int64_t second);

    // State, safe to call while the device runs.
    void SetIdentifier(int card, const Identifier& id);
    // Pins a card's buffer to these words: it no longer moves with the clock.
    void SetBuffer(int card, const Buffer& words);
    // Stops the buffers moving with the clock (they keep the values of this
    // moment), or lets them move again.
    void SetFrozen(bool frozen);
    // A card whose registers get no answer at all; 0 for none.
    void SetSilentCard(int card);
    // Replies about this card are cut to this many bytes; card 0 for none.
    void SetShortCard(int card, int bytes);
    // Prints every request it answers to stdout.
    void SetTrace(bool on) { trace_ = on; }

    // Single-register writes received, as (register, value), in order.
    std::vector<std::pair<int, int>> Writes() const;
    // How often the reader's closing write (1 to 0x3015) came.
    int ClosingWrites() const;

protected:
    Action OnRequest(const uint8_t* request, int length) override;
    void AfterWrite(int reg, int value) override;
    void OnReply(const uint8_t* request, std::string& reply) override;

private:
    // The card whose identifier or buffer block holds registers
    // first..first+count-1, or 0; 'known' tells whether they all lie in one block.
    static int CardOf(int first, int count, bool& known);
    void Refresh();  // buffers to the current second; under Mutex()
    void Store(int first, const uint16_t* words, int count);

    std::chrono::steady_clock::time_point start_;
    bool frozen_ = false;
    std::array<bool, Cards + 1> pinned_{};
    int silentCard_ = 0;
    int shortCard_ = 0;
    int shortBytes_ = 0;
    bool trace_ = false;
    int64_t frozenSecond_ = 0;
    std::vector<std::pair<int, int>> writes_;
};

}  // namespace devsim
