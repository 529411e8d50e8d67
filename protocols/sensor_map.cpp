/*
 * Turns the sensor's numeric codes and status byte into display text; both code lookups share one
 * linear search over the header's tables.
 */
#include "sensor_map.h"

namespace protocols::sensor {

namespace {

template <size_t N>
std::string CodeText(const Code (&codes)[N], int code)
{
    for (const Code& c : codes)
        if (c.Value == code)
            return c.Text;
    return {};
}

}  // namespace

std::string SpeedText(int code)
{
    return CodeText(SpeedCodes, code);
}

std::string GasName(int code)
{
    return CodeText(GasCodes, code);
}

std::string ByteToBits(uint8_t value)
{
    std::string bits;
    // The highest bit goes first, so 0xA5 gives "10100101".
    for (int bit = 7; bit >= 0; --bit)
        bits += (value >> bit) & 1 ? '1' : '0';
    return bits;
}

}  // namespace protocols::sensor
