// What the sensor tests share: request frames as the sensor should receive
// them, worked out apart from the code under test, and a sample sensor.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "sensor_sim.h"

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

inline std::string Request(int address, int function, int field1, int field2)
{
    return WithCrc({char(address), char(function), char(field1 >> 8), char(field1 & 0xFF), char(field2 >> 8),
                    char(field2 & 0xFF)});
}

inline std::string Read(int address) { return Request(address, 4, 0, 4); }
inline std::string Write(int address, int reg, int value) { return Request(address, 6, reg, value); }

// Bytes as hex text, for readable comparisons.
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

// A sensor with every field away from its default: a sign, status bits, gas 2, 19200 baud.
inline devsim::SensorState Sample(int address = 7)
{
    devsim::SensorState s;
    s.Address = address;
    s.Speed = 16;
    s.Gas = 2;
    s.Status = 0xA5;
    s.Concentration = devsim::ConcentrationWord(-10);
    s.Threshold1 = 30;
    s.Threshold2 = 200;
    return s;
}
