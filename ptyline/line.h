// The device side of a simulated serial line: a pseudo-terminal whose other
// end the programs open as a COM port, with every received byte recorded and
// the replies spoilt on demand.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devsim {

enum class FaultKind {
    None,
    Silent,   // no reply at all
    Short,    // only the first Param bytes of the reply
    Split,    // Param bytes, a pause of PauseMs, then the rest
    Burst,    // the reply padded to Param bytes, sent at once
    Garbage,  // bytes that mean nothing, as many as the reply had
    Late,     // the reply after Param milliseconds
    Vanish,   // the line closes instead of replying
};

struct Fault {
    FaultKind Kind = FaultKind::None;
    int Param = 0;
    int PauseMs = 0;
    int Times = -1;  // replies it spoils; -1 until replaced
};

// A whole number (decimal, or hexadecimal after 0x) from min to max, the
// whole text of it; std::invalid_argument naming `what` otherwise.
long ParseBounded(const std::string& text, long min, long max, const std::string& what);

// "silent", "short:3", "split:5:200", "burst:300", "garbage", "late:300",
// "vanish", each optionally followed by "*N" to spoil N replies only.
// Throws std::invalid_argument on anything else.
Fault ParseFault(const std::string& text);
std::string FaultHelp();

// A two-wire converter whose receiver stays on while it sends: it hands
// every byte the program sends straight back, before the device answers.
// Part > 0: only the first Part bytes after each pause of 5 ms or more (a
// converter that loses the rest).
struct Echo {
    bool On = false;
    int Part = 0;
};
// "1" or "on" (every byte back), "part:N", "0" or "off". Throws
// std::invalid_argument on anything else.
Echo ParseEcho(const std::string& text);

// How the program set the line up: its speed and the bits of one character
// (start, data, parity and stop bits).
struct LineSettings {
    int Baud = 9600;
    int BitsPerChar = 10;
};

struct Received {
    double Ms;          // since the line was opened
    std::string Bytes;  // as one read took them
};

class PtyLine {
public:
    PtyLine();  // throws std::runtime_error when no pseudo-terminal can be had
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // The device path a program opens (IO6_COMn=Path()).
    const std::string& Path() const { return path_; }
    // Also reachable under this name (a symlink, removed with the line).
    void Link(const std::string& linkPath);

    // Bytes from the program: waits up to timeoutMs; returns the count, 0 on
    // time-out, -1 once the line is gone.
    int Receive(uint8_t* buf, int max, int timeoutMs);
    // One byte, or -1 when none came within timeoutMs.
    int ReceiveByte(int timeoutMs);

    // A reply, through the fault in force.
    void Reply(const std::string& bytes);
    // Bytes as they are, whatever the fault.
    void Send(const std::string& bytes);

    void SetFault(const Fault& fault);
    void SetEcho(const Echo& echo);
    Fault CurrentFault() const;

    // Closes the line under the program, as a USB adapter pulled out.
    void Vanish();
    // Ends every write and pause in progress at once: the simulator is stopping.
    void RequestStop();
    bool Vanished() const { return vanished_; }

    std::vector<Received> Log() const;
    std::string ReceivedBytes() const;
    void ClearLog();
    // Waits until at least count bytes have been received in all.
    bool WaitReceived(size_t count, int timeoutMs) const;

    double SinceOpenMs() const;

    // The speed and character framing the program last set on its end: 9600
    // baud, 8N1 until it sets its own, and once the line is gone.
    LineSettings Settings() const;

private:
    void WriteAll(const std::string& bytes);
    void Pause(int ms);  // sleeps, but not past a stop request

    int master_ = -1;
    int slaveHold_ = -1;  // keeps the line up while the program has it closed
    std::string path_;
    std::string link_;
    std::atomic<bool> vanished_{false};
    std::atomic<bool> stopping_{false};
    std::chrono::steady_clock::time_point opened_;
    mutable std::mutex mutex_;
    mutable std::condition_variable received_;
    std::vector<Received> log_;
    size_t total_ = 0;
    Fault fault_;
    Echo echo_;
    int echoedSincePause_ = 0;
    std::chrono::steady_clock::time_point lastByte_{};
    uint32_t noise_ = 0x2545F491;
};

// A simulated device: serves the program's requests until stop is set,
// looking at stop at least every 20 ms.
class Device {
public:
    virtual ~Device() = default;
    virtual void Serve(PtyLine& line, const std::atomic<bool>& stop) = 0;
};

// A device on its own line and thread; tests build one each.
class Simulator {
public:
    explicit Simulator(std::unique_ptr<Device> device);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    const std::string& Path() const { return line_.Path(); }
    PtyLine& Line() { return line_; }
    Device& Dev() { return *device_; }
    template <class D>
    D& As() { return dynamic_cast<D&>(*device_); }
    void Stop();

private:
    PtyLine line_;
    std::unique_ptr<Device> device_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace devsim
