// A port on a serial server reached over TCP: the connection, the RFC 2217
// session that sets the server's line (or none, for a raw byte stream), and
// the line's bytes waiting to be read. The link keeps its read and write
// rules on top of this exactly as on a local port (transport_net.cpp).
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
// How long a connection and the server's answers may take; a Telnet
// sub-negotiation, at any point of the session, must end within the latter.
constexpr int NetConnectTimeoutMs = 3000;
constexpr int NetAnswerTimeoutMs = 3000;
// A network port holds the line's bytes in a fixed buffer, as a serial
// driver does: room for the largest read the program makes and this much
// beyond it. What the server sends while the buffer is full is dropped and
// counted, so that a server that floods costs no memory.
constexpr size_t NetHoldBeyondRead = 4096;
// What may be owed to the server (Telnet answers) before nothing more is
// read from it until it takes them: a server that asks and never reads is
// owed no more than this, and one Telnet segment's answers.
constexpr size_t NetOwedMax = 4096;

class NetPort {
public:
    // holdBytes: the size of the receive buffer (at least one TCP read's).
    NetPort(const NetAddress& address, size_t holdBytes);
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
    size_t Pending() const { return held_; }
    int Take(uint8_t* into, int n);
    // The line's bytes dropped because the buffer was full, since the last call.
    uint64_t TakeDropped();
    // When the Telnet sub-negotiation the stream is inside now began (0: none).
    int64_t SubnegotiationSinceNs() const { return sbSinceNs_; }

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
    // One wait, until deadlineNs at most, and what it brings: the line's
    // bytes or room for what is owed to the server; false: lost.
    bool Step(int64_t deadlineNs, std::string& why);
    bool FlushAnswers(std::string& why);  // what can go of out_ without waiting
    // A sub-negotiation open for longer than its time ends the session.
    bool SubnegotiationInTime(std::string& why);
    void Hold(const char* bytes, size_t n);  // into the buffer; beyond its room, dropped
    void ClearHeld();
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
    bool broken_ = false;  // the Telnet stream could no longer be followed
    int answerMs_ = NetAnswerTimeoutMs;
    telnet::Codec codec_;
    // The line's bytes: held_ of them from head_ on, around the ring.
    std::vector<uint8_t> ring_;
    size_t head_ = 0;
    size_t held_ = 0;
    uint64_t dropped_ = 0;
    int64_t sbSinceNs_ = 0;    // the stream is inside a sub-negotiation since (0: not)
    uint64_t sbOpened_ = 0;    // the codec's count of them when sbSinceNs_ was set
    std::string decoded_;      // the line's bytes out of one receive over Telnet
    std::string out_;     // owed to the server before any data: Telnet answers
    std::string wire_;    // a write as it goes on the connection
    std::array<uint8_t, 4096> in_{};
};

}  // namespace io6
