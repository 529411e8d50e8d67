/*
 * Reads device options from the parsed command line and maps each device name to its help text and
 * maker.
 */
#include "devices.h"

#include <cstdlib>

namespace devsim {

std::string Options::Get(const std::string& key, const std::string& def) const
{
    auto it = Values.find(key);
    return it == Values.end() ? def : it->second;
}

int Options::GetInt(const std::string& key, int def, int min, int max) const
{
    auto it = Values.find(key);
    return it == Values.end() ? def : int(ParseBounded(it->second, min, max, "--" + key));
}

const std::vector<DeviceKind>& DeviceKinds()
{
    // Main keeps a pointer into this table, so it must outlive the call.
    static const std::vector<DeviceKind> kinds{
        {"terminal", TerminalHelp, &MakeTerminal},
        {"sensor", SensorHelp, &MakeSensor},
        {"cards", CardsHelp, &MakeCards},
    };
    return kinds;
}

}  // namespace devsim
