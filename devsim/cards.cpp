#include "devices.h"

#include <stdexcept>

namespace devsim {

const char* const CardsHelp = "  (not yet built)\n";

std::unique_ptr<Device> MakeCards(const Options&)
{
    throw std::runtime_error("the card terminal is not built yet");
}

}  // namespace devsim
