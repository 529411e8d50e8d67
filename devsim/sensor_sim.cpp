#include "devices.h"
#include "modbus_frame.h"
#include "sensor_sim.h"
#include "signed13.h"

#include <algorithm>
#include <stdexcept>

namespace devsim {

namespace sensor = protocols::sensor;

const char* const SensorHelp =
    "  --address N      slave address, which is also its identifier, 1..247 (default 1)\n"
    "  --speed CODE     speed code shown in input register 0: 1, 2, 4, 8, 16 for 1200 .. 19200 baud\n"
    "                   (default 8); other codes are shown as they are\n"
    "  --gas CODE       measured-gas code: 1 methane, 2 propane, 3 hexane, others unknown (default 1)\n"
    "  --status BITS    status byte (default 0)\n"
    "  --conc N         concentration, -4096..4095; negative values travel in 13-bit form (default 42)\n"
    "  --conc-word W    the concentration register as a raw 16-bit word instead (e.g. 0xF001)\n"
    "  --threshold1 N   alarm threshold 1, 0..255 (default 20)\n"
    "  --threshold2 N   alarm threshold 2, 0..255 (default 50)\n"
    "  --sensor-fault F the sensor misbehaves: silent | exception[:CODE] | wrong-id[:ID] | short[:N],\n"
    "                   optionally /read or /write, and *TIMES (e.g. exception:4/write*1)\n"
    "  Holding register 0 takes identifier*256 + speed code (the sensor then answers at the new\n"
    "  address), 1 takes 1 (zero-point set: the concentration becomes 0), 5 and 6 the thresholds.\n"
    "  Values it cannot take (identifier 0 or above 247, an unknown speed code, a threshold above\n"
    "  255, other registers) are refused with a Modbus exception. Requests to address 0 are\n"
    "  broadcasts: writes are carried out and nothing is answered.\n";

namespace {

constexpr int kHoldingRegisters = sensor::RegThreshold2 + 1;

bool KnownSpeed(int code)
{
    return !sensor::SpeedText(code).empty();
}

// A field of the input registers set to a byte value.
void Put(uint16_t* registers, sensor::InputField f, int value)
{
    uint16_t& r = registers[f.Register];
    r = f.High ? uint16_t((r & 0x00FF) | (value & 0xFF) << 8) : uint16_t((r & 0xFF00) | (value & 0xFF));
}

int ByteOption(const Options& o, const char* key, int def)
{
    return o.GetInt(key, def, 0, 255);
}

}  // namespace

uint16_t ConcentrationWord(int value)
{
    if (value < -4096 || value > 4095)
        throw std::invalid_argument("concentration must be -4096..4095");
    return io6::Signed13Word(value);
}

SensorFault ParseSensorFault(const std::string& textIn)
{
    std::string text = textIn;
    SensorFault f;
    if (auto star = text.find('*'); star != std::string::npos) {
        f.Times = int(ParseBounded(text.substr(star + 1), 1, 1000000000, "the sensor fault's *TIMES"));
        text = text.substr(0, star);
    }
    if (auto slash = text.find('/'); slash != std::string::npos) {
        const std::string which = text.substr(slash + 1);
        if (which == "read")
            f.Function = 4;
        else if (which == "write")
            f.Function = 6;
        else
            throw std::invalid_argument("unknown sensor fault '" + textIn + "'");
        text = text.substr(0, slash);
    }
    std::string kind = text;
    std::string param;
    if (auto colon = text.find(':'); colon != std::string::npos) {
        kind = text.substr(0, colon);
        param = text.substr(colon + 1);
    }
    auto num = [&](int def) {
        return param.empty() ? def : int(ParseBounded(param, -1, 255, "--sensor-fault " + kind));
    };
    if (kind == "none")
        f.Kind = SensorFault::None;
    else if (kind == "silent")
        f.Kind = SensorFault::Silent;
    else if (kind == "exception")
        f.Kind = SensorFault::Exception, f.Param = num(MODBUS_EXCEPTION_SLAVE_OR_SERVER_FAILURE);
    else if (kind == "wrong-id")
        f.Kind = SensorFault::WrongId, f.Param = num(-1), f.Function = 4;
    else if (kind == "short")
        f.Kind = SensorFault::Short, f.Param = num(3);
    else
        throw std::invalid_argument("unknown sensor fault '" + textIn + "'");
    return f;
}

Sensor::Sensor(const SensorState& state) : ModbusSlave(state.Address, sensor::InputRegisters, kHoldingRegisters)
{
    SetState(state);
}

SensorState Sensor::State()
{
    std::lock_guard<std::mutex> lock(Mutex());
    return state_;
}

void Sensor::SetState(const SensorState& state)
{
    if (state.Address < 1 || state.Address > 247)
        throw std::invalid_argument("the sensor's address must be 1..247");
    std::lock_guard<std::mutex> lock(Mutex());
    state_ = state;
    SetAddress(state.Address);
    Publish();
}

void Sensor::SetFault(const SensorFault& fault)
{
    std::lock_guard<std::mutex> lock(Mutex());
    fault_ = fault;
}

std::vector<std::pair<int, int>> Sensor::Writes()
{
    std::lock_guard<std::mutex> lock(Mutex());
    return writes_;
}

void Sensor::Publish()
{
    modbus_mapping_t* m = Map();
    uint16_t* in = m->tab_input_registers + sensor::FirstInput;
    Put(in, sensor::IdField, state_.Address);
    Put(in, sensor::SpeedField, state_.Speed);
    Put(in, sensor::GasField, state_.Gas);
    Put(in, sensor::StatusField, state_.Status);
    in[sensor::ConcentrationRegister] = state_.Concentration;
    Put(in, sensor::Threshold1Field, state_.Threshold1);
    Put(in, sensor::Threshold2Field, state_.Threshold2);
    for (int i = 0; i < kHoldingRegisters; ++i)
        m->tab_registers[i] = 0;
    m->tab_registers[sensor::RegIdentifier] = uint16_t((state_.Address & 0xFF) << 8 | (state_.Speed & 0xFF));
    m->tab_registers[sensor::RegThreshold1] = uint16_t(state_.Threshold1);
    m->tab_registers[sensor::RegThreshold2] = uint16_t(state_.Threshold2);
}

ModbusSlave::Action Sensor::Silence()
{
    Action a;
    a.kind = Action::Silent;
    return a;
}

ModbusSlave::Action Sensor::Refuse(int code)
{
    Action a;
    a.kind = Action::Exception;
    a.exceptionCode = code;
    return a;
}

int Sensor::Refusal(int reg, int value) const
{
    switch (reg) {
    case sensor::RegIdentifier: {
        const int id = value >> 8;
        return id >= 1 && id <= 247 && KnownSpeed(value & 0xFF) ? 0 : MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
    }
    case sensor::RegZero:
        return value == sensor::ZeroCommand ? 0 : MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
    case sensor::RegThreshold1:
    case sensor::RegThreshold2:
        return value <= 255 ? 0 : MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
    default:
        return MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS;
    }
}

ModbusSlave::Action Sensor::OnRequest(const uint8_t* request, int length)
{
    spoilReply_ = false;
    if (length < 6)
        return Silence();
    const bool broadcast = request[0] == 0;
    const int function = request[1];
    const int reg = request[2] << 8 | request[3];
    const int value = request[4] << 8 | request[5];

    if (!broadcast && fault_.Kind != SensorFault::None &&
        (fault_.Function == 0 || fault_.Function == function) &&
        (fault_.Kind != SensorFault::WrongId || reg == 0)) {
        const SensorFault f = fault_;
        if (fault_.Times > 0 && --fault_.Times == 0)
            fault_ = SensorFault{};
        switch (f.Kind) {
        case SensorFault::Silent:
            return Silence();
        case SensorFault::Exception:
            return Refuse(f.Param);
        default:
            active_ = f;
            spoilReply_ = true;
            break;
        }
    }

    if (function != 3 && function != io6::ReadInputRegisters && function != io6::WriteSingleRegister)
        return broadcast ? Silence() : Refuse(MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
    if (function == io6::WriteSingleRegister) {
        if (const int code = Refusal(reg, value))
            return broadcast ? Silence() : Refuse(code);
    }
    return {};
}

void Sensor::AfterWrite(int reg, int value)
{
    writes_.emplace_back(reg, value);
    switch (reg) {
    case sensor::RegIdentifier:
        // The reply still leaves from the old address; the next request
        // finds the sensor at the new one.
        state_.Address = value >> 8;
        state_.Speed = value & 0xFF;
        SetAddress(state_.Address);
        break;
    case sensor::RegZero:
        ++state_.ZeroSets;
        state_.Concentration = 0;
        break;
    case sensor::RegThreshold1:
        state_.Threshold1 = value;
        break;
    case sensor::RegThreshold2:
        state_.Threshold2 = value;
        break;
    default:
        break;
    }
    Publish();
}

void Sensor::OnReply(const uint8_t* request, std::string& reply)
{
    if (!spoilReply_)
        return;
    spoilReply_ = false;
    if (active_.Kind == SensorFault::WrongId) {
        if (reply.size() >= size_t(io6::ReadReplySize(sensor::ProbeRegisters)) &&
            uint8_t(reply[1]) == io6::ReadInputRegisters && request[2] == 0 && request[3] == 0) {
            const int shown = active_.Param >= 0 ? active_.Param : state_.Address + 1;
            reply[size_t(sensor::RxByte(sensor::IdField))] = char(shown & 0xFF);
            const uint16_t crc = io6::ModbusCrc(std::string_view(reply).substr(0, reply.size() - 2));
            reply[reply.size() - 2] = char(crc & 0xFF);
            reply[reply.size() - 1] = char(crc >> 8);
        }
    } else if (active_.Kind == SensorFault::Short) {
        if (int(reply.size()) > active_.Param)
            reply.resize(size_t(std::max(0, active_.Param)));
    }
}

std::unique_ptr<Device> MakeSensor(const Options& o)
{
    SensorState s;
    s.Address = o.GetInt("address", 1, 0, 255);
    if (s.Address < 1 || s.Address > 247)
        throw std::invalid_argument("--address must be 1..247 (0 is the broadcast address)");
    s.Speed = ByteOption(o, "speed", 8);
    s.Gas = ByteOption(o, "gas", 1);
    s.Status = ByteOption(o, "status", 0);
    if (o.Has("conc-word")) {
        s.Concentration = uint16_t(o.GetInt("conc-word", 0, 0, 0xFFFF));
    } else {
        s.Concentration = ConcentrationWord(o.GetInt("conc", 42, -4096, 4095));
    }
    s.Threshold1 = ByteOption(o, "threshold1", 20);
    s.Threshold2 = ByteOption(o, "threshold2", 50);
    auto sensor = std::make_unique<Sensor>(s);
    if (o.Has("sensor-fault"))
        sensor->SetFault(ParseSensorFault(o.Get("sensor-fault")));
    return sensor;
}

}  // namespace devsim
