#include "device_maps.h"

#include <string>

#include "card_map.h"
#include "modbus_frame.h"
#include "sensor_map.h"
#include "signed13.h"

namespace linemon {

namespace {

std::string Number(int v)
{
    return std::to_string(v);
}

// --- the cards ------------------------------------------------------------------------

namespace cards = protocols::cards;

// The card whose block of this kind starts at reg, 0 for none. Every card the
// reader may ask for counts, past the eighth too.
int CardStartingAt(uint16_t reg, cards::CardPlace::Block kind)
{
    const auto place = cards::CardAt(reg, cards::IdBlockCycle);
    return place && place->Kind == kind && place->Word == 0 ? place->Card : 0;
}

class CardMap : public ModbusMap {
public:
    static int IdCard(const ModbusRequest& r)
    {
        return r.Value == cards::IdWords ? CardStartingAt(r.Register, cards::CardPlace::Identifier) : 0;
    }
    static int BufferCard(const ModbusRequest& r)
    {
        return r.Value == cards::BufferWords ? CardStartingAt(r.Register, cards::CardPlace::Buffer) : 0;
    }

    std::string Request(const ModbusRequest& r) const override
    {
        if (r.Function == io6::ReadInputRegisters) {
            if (const int card = IdCard(r))
                return "identifier of card " + Number(card);
            if (const int card = BufferCard(r))
                return "buffer of card " + Number(card);
        } else if (r.Function == io6::WriteSingleRegister && r.Register == cards::ClosingRegister &&
                   r.Value == cards::ClosingValue) {
            return "sign-off (the closing write, no reply read)";
        }
        return {};
    }

    std::string Reply(const ModbusRequest& r, std::string_view data, bool&) const override
    {
        if (r.Function != io6::ReadInputRegisters)
            return {};
        std::string s;
        if (const int card = IdCard(r)) {
            s = "identifier of card " + Number(card) + ":";
            for (unsigned char b : data)
                s += " " + (b ? Number(b) : std::string(cards::NoIdByte));
        } else if (const int n = BufferCard(r)) {
            s = "values of card " + Number(n) + ":";
            for (size_t i = 0; i + 1 < data.size(); i += 2)
                s += " " + Number(io6::Signed13Value(uint16_t(uint8_t(data[i]) << 8 | uint8_t(data[i + 1]))));
        }
        return s;
    }
};

// --- the sensor -----------------------------------------------------------------------

namespace sensor = protocols::sensor;

class SensorMap : public ModbusMap {
public:
    static bool Probe(const ModbusRequest& r)
    {
        return r.Function == io6::ReadInputRegisters && r.Register == sensor::FirstInput &&
               r.Value == sensor::ProbeRegisters;
    }
    static bool Read(const ModbusRequest& r)
    {
        return r.Function == io6::ReadInputRegisters && r.Register == sensor::FirstInput &&
               r.Value == sensor::InputRegisters;
    }

    std::string Request(const ModbusRequest& r) const override
    {
        if (Probe(r))
            return "search: probe address " + Number(r.Address);
        if (Read(r))
            return "read the sensor";
        if (r.Function != io6::WriteSingleRegister)
            return {};
        switch (r.Register) {
        case sensor::RegIdentifier:
            return "write identifier " + Number(r.Value >> 8) + " (speed code " + Number(r.Value & 0xFF) + ")";
        case sensor::RegZero:
            return r.Value == sensor::ZeroCommand ? "set the zero point" : "";
        case sensor::RegThreshold1:
            return "write threshold 1 = " + Number(r.Value);
        case sensor::RegThreshold2:
            return "write threshold 2 = " + Number(r.Value);
        default:
            return {};
        }
    }

    std::string Reply(const ModbusRequest& r, std::string_view data, bool& error) const override
    {
        auto at = [&](sensor::InputField f) { return int(uint8_t(data[size_t(sensor::DataByte(f))])); };
        if (Probe(r)) {
            const int id = at(sensor::IdField);
            if (id == r.Address)
                return "search: the sensor at address " + Number(r.Address) + " answers with its identifier";
            // The search asks the same address again until the identifier matches.
            error = true;
            return "search: identifier " + Number(id) + " answers the probe of address " + Number(r.Address) +
                   "; the search asks " + Number(r.Address) + " again";
        }
        if (!Read(r))
            return {};
        const std::string speed = sensor::SpeedText(at(sensor::SpeedField));
        const std::string gas = sensor::GasName(at(sensor::GasField));
        const size_t conc = size_t(2 * sensor::ConcentrationRegister);
        const uint16_t word = uint16_t(uint8_t(data[conc]) << 8 | uint8_t(data[conc + 1]));
        return "sensor: ID " + Number(at(sensor::IdField)) + ", speed code " + Number(at(sensor::SpeedField)) +
               (speed.empty() ? "" : " (" + speed + ")") + ", gas " + Number(at(sensor::GasField)) +
               (gas.empty() ? "" : " " + gas) + ", status " + sensor::ByteToBits(uint8_t(at(sensor::StatusField))) +
               ", concentration " + Number(io6::Signed13Value(word)) + ", thresholds " +
               Number(at(sensor::Threshold1Field)) + " and " + Number(at(sensor::Threshold2Field));
    }

    std::string Silence(const ModbusRequest& r) const override
    {
        return Probe(r) ? "no reply: nothing at address " + Number(r.Address) : std::string();
    }
};

}  // namespace

const ModbusMap& CardLineMap()
{
    static const CardMap map;
    return map;
}

const ModbusMap& SensorLineMap()
{
    static const SensorMap map;
    return map;
}

}  // namespace linemon
