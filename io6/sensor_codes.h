// The gas sensor's speed and gas codes as texts: one table for the sensor
// program and the line monitor, so that the two never name a code apart.
#pragma once

namespace io6 {

// The speed in baud for the code in the low byte of input register 0, or
// nullptr for a code the sensor does not have.
const char* SensorSpeed(int code);
// The gas for the code in the high byte of input register 1, or nullptr.
const char* SensorGas(int code);

}  // namespace io6
