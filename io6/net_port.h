// A port on a serial server reached over TCP: the connection, the RFC 2217
// session that sets the server's line (or none, for a raw byte stream), and
// the line's bytes waiting to be read. The link keeps its read and write
// rules on top of this exactly as on a local port (link_net.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "net_socket.h"
#include "port_choice.h"
#include "telnet.h"

namespace io6 {

// Added to the read interval on a network port. A reply leaves the server in
// as many TCP segments as its serial side read it in, and the gaps between
// them are the server's packing delay and the network's jitter, not the
// device's: against ser2net on loopback with its default packing they
// reached 7 ms on a lightly loaded machine and 41 ms on a busy one
// (io6_net_bench); 50 ms keeps a margin over that. Without the slack a
// program with a 3 ms interval would take the first segment for the whole
// reply.
constexpr int NetReadSlackMs = 50;
// How long a connection and the server's answers may take.
constexpr int NetConnectTimeoutMs = 3000;
constexpr int NetAnswerTimeoutMs = 3000;

class NetPort {
public:
    explicit NetPort(const NetAddress& address);
    ~NetPort();
    NetPort(const NetPort&) = delete;
    NetPort& operator=(const NetPort&) = delete;

    const NetAddress& Address() const { return address_; }
    net::Socket Handle() const { return sock_; }
    bool Connected() const { return sock_ != net::NoSocket; }

    // Every reason below begins with the server's host:port, or names it.
    // Looks the name up and connects, within connectMs; RFC 2217: agrees on
    // the option, sets the line at `baud` and has the server purge its
    // buffers, the server's answers waited for at most answerMs each time. A
    // connection the server turns away is tried again meanwhile. False with
    // the reason; Connected() tells whether a connection is held all the
    // same (one whose server refused a setting).
    bool Connect(int baud, int connectMs, int answerMs, std::string& why);
    // RFC 2217: sets the line again, at another speed. A raw port has
    // nothing to set.
    bool SetLine(int baud, int timeoutMs, std::string& why);

    // The line's bytes that came and were not taken yet.
    size_t Pending() const { return data_.size() - head_; }
    int Take(uint8_t* into, int n);

    enum class Wait { Data, Timeout, Lost };
    // Until some of the line's bytes are pending or deadlineNs passes;
    // Telnet that comes meanwhile is answered and dropped. Lost: the
    // connection is closed, with the reason in why.
    Wait WaitData(int64_t deadlineNs, std::string& why);

    // Hands the bytes to the connection by deadlineNs; the count handed over.
    // firstNs: when the first of them went. lost: the connection failed.
    int Send(const uint8_t* bytes, int n, int64_t deadlineNs, int64_t& firstNs, bool& lost, std::string& why);

    void Close();

private:
    bool ConnectOnce(const std::vector<net::Endpoint>& endpoints, int64_t deadline, int connectMs, std::string& why);
    // What follows the connection before it counts as taken; turnedAway:
    // the server closed it at once (as one does while the port is busy).
    bool Greet(int answerMs, std::string& why, bool& turnedAway);
    bool SetLineOnce(int baud, int timeoutMs, std::string& why, bool& turnedAway);
    bool Pump(std::string& why);  // one receive and what it brings; false: lost
    bool FlushAnswers(std::string& why);  // what can go of out_ without waiting
    bool Fail(const std::string& reason, std::string& why);  // closes, sets why, false
    // Receives until done() or deadlineNs; false with why on loss or time-out.
    template <class Done>
    bool Await(Done done, int64_t deadlineNs, std::string& why, bool& timedOut);
    std::string WhatItSaid() const;

    NetAddress address_;
    std::string where_;   // host:port
    net::Socket sock_ = net::NoSocket;
    bool telnet_ = false;
    bool started_ = false;
    telnet::Codec codec_;
    std::string data_;    // the line's bytes, taken from head_ on
    size_t head_ = 0;
    std::string out_;     // owed to the server before any data: answers, the rest of a doubled 0xFF
    std::string wire_;    // a write as it goes on the connection
    std::array<uint8_t, 4096> in_{};
};

}  // namespace io6
