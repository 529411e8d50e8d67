#include "sensor_protocol.h"

#include "signed13.h"

namespace pkl {

// Example: 0x1FF6 has bit 12 set and low bits 4086, so it reads 4086 - 4096 = "-10".
std::string ConcentrationText(uint16_t word)
{
    const int value = io6::Signed13Value(word);
    return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

SensorTexts DecodeSensor(const std::array<uint8_t, io6::TComLink::RxSize>& rx)
{
    SensorTexts t;
    // Three header bytes and two registers of two bytes each: the word stands at bytes 7 and 8,
    // high byte first.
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
    // Address 263 goes out as 7.
    tx[0] = uint8_t(address & 0xFF);
    tx[1] = io6::ReadInputRegisters;
    tx[2] = uint8_t(FirstInput >> 8);
    tx[3] = uint8_t(FirstInput & 0xFF);
    tx[4] = 0;
    tx[5] = uint8_t(count & 0xFF);
    // The CRC covers the six bytes above, so they must be final here. It follows low byte first,
    // unlike the register and count fields, as Modbus RTU requires.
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
    // Taken whatever Count says. The code stands at byte 4, so a reply cut after 5 bytes still
    // renews it, while after silence it is what RxBuf held before.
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

// Identifier 9 with speed code 16 is 2320, or 0x0910. Identifier 300 with speed code 8 is 0x12C08,
// of which 0x2C08 goes out.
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

}  // namespace pkl
