// What the line monitor knows of a program's protocol. The monitor knows no
// program: each one hands it the tables of the device it speaks to. A
// terminal program gives its letter commands (the six shared ones of io6 and
// its own, protocols/terminal_set.h); a Modbus master gives the map that
// names its registers (device_maps.h reads them from protocols/). The monitor
// frames, checks and matches the traffic itself and takes only the names
// from these.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link.h"
#include "terminal.h"

namespace linemon {

// A Modbus request as it went on the line.
struct ModbusRequest {
    int Address = 0;
    int Function = 0;
    uint16_t Register = 0;
    uint16_t Value = 0;  // a read's register count, a write's value
};

// A Modbus master's register map as the monitor reads it.
class ModbusMap {
public:
    virtual ~ModbusMap() = default;
    // What a request the program makes is for ("buffer of card 3"), put before
    // the request's own description; empty for a request it does not make.
    virtual std::string Request(const ModbusRequest& request) const = 0;
    // The registers of a whole read reply to the request, as many as it asked
    // for, named as the program means them; empty to show them as plain
    // numbers. error: the reply is not what the program waits for.
    virtual std::string Reply(const ModbusRequest& request, std::string_view data, bool& error) const = 0;
    // Where the program takes silence as an answer (a search passing over an
    // address), what it means; empty where silence is an error.
    virtual std::string Silence(const ModbusRequest& request) const;
};

struct Protocol {
    // Letter commands, searched in this order; empty for a Modbus master.
    std::vector<std::span<const io6::LetterCommand>> Letters;
    bool Modbus = false;
    const ModbusMap* Map = nullptr;  // null: registers shown unnamed

    // A terminal program: its own commands, then the shared six.
    static Protocol Terminal(std::span<const io6::LetterCommand> own = {});
    static Protocol ModbusMaster(const ModbusMap* map = nullptr);
};

// For a program that gives no tables: the shared letters, or Modbus with
// unnamed registers where its link makes Modbus requests.
Protocol PlainProtocol(const io6::LinkProfile& profile);

}  // namespace linemon
