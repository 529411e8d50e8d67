// What pkl_set knows about the gas sensor of type ПКЛ: its register map with
// the speed and gas codes, its read and probe requests, how the four input
// registers become the window's texts, how a register write is judged, and
// the address search. The simulated sensor answers by this map and the line
// monitor names the traffic by it. No window code: the window calls these
// from its handlers and shows the texts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "link.h"
#include "modbus_frame.h"

namespace linemon {
class ModbusMap;
}

namespace pkl {

// --- the register map ---------------------------------------------------------------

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
// that holds a field, and the byte of RxBuf.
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

// The map as the line monitor reads it.
const linemon::ModbusMap& SensorLineMap();

// --- the window's texts ---------------------------------------------------------------

// Bits 7 down to 0 as eight characters '0' and '1'.
std::string ByteToBits(uint8_t value);

// The concentration register: bit 12 is a sign, and with it set the value
// is -(4096 - bits 0..11). A negative value reads "-N", any other " N".
std::string ConcentrationText(uint16_t word);

// The eight texts of a read, as the window shows them.
struct SensorTexts {
    std::string Id;             // "  " + identifier
    std::string Speed;          // speed in baud, or empty
    std::string GasCode;        // gas code in decimal
    std::string Gas;            // " " + gas name
    std::string Status;         // "  " + status bits
    std::string Concentration;  // see ConcentrationText
    std::string Threshold1;     // "  " + threshold 1
    std::string Threshold2;     // "  " + threshold 2
};

// Decodes RxBuf[3..10], whatever the last reply left there.
SensorTexts DecodeSensor(const std::array<uint8_t, io6::TComLink::RxSize>& rx);

struct SensorRead {
    int Count = 0;  // bytes the reply had (13 for a whole one)
    SensorTexts Texts;
};

// The search's reports to the window, and its hook to let the window handle
// pending events (a stop click among them) at the start of every pass.
struct SearchReports {
    std::function<void()> ProcessEvents;
    std::function<void(int count)> ProbeCount;   // after each probe
    std::function<void(int address)> NextAddress; // after each unanswered probe
    std::function<void(int address)> Found;       // at a match, before DevAddr is set
    std::function<void(int address)> Lost;        // the port was lost at this address: the search ends
};

class TSensorProtocol {
public:
    explicit TSensorProtocol(io6::TComLink& link) : link_(link) {}

    // The speed code the last read found; the identifier write carries it.
    uint8_t SpeedCode = 0;
    // 1 while a search runs; the stop clears it.
    uint8_t SearchOn = 0;

    // Function 4 from register 0, count registers, to the low 8 bits of
    // address (DevAddr plays no part); returns the reply's byte count.
    int ReadInputAt(int32_t address, int count);

    // Input registers 0..3 at address; the texts come from RxBuf whatever
    // arrived. Sets SpeedCode.
    SensorRead ReadSensor(int32_t address);

    // Function 6 to DevAddr (low 16 bits of register and value); accepted
    // when the reply is 8 bytes long, whatever they hold.
    bool WriteRegister(int64_t reg, int64_t value);
    // Address 0 is the broadcast: every sensor on the line takes the write
    // and none answers, so a write there is never accepted.
    bool Broadcast() const { return (link_.DevAddr & 0xFF) == 0; }
    // The last write went out whole to the broadcast address: no answer was
    // to be expected, whatever the count.
    bool LastWriteBroadcast = false;
    bool WriteIdentifier(int32_t id);  // with SpeedCode in the low byte
    bool SetZero();
    bool WriteThreshold1(int32_t value);
    bool WriteThreshold2(int32_t value);

    // Probes addresses 0 to 254 (or from..to) in turn until one answers with
    // its own identifier, or until the stop; sets DevAddr to the address found.
    std::optional<int> Search(const SearchReports& reports, int from = 0, int to = 254);
    void StopSearch() { SearchOn = 0; }

    io6::TComLink& Link() { return link_; }

private:
    io6::TComLink& link_;
};

}  // namespace pkl
