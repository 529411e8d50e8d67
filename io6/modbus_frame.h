// Modbus RTU as the two Modbus programs and their devices use it: the
// function codes, where a read reply's registers stand, and the CRC-16 over
// any bytes (the link's Crc16 works on TxBuf).
#pragma once

#include <cstdint>
#include <string_view>

namespace io6 {

constexpr uint8_t ReadInputRegisters = 4;
constexpr uint8_t WriteSingleRegister = 6;
constexpr uint8_t ExceptionBit = 0x80;  // in a reply's function code

// Every request the programs send: address, function, two 16-bit fields, CRC.
constexpr int RequestSize = 8;
// A read reply: address, function, byte count, then the registers high byte
// first (register k, from 1, at bytes 2k+1 and 2k+2), then the CRC.
constexpr int ReadReplyHeader = 3;
constexpr int ReadReplySize(int registers)
{
    return ReadReplyHeader + 2 * registers + 2;
}
// An exception reply: address, function with ExceptionBit, code, CRC.
constexpr int ExceptionReplySize = 5;

// CRC-16 of Modbus RTU (reflected 0xA001, from 0xFFFF) over the bytes.
uint16_t ModbusCrc(std::string_view bytes);

}  // namespace io6
