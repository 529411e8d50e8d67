// A network port: connecting within its time, the RFC 2217 session that sets
// the server's line, and the line's bytes in and out of the connection.
#include "net_port.h"

#include "line_record.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace io6 {

namespace {

constexpr int64_t kNsPerMs = 1000000;
// Waits of at most this long, so that a deadline is looked at often enough
// and the system's lateness on a long wait stays small.
constexpr int64_t kMaxWaitNs = 100 * kNsPerMs;
// How long a raw connection is watched before it counts as taken: a server
// that turns a client away closes at once.
constexpr int64_t kSettleMs = 100;
// How long a connection turned away is tried again.
constexpr int64_t kRetryMs = 1000;

std::string Seconds(int ms)
{
    char buf[32];
    if (ms % 1000 == 0)
        std::snprintf(buf, sizeof buf, "%d s", ms / 1000);
    else
        std::snprintf(buf, sizeof buf, "%.1f s", ms / 1000.0);
    return buf;
}

// A name lookup may hang in the system's resolver for far longer than an
// open may take: it runs on a thread of its own, which is left to finish on
// its own when the open gives up on it.
struct Lookup {
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;
    net::Failure Result = net::Failure::Other;
    std::vector<net::Endpoint> Endpoints;
    std::string Text;
};

}  // namespace

NetPort::NetPort(const NetAddress& address, size_t holdBytes)
    : address_(address), where_(address.HostPort()), telnet_(address.Mode == NetMode::Rfc2217),
      ring_(std::max(holdBytes, sizeof in_))
{
    decoded_.reserve(sizeof in_);
}

NetPort::~NetPort()
{
    Close();
}

void NetPort::Close()
{
    net::Close(sock_);
    sock_ = net::NoSocket;
}

void NetPort::Hold(const char* bytes, size_t n)
{
    const size_t room = ring_.size() - held_;
    const size_t k = std::min(n, room);
    // As a driver whose buffer is full: the bytes that find no room are lost,
    // the earlier ones stay.
    dropped_ += n - k;
    size_t at = (head_ + held_) % ring_.size();
    const size_t first = std::min(k, ring_.size() - at);
    std::memcpy(ring_.data() + at, bytes, first);
    std::memcpy(ring_.data(), bytes + first, k - first);
    held_ += k;
}

void NetPort::ClearHeld()
{
    head_ = 0;
    held_ = 0;
}

uint64_t NetPort::TakeDropped()
{
    const uint64_t d = dropped_;
    dropped_ = 0;
    return d;
}

bool NetPort::Fail(const std::string& reason, std::string& why)
{
    why = reason;
    Close();
    return false;
}

bool NetPort::Connect(int baud, int connectMs, int answerMs, std::string& why)
{
    Close();
    answerMs_ = answerMs;
    const int64_t deadline = LineClockNs() + int64_t(connectMs) * kNsPerMs;
    auto lookup = std::make_shared<Lookup>();
    // An address written as numbers needs no resolver, nor a thread to
    // bound its wait.
    std::vector<net::Endpoint> numeric;
    std::string numericText;
    if (net::Lookup(address_.Host, address_.Port, numeric, numericText, true) == net::Failure::None) {
        lookup->Result = net::Failure::None;
        lookup->Endpoints = std::move(numeric);
        lookup->Finished = true;
    } else {
        std::thread([lookup, host = address_.Host, port = address_.Port] {
            std::vector<net::Endpoint> endpoints;
            std::string text;
            const net::Failure r = net::Lookup(host, port, endpoints, text);
            std::lock_guard<std::mutex> lock(lookup->Mutex);
            lookup->Result = r;
            lookup->Endpoints = std::move(endpoints);
            lookup->Text = std::move(text);
            lookup->Finished = true;
            lookup->Done.notify_all();
        }).detach();
    }
    {
        std::unique_lock<std::mutex> lock(lookup->Mutex);
        const auto left = std::chrono::nanoseconds(std::max<int64_t>(deadline - LineClockNs(), 0));
        if (!lookup->Done.wait_for(lock, left, [&] { return lookup->Finished; })) {
            why = where_ + ": the host name did not resolve in " + Seconds(connectMs);
            return false;
        }
        if (lookup->Result != net::Failure::None) {
            why = where_ + ": " + lookup->Text;
            return false;
        }
    }
    // A server turns a client away while it still holds the port for the
    // one before, for some milliseconds after that one left: this link's own
    // connection of a moment ago, when a port is opened again at once. It
    // may do so at once or after the Telnet greeting; such a connection is
    // tried again for a while, within the connect time.
    const int64_t retryUntil = std::min(deadline, LineClockNs() + kRetryMs * kNsPerMs);
    std::string turnedAwayWhy;
    int64_t pauseMs = 10;
    for (;;) {
        if (!ConnectOnce(lookup->Endpoints, deadline, connectMs, why)) {
            if (!turnedAwayWhy.empty())
                why = turnedAwayWhy;
            return false;
        }
        bool turnedAway = false;
        if (Greet(answerMs, why, turnedAway) && SetLineOnce(baud, answerMs, why, turnedAway))
            return true;
        if (!turnedAway)
            return false;  // the server's own answer, whatever came before
        turnedAwayWhy = why;
        if (LineClockNs() + pauseMs * kNsPerMs >= retryUntil)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        pauseMs = std::min<int64_t>(pauseMs * 2, 200);
    }
}

bool NetPort::ConnectOnce(const std::vector<net::Endpoint>& endpoints, int64_t deadline, int connectMs,
                          std::string& why)
{
    Close();
    codec_ = telnet::Codec();
    ClearHeld();
    sbSinceNs_ = 0;
    sbOpened_ = 0;
    broken_ = false;
    out_.clear();
    // Every address the name has, in the system's order, until one answers.
    bool refused = false;
    std::string other;
    for (const auto& endpoint : endpoints) {
        std::string text;
        const net::Failure r = net::Connect(endpoint, deadline, sock_, text);
        if (r == net::Failure::None)
            return true;
        if (r == net::Failure::TimedOut)
            break;
        if (r == net::Failure::Refused)
            refused = true;
        else if (other.empty())
            other = text;
    }
    if (LineClockNs() >= deadline)
        why = "no answer from " + where_ + " in " + Seconds(connectMs);
    else if (refused)
        why = where_ + ": connection refused";
    else
        why = where_ + ": " + (other.empty() ? std::string("no connection") : other);
    return false;
}

bool NetPort::Greet(int answerMs, std::string& why, bool& turnedAway)
{
    turnedAway = false;
    bool timedOut = false;
    if (!telnet_) {
        // Nothing to agree on; a server that turns the client away does so
        // at once, and whatever else comes is the line's.
        const bool closed = !Await([] { return false; }, LineClockNs() + kSettleMs * kNsPerMs, why, timedOut);
        turnedAway = closed && !timedOut;
        return !turnedAway;
    }
    using A = telnet::Codec::Answer;
    out_ += codec_.Start();
    const bool answered = Await(
        [&] {
            return codec_.ComPort() == A::No ||
                   (codec_.ComPort() == A::Yes && codec_.BinaryOut() != A::Pending && codec_.BinaryIn() != A::Pending);
        },
        LineClockNs() + int64_t(answerMs) * kNsPerMs, why, timedOut);
    if (!answered) {
        if (!timedOut) {
            turnedAway = !broken_;  // closed before it answered all
            return false;
        }
        if (codec_.InSubnegotiation())
            why = where_ + ": the server's Telnet sub-negotiation did not end in " + Seconds(answerMs);
        else
            why = where_ + ": the server ignores the COM-PORT-OPTION: no RFC 2217 answer in " + Seconds(answerMs) +
                  " (a raw TCP port is socket://" + where_ + ")";
        return Fail(why, why);
    }
    // A server that will not carry the line is no port: nothing is held.
    if (codec_.ComPort() == A::No)
        return Fail(where_ + ": the server refused the COM-PORT-OPTION: it is no RFC 2217 port (a raw TCP port is "
                             "socket://" +
                        where_ + ")",
                    why);
    if (codec_.BinaryOut() != A::Yes || codec_.BinaryIn() != A::Yes)
        return Fail(where_ + ": the server refused binary transmission (Telnet BINARY), which the line's bytes need",
                    why);
    return true;
}

// What a server said in plain text before it closed (a server that turns a
// second client away says why in words).
std::string NetPort::WhatItSaid() const
{
    std::string said;
    for (size_t i = 0; i < held_ && said.size() < 80; ++i) {
        const unsigned char c = ring_[(head_ + i) % ring_.size()];
        if (c >= 0x20 && c < 0x7F)
            said += char(c);
        else if ((c == '\r' || c == '\n') && !said.empty() && said.back() != ' ')
            said += ' ';
    }
    while (!said.empty() && said.back() == ' ')
        said.pop_back();
    return said.empty() ? std::string() : " (it said \"" + said + "\")";
}

bool NetPort::FlushAnswers(std::string& why)
{
    while (!out_.empty()) {
        std::string text;
        const long k = net::Send(sock_, reinterpret_cast<const uint8_t*>(out_.data()), out_.size(), text);
        if (k > 0) {
            out_.erase(0, size_t(k));
            continue;
        }
        if (k == -2)
            return Fail(where_ + ": " + text, why);
        break;  // the rest goes before the next write
    }
    return true;
}

bool NetPort::Pump(std::string& why)
{
    if (out_.size() >= NetOwedMax)
        return true;  // nothing more is read until the server takes what it is owed
    std::string text;
    const long k = net::Receive(sock_, in_.data(), in_.size(), text);
    if (k == -1)
        return true;
    if (k == -2)
        return Fail(where_ + ": " + text, why);
    if (k == 0)
        return Fail(where_ + ": the server closed the connection", why);
    if (!telnet_) {
        Hold(reinterpret_cast<const char*>(in_.data()), size_t(k));
        return true;
    }
    decoded_.clear();
    codec_.Feed(in_.data(), size_t(k), decoded_);
    if (codec_.TakePurged())
        ClearHeld();  // what came before the purge's answer is from before the open
    Hold(decoded_.data(), decoded_.size());
    if (codec_.Broken()) {
        broken_ = true;
        return Fail(where_ + ": the server sent a Telnet sub-negotiation without end", why);
    }
    // A sub-negotiation is timed from when the stream left the line's bytes
    // for it; one begun inside another goes on the same time.
    if (!codec_.InSubnegotiation()) {
        sbSinceNs_ = 0;
    } else if (sbSinceNs_ == 0 || codec_.SubnegotiationsOpened() != sbOpened_) {
        sbSinceNs_ = LineClockNs();
        sbOpened_ = codec_.SubnegotiationsOpened();
    }
    codec_.MoveRepliesTo(out_);
    return FlushAnswers(why);
}

bool NetPort::SubnegotiationInTime(std::string& why)
{
    if (sbSinceNs_ == 0 || LineClockNs() - sbSinceNs_ < int64_t(answerMs_) * kNsPerMs)
        return true;
    broken_ = true;
    return Fail(where_ + ": the server's Telnet sub-negotiation did not end in " + Seconds(answerMs_), why);
}

bool NetPort::Step(int64_t deadlineNs, std::string& why)
{
    int64_t until = deadlineNs;
    if (sbSinceNs_ != 0)
        until = std::min(until, sbSinceNs_ + int64_t(answerMs_) * kNsPerMs);
    // A sub-negotiation's time is judged on what came by then: its end may
    // wait in the connection after the program was idle.
    const int64_t left = std::max<int64_t>(until - LineClockNs(), 0);
    // Owed more than its share, the server must take it before more is read.
    const bool owing = out_.size() >= NetOwedMax;
    std::string text;
    const int r = net::Wait(sock_, owing, std::min(left, kMaxWaitNs), text);
    if (r < 0)
        return Fail(where_ + ": " + text, why);
    if (r > 0 && !(owing ? FlushAnswers(why) : Pump(why)))
        return false;
    return SubnegotiationInTime(why);
}

template <class Done>
bool NetPort::Await(Done done, int64_t deadlineNs, std::string& why, bool& timedOut)
{
    timedOut = false;
    while (!done()) {
        if (!FlushAnswers(why)) {
            why += WhatItSaid();
            return false;
        }
        if (deadlineNs - LineClockNs() <= 0) {
            timedOut = true;
            return false;
        }
        // What it said stays held when the connection ends.
        if (!Step(deadlineNs, why)) {
            why += WhatItSaid();
            return false;
        }
    }
    return true;
}

bool NetPort::SetLine(int baud, int timeoutMs, std::string& why)
{
    bool turnedAway = false;
    return SetLineOnce(baud, timeoutMs, why, turnedAway);
}

bool NetPort::SetLineOnce(int baud, int timeoutMs, std::string& why, bool& turnedAway)
{
    turnedAway = false;
    if (!telnet_ || !Connected())
        return Connected();
    const int64_t deadline = LineClockNs() + int64_t(timeoutMs) * kNsPerMs;
    bool timedOut = false;
    using namespace telnet;
    out_ += codec_.SettingsRequest(baud);
    const uint8_t asked[] = {SET_BAUDRATE, SET_DATASIZE, SET_PARITY, SET_STOPSIZE, SET_CONTROL, PURGE_DATA};
    const bool answered = Await(
        [&] { return std::all_of(std::begin(asked), std::end(asked), [&](uint8_t c) { return codec_.HasAnswer(c); }); },
        deadline, why, timedOut);
    if (!answered) {
        if (timedOut)
            why = where_ + ": the server ignores the COM-PORT-OPTION: no answer to " + std::to_string(baud) +
                  " baud in " + Seconds(timeoutMs);
        else
            turnedAway = !broken_;
        return false;
    }
    // The server answers each setting with the value it now has.
    auto value = [&](uint8_t c) {
        const std::string& v = codec_.AnswerValue(c);
        uint32_t x = 0;
        for (unsigned char b : v)
            x = (x << 8) | b;
        return v.empty() ? uint32_t(0xFFFFFFFF) : x;
    };
    if (value(SET_BAUDRATE) != uint32_t(baud))
        why = where_ + ": the server refused " + std::to_string(baud) + " baud";
    else if (value(SET_DATASIZE) != 8)
        why = where_ + ": the server refused 8 data bits";
    else if (value(SET_PARITY) != ParityNone)
        why = where_ + ": the server refused no parity";
    else if (value(SET_STOPSIZE) != StopOne)
        why = where_ + ": the server refused 1 stop bit";
    else if (value(SET_CONTROL) != ControlNoFlow)
        why = where_ + ": the server refused no flow control";
    else
        return true;
    return false;
}

int NetPort::Take(uint8_t* into, int n)
{
    const size_t k = std::min<size_t>(size_t(std::max(n, 0)), held_);
    const size_t first = std::min(k, ring_.size() - head_);
    std::memcpy(into, ring_.data() + head_, first);
    std::memcpy(into + first, ring_.data(), k - first);
    head_ = (head_ + k) % ring_.size();
    held_ -= k;
    if (held_ == 0)
        head_ = 0;
    return int(k);
}

NetPort::Wait NetPort::WaitData(int64_t deadlineNs, std::string& why)
{
    for (;;) {
        if (Pending() > 0)
            return Wait::Data;
        if (!Connected()) {
            why = where_ + ": not connected";
            return Wait::Lost;
        }
        if (!FlushAnswers(why))
            return Wait::Lost;
        if (deadlineNs - LineClockNs() <= 0)
            return Wait::Timeout;
        if (!Step(deadlineNs, why))
            return Wait::Lost;
    }
}

int NetPort::Send(const uint8_t* bytes, int n, int64_t deadlineNs, int64_t& firstNs, bool& lost, std::string& why)
{
    lost = false;
    firstNs = 0;
    const int64_t start = LineClockNs();
    if (!Connected()) {
        lost = true;
        why = where_ + ": not connected";
        return 0;
    }
    // What came since the last read, so that a server that went away is
    // found by this write, as an adapter pulled out is, and not only by
    // the next read. Bounded: a server that never stops sending waits, and
    // what it sent beyond the buffer is dropped.
    for (int i = 0; i < 16 && out_.size() < NetOwedMax; ++i) {
        std::string text;
        const int r = net::Wait(sock_, false, 0, text);
        if (r == 0)
            break;
        if (r < 0 || !Pump(why)) {
            if (r < 0)
                Fail(where_ + ": " + text, why);
            lost = true;
            return 0;
        }
    }
    if (!SubnegotiationInTime(why)) {
        lost = true;
        return 0;
    }
    // Answers owed to the server go first, whole, so that the stream stays
    // Telnet; then the line's bytes, 0xFF doubled.
    const size_t owed = out_.size();
    wire_ = out_;
    out_.clear();
    if (telnet_)
        telnet::Codec::Escape(bytes, size_t(n), wire_);
    else
        wire_.append(reinterpret_cast<const char*>(bytes), size_t(n));
    size_t sent = 0;
    while (sent < wire_.size()) {
        std::string text;
        const auto* from = reinterpret_cast<const uint8_t*>(wire_.data()) + sent;
        const long k = net::Send(sock_, from, wire_.size() - sent, text);
        if (k > 0) {
            if (firstNs == 0 && sent + size_t(k) > owed)
                firstNs = LineClockNs();
            sent += size_t(k);
            continue;
        }
        if (k == -2) {
            lost = true;
            Fail(where_ + ": " + text, why);
            break;
        }
        const int64_t left = deadlineNs - LineClockNs();
        if (left <= 0) {
            // The connection holds what the kernel's buffers take, far more
            // than any write: a server that leaves it full reads nothing.
            lost = true;
            Fail(where_ + ": the server reads nothing: " + std::to_string(wire_.size() - sent) +
                     " bytes could not leave in " + std::to_string((deadlineNs - start + kNsPerMs - 1) / kNsPerMs) +
                     " ms",
                 why);
            break;
        }
        const int r = net::Wait(sock_, true, std::min(left, kMaxWaitNs), text);
        if (r < 0) {
            lost = true;
            Fail(where_ + ": " + text, why);
            break;
        }
    }
    if (sent < owed)
        return 0;
    // The line's bytes whose whole form went; a doubled 0xFF half sent
    // counts as not sent.
    const size_t dataSent = sent - owed;
    size_t w = 0;
    int count = 0;
    for (; count < n; ++count) {
        const size_t size = telnet_ && bytes[count] == telnet::IAC ? 2 : 1;
        if (w + size > dataSent)
            break;
        w += size;
    }
    return count;
}

}  // namespace io6
