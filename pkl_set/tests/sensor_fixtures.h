// What the sensor tests share: request frames as the sensor should receive
// them, worked out apart from the code under test, and a sample sensor.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "modbus_frames.h"
#include "sensor_sim.h"

inline std::string Read(int address) { return Request(address, 4, 0, 4); }
inline std::string Write(int address, int reg, int value) { return Request(address, 6, reg, value); }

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
