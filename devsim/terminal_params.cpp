#include "terminal_sim.h"

namespace devsim {

// The configuration tool's commands come with that tool.
void AddParameterCommands(Terminal&) {}

}  // namespace devsim
