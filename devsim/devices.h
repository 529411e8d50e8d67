// The devices devsim can play, by name, for the command line and the demos.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "line.h"

namespace devsim {

// --key value pairs from the command line that the device may use.
class Options {
public:
    std::map<std::string, std::string> Values;
    std::string Get(const std::string& key, const std::string& def = "") const;
    // The option's whole number from min to max, or def when it is not
    // given; std::invalid_argument on anything else.
    int GetInt(const std::string& key, int def, int min, int max) const;
    bool Has(const std::string& key) const { return Values.count(key) != 0; }
};

struct DeviceKind {
    std::string Name;
    std::string Help;  // the options it takes, one per line
    std::unique_ptr<Device> (*Make)(const Options& options);
};

const std::vector<DeviceKind>& DeviceKinds();

// Each device's maker, with its own source file.
std::unique_ptr<Device> MakeTerminal(const Options& options);
std::unique_ptr<Device> MakeSensor(const Options& options);
std::unique_ptr<Device> MakeCards(const Options& options);
extern const char* const TerminalHelp;
extern const char* const SensorHelp;
extern const char* const CardsHelp;

}  // namespace devsim
