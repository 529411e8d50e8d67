// The sensor's Modbus replies as pkl_set reads them: whatever a read left in
// the receive buffer becomes the eight texts of the window, its speed code
// and the line monitor's names for the reply. Input: the reply's bytes, and
// from the end backwards the request the monitor matches it to and the
// address read.
#include "device_maps.h"
#include "protocol.h"
#include "sensor_protocol.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Fault(const char* what)
{
    std::fprintf(stderr, "sensor_replies: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider in(bytes, size);
    linemon::ModbusRequest request;
    request.Address = in.ConsumeIntegral<uint8_t>();
    request.Function = in.ConsumeBool() ? io6::ReadInputRegisters : in.ConsumeIntegral<uint8_t>();
    request.Register = in.ConsumeBool() ? pkl::FirstInput : in.ConsumeIntegral<uint16_t>();
    request.Value = in.ConsumeIntegral<uint16_t>();
    const int32_t address = in.ConsumeIntegral<int32_t>();
    const std::string reply = in.ConsumeRemainingBytesAsString();

    // No port: the read leaves the buffer as the reply left it.
    io6::TComLink link(io6::SensorLinkProfile);
    std::memcpy(link.RxBuf.data(), reply.data(), std::min(reply.size(), link.RxBuf.size()));
    const pkl::SensorTexts direct = pkl::DecodeSensor(link.RxBuf);

    pkl::TSensorProtocol sensor(link);
    const pkl::SensorRead read = sensor.ReadSensor(address);
    if (read.Texts.Id != direct.Id || read.Texts.Concentration != direct.Concentration)
        Fault("the same buffer read two ways");
    if (sensor.SpeedCode != link.RxBuf[pkl::RxByte(pkl::SpeedField)])
        Fault("the speed code is not the reply's");
    if (pkl::ByteToBits(link.RxBuf[pkl::RxByte(pkl::StatusField)]).size() != 8)
        Fault("status bits not eight");
    (void)pkl::SpeedText(link.RxBuf[pkl::RxByte(pkl::SpeedField)]);
    (void)pkl::GasName(link.RxBuf[pkl::RxByte(pkl::GasField)]);
    if (sensor.WriteIdentifier(address))
        Fault("a write accepted with no port");

    bool error = false;
    const linemon::ModbusMap& map = linemon::SensorLineMap();
    (void)map.Request(request);
    (void)map.Reply(request, reply, error);
    (void)map.Silence(request);
    return 0;
}
