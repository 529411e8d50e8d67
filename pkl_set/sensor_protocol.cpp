#include "sensor_protocol.h"

#include "protocol.h"
#include "signed13.h"

namespace pkl {

std::string ConcentrationText(uint16_t word)
{
    const int value = io6::Signed13Value(word);
    return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

SensorTexts DecodeSensor(const std::array<uint8_t, io6::TComLink::RxSize>& rx)
{
    SensorTexts t;
    const size_t conc = size_t(io6::ReadReplyHeader + 2 * ConcentrationRegister);
    t.Id = "  " + std::to_string(rx[RxByte(IdField)]);
    t.Speed = SpeedText(rx[RxByte(SpeedField)]);
    t.GasCode = std::to_string(rx[RxByte(GasField)]);
    t.Gas = " " + GasName(rx[RxByte(GasField)]);
    t.Status = "  " + ByteToBits(rx[RxByte(StatusField)]);
    t.Concentration = ConcentrationText(uint16_t(rx[conc] << 8 | rx[conc + 1]));
    t.Threshold1 = "  " + std::to_string(rx[RxByte(Threshold1Field)]);
    t.Threshold2 = "  " + std::to_string(rx[RxByte(Threshold2Field)]);
    return t;
}

int TSensorProtocol::ReadInputAt(int32_t address, int count)
{
    // Built here rather than by ModbusReadInput: the address is the caller's,
    // and DevAddr must stay what the last search found.
    auto& tx = link_.TxBuf;
    tx[0] = uint8_t(address & 0xFF);
    tx[1] = io6::ReadInputRegisters;
    tx[2] = uint8_t(FirstInput >> 8);
    tx[3] = uint8_t(FirstInput & 0xFF);
    tx[4] = 0;
    tx[5] = uint8_t(count & 0xFF);
    link_.Crc16(6);
    tx[6] = uint8_t(link_.CrcValue & 0xFF);
    tx[7] = uint8_t((link_.CrcValue >> 8) & 0xFF);
    link_.WriteBuf(io6::RequestSize);
    io6::Bytes reply;
    return link_.ReadStr(reply);
}

SensorRead TSensorProtocol::ReadSensor(int32_t address)
{
    SensorRead r;
    r.Count = ReadInputAt(address, InputRegisters);
    SpeedCode = link_.RxBuf[RxByte(SpeedField)];
    r.Texts = DecodeSensor(link_.RxBuf);
    return r;
}

bool TSensorProtocol::WriteRegister(int64_t reg, int64_t value)
{
    link_.ModbusWriteReg(reg, value);
    LastWriteBroadcast = Broadcast() && link_.Configured() && !link_.PortLost();
    io6::Bytes reply;
    return link_.ReadStr(reply) == io6::RequestSize;  // the echo of the request
}

bool TSensorProtocol::WriteIdentifier(int32_t id)
{
    // On full integers first; only the low 16 bits go out.
    return WriteRegister(RegIdentifier, int64_t(id) * 256 + SpeedCode);
}

bool TSensorProtocol::SetZero()
{
    return WriteRegister(RegZero, ZeroCommand);
}

bool TSensorProtocol::WriteThreshold1(int32_t value)
{
    return WriteRegister(RegThreshold1, value);
}

bool TSensorProtocol::WriteThreshold2(int32_t value)
{
    return WriteRegister(RegThreshold2, value);
}

std::optional<int> TSensorProtocol::Search(const SearchReports& reports, int from, int to)
{
    SearchOn = 1;
    int a = from;
    while (SearchOn != 0 && a <= to && a < 255) {
        // A stop (or any other click) runs here, nested in the search; the
        // probe of this pass still goes out.
        if (reports.ProcessEvents)
            reports.ProcessEvents();
        const int n = ReadInputAt(a, ProbeRegisters);
        if (reports.ProbeCount)
            reports.ProbeCount(n);
        // With the port gone every probe fails at once; running on through
        // the rest of the addresses would end as if nothing had answered.
        if (link_.PortLost()) {
            SearchOn = 0;
            if (reports.Lost)
                reports.Lost(a);
            return std::nullopt;
        }
        if (n > 0) {
            // A reply that names another identifier is asked again.
            if (link_.RxBuf[RxByte(IdField)] == a) {
                SearchOn = 0;
                if (reports.Found)
                    reports.Found(a);
                link_.DevAddr = a;
                return a;
            }
        } else {
            ++a;
            if (reports.NextAddress)
                reports.NextAddress(a);
        }
    }
    return std::nullopt;
}

// --- the map as the line monitor reads it --------------------------------------------

namespace {

std::string Number(int v)
{
    return std::to_string(v);
}

class SensorMap : public linemon::ModbusMap {
public:
    static bool Probe(const linemon::ModbusRequest& r)
    {
        return r.Function == io6::ReadInputRegisters && r.Register == FirstInput && r.Value == ProbeRegisters;
    }
    static bool Read(const linemon::ModbusRequest& r)
    {
        return r.Function == io6::ReadInputRegisters && r.Register == FirstInput && r.Value == InputRegisters;
    }

    std::string Request(const linemon::ModbusRequest& r) const override
    {
        if (Probe(r))
            return "search: probe address " + Number(r.Address);
        if (Read(r))
            return "read the sensor";
        if (r.Function != io6::WriteSingleRegister)
            return {};
        switch (r.Register) {
        case RegIdentifier:
            return "write identifier " + Number(r.Value >> 8) + " (speed code " + Number(r.Value & 0xFF) + ")";
        case RegZero:
            return r.Value == ZeroCommand ? "set the zero point" : "";
        case RegThreshold1:
            return "write threshold 1 = " + Number(r.Value);
        case RegThreshold2:
            return "write threshold 2 = " + Number(r.Value);
        default:
            return {};
        }
    }

    std::string Reply(const linemon::ModbusRequest& r, std::string_view data, bool& error) const override
    {
        auto at = [&](InputField f) { return int(uint8_t(data[size_t(DataByte(f))])); };
        if (Probe(r)) {
            const int id = at(IdField);
            if (id == r.Address)
                return "search: the sensor at address " + Number(r.Address) + " answers with its identifier";
            // The search asks the same address again until the identifier matches.
            error = true;
            return "search: identifier " + Number(id) + " answers the probe of address " + Number(r.Address) +
                   "; the search asks " + Number(r.Address) + " again";
        }
        if (!Read(r))
            return {};
        const std::string speed = SpeedText(at(SpeedField));
        const std::string gas = GasName(at(GasField));
        const size_t conc = size_t(2 * ConcentrationRegister);
        const uint16_t word = uint16_t(uint8_t(data[conc]) << 8 | uint8_t(data[conc + 1]));
        return "sensor: ID " + Number(at(IdField)) + ", speed code " + Number(at(SpeedField)) +
               (speed.empty() ? "" : " (" + speed + ")") + ", gas " + Number(at(GasField)) +
               (gas.empty() ? "" : " " + gas) + ", status " + ByteToBits(uint8_t(at(StatusField))) +
               ", concentration " + Number(io6::Signed13Value(word)) + ", thresholds " + Number(at(Threshold1Field)) +
               " and " + Number(at(Threshold2Field));
    }

    std::string Silence(const linemon::ModbusRequest& r) const override
    {
        return Probe(r) ? "no reply: nothing at address " + Number(r.Address) : std::string();
    }
};

}  // namespace

const linemon::ModbusMap& SensorLineMap()
{
    static const SensorMap map;
    return map;
}

}  // namespace pkl
