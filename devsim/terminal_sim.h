// The gas-monitoring terminal as the two terminal programs see it: one-letter
// commands, a BCD clock that set-clock moves, and an event log.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "line.h"
#include "terminal.h"  // io6: ClockRecord, EventRecord

namespace devsim {

class Terminal : public Device {
public:
    // A command beyond the six shared ones; it may read its payload with
    // NextByte and answers with line.Reply.
    using Handler = std::function<void(Terminal& terminal, PtyLine& line)>;

    Terminal();

    void Serve(PtyLine& line, const std::atomic<bool>& stop) override;

    // Adds or replaces the command of a letter.
    void On(char letter, Handler handler);
    // The next byte of a command's payload, or -1 when none came in timeoutMs.
    int NextByte(PtyLine& line, int timeoutMs = 200);

    // State, guarded by Mutex() while the device runs.
    std::mutex& Mutex() { return mutex_; }
    void SetEvents(std::vector<io6::EventRecord> events);
    std::vector<io6::EventRecord> Events() const;
    // The clock as read-clock would answer now.
    io6::ClockRecord Clock() const;
    // The last clock record that set-clock received (all zero before).
    io6::ClockRecord LastSetClock() const;
    // Sets the clock as set-clock would, without counting as a request.
    void SetClockRecord(const io6::ClockRecord& clock);
    // Stops the clock at a record, as a terminal whose clock has halted
    // (any bytes, nibbles above 9 too); the next set-clock starts it again.
    void FreezeClock(const io6::ClockRecord& clock);
    // The answer to 't' (default "}").
    void SetProbeReply(const std::string& reply);
    // Letters it did not know, in order.
    std::string Unknown() const;

private:
    void Handle(char letter, PtyLine& line);
    void SetClockLocked(const io6::ClockRecord& clock);

    mutable std::mutex mutex_;
    std::map<char, Handler> handlers_;
    std::vector<io6::EventRecord> events_;
    long clockOffset_ = 0;                 // seconds ahead of the computer's clock
    bool clockFrozen_ = false;             // set to a record that is no valid time
    io6::ClockRecord frozen_{};
    io6::ClockRecord lastSet_{};
    std::string probeReply_ = "}";
    std::string unknown_;
};

// A log of count events of both kinds: kind A with channel numbers and plain
// values, kind D with card bytes and signed 13-bit values. With wildNibbles
// some time bytes carry nibbles above 9 and bit 7 set, as worn terminals send.
std::vector<io6::EventRecord> SampleLog(int count, unsigned seed = 1, bool wildNibbles = false);

// Adds the configuration tool's own commands (parameters and table upload).
void AddParameterCommands(Terminal& terminal);

}  // namespace devsim
