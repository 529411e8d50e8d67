#include "devices.h"
#include "terminal_sim.h"

#include <stdexcept>

namespace devsim {

const char* const TerminalHelp =
    "  --events N       events in the log, 0 to 65535 (default 40, at most 255 are counted)\n"
    "  --seed S         varies the sample log\n"
    "  --wild           time bytes with nibbles above 9 and bit 7 set\n"
    "  --probe TEXT     answer to 't' (default \"}\")\n"
    "  --clock TEXT     start the clock at \"DD.MM.YYYY H:MM:SS\" (default: the computer's time)\n";

std::unique_ptr<Device> MakeTerminal(const Options& o)
{
    auto t = std::make_unique<Terminal>();
    t->SetEvents(SampleLog(o.GetInt("events", 40, 0, 65535), unsigned(o.GetInt("seed", 1, 0, 1 << 30)),
                           o.Has("wild")));
    if (o.Has("clock")) {
        const std::string text = o.Get("clock");
        if (text.size() != 18 && text.size() != 19)
            throw std::invalid_argument("--clock wants DD.MM.YYYY H:MM:SS, not '" + text + "'");
        t->SetClockRecord(io6::EncodeClock(text));
    }
    if (o.Has("probe"))
        t->SetProbeReply(o.Get("probe"));
    return t;
}

}  // namespace devsim
