// A Modbus RTU slave on a simulated line. libmodbus, a stack written
// elsewhere, checks each request's framing and CRC and builds the standard
// reply; the device around it may change registers first, answer with an
// exception, stay silent or send bytes of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include <modbus.h>

#include "line.h"

namespace devsim {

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

    // Requests that libmodbus accepted (good CRC, for this address or broadcast).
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
    void Process(PtyLine& line, const std::string& frame);

    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    int sv_[2] = {-1, -1};  // [0] our end, [1] libmodbus's end
    std::atomic<int> address_;
    std::atomic<int> requests_{0};
    std::mutex mutex_;
};

}  // namespace devsim
