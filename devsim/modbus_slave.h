// A Modbus RTU slave on a simulated line. It frames requests itself, by the
// line's silence, as a slave on a real bus does, and keeps only those for its
// own address (and broadcasts); libmodbus, a stack written elsewhere, then
// checks each one's layout and CRC and builds the standard reply. The device
// around it may change registers first, answer with an exception, stay
// silent or send bytes of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include <modbus.h>

#include "line.h"

namespace devsim {

// The silence that ends a request on a line with these settings: 3.5
// character times, and a fixed 1.75 ms above 19200 baud.
double FrameGapMs(const LineSettings& line);

// The longest frame of Modbus RTU; more bytes without a silence are noise.
constexpr size_t MaxFrame = 256;

class ModbusSlave : public Device {
public:
    // Registers 0 .. count-1 of each table.
    ModbusSlave(int address, int inputCount, int holdingCount);
    ~ModbusSlave() override;

    void Serve(PtyLine& line, const std::atomic<bool>& stop) override;

    // The address it answers at; a change takes effect at the next request.
    void SetAddress(int address) { address_ = address; }
    int Address() const { return address_; }

    // Guards Map() and the device's own state while the device runs.
    std::mutex& Mutex() { return mutex_; }
    modbus_mapping_t* Map() { return map_; }

    // Requests that libmodbus accepted (for this address or broadcast, good CRC).
    int Requests() const { return requests_; }

protected:
    struct Action {
        enum Kind { Reply, Exception, Silent, Raw } kind = Reply;
        int exceptionCode = 0;  // Exception: MODBUS_EXCEPTION_...
        std::string raw;        // Raw: these bytes instead of a reply
    };
    // A whole request, before libmodbus answers it; called under Mutex().
    virtual Action OnRequest(const uint8_t* request, int length);
    // After libmodbus has applied a write single register; under Mutex().
    virtual void AfterWrite(int reg, int value);
    // The reply bytes libmodbus built, which the device may still change;
    // under Mutex().
    virtual void OnReply(const uint8_t* request, std::string& reply);

private:
    void Process(PtyLine& line, std::string frame);

    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    int sv_[2] = {-1, -1};  // [0] our end, [1] libmodbus's end
    std::atomic<int> address_;
    std::atomic<int> requests_{0};
    std::mutex mutex_;
};

}  // namespace devsim
