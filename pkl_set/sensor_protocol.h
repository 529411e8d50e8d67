// What pkl_set does with the gas sensor of type ПКЛ (its register map is
// protocols/sensor_map.h): its read and probe requests, how the four input
// registers become the window's texts, how a register write is judged, and
// the address search. No window code: the window calls these from its
// handlers and shows the texts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "link.h"
#include "modbus_frame.h"
#include "sensor_map.h"

namespace pkl {

// --- the register map (protocols/sensor_map.h) ---------------------------------------

using protocols::sensor::FirstInput;
using protocols::sensor::InputRegisters;
using protocols::sensor::ProbeRegisters;
using protocols::sensor::InputField;
using protocols::sensor::IdField;
using protocols::sensor::SpeedField;
using protocols::sensor::GasField;
using protocols::sensor::StatusField;
using protocols::sensor::ConcentrationRegister;
using protocols::sensor::Threshold1Field;
using protocols::sensor::Threshold2Field;
using protocols::sensor::DataByte;
using protocols::sensor::RxByte;
using protocols::sensor::RegIdentifier;
using protocols::sensor::RegZero;
using protocols::sensor::RegThreshold1;
using protocols::sensor::RegThreshold2;
using protocols::sensor::ZeroCommand;
using protocols::sensor::Code;
using protocols::sensor::SpeedCodes;
using protocols::sensor::GasCodes;
using protocols::sensor::SpeedText;
using protocols::sensor::GasName;
using protocols::sensor::ByteToBits;

// --- the window's texts ---------------------------------------------------------------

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
