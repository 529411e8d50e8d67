/*
 * Plays the terminal on a line: Serve reads one letter at a time and Handle answers it, first from
 * the six built-in commands, then from the handlers added with On. Both run in the caller's
 * thread, so a handler that waits for payload holds up the next letter. State is shared with other
 * threads under a mutex that is not recursive, and it is released before a reply goes out or a
 * handler runs. SampleLog makes repeatable events for the log.
 */
#include "terminal_sim.h"

#include <cstring>
#include <ctime>

#include "signed13.h"

namespace devsim {

namespace {

// ok is only ever cleared, so one flag can cover several calls. 0x59 gives 59; 0x9A clears ok and
// still returns 100, which must not be used.
int FromBcd(uint8_t b, bool& ok)
{
    const int hi = b >> 4, lo = b & 0xF;
    if (hi > 9 || lo > 9)
        ok = false;
    return hi * 10 + lo;
}

}  // namespace

Terminal::Terminal()
{
    AddParameterCommands(*this);
}

// Handle looks at its built-in letters first, so a handler for one of those is not reached.
void Terminal::On(char letter, Handler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_[letter] = std::move(handler);
}

int Terminal::NextByte(PtyLine& line, int timeoutMs)
{
    return line.ReceiveByte(timeoutMs);
}

void Terminal::SetEvents(std::vector<io6::EventRecord> events)
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_ = std::move(events);
}

std::vector<io6::EventRecord> Terminal::Events() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

io6::ClockRecord Terminal::Clock() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (clockFrozen_)
        return frozen_;
    // Only an offset is stored, so the clock runs on with the computer's time.
    const std::time_t t = std::time(nullptr) + clockOffset_;
    std::tm local{};
    localtime_r(&t, &local);
    return io6::EncodeClock(local);
}

io6::ClockRecord Terminal::LastSetClock() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastSet_;
}

void Terminal::SetClockRecord(const io6::ClockRecord& clock)
{
    std::lock_guard<std::mutex> lock(mutex_);
    SetClockLocked(clock);
}

// The caller holds mutex_. Byte 3 of the record plays no part in setting the time.
void Terminal::SetClockLocked(const io6::ClockRecord& c)
{
    bool ok = true;
    std::tm t{};
    t.tm_sec = FromBcd(c[0], ok);
    t.tm_min = FromBcd(c[1], ok);
    t.tm_hour = FromBcd(c[2], ok);
    t.tm_mday = FromBcd(c[4], ok);
    t.tm_mon = FromBcd(c[5], ok) - 1;
    // tm_year counts from 1900, so a record's years start at 2000: 0x23 gives 123, the year 2023.
    t.tm_year = FromBcd(c[6], ok) + 100;
    // Leaves it to mktime to find whether daylight saving applies at that time.
    t.tm_isdst = -1;
    const std::time_t when = ok ? std::mktime(&t) : std::time_t(-1);
    if (when == std::time_t(-1)) {
        // No time the clock could run from: it stands at what it was given.
        clockFrozen_ = true;
        frozen_ = c;
    } else {
        clockFrozen_ = false;
        clockOffset_ = long(when - std::time(nullptr));
    }
}

void Terminal::FreezeClock(const io6::ClockRecord& clock)
{
    std::lock_guard<std::mutex> lock(mutex_);
    clockFrozen_ = true;
    frozen_ = clock;
}

void Terminal::SetProbeReply(const std::string& reply)
{
    std::lock_guard<std::mutex> lock(mutex_);
    probeReply_ = reply;
}

std::string Terminal::Unknown() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return unknown_;
}

void Terminal::Serve(PtyLine& line, const std::atomic<bool>& stop)
{
    while (!stop) {
        // The short wait lets the loop notice stop or a vanished line within about 20 ms while the
        // line is quiet.
        const int b = line.ReceiveByte(20);
        if (b < 0) {
            if (line.Vanished())
                return;
            continue;
        }
        Handle(char(b), line);
    }
}

void Terminal::Handle(char letter, PtyLine& line)
{
    switch (letter) {
    case io6::ProbeCommand.Letter: {
        std::string reply;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            reply = probeReply_;
        }
        line.Reply(reply);
        return;
    }
    case io6::SetClockCommand.Letter: {
        io6::ClockRecord c{};
        for (auto& b : c) {
            const int v = NextByte(line);
            if (v < 0)
                return;  // a cut request sets nothing
            b = uint8_t(v);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        lastSet_ = c;
        SetClockLocked(c);
        return;
    }
    case io6::ReadClockCommand.Letter: {
        // Clock takes the mutex itself, so it must not be held here.
        const io6::ClockRecord c = Clock();
        line.Reply(std::string(reinterpret_cast<const char*>(c.data()), c.size()));
        return;
    }
    case io6::EventCountCommand.Letter: {
        size_t n;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            n = events_.size();
        }
        // The count is one byte: 300 events answer 255, though the dump still sends all 300.
        line.Reply(std::string(1, char(n > 255 ? 255 : n)));
        return;
    }
    case io6::ClearEventsCommand.Letter: {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
        return;
    }
    case io6::EventDumpCommand.Letter: {
        std::string dump;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const auto& e : events_)
                dump.append(reinterpret_cast<const char*>(e.Bytes.data()), e.Bytes.size());
        }
        // An empty log is answered with silence.
        if (!dump.empty())
            line.Reply(dump);
        return;
    }
    default:
        break;
    }
    Handler h;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = handlers_.find(letter);
        if (it == handlers_.end()) {
            unknown_.push_back(letter);
            return;
        }
        // Copied out so the handler runs without the lock: it may call methods that take mutex_,
        // and On may replace the entry meanwhile.
        h = it->second;
    }
    h(*this, line);
}

std::vector<io6::EventRecord> SampleLog(int count, unsigned seed, bool wildNibbles)
{
    std::vector<io6::EventRecord> log;
    uint32_t s = seed * 2654435761u + 1;
    auto rnd = [&](uint32_t n) {
        s = s * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after few steps, so the lowest 8 are dropped.
        return (s >> 8) % n;
    };
    auto bcd = [](int v) { return uint8_t((v / 10) * 16 + v % 10); };
    std::tm when{};
    when.tm_year = 123;
    when.tm_mon = 11;
    when.tm_mday = 1;
    when.tm_hour = 8;
    when.tm_isdst = -1;
    std::time_t t = std::mktime(&when);
    for (int k = 0; k < count; ++k) {
        t += 60 + std::time_t(rnd(7200));
        std::tm m{};
        localtime_r(&t, &m);
        io6::EventRecord e;
        auto& b = e.Bytes;
        b[0] = bcd(m.tm_sec);
        b[1] = bcd(m.tm_min);
        b[2] = bcd(m.tm_hour);
        b[3] = 1;
        b[4] = bcd(m.tm_mday);
        b[5] = bcd(m.tm_mon + 1);
        b[6] = bcd(m.tm_year % 100);
        const bool kindA = rnd(3) != 0;
        uint16_t id, value;
        if (kindA) {
            b[7] = 0;
            id = uint16_t(1 + rnd(26));
            value = uint16_t(rnd(1001));
        } else {
            b[7] = uint8_t(1 + rnd(3));
            // High byte 1 to 8, low byte 1 to 16: 3 and 12 make 0x030C, stored below as 0C 03.
            id = uint16_t(((1 + rnd(8)) << 8) | (1 + rnd(16)));
            const int v = int(rnd(600)) - 200;  // some below zero
            value = io6::Signed13Word(v);
        }
        b[8] = uint8_t(id & 0xFF);
        b[9] = uint8_t(id >> 8);
        b[10] = uint8_t(value & 0xFF);
        b[11] = uint8_t(value >> 8);
        // Changes the events with k = 4, 9, 14 and so on; a log of fewer than five has none.
        if (wildNibbles && k % 5 == 4) {
            b[0] |= 0x80;      // bit 7 of the seconds is not part of the time
            b[6] = 0x9A;       // a nibble above 9
        }
        log.push_back(e);
    }
    return log;
}

}  // namespace devsim
