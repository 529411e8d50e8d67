// Which COM items lead to a converter that echoes what is sent: the
// operator's choice, with IO6_COMn_ECHO over it for scripts and tests.
#include "port_choice.h"

#include <array>
#include <cstdlib>
#include <string>

namespace io6 {

namespace {
std::array<bool, 9> echoChoices{};  // [1..8]
}

void SetPortEchoChoice(int n, bool echo)
{
    if (n >= 1 && n <= 8)
        echoChoices[size_t(n)] = echo;
}

bool PortEchoChoice(int n)
{
    return n >= 1 && n <= 8 && echoChoices[size_t(n)];
}

bool PortEcho(int n)
{
    if (n < 1 || n > 8)
        return false;
    const std::string var = "IO6_COM" + std::to_string(n) + "_ECHO";
    if (const char* v = std::getenv(var.c_str()); v && *v)
        return std::string(v) != "0";
    return PortEchoChoice(n);
}

}  // namespace io6
