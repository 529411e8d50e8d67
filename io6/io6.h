// The device link library: serial port, Modbus RTU requests and the
// terminal's letter commands. No window code lives here.
#pragma once

#include "link.h"
#include "terminal.h"
