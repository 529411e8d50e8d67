// The computer's local time on Windows.
#include "terminal.h"

#include <ctime>

namespace io6 {

std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    return local;
}

}  // namespace io6
