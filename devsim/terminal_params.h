// The configuration tool's side of the simulated terminal: the parameters it
// reads and writes (Modbus address, rate code, mode, the B7 unit's values) and
// a record of every table upload, byte for byte with the time of each request.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace devsim {

class Terminal;

// The values behind the configuration tool's commands (protocols/terminal_set.h).
struct TerminalParameters {
    uint8_t Address = 1;                      // WriteAddress; first byte of the ReadBlock reply
    uint8_t RateCode = 8;                     // WriteRate
    uint8_t Mode = 0;                         // WriteMode: 255 Orvel, 0 TsM
    std::array<uint8_t, 3> Delays{5, 5, 5};   // WriteDelays; end of the ReadBlock reply
    uint8_t Version = 27;                     // ReadVersion
    std::array<uint16_t, 2> Point4{830, 1012};    // Read4
    std::array<uint16_t, 2> Point20{4102, 5020};  // Read20
    std::array<uint16_t, 3> Th1{200, 400, 600};   // ReadTh1
    std::array<uint16_t, 3> Th2{100, 300, 900};   // ReadTh2
    uint8_t ThreeD = 3;                       // Read3d reads, Write3d [+ byte] writes
    uint16_t TimeOut = 30;                    // ReadTimeOut reads, WriteTimeOut writes
    int DefaultsApplied = 0;                  // how often Default420 came
};
// What Default420 puts into the 4 mA and 20 mA points.
constexpr std::array<uint16_t, 2> DefaultPoint4{819, 1000};
constexpr std::array<uint16_t, 2> DefaultPoint20{4095, 5000};

// One request of a table upload as the terminal received it.
struct UploadEvent {
    enum Kind { GasRow, Threshold, Next };
    Kind What = Next;
    std::string Bytes;    // the letter and what followed it
    double Ms = 0;        // when the letter arrived, since the line opened
    bool Complete = true; // the row reached its CR, the record its 7 bytes
};

class ParameterCommands {
public:
    // A letter that serves twice (WriteAddress and Read20, GasRow and
    // Default420, Write3d with and without its byte) is a write when a byte
    // follows it within this time, and the other use when the line stays
    // quiet. The program writes letter and payload back to back (microseconds
    // apart, one character time on a real line), while the next request after
    // a letter alone comes from another click; a Read20 waits this long for
    // its reply.
    static constexpr int FollowWaitMs = 100;
    // How long the rest of a request may take to arrive.
    static constexpr int PayloadWaitMs = 200;
    // A gas row is at most its letter, six fields of 7 and CR; a longer one is cut here.
    static constexpr size_t GasRowMax = 64;

    TerminalParameters Values() const;
    void SetValues(const TerminalParameters& values);

    std::vector<UploadEvent> Upload() const;
    std::string UploadBytes() const;
    void ClearUpload();

    // Requests of the configuration tool handled so far, and a wait for more.
    long Served() const;
    bool WaitServed(long count, int timeoutMs) const;

    // Used by the command handlers.
    template <class F>
    void Change(F&& f)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        f(values_);
    }
    void Record(UploadEvent event);
    void Done();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable served_;
    TerminalParameters values_;
    std::vector<UploadEvent> upload_;
    long count_ = 0;
};

// The parameters of a terminal built with AddParameterCommands (every
// devsim::Terminal is). Throws std::logic_error for any other.
ParameterCommands& Parameters(Terminal& terminal);

}  // namespace devsim
