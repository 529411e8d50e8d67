/*
 * Gives the network-port tests their far ends on loopback: a ser2net child process, a server that
 * plays a script, a relay that delivers replies in delayed pieces, and a port that leaves
 * connections unanswered. Each gets a port number from the kernel through ListenOn. The scripted
 * server and the relay listen before their thread starts, so a test may connect as soon as the
 * constructor returns. Their threads wait in short polls and look at a stop flag, which the
 * destructor sets before it joins the thread and closes the listening socket. What the scripted
 * server receives is shared with the test's thread under a mutex.
 */
#include "net_servers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nettest {

namespace {

using Clock = std::chrono::steady_clock;

// With port 0 the kernel picks a free port, and getsockname reads the number back into bound. A
// failure throws with the socket already closed, so a returned descriptor is one that listens.
int ListenOn(int port, int backlog, int& bound)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        throw std::runtime_error(std::string("cannot listen on loopback: ") + std::strerror(errno));
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    bound = ntohs(a.sin_port);
    return fd;
}

int ConnectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    // Without this the kernel may hold back a small piece until the one before it is acknowledged,
    // which would join pieces and blur the relay's delays.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Accepts one connection, looking at stop every 20 ms.
int AcceptOne(int listenFd, const std::atomic<bool>& stop)
{
    while (!stop) {
        pollfd p{listenFd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                const int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                return fd;
            }
        }
    }
    // Only the stop flag leads here; a failed accept goes round the loop again.
    return -1;
}

void SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a vanished peer into an error return; otherwise SIGPIPE could end the
        // whole test run.
        const ssize_t k = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (k <= 0)
            return;
        sent += size_t(k);
    }
}

// Whether the kernel lists a socket listening on 127.0.0.1:port.
bool Listening(int port)
{
    std::ifstream in("/proc/net/tcp");
    std::string line;
    char want[32];
    std::snprintf(want, sizeof want, "0100007F:%04X", unsigned(port));
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string sl, local, remote, state;
        f >> sl >> local >> remote >> state;
        if (local == want && state == "0A")
            return true;
    }
    return false;
}

}  // namespace

// The port is free when looked at but not reserved: its socket is closed again before the number
// is returned.
int FreePort()
{
    int port = 0;
    ::close(ListenOn(0, 1, port));
    return port;
}

// --- ser2net ------------------------------------------------------------------

Ser2Net::Ser2Net(const std::string& device, int baud)
{
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/io6-ser2net-XXXXXX";
    if (!::mkdtemp(dir))
        throw std::runtime_error("no temporary folder for ser2net");
    dir_ = dir;
    // Another program may take a free port between our look and ser2net's
    // bind; then it does not listen, and another pair is tried.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (Start(device, baud))
            return;
    Stop(SIGKILL);
    // The destructor does not run after a constructor throws, so the folder and the log named here
    // stay for reading.
    throw std::runtime_error("ser2net did not start (see " + dir_ + "/ser2net.log)");
}

bool Ser2Net::Start(const std::string& device, int baud)
{
    rfc_ = FreePort();
    raw_ = FreePort();
    // The first port is no longer held when the second is asked for, so the kernel may give the
    // same number twice.
    while (raw_ == rfc_)
        raw_ = FreePort();
    return Launch(device, baud);
}

// Keeps the port numbers, so a client can come back to the same address. Call it after Stop:
// Launch overwrites pid_, and a child still running could no longer be stopped or reaped.
bool Ser2Net::Restart(const std::string& device, int baud)
{
    // The ports were just given up; another program could take them, but
    // nothing else on this machine asks for them by number.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (Launch(device, baud))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool Ser2Net::Launch(const std::string& device, int baud)
{
    const std::string yaml = dir_ + "/ser2net.yaml";
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before the child can read it.
    std::ofstream(yaml) << "%YAML 1.1\n---\n"
                        << "connection: &rfc2217\n"
                        << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << rfc_ << "\n"
                        << "  connector: serialdev," << device << "," << baud << "n81,local\n"
                        << "connection: &raw\n"
                        << "  accepter: tcp,127.0.0.1," << raw_ << "\n"
                        << "  connector: serialdev," << device << "," << baud << "n81,local\n";
    pid_ = ::fork();
    if (pid_ == 0) {
        const int log = ::open((dir_ + "/ser2net.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        const std::string pidFile = dir_ + "/ser2net.pid";
        // Foreground, no UUCP lock files (they would need /var/lock).
        ::execlp("ser2net", "ser2net", "-n", "-u", "-P", pidFile.c_str(), "-c", yaml.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto until = Clock::now() + std::chrono::seconds(10);
    // Ready means both ports listen. A child that ends first, because exec failed or a port was
    // taken, is noticed by waitpid, which saves the rest of the ten seconds.
    while (Clock::now() < until) {
        if (Listening(rfc_) && Listening(raw_))
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is reaped, so its number may go to another process; -1 keeps Stop from
            // signalling that one.
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Stop(SIGKILL);
    return false;
}

void Ser2Net::Stop(int sig, std::chrono::milliseconds grace)
{
    // Besides having nothing to stop, kill with 0 or -1 would signal a whole group of processes.
    if (pid_ <= 0)
        return;
    ::kill(pid_, sig);
    const auto until = Clock::now() + grace;
    // waitpid gives 0 only while the child still runs; its pid or an error ends the loop.
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (Clock::now() >= until) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

Ser2Net::~Ser2Net()
{
    Stop(SIGTERM);
    // These must be all the files put in the folder, since rmdir removes only an empty one.
    for (const char* f : {"/ser2net.yaml", "/ser2net.log", "/ser2net.pid"})
        ::unlink((dir_ + f).c_str());
    ::rmdir(dir_.c_str());
}

// --- the scripted server ------------------------------------------------------

FakeServer::FakeServer(std::function<void(Conn&)> script)
{
    listen_ = ListenOn(0, 4, port_);
    thread_ = std::thread([this, s = std::move(script)]() mutable { Run(std::move(s)); });
}

FakeServer::~FakeServer()
{
    stop_ = true;
    // The thread still uses listen_ until it is joined, so the socket is closed only afterwards.
    thread_.join();
    ::close(listen_);
}

std::string FakeServer::Received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void FakeServer::Run(std::function<void(Conn&)> script)
{
    // One connection at a time, each played the script, as a server that
    // behaves the same to every client.
    while (!stop_) {
        Conn c;
        c.server_ = this;
        c.fd_ = AcceptOne(listen_, stop_);
        if (c.fd_ < 0)
            return;
        script(c);
        done_ = true;
        // After the script the connection is still read, so later bytes are recorded too, until
        // the client closes it or the server stops. A script that closed it itself skips this.
        while (!stop_ && c.fd_ >= 0)
            c.ReadSome(20);
        c.Close();
    }
}

// True only when bytes were added. Silence, a closed connection and an error all give false, but
// the last two also leave fd_ at -1.
bool FakeServer::Conn::ReadSome(int waitMs)
{
    if (fd_ < 0)
        return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0)
        return false;
    char buf[4096];
    const ssize_t k = ::recv(fd_, buf, sizeof buf, 0);
    if (k <= 0) {
        Close();
        return false;
    }
    std::lock_guard<std::mutex> lock(server_->mutex_);
    server_->received_.append(buf, size_t(k));
    return true;
}

void FakeServer::Conn::Send(const std::string& bytes)
{
    if (fd_ >= 0)
        SendAll(fd_, bytes);
}

// Searches everything received since from, so a pattern split over two reads, or there before the
// call, is found. The search comes before the time check, so a time-out of 0 still looks once. at
// gets the position behind the match, fit to be the next from: 7 bytes found at 40 give 47.
bool FakeServer::Conn::WaitFor(const std::string& pattern, int timeoutMs, size_t from, size_t* at)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            // Held for the search alone: ReadSome below locks the same mutex and would deadlock.
            std::lock_guard<std::mutex> lock(server_->mutex_);
            const size_t found = server_->received_.find(pattern, from);
            if (found != std::string::npos) {
                if (at)
                    *at = found + pattern.size();
                return true;
            }
        }
        if (Clock::now() >= until || server_->stop_ || fd_ < 0)
            return false;
        ReadSome(10);
    }
}

// Reads while it waits, so bytes sent during the pause are recorded. The wait is at least 1 ms,
// because a remainder below that rounds to 0 and poll would return at once, over and over.
void FakeServer::Conn::Pause(int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until && !server_->stop_)
        ReadSome(int(std::max<int64_t>(
            1, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count())));
}

// Closes one direction only: the client sees the end of the stream, while its own bytes can still
// be read here.
void FakeServer::Conn::EndSending()
{
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_WR);
}

void FakeServer::Conn::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::string FakeServer::Conn::Received()
{
    return server_->Received();
}

bool AgreeRfc2217(FakeServer::Conn& c, uint32_t baudAnswer)
{
    const std::string willComPort("\xFF\xFB\x2C", 3);
    if (!c.WaitFor(willComPort, 3000))
        return false;
    // In Telnet terms FB is WILL and FD is DO: binary and suppress-go-ahead both ways, then DO for
    // the COM port option, 2C. The length is given because a zero byte would end the literal
    // early.
    c.Send(std::string("\xFF\xFB\x00\xFF\xFD\x00\xFF\xFB\x03\xFF\xFD\x03\xFF\xFD\x2C", 15));
    // The settings end with the purge request; each is answered in turn.
    const std::string purge("\xFF\xFA\x2C\x0C\x03\xFF\xF0", 7);
    size_t end = 0;
    if (!c.WaitFor(purge, 3000, 0, &end))
        return false;
    const std::string all = c.Received().substr(0, end);
    std::string answers;
    for (size_t at = all.find(std::string("\xFF\xFA\x2C", 3)); at != std::string::npos;
         at = all.find(std::string("\xFF\xFA\x2C", 3), at + 3)) {
        const size_t close = all.find(std::string("\xFF\xF0", 2), at);
        const uint8_t command = uint8_t(all[at + 3]);
        // The value lies between the command byte and the closing FF F0: with at 0 and close 8,
        // the four bytes from 4 to 7.
        std::string value = all.substr(at + 4, close - at - 4);
        if (command == 1 && baudAnswer != 0)
            value = {char(baudAnswer >> 24), char((baudAnswer >> 16) & 0xFF), char((baudAnswer >> 8) & 0xFF),
                     char(baudAnswer & 0xFF)};
        // An answer carries the request's command plus 100 and repeats its value, unless
        // baudAnswer replaces the speed. A request 01 00 00 25 80, 9600 baud, is answered 65 00 00
        // 25 80, or with baudAnswer 19200, 65 00 00 4B 00.
        answers += std::string("\xFF\xFA\x2C", 3) + char(command + 100) + value + std::string("\xFF\xF0", 2);
    }
    c.Send(answers);
    return true;
}

// --- the slow relay -----------------------------------------------------------

SlowRelay::SlowRelay(int target, size_t piece, int delayMs, bool armed)
    : target_(target), piece_(piece), delayMs_(delayMs), armed_(armed)
{
    listen_ = ListenOn(0, 4, port_);
    thread_ = std::thread([this] { Run(); });
}

SlowRelay::~SlowRelay()
{
    stop_ = true;
    thread_.join();
    ::close(listen_);
}

// Serves a single client and then ends. Bytes towards the target pass at once; only the way back
// is cut up and delayed.
void SlowRelay::Run()
{
    const int client = AcceptOne(listen_, stop_);
    if (client < 0)
        return;
    const int server = ConnectTo(target_);
    if (server < 0) {
        ::close(client);
        return;
    }
    char buf[4096];
    while (!stop_) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(p, 2, 20) <= 0)
            continue;
        // Any event counts, a hang-up or error too: recv then reports the end and the loop is
        // left.
        if (p[0].revents) {
            const ssize_t k = ::recv(client, buf, sizeof buf, 0);
            if (k <= 0)
                break;
            SendAll(server, std::string(buf, size_t(k)));
        }
        if (p[1].revents) {
            const ssize_t k = ::recv(server, buf, sizeof buf, 0);
            if (k <= 0)
                break;
            const size_t piece = armed_ ? piece_ : size_t(k);
            // The first piece goes without delay: 13 bytes in pieces of 7 at 400 ms are 7 now and
            // 6 after 400 ms. Unarmed, the piece is the whole block and nothing sleeps. An armed
            // piece must be at least 1, or at would not advance.
            for (size_t at = 0; at < size_t(k) && !stop_; at += piece) {
                if (at > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
                SendAll(client, std::string(buf + at, std::min(piece, size_t(k) - at)));
            }
        }
    }
    ::close(client);
    ::close(server);
}

// --- a port that never answers ------------------------------------------------

UnansweredPort::UnansweredPort()
{
    listen_ = ListenOn(0, 0, port_);
    // Connections nobody accepts fill the queue; from then on the kernel
    // drops every new connection's first packet.
    for (; nFillers_ < 4; ++nFillers_) {
        // Non-blocking, because a connect that finds the queue full would otherwise hold up the
        // constructor.
        fillers_[nFillers_] = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port_));
        ::connect(fillers_[nFillers_], reinterpret_cast<sockaddr*>(&a), sizeof a);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

UnansweredPort::~UnansweredPort()
{
    for (int i = 0; i < nFillers_; ++i)
        ::close(fillers_[i]);
    ::close(listen_);
}

}  // namespace nettest
