// Modbus RTU frames as a test expects them on the line, worked out here
// apart from the code under test (its own CRC is not used), and bytes as hex
// text for readable comparisons.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

inline std::string WithCrc(std::string f)
{
    uint16_t crc = 0xFFFF;
    for (char c : f) {
        crc ^= uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    f += char(crc & 0xFF);
    f += char(crc >> 8);
    return f;
}

// An 8-byte request: address, function, two 16-bit fields high byte first.
inline std::string Request(int address, int function, int field1, int field2)
{
    return WithCrc({char(address), char(function), char(field1 >> 8), char(field1 & 0xFF), char(field2 >> 8),
                    char(field2 & 0xFF)});
}

inline std::string Hex(const std::string& bytes)
{
    std::string out;
    char h[4];
    for (unsigned char c : bytes) {
        std::snprintf(h, sizeof h, "%02X ", c);
        out += h;
    }
    return out;
}
