// The gas sensor of type ПКЛ as a Modbus register map: its input fields, the
// holding registers that change them, and its speed and gas codes with their
// texts. The sensor tool asks by this map, the simulated sensor answers by it
// and the line monitor names the traffic by it.
#pragma once

#include <cstdint>
#include <string>

#include "modbus_frame.h"

namespace protocols::sensor {

// Input registers, read with function 4 from register FirstInput.
constexpr uint16_t FirstInput = 0;
constexpr int InputRegisters = 4;   // a read: all four
constexpr int ProbeRegisters = 1;   // a search step: the identifier and speed only

// Where a field of the input registers stands: its register, high or low byte.
struct InputField {
    int Register;
    bool High;
};
constexpr InputField IdField{0, true};         // the identifier, which is the sensor's address
constexpr InputField SpeedField{0, false};     // a speed code
constexpr InputField GasField{1, true};        // a gas code
constexpr InputField StatusField{1, false};    // status bits
constexpr int ConcentrationRegister = 2;       // the whole word, bit 12 a sign (io6/signed13.h)
constexpr InputField Threshold1Field{3, true};
constexpr InputField Threshold2Field{3, false};

// The byte of a read reply's data (after address, function and byte count)
// that holds a field, and the byte of the whole reply (the link's RxBuf).
constexpr int DataByte(InputField f)
{
    return 2 * f.Register + (f.High ? 0 : 1);
}
constexpr int RxByte(InputField f)
{
    return io6::ReadReplyHeader + DataByte(f);
}

// Holding registers the tool writes (function 6).
enum : int {
    RegIdentifier = 0,  // identifier * 256 + speed code
    RegZero = 1,        // ZeroCommand sets the zero point
    RegThreshold1 = 5,  // 16-bit threshold 1
    RegThreshold2 = 6,
};
constexpr int ZeroCommand = 1;

// The speed codes (low byte of input register 0) and gas codes (high byte of
// input register 1) the sensor has.
struct Code {
    int Value;
    const char* Text;
};
inline constexpr Code SpeedCodes[] = {{1, "1200"}, {2, "2400"}, {4, "4800"}, {8, "9600"}, {16, "19200"}};
inline constexpr Code GasCodes[] = {{1, "Метан"}, {2, "Пропан"}, {3, "Гексан"}};

// Texts for a speed code and a gas code; empty for a code not known.
std::string SpeedText(int code);
std::string GasName(int code);

// The status byte's bits 7 down to 0 as eight characters '0' and '1'.
std::string ByteToBits(uint8_t value);

}  // namespace protocols::sensor
