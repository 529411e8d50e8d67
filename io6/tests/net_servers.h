// Servers the network port is tried against, all on loopback: Debian's
// ser2net in front of a pseudo-terminal (both its RFC 2217 and its raw
// accepter), a tiny scripted server of the tests' own for what a real one
// would rarely send, and a relay that splits and delays what a server sends.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

namespace nettest {

// A loopback port nobody listens on at the moment.
int FreePort();

// ser2net for one device, with a configuration of its own in a folder of
// its own: "telnet(rfc2217),tcp,127.0.0.1,P" and "tcp,127.0.0.1,Q", the
// device at `baud` 8N1, modem lines ignored. Throws when it does not start.
class Ser2Net {
public:
    explicit Ser2Net(const std::string& device, int baud = 9600);
    ~Ser2Net();
    Ser2Net(const Ser2Net&) = delete;
    Ser2Net& operator=(const Ser2Net&) = delete;

    int RfcPort() const { return rfc_; }
    int RawPort() const { return raw_; }
    std::string RfcUrl() const { return "rfc2217://127.0.0.1:" + std::to_string(rfc_); }
    std::string RawUrl() const { return "socket://127.0.0.1:" + std::to_string(raw_); }
    // Ends it with sig and waits for it to be gone; one still there after
    // grace (ser2net has been seen to go on after SIGTERM for good) is
    // killed, so that no test waits on it for ever.
    void Stop(int sig = 15, std::chrono::milliseconds grace = std::chrono::seconds(10));
    // The server's process, while it runs; -1 otherwise.
    pid_t Pid() const { return pid_; }
    // After Stop: starts it again on the same ports, as a server restarted.
    bool Restart(const std::string& device, int baud = 9600);

private:
    bool Start(const std::string& device, int baud);
    bool Launch(const std::string& device, int baud);
    std::string dir_;
    pid_t pid_ = -1;
    int rfc_ = 0;
    int raw_ = 0;
};

// Accepts connections one at a time and plays a script on each, on a thread
// of its own; what the clients sent is kept. After the script a connection
// stays open (and is read) until the client or the script closes it or the
// server is destroyed.
class FakeServer {
public:
    class Conn {
    public:
        void Send(const std::string& bytes);
        // Until everything the client sent contains `pattern` after `from`;
        // false at timeoutMs. The position after the match goes to `at`.
        bool WaitFor(const std::string& pattern, int timeoutMs, size_t from = 0, size_t* at = nullptr);
        void Pause(int ms);
        void Close();
        // Ends what the server sends (the client reads to its end) and goes
        // on reading, so that nothing the client sent is left unread, which
        // would turn the close into a reset.
        void EndSending();
        std::string Received();

    private:
        friend class FakeServer;
        bool ReadSome(int waitMs);
        int fd_ = -1;
        FakeServer* server_ = nullptr;
    };

    explicit FakeServer(std::function<void(Conn&)> script);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const char* scheme) const { return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_); }
    std::string Received() const;
    // Whether the script has run to its end.
    bool ScriptDone() const { return done_; }

private:
    void Run(std::function<void(Conn&)> script);
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    mutable std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};

// A willing RFC 2217 server's part: the options agreed and every setting
// answered with what was asked, except the speed where baudAnswer is not 0.
// Returns false when the client's requests did not come.
bool AgreeRfc2217(FakeServer::Conn& c, uint32_t baudAnswer = 0);

// Passes a connection through to 127.0.0.1:target; what the server sends
// goes on in pieces of `piece` bytes, `delayMs` apart, from the start or
// (armed = false) only once Arm() is called.
class SlowRelay {
public:
    SlowRelay(int target, size_t piece, int delayMs, bool armed = true);
    ~SlowRelay();
    SlowRelay(const SlowRelay&) = delete;
    SlowRelay& operator=(const SlowRelay&) = delete;
    int Port() const { return port_; }
    void Arm() { armed_ = true; }

private:
    void Run();
    int target_;
    size_t piece_;
    int delayMs_;
    std::atomic<bool> armed_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A listening port whose queue is full: a connection to it is never
// answered, as a server behind a firewall that drops it.
class UnansweredPort {
public:
    UnansweredPort();
    ~UnansweredPort();
    int Port() const { return port_; }

private:
    int listen_ = -1;
    int port_ = 0;
    int fillers_[8];
    int nFillers_ = 0;
};

}  // namespace nettest
