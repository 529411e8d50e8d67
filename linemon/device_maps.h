// The Modbus devices' register maps as the monitor reads them, built from
// their descriptions in protocols/: the terminal's cards (the card reader)
// and the gas sensor (the sensor tool).
#pragma once

#include "protocol.h"

namespace linemon {

const ModbusMap& CardLineMap();
const ModbusMap& SensorLineMap();

}  // namespace linemon
