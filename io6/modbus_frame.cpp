/*
 * Computes the checksum bit by bit, without a table.
 */
#include "modbus_frame.h"

namespace io6 {

uint16_t ModbusCrc(std::string_view bytes)
{
    uint16_t crc = 0xFFFF;
    // A signed char would sign-extend bytes from 0x80 into the high byte.
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

}  // namespace io6
