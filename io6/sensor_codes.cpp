/*
 * Turns sensor codes into static texts that callers must not free; a speed is 1200 times its code,
 * so 8 gives 9600.
 */
#include "sensor_codes.h"

namespace io6 {

const char* SensorSpeed(int code)
{
    switch (code) {
    case 1: return "1200";
    case 2: return "2400";
    case 4: return "4800";
    case 8: return "9600";
    case 16: return "19200";
    default: return nullptr;
    }
}

const char* SensorGas(int code)
{
    switch (code) {
    case 1: return "Метан";
    case 2: return "Пропан";
    case 3: return "Гексан";
    default: return nullptr;
    }
}

}  // namespace io6
