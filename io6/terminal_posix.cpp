// The computer's local time on Linux.
#include "terminal.h"

#include <ctime>

namespace io6 {

std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace io6
