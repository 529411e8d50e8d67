#include "devices.h"

#include <stdexcept>

namespace devsim {

const char* const SensorHelp = "  (not yet built)\n";

std::unique_ptr<Device> MakeSensor(const Options&)
{
    throw std::runtime_error("the sensor is not built yet");
}

}  // namespace devsim
