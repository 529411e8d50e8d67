// The gas sensor of type ПКЛ as a Modbus RTU slave: four input registers
// (identifier and speed code, gas and status, concentration, two thresholds)
// and the holding registers that change them, with device-level faults on
// demand.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "modbus_slave.h"
#include "sensor_map.h"

namespace devsim {

// What the sensor holds. Its identifier is its slave address.
struct SensorState {
    int Address = 1;          // 1..247
    int Speed = 8;            // speed code: 1, 2, 4, 8, 16 (1200 .. 19200 baud)
    int Gas = 1;              // measured-gas code: 1, 2, 3 are known gases
    int Status = 0;           // status byte
    uint16_t Concentration = 42;  // the register as it travels (see ConcentrationWord)
    int Threshold1 = 20;      // 0..255
    int Threshold2 = 50;      // 0..255
    int ZeroSets = 0;         // zero-point set commands taken
};

// The concentration register for a value of -4096 .. 4095: 13-bit two's
// complement, bits 13 to 15 clear. Throws std::invalid_argument outside.
uint16_t ConcentrationWord(int value);

// Misbehaviour of the sensor itself (the line's own faults are PtyLine's).
struct SensorFault {
    enum Kind { None, Silent, Exception, WrongId, Short } Kind = None;
    int Param = 0;     // Exception: the code; WrongId: the identifier shown (-1: address + 1); Short: bytes kept
    int Function = 0;  // 0: every request; 4: reads only; 6: writes only
    int Times = -1;    // requests it spoils; -1: all until replaced
};

// "silent", "exception[:CODE]", "wrong-id[:ID]", "short[:N]", each optionally
// followed by "/read" or "/write" and by "*TIMES". Throws std::invalid_argument.
SensorFault ParseSensorFault(const std::string& text);

class Sensor : public ModbusSlave {
public:
    explicit Sensor(const SensorState& state = {});

    SensorState State();
    void SetState(const SensorState& state);  // Address included
    void SetFault(const SensorFault& fault);

    // Writes the sensor took (register, value), in order.
    std::vector<std::pair<int, int>> Writes();

protected:
    Action OnRequest(const uint8_t* request, int length) override;
    void AfterWrite(int reg, int value) override;
    void OnReply(const uint8_t* request, std::string& reply) override;

private:
    void Publish();  // state into the register tables; under Mutex()
    // Whether a write of value to reg is one the sensor takes; the exception
    // code when not.
    int Refusal(int reg, int value) const;
    static Action Silence();
    static Action Refuse(int code);

    SensorState state_;
    SensorFault fault_;
    SensorFault active_;       // the fault acting on the reply being built
    bool spoilReply_ = false;
    std::vector<std::pair<int, int>> writes_;
};

}  // namespace devsim
