/*
 * Answers the configuration letters of a simulated terminal from one parameter store, which also
 * logs table uploads. AddParameterCommands creates the store and captures it in each handler it
 * registers, so handlers and callers of Parameters work on the same values under one mutex. A read
 * letter replies from a copy of the values, a write letter changes them without a reply, and
 * upload letters are recorded as received. Every handler ends with Done, so whoever waits in
 * WaitServed sees the effects of the requests counted.
 */
#include "terminal_params.h"

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>

#include "terminal_set.h"
#include "terminal_sim.h"

namespace devsim {

// --- the state ------------------------------------------------------------------

TerminalParameters ParameterCommands::Values() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
}

// Replaces the whole set, DefaultsApplied included, so that counter goes back to whatever the
// given values hold.
void ParameterCommands::SetValues(const TerminalParameters& values)
{
    std::lock_guard<std::mutex> lock(mutex_);
    values_ = values;
}

std::vector<UploadEvent> ParameterCommands::Upload() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return upload_;
}

std::string ParameterCommands::UploadBytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string bytes;
    // Joins the requests in order of arrival; rows and records that were cut short contribute the
    // bytes they got.
    for (const auto& e : upload_)
        bytes += e.Bytes;
    return bytes;
}

// Leaves the served count alone, so a target worked out from Served() before the clearing still
// holds.
void ParameterCommands::ClearUpload()
{
    std::lock_guard<std::mutex> lock(mutex_);
    upload_.clear();
}

long ParameterCommands::Served() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

// The count is a total since construction, not a number of further requests: to wait for two more,
// pass Served() + 2 taken before sending them. Returns at once when the total is already reached,
// and false on time-out.
bool ParameterCommands::WaitServed(long count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return served_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return count_ >= count; });
}

void ParameterCommands::Record(UploadEvent event)
{
    std::lock_guard<std::mutex> lock(mutex_);
    upload_.push_back(std::move(event));
}

void ParameterCommands::Done()
{
    {
        // The count changes under the mutex, so a waiter cannot miss it between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
    }
    served_.notify_all();
}

// --- which terminal has which state ------------------------------------------------

namespace {

std::mutex g_registryMutex;
// Weak pointers, so the registry does not prolong a store's life; the handlers own it. The
// terminal's address serves only as a key and is never dereferenced.
std::map<const Terminal*, std::weak_ptr<ParameterCommands>> g_registry;

// The reply of a Words command from the values it shows.
std::string Words(const uint16_t* w, const io6::LetterCommand& c)
{
    // Low byte first: 830 is 0x033E and goes out as 3E 03. The command sets the number of words,
    // so w must point to at least that many.
    std::string bytes;
    for (size_t i = 0; i < size_t(io6::ReplyWords(c)); ++i) {
        bytes.push_back(char(w[i] & 0xFF));
        bytes.push_back(char(w[i] >> 8));
    }
    return bytes;
}

// Reads n payload bytes; false when the request was cut short.
bool Payload(Terminal& t, PtyLine& line, size_t n, std::string& into)
{
    for (size_t i = 0; i < n; ++i) {
        // The time-out applies to each byte, not to the whole payload. Bytes read before a failure
        // stay in the string.
        const int b = t.NextByte(line, ParameterCommands::PayloadWaitMs);
        if (b < 0)
            return false;
        into.push_back(char(b));
    }
    return true;
}

}  // namespace

ParameterCommands& Parameters(Terminal& terminal)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = g_registry.find(&terminal);
    if (it != g_registry.end())
        if (auto p = it->second.lock())
            return *p;  // the terminal's handlers keep it alive as long as the terminal
    throw std::logic_error("this terminal has no parameter commands");
}

// --- the commands ---------------------------------------------------------------------

void AddParameterCommands(Terminal& terminal)
{
    auto state = std::make_shared<ParameterCommands>();
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        // Drops the entries of terminals that are gone, whose addresses a new terminal may reuse.
        for (auto it = g_registry.begin(); it != g_registry.end();)
            it = it->second.expired() ? g_registry.erase(it) : std::next(it);
        g_registry[&terminal] = state;
    }

    // A reading command: the reply built from the values, then counted.
    auto reader = [state](auto build) {
        return [state, build](Terminal&, PtyLine& line) {
            // Works on a copy, so the mutex is not held while the reply is built and sent.
            const TerminalParameters v = state->Values();
            line.Reply(build(v));
            state->Done();
        };
    };
    // A writing command with a fixed payload, applied only when it came whole.
    auto writer = [state](size_t n, auto apply) {
        return [state, n, apply](Terminal& t, PtyLine& line) {
            std::string payload;
            // A payload cut short changes nothing, yet the request is still counted below; a
            // higher count alone does not prove a write took effect.
            if (Payload(t, line, n, payload))
                state->Change([&](TerminalParameters& v) { apply(v, payload); });
            state->Done();
        };
    };

    using namespace protocols::terminal_set;
    // Six bytes; the default values give 1, 8, 0, 5, 5, 5.
    terminal.On(ReadBlock.Letter, reader([](const TerminalParameters& v) {
        return std::string{char(v.Address), char(v.RateCode), char(v.Mode),
                           char(v.Delays[0]), char(v.Delays[1]), char(v.Delays[2])};
    }));
    terminal.On(ReadVersion.Letter, reader([](const TerminalParameters& v) { return std::string(1, char(v.Version)); }));
    terminal.On(Read4.Letter, reader([](const TerminalParameters& v) { return Words(v.Point4.data(), Read4); }));
    terminal.On(ReadTh1.Letter, reader([](const TerminalParameters& v) { return Words(v.Th1.data(), ReadTh1); }));
    terminal.On(ReadTh2.Letter, reader([](const TerminalParameters& v) { return Words(v.Th2.data(), ReadTh2); }));
    terminal.On(Read3d.Letter, reader([](const TerminalParameters& v) { return std::string(1, char(v.ThreeD)); }));
    terminal.On(ReadTimeOut.Letter, reader([](const TerminalParameters& v) { return Words(&v.TimeOut, ReadTimeOut); }));

    terminal.On(WriteRate.Letter, writer(WriteRate.DataSize, [](TerminalParameters& v, const std::string& b) {
        v.RateCode = uint8_t(b[0]);
    }));
    terminal.On(WriteMode.Letter, writer(WriteMode.DataSize, [](TerminalParameters& v, const std::string& b) {
        v.Mode = uint8_t(b[0]);
    }));
    terminal.On(WriteDelays.Letter, writer(WriteDelays.DataSize, [](TerminalParameters& v, const std::string& b) {
        for (size_t i = 0; i < v.Delays.size(); ++i)
            v.Delays[i] = uint8_t(b[i]);
    }));
    terminal.On(WriteTimeOut.Letter, writer(WriteTimeOut.DataSize, [](TerminalParameters& v, const std::string& b) {
        // Low byte first: 2C 01 gives 0x012C, 300. The casts to uint8_t keep a byte above 127 from
        // being sign-extended into the high half.
        v.TimeOut = uint16_t(uint8_t(b[0]) | (uint8_t(b[1]) << 8));
    }));

    // WriteAddress and Read20 share their letter: a byte follows, or the line stays quiet.
    static_assert(WriteAddress.Letter == Read20.Letter);
    // On replaces a letter's earlier handler, so both uses must live in this one.
    terminal.On(WriteAddress.Letter, [state](Terminal& t, PtyLine& line) {
        const int b = t.NextByte(line, ParameterCommands::FollowWaitMs);
        // A zero byte is still a write; only a negative result means silence.
        if (b >= 0) {
            state->Change([&](TerminalParameters& v) { v.Address = uint8_t(b); });
        } else {
            line.Reply(Words(state->Values().Point20.data(), Read20));
        }
        state->Done();
    });
    // Write3d + value writes the 3d value; the letter alone sets it to 0.
    terminal.On(Write3d.Letter, [state](Terminal& t, PtyLine& line) {
        const int b = t.NextByte(line, ParameterCommands::FollowWaitMs);
        state->Change([&](TerminalParameters& v) { v.ThreeD = b >= 0 ? uint8_t(b) : 0; });
        state->Done();
    });
    // Default420 alone restores the 4-20 mA points; the same letter with
    // fields and CR is a gas row of the upload.
    static_assert(Default420.Letter == GasRow.Letter);
    terminal.On(GasRow.Letter, [state](Terminal& t, PtyLine& line) {
        // Taken before the wait for a following byte, which would otherwise shift the recorded
        // time by up to FollowWaitMs.
        const double at = line.SinceOpenMs();
        int b = t.NextByte(line, ParameterCommands::FollowWaitMs);
        if (b < 0) {
            // Only the two point pairs return to their defaults; the other parameters stay, and
            // nothing enters the upload record.
            state->Change([](TerminalParameters& v) {
                v.Point4 = DefaultPoint4;
                v.Point20 = DefaultPoint20;
                ++v.DefaultsApplied;
            });
            state->Done();
            return;
        }
        UploadEvent e{UploadEvent::GasRow, std::string(1, GasRow.Letter), at, false};
        for (;;) {
            // Stored before the tests, so the closing CR is part of the recorded row.
            e.Bytes.push_back(char(b));
            if (b == io6::DataEnd) {
                e.Complete = true;
                break;
            }
            // The size includes the letter. A CR arriving as the 64th byte still completes the
            // row, because it is tested first.
            if (e.Bytes.size() >= ParameterCommands::GasRowMax)
                break;
            b = t.NextByte(line, ParameterCommands::PayloadWaitMs);
            if (b < 0)
                break;
        }
        state->Record(std::move(e));
        state->Done();
    });
    terminal.On(ThresholdRecord.Letter, [state](Terminal& t, PtyLine& line) {
        UploadEvent e{UploadEvent::Threshold, std::string(1, ThresholdRecord.Letter), line.SinceOpenMs(), false};
        // Appends straight after the letter, so a record cut short is kept with the bytes that
        // came and marked incomplete.
        e.Complete = Payload(t, line, size_t(ThresholdRecord.DataSize), e.Bytes);
        state->Record(std::move(e));
        state->Done();
    });
    terminal.On(NextStep.Letter, [state](Terminal&, PtyLine& line) {
        state->Record({UploadEvent::Next, std::string(1, NextStep.Letter), line.SinceOpenMs(), true});
        state->Done();
    });
}

}  // namespace devsim
