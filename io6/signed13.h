// The devices' signed values: a 16-bit word whose bit 12 is a sign. The
// terminal's card events, the cards' value buffers and the sensor's
// concentration all carry their values so; each window pads the number as
// its own texts require.
#pragma once

#include <cstdint>

namespace io6 {

// With bit 12 set the value is -(4096 - (word AND 0x0FFF)), from -4096 to -1,
// and bits 13 to 15 do not count; with it clear the value is the whole word,
// 0 to 65535, bits 13 to 15 included.
constexpr int Signed13Value(uint16_t word)
{
    return (word & 0x1000) ? -(4096 - (word & 0x0FFF)) : int(word);
}

// The word a device sends for a value of -4096 to 4095 (bits 13 to 15 clear).
constexpr uint16_t Signed13Word(int value)
{
    return value < 0 ? uint16_t(0x1000 | ((4096 + value) & 0x0FFF)) : uint16_t(value & 0x0FFF);
}

}  // namespace io6
