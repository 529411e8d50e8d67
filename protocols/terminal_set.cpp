/*
 * Holds the rate list and words a rate code or mode byte for the write commands that name these
 * functions as their ValueName.
 */
#include "terminal_set.h"

namespace protocols::terminal_set {

const std::array<RateItem, 7> RateItems{{
    {"1200", 1, 1200},
    {"2400", 2, 2400},
    {"4800", 4, 4800},
    {"9600", 8, 9600},
    {"19200", 16, 19200},
    {"38400", 32, 38400},
    {"57600", 64, 57600},
}};

std::string RateCodeMeaning(int code)
{
    // Matches RateCode, not the list index: 4 gives "4800 baud", 3 gives "no rate".
    for (const RateItem& r : RateItems)
        if (r.RateCode == code)
            return std::to_string(r.Baud) + " baud";
    return "no rate";
}

std::string ModeMeaning(int mode)
{
    return mode == ModeOrvel ? "Orvel" : mode == ModeTsM ? "TsM" : "neither Orvel nor TsM";
}

}  // namespace protocols::terminal_set
