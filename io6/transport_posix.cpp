// The serial port on Linux: a terminal device opened non-blocking, termios
// for the line settings, the driver's RS-485 mode or RTS switched around each
// write, and reads and writes kept to their time-outs by poll().
#include "transport_posix.h"

#include "link.h"
#include "serial_devices_posix.h"
#include "transport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace io6 {

namespace {

constexpr int64_t kNsPerMs = 1000000;

int64_t NowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

timespec ToTimespec(int64_t ns)
{
    if (ns < 0)
        ns = 0;
    return timespec{time_t(ns / 1000000000), long(ns % 1000000000)};
}

// The kernel lets a poll() wait run late by 0.1 % of its length (32 ms on a
// 32 s read); waits of at most this long keep the lateness to 0.1 ms.
constexpr int64_t kMaxWaitNs = 100 * 1000000;

void SleepNs(int64_t ns)
{
    const timespec ts = ToTimespec(ns);
    // EINTR only shortens the nap; callers loop against their deadline.
    clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, nullptr);
}

int Ioctl(int fd, unsigned long request, void* arg)
{
    return ::ioctl(fd, request, arg) < 0 ? -errno : 0;
}

// Errors by which a driver says it has no such feature, as opposed to a failure.
bool Unsupported(int err)
{
    return err == -ENOTTY || err == -EINVAL || err == -EOPNOTSUPP || err == -515 /* ENOIOCTLCMD */;
}

speed_t SpeedConstant(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

std::string ErrnoText(int err)
{
    return std::strerror(err);
}


// The Modbus notion of a pause between frames: 3.5 character times, and at
// least 2 ms, below which drivers deliver bytes in uneven lots anyway.
int64_t PieceGapNs(int baud)
{
    const int64_t charNs = baud > 0 ? int64_t(10) * 1000000000 / baud : 1000000;
    return std::max<int64_t>(charNs * 7 / 2, 2 * kNsPerMs);
}


}  // namespace

// --- system calls behind the modem lines -----------------------------------

int LineControl::GetRs485(int fd, serial_rs485& conf) { return Ioctl(fd, TIOCGRS485, &conf); }
int LineControl::SetRs485(int fd, const serial_rs485& conf)
{
    serial_rs485 copy = conf;
    return Ioctl(fd, TIOCSRS485, &copy);
}
int LineControl::SetModemBits(int fd, int bits) { return Ioctl(fd, TIOCMBIS, &bits); }
int LineControl::ClearModemBits(int fd, int bits) { return Ioctl(fd, TIOCMBIC, &bits); }
int LineControl::GetModemBits(int fd, int& bits) { return Ioctl(fd, TIOCMGET, &bits); }
int LineControl::OutputPending(int fd, int& count) { return Ioctl(fd, TIOCOUTQ, &count); }
int LineControl::TransmitterEmpty(int fd, bool& empty)
{
    unsigned int lsr = 0;
    const int r = Ioctl(fd, TIOCSERGETLSR, &lsr);
    if (r == 0)
        empty = (lsr & TIOCSER_TEMT) != 0;
    return r;
}

LineControl& SystemLineControl()
{
    static LineControl control;
    return control;
}

namespace {

class PosixSerial final : public Transport {
public:
    PosixSerial(const LinkProfile& profile, LineControl& control) : profile_(profile), control_(control) {}
    ~PosixSerial() override { Close(); }

    Opened Open(const PortRequest& request, CallTrace& trace, std::string& why) override;
    int Handle() const override { return fd_; }
    const std::string& Name() const override { return name_; }
    void Flush() override { ::tcflush(fd_, TCIOFLUSH); }
    bool SetTimeouts(std::string& why) override;
    bool SetQueues(int in, int out, std::string& why) override;
    bool SetState(int baud, std::string& why) override;
    int Baud() const override { return baud_; }
    void SetRts(bool high) override;
    int Write(const uint8_t* data, int count, int64_t startNs, int64_t deadlineNs, CallTrace& trace) override;
    int Read(uint8_t* into, int count, const ReadLimits& limits, CallTrace& trace) override;
    void Close() override;
    std::string Describe() const override
    {
        if (driverRs485_)
            return "RTS switched by the driver (RS-485 mode)";
        return modemLines_ ? "RTS raised around each write" : "no modem lines";
    }
    bool DriverSwitchesRts() const override { return driverRs485_; }
    bool Network() const override { return false; }

private:
    // The descriptor is dead for good (a USB adapter pulled out, the peer of
    // a pseudo-terminal gone): give it back so that nothing spins on it.
    void Lose(CallTrace& trace, const std::string& why);
    bool WaitDrained(int64_t deadlineNs);

    const LinkProfile profile_;
    LineControl& control_;
    int fd_ = NoHandle;
    std::string name_;
    int baud_ = 0;
    bool modemLines_ = false;     // the device has modem-control lines
    bool driverRs485_ = false;    // the driver switches RTS itself
    bool savedRs485Valid_ = false;
    serial_rs485 savedRs485_{};   // the driver's RS-485 setting before we changed it
};

Transport::Opened PosixSerial::Open(const PortRequest& request, CallTrace&, std::string& why)
{
    const std::string& device = request.Device;
    name_ = device;
    if (device.empty()) {
        why = request.PortName + ": no serial device (none present; IO6_COM" + std::to_string(request.Port) +
              " names one)";
        return Opened::No;
    }
    // Only a terminal device is a port: a file, a pipe or a directory named
    // by mistake would otherwise take requests as data and give data as replies.
    struct stat st;
    if (::stat(device.c_str(), &st) == 0 && !S_ISCHR(st.st_mode)) {
        why = device + ": not a serial device";
        return Opened::No;
    }
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        why = device + ": " + ErrnoText(err);
        if (err == EACCES || err == EPERM)
            if (const std::string advice = PermissionAdvice(device); !advice.empty())
                why += "; " + advice;
        return Opened::No;
    }
    if (!::isatty(fd)) {
        ::close(fd);
        why = device + ": not a serial device";
        return Opened::No;
    }
    // The advisory lock below keeps out only programs that ask for it; a
    // terminal program or a script holding the port is found here.
    if (const std::string holder = OtherHolder(device); !holder.empty()) {
        ::close(fd);
        why = device + ": in use by " + holder;
        return Opened::No;
    }
    // No sharing: an advisory lock keeps out every program that asks the same
    // (a second copy of ours included), and the driver's exclusive mode keeps
    // out the others where the kernel enforces it.
    if (::flock(fd, LOCK_EX | LOCK_NB) < 0) {
        const int err = errno;
        ::close(fd);
        why = device + ": " + (err == EWOULDBLOCK ? "in use by another program" : ErrnoText(err));
        return Opened::No;
    }
    ::ioctl(fd, TIOCEXCL);
    fd_ = fd;
    return Opened::Yes;
}

bool PosixSerial::SetTimeouts(std::string& why)
{
    // The time-outs are kept by Read and Write against monotonic deadlines
    // (the driver's own timer counts in tenths of a second); all that can
    // fail here is a handle or a profile that cannot work.
    if (fd_ == NoHandle || ::fcntl(fd_, F_GETFL) < 0) {
        why = name_ + ": no port to set time-outs on";
        return false;
    }
    const LinkProfile& p = profile_;
    if (p.ReadInterval < 0 || p.ReadPerByte < 0 || p.ReadConstant < 0 || p.WritePerByte < 0 ||
        p.WriteConstant < 0) {
        why = "negative time-out";
        return false;
    }
    return true;
}

bool PosixSerial::SetQueues(int InQueue, int OutQueue, std::string& why)
{
    // Linux sizes a tty's queues itself and has no call to change them (they
    // are larger than the 2048 bytes asked for); the handle is all there is
    // to check.
    if (fd_ == NoHandle || ::fcntl(fd_, F_GETFL) < 0 || InQueue < 0 || OutQueue < 0) {
        why = name_ + ": queues cannot be set";
        return false;
    }
    return true;
}

bool PosixSerial::SetState(int Baud, std::string& why)
{
    if (fd_ == NoHandle)
        return false;
    const speed_t speed = SpeedConstant(Baud);
    if (speed == B0) {
        why = name_ + ": unsupported baud rate " + std::to_string(Baud);
        return false;
    }
    termios t;
    if (::tcgetattr(fd_, &t) < 0) {
        why = name_ + ": " + ErrnoText(errno);
        return false;
    }
    // 8N1, raw in both directions, no flow control of any kind.
    ::cfmakeraw(&t);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP);
    t.c_iflag |= IGNBRK;
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    // One byte wakes a read; the descriptor is non-blocking and the waits are
    // ours, so read() returning 0 can only mean a hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    t.c_cc[VSTART] = 17;
    t.c_cc[VSTOP] = 19;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    if (::tcsetattr(fd_, TCSANOW, &t) < 0) {
        why = name_ + ": " + ErrnoText(errno);
        return false;
    }
    termios back;
    if (::tcgetattr(fd_, &back) < 0 || ::cfgetospeed(&back) != speed ||
        (::cfgetispeed(&back) != speed && ::cfgetispeed(&back) != B0) || (back.c_cflag & CSIZE) != CS8 ||
        (back.c_cflag & (PARENB | CSTOPB | CRTSCTS)) != 0 || (back.c_iflag & (IXON | IXOFF)) != 0 ||
        (back.c_lflag & ICANON) != 0 || back.c_cc[VMIN] != 1) {
        why = name_ + ": the driver did not take the line settings";
        return false;
    }
    baud_ = Baud;

    // Direction switching for a two-wire converter: the driver's RS-485 mode
    // where it has one, otherwise RTS raised around each write by us.
    driverRs485_ = false;
    serial_rs485 cur{};
    int r = control_.GetRs485(fd_, cur);
    if (r == 0) {
        if (!savedRs485Valid_) {
            savedRs485_ = cur;
            savedRs485Valid_ = true;
        }
        serial_rs485 want = cur;
        want.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
        want.flags &= ~(SER_RS485_RTS_AFTER_SEND | SER_RS485_RX_DURING_TX);
        want.delay_rts_before_send = 0;
        want.delay_rts_after_send = 0;
        r = control_.SetRs485(fd_, want);
        serial_rs485 got{};
        if (r == 0 && control_.GetRs485(fd_, got) == 0 && (got.flags & SER_RS485_ENABLED) &&
            (got.flags & SER_RS485_RTS_ON_SEND) && !(got.flags & SER_RS485_RTS_AFTER_SEND)) {
            driverRs485_ = true;
        } else if (r != 0 && !Unsupported(r)) {
            why = name_ + ": RS-485 mode: " + ErrnoText(-r);
            return false;
        } else {
            // Half taken or refused: put back what was there and switch RTS ourselves.
            control_.SetRs485(fd_, cur);
        }
    } else if (!Unsupported(r)) {
        why = name_ + ": RS-485 mode: " + ErrnoText(-r);
        return false;
    }

    // DTR up for as long as the port is open; RTS down except while sending
    // (Linux raises both at open).
    r = control_.SetModemBits(fd_, TIOCM_DTR);
    modemLines_ = r == 0;
    if (r != 0 && !Unsupported(r)) {
        why = name_ + ": DTR: " + ErrnoText(-r);
        return false;
    }
    if (modemLines_) {
        if (!driverRs485_) {
            r = control_.ClearModemBits(fd_, TIOCM_RTS);
            if (r != 0) {
                why = name_ + ": RTS: " + ErrnoText(-r);
                return false;
            }
        }
        int bits = 0;
        if (control_.GetModemBits(fd_, bits) == 0 &&
            (!(bits & TIOCM_DTR) || (!driverRs485_ && (bits & TIOCM_RTS)))) {
            why = name_ + ": the driver did not take DTR and RTS";
            return false;
        }
    }
    return true;
}

void PosixSerial::SetRts(bool high)
{
    if (!modemLines_ || driverRs485_ || fd_ == NoHandle)
        return;
    if (high)
        control_.SetModemBits(fd_, TIOCM_RTS);
    else
        control_.ClearModemBits(fd_, TIOCM_RTS);
}

void PosixSerial::Close()
{
    if (fd_ == NoHandle)
        return;
    SetRts(false);
    if (savedRs485Valid_) {
        control_.SetRs485(fd_, savedRs485_);
        savedRs485Valid_ = false;
    }
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // drops the advisory lock with it
    fd_ = NoHandle;
    modemLines_ = false;
    driverRs485_ = false;
}

void PosixSerial::Lose(CallTrace& trace, const std::string& why)
{
    trace.LostWhy = name_ + ": " + why;
    trace.End = LineEnd::Lost;
    if (fd_ != NoHandle) {
        ::close(fd_);
        fd_ = NoHandle;
    }
    modemLines_ = false;
    driverRs485_ = false;
    savedRs485Valid_ = false;
}

bool PosixSerial::WaitDrained(int64_t deadlineNs)
{
    const int64_t charNs = baud_ > 0 ? int64_t(10) * 1000000000 / baud_ : 1000000;
    for (;;) {
        int pending = 0;
        if (control_.OutputPending(fd_, pending) != 0)
            pending = 0;
        bool empty = true;
        if (pending == 0 && control_.TransmitterEmpty(fd_, empty) != 0)
            empty = true;
        if (pending == 0 && empty)
            return true;
        const int64_t left = deadlineNs - NowNs();
        if (left <= 0)
            return false;
        // Sleep about as long as the bytes still queued need to leave.
        int64_t nap = std::max<int64_t>(pending, 1) * charNs;
        nap = std::clamp<int64_t>(nap, 100000, left);
        SleepNs(nap);
    }
}

int PosixSerial::Write(const uint8_t* data, int count, int64_t, int64_t deadline, CallTrace& trace)
{
    int written = 0;
    while (written < count) {
        const ssize_t k = ::write(fd_, data + written, size_t(count - written));
        if (k > 0) {
            if (written == 0)
                trace.FirstNs = NowNs();
            written += int(k);
            continue;
        }
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0 && errno == EAGAIN) {
            const int64_t left = deadline - NowNs();
            if (left <= 0)
                break;
            pollfd pfd{fd_, POLLOUT, 0};
            const timespec ts = ToTimespec(std::min(left, kMaxWaitNs));
            const int r = ::ppoll(&pfd, 1, &ts, nullptr);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0 || (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                Lose(trace, r < 0 ? ErrnoText(errno) : "the port hung up");
                return written;
            }
            continue;
        }
        Lose(trace, k == 0 ? "the port took no bytes" : ErrnoText(errno));
        return written;
    }
    if (!WaitDrained(deadline)) {
        // Time is up with bytes still queued: drop them rather than let them
        // trickle out later with RTS low, and count only what left.
        int pending = 0;
        if (control_.OutputPending(fd_, pending) != 0)
            pending = 0;
        ::tcflush(fd_, TCOFLUSH);
        written = std::max(0, written - pending);
        trace.End = LineEnd::TimedOut;
    } else {
        trace.LastNs = NowNs();
    }
    return written;
}

int PosixSerial::Read(uint8_t* into, int count, const ReadLimits& limits, CallTrace& trace)
{
    const int64_t start = NowNs();
    const int64_t total = start + limits.TotalMs * kNsPerMs;
    const int64_t firstByte = start + limits.FirstMs * kNsPerMs;
    const int64_t interval = int64_t(profile_.ReadInterval) * kNsPerMs;
    const int64_t charNs = baud_ > 0 ? int64_t(10) * 1000000000 / baud_ : 0;
    const int64_t pieceGap = PieceGapNs(baud_);
    int got = 0;
    int64_t last = 0;
    while (got < count) {
        const int64_t deadline = got == 0 ? firstByte : std::min(total, last + interval);
        const int64_t left = deadline - NowNs();
        if (left <= 0) {
            trace.End = (got > 0 && last + interval <= total) ? LineEnd::Interval : LineEnd::Total;
            break;
        }
        pollfd pfd{fd_, POLLIN, 0};
        const timespec ts = ToTimespec(std::min(left, kMaxWaitNs));
        const int r = ::ppoll(&pfd, 1, &ts, nullptr);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            Lose(trace, ErrnoText(errno));
            break;
        }
        if (r == 0)
            continue;
        if (pfd.revents & (POLLIN | POLLHUP | POLLERR)) {
            // Read first: a peer that wrote and then went away leaves bytes to take.
            const ssize_t k = ::read(fd_, into + got, size_t(count - got));
            if (k > 0) {
                const int64_t now = NowNs();
                // A lot of k bytes began about k character times before it
                // was taken; a pause before that starts a new piece.
                if (got == 0) {
                    trace.FirstNs = now;
                    trace.Pieces.push_back({0, now});
                } else if (now - k * charNs - last > pieceGap && trace.Pieces.size() < LineRecord::MaxPieces) {
                    trace.Pieces.push_back({got, now});
                }
                got += int(k);
                last = now;
                trace.LastNs = now;
                continue;
            }
            if (k < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (pfd.revents & (POLLHUP | POLLERR)) {
                    Lose(trace, "the port hung up");
                    break;
                }
                continue;
            }
            Lose(trace, k == 0 ? "the port hung up" : ErrnoText(errno));
            break;
        }
        if (pfd.revents & POLLNVAL) {
            Lose(trace, "the port is no longer valid");
            break;
        }
    }
    return got;
}

}  // namespace

std::unique_ptr<Transport> MakeSerialTransport(const LinkProfile& profile, const PortHooks& hooks)
{
    return std::make_unique<PosixSerial>(profile, hooks.Lines ? *hooks.Lines : SystemLineControl());
}

}  // namespace io6
