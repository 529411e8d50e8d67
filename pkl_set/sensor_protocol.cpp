#include "sensor_protocol.h"

#include "sensor_codes.h"

namespace pkl {

std::string SpeedText(int code)
{
    const char* text = io6::SensorSpeed(code);
    return text ? text : "";
}

std::string GasName(int code)
{
    const char* text = io6::SensorGas(code);
    return text ? text : "";
}

std::string ByteToBits(uint8_t value)
{
    std::string bits;
    for (int bit = 7; bit >= 0; --bit)
        bits += (value >> bit) & 1 ? '1' : '0';
    return bits;
}

std::string ConcentrationText(uint16_t word)
{
    // Bits 13 to 15 count only while the sign bit is clear.
    if (word & 0x1000)
        return "-" + std::to_string(4096 - (word & 0x0FFF));
    return " " + std::to_string(word);
}

SensorTexts DecodeSensor(const std::array<uint8_t, io6::TComLink::RxSize>& rx)
{
    SensorTexts t;
    t.Id = "  " + std::to_string(rx[3]);
    t.Speed = SpeedText(rx[4]);
    t.GasCode = std::to_string(rx[5]);
    t.Gas = " " + GasName(rx[5]);
    t.Status = "  " + ByteToBits(rx[6]);
    t.Concentration = ConcentrationText(uint16_t(rx[7] << 8 | rx[8]));
    t.Threshold1 = "  " + std::to_string(rx[9]);
    t.Threshold2 = "  " + std::to_string(rx[10]);
    return t;
}

int TSensorProtocol::ReadInputAt(int32_t address, int count)
{
    // Built here rather than by ModbusReadInput: the address is the caller's,
    // and DevAddr must stay what the last search found.
    auto& tx = link_.TxBuf;
    tx[0] = uint8_t(address & 0xFF);
    tx[1] = 4;
    tx[2] = 0;
    tx[3] = 0;
    tx[4] = 0;
    tx[5] = uint8_t(count & 0xFF);
    link_.Crc16(6);
    tx[6] = uint8_t(link_.CrcValue & 0xFF);
    tx[7] = uint8_t((link_.CrcValue >> 8) & 0xFF);
    link_.WriteBuf(8);
    io6::Bytes reply;
    return link_.ReadStr(reply);
}

SensorRead TSensorProtocol::ReadSensor(int32_t address)
{
    SensorRead r;
    r.Count = ReadInputAt(address, 4);
    SpeedCode = link_.RxBuf[4];
    r.Texts = DecodeSensor(link_.RxBuf);
    return r;
}

bool TSensorProtocol::WriteRegister(int64_t reg, int64_t value)
{
    link_.ModbusWriteReg(reg, value);
    io6::Bytes reply;
    return link_.ReadStr(reply) == 8;
}

bool TSensorProtocol::WriteIdentifier(int32_t id)
{
    // On full integers first; only the low 16 bits go out.
    return WriteRegister(RegIdentifier, int64_t(id) * 256 + SpeedCode);
}

bool TSensorProtocol::SetZero()
{
    return WriteRegister(RegZero, 1);
}

bool TSensorProtocol::WriteThreshold1(int32_t value)
{
    return WriteRegister(RegThreshold1, value);
}

bool TSensorProtocol::WriteThreshold2(int32_t value)
{
    return WriteRegister(RegThreshold2, value);
}

std::optional<int> TSensorProtocol::Search(const SearchReports& reports)
{
    SearchOn = 1;
    int a = 0;
    while (SearchOn != 0 && a < 255) {
        // A stop (or any other click) runs here, nested in the search; the
        // probe of this pass still goes out.
        if (reports.ProcessEvents)
            reports.ProcessEvents();
        const int n = ReadInputAt(a, 1);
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
            if (link_.RxBuf[3] == a) {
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

}  // namespace pkl
