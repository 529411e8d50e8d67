// The link's system calls on Linux: a terminal device opened non-blocking,
// termios for the line settings, the driver's RS-485 mode or RTS switched
// around each write, and reads and writes kept to their time-outs by poll().
#include "link.h"

#include "serial_devices_posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <limits.h>
#include <pwd.h>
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

bool TComLink::OpenPort(const std::string& device, int InQueue, int OutQueue, int Baud)
{
    if (!control_)
        control_ = &SystemLineControl();
    const std::string name = (NCom >= 1 && NCom <= 8) ? ComNames[NCom] : "COM" + std::to_string(NCom);
    if (device.empty()) {
        lastError_ = name + ": no serial device (none present; IO6_COM" + std::to_string(NCom) + " names one)";
        return false;
    }
    // Only a terminal device is a port: a file, a pipe or a directory named
    // by mistake would otherwise take requests as data and give data as replies.
    struct stat st;
    if (::stat(device.c_str(), &st) == 0 && !S_ISCHR(st.st_mode)) {
        lastError_ = device + ": not a serial device";
        return false;
    }
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        lastError_ = device + ": " + ErrnoText(err);
        if (err == EACCES || err == EPERM)
            if (const std::string advice = PermissionAdvice(device); !advice.empty())
                lastError_ += "; " + advice;
        return false;
    }
    if (!::isatty(fd)) {
        ::close(fd);
        lastError_ = device + ": not a serial device";
        return false;
    }
    // The advisory lock below keeps out only programs that ask for it; a
    // terminal program or a script holding the port is found here.
    if (const std::string holder = OtherHolder(device); !holder.empty()) {
        ::close(fd);
        lastError_ = device + ": in use by " + holder;
        return false;
    }
    // No sharing: an advisory lock keeps out every program that asks the same
    // (a second copy of ours included), and the driver's exclusive mode keeps
    // out the others where the kernel enforces it.
    if (::flock(fd, LOCK_EX | LOCK_NB) < 0) {
        const int err = errno;
        ::close(fd);
        lastError_ = device + ": " + (err == EWOULDBLOCK ? "in use by another program" : ErrnoText(err));
        return false;
    }
    ::ioctl(fd, TIOCEXCL);
    hCom = fd;
    device_ = device;
    // A port starts with empty queues; nothing from before the open is a reply.
    ::tcflush(fd, TCIOFLUSH);

    configured_ = SetComTimeouts() && SetComQueues(InQueue, OutQueue) && SetComState(Baud);
    return configured_;
}

bool TComLink::SetComTimeouts()
{
    // The time-outs are kept by Receive and Transfer against monotonic
    // deadlines (the driver's own timer counts in tenths of a second); all
    // that can fail here is a handle or a profile that cannot work.
    if (hCom == NoPort || ::fcntl(hCom, F_GETFL) < 0) {
        lastError_ = device_ + ": no port to set time-outs on";
        return false;
    }
    const LinkProfile& p = profile_;
    if (p.ReadInterval < 0 || p.ReadPerByte < 0 || p.ReadConstant < 0 || p.WritePerByte < 0 ||
        p.WriteConstant < 0) {
        lastError_ = "negative time-out";
        return false;
    }
    return true;
}

bool TComLink::SetComQueues(int InQueue, int OutQueue)
{
    if (net_)
        return hCom != NoPort && InQueue >= 0 && OutQueue >= 0;
    // Linux sizes a tty's queues itself and has no call to change them (they
    // are larger than the 2048 bytes asked for); the handle is all there is
    // to check.
    if (hCom == NoPort || ::fcntl(hCom, F_GETFL) < 0 || InQueue < 0 || OutQueue < 0) {
        lastError_ = device_ + ": queues cannot be set";
        return false;
    }
    return true;
}

bool TComLink::SetComState(int Baud)
{
    if (net_)
        return NetSetComState(Baud);
    if (hCom == NoPort)
        return false;
    const speed_t speed = SpeedConstant(Baud);
    if (speed == B0) {
        lastError_ = device_ + ": unsupported baud rate " + std::to_string(Baud);
        return false;
    }
    termios t;
    if (::tcgetattr(hCom, &t) < 0) {
        lastError_ = device_ + ": " + ErrnoText(errno);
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
    if (::tcsetattr(hCom, TCSANOW, &t) < 0) {
        lastError_ = device_ + ": " + ErrnoText(errno);
        return false;
    }
    termios back;
    if (::tcgetattr(hCom, &back) < 0 || ::cfgetospeed(&back) != speed ||
        (::cfgetispeed(&back) != speed && ::cfgetispeed(&back) != B0) || (back.c_cflag & CSIZE) != CS8 ||
        (back.c_cflag & (PARENB | CSTOPB | CRTSCTS)) != 0 || (back.c_iflag & (IXON | IXOFF)) != 0 ||
        (back.c_lflag & ICANON) != 0 || back.c_cc[VMIN] != 1) {
        lastError_ = device_ + ": the driver did not take the line settings";
        return false;
    }
    baud_ = Baud;

    // Direction switching for a two-wire converter: the driver's RS-485 mode
    // where it has one, otherwise RTS raised around each write by us.
    driverRs485_ = false;
    serial_rs485 cur{};
    int r = control_->GetRs485(hCom, cur);
    if (r == 0) {
        if (!savedRs485Valid_) {
            savedRs485_.assign(reinterpret_cast<uint8_t*>(&cur), reinterpret_cast<uint8_t*>(&cur) + sizeof cur);
            savedRs485Valid_ = true;
        }
        serial_rs485 want = cur;
        want.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
        want.flags &= ~(SER_RS485_RTS_AFTER_SEND | SER_RS485_RX_DURING_TX);
        want.delay_rts_before_send = 0;
        want.delay_rts_after_send = 0;
        r = control_->SetRs485(hCom, want);
        serial_rs485 got{};
        if (r == 0 && control_->GetRs485(hCom, got) == 0 && (got.flags & SER_RS485_ENABLED) &&
            (got.flags & SER_RS485_RTS_ON_SEND) && !(got.flags & SER_RS485_RTS_AFTER_SEND)) {
            driverRs485_ = true;
        } else if (r != 0 && !Unsupported(r)) {
            lastError_ = device_ + ": RS-485 mode: " + ErrnoText(-r);
            return false;
        } else {
            // Half taken or refused: put back what was there and switch RTS ourselves.
            control_->SetRs485(hCom, cur);
        }
    } else if (!Unsupported(r)) {
        lastError_ = device_ + ": RS-485 mode: " + ErrnoText(-r);
        return false;
    }

    // DTR up for as long as the port is open; RTS down except while sending
    // (Linux raises both at open).
    r = control_->SetModemBits(hCom, TIOCM_DTR);
    modemLines_ = r == 0;
    if (r != 0 && !Unsupported(r)) {
        lastError_ = device_ + ": DTR: " + ErrnoText(-r);
        return false;
    }
    if (modemLines_) {
        if (!driverRs485_) {
            r = control_->ClearModemBits(hCom, TIOCM_RTS);
            if (r != 0) {
                lastError_ = device_ + ": RTS: " + ErrnoText(-r);
                return false;
            }
        }
        int bits = 0;
        if (control_->GetModemBits(hCom, bits) == 0 &&
            (!(bits & TIOCM_DTR) || (!driverRs485_ && (bits & TIOCM_RTS)))) {
            lastError_ = device_ + ": the driver did not take DTR and RTS";
            return false;
        }
    }
    return true;
}

void TComLink::SetRts(bool high)
{
    if (!modemLines_ || driverRs485_ || hCom == NoPort)
        return;
    if (high)
        control_->SetModemBits(hCom, TIOCM_RTS);
    else
        control_->ClearModemBits(hCom, TIOCM_RTS);
}

void TComLink::CloseSerial()
{
    if (hCom == NoPort)
        return;
    SetRts(false);
    if (savedRs485Valid_) {
        serial_rs485 saved;
        std::memcpy(&saved, savedRs485_.data(), sizeof saved);
        control_->SetRs485(hCom, saved);
        savedRs485Valid_ = false;
    }
    ::ioctl(hCom, TIOCNXCL);
    ::close(hCom);  // drops the advisory lock with it
    hCom = NoPort;
    configured_ = false;
    modemLines_ = false;
    driverRs485_ = false;
}

void TComLink::Lose(const std::string& why)
{
    // The descriptor is dead for good (a USB adapter pulled out, the peer of
    // a pseudo-terminal gone): give it back so that nothing spins on it, and
    // let every later transfer fail at once until the next OpenCom.
    lastError_ = device_ + ": " + why;
    lost_ = true;
    configured_ = false;
    if (hCom != NoPort) {
        ::close(hCom);
        hCom = NoPort;
    }
    modemLines_ = false;
    driverRs485_ = false;
    savedRs485Valid_ = false;
}

bool TComLink::WaitDrained(int64_t deadlineNs)
{
    const int64_t charNs = baud_ > 0 ? int64_t(10) * 1000000000 / baud_ : 1000000;
    for (;;) {
        int pending = 0;
        if (control_->OutputPending(hCom, pending) != 0)
            pending = 0;
        bool empty = true;
        if (pending == 0 && control_->TransmitterEmpty(hCom, empty) != 0)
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

int TComLink::SerialTransfer(const uint8_t* data, int count)
{
    if (!BeginCall(count))
        return 0;
    const int64_t deadline =
        NowNs() + (int64_t(profile_.WritePerByte) * count + profile_.WriteConstant) * kNsPerMs;
    SetRts(true);
    int written = 0;
    while (written < count) {
        const ssize_t k = ::write(hCom, data + written, size_t(count - written));
        if (k > 0) {
            if (written == 0)
                trace_.FirstNs = NowNs();
            written += int(k);
            continue;
        }
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0 && errno == EAGAIN) {
            const int64_t left = deadline - NowNs();
            if (left <= 0)
                break;
            pollfd pfd{hCom, POLLOUT, 0};
            const timespec ts = ToTimespec(std::min(left, kMaxWaitNs));
            const int r = ::ppoll(&pfd, 1, &ts, nullptr);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0 || (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                Lose(r < 0 ? ErrnoText(errno) : "the port hung up");
                trace_.End = LineEnd::Lost;
                return written;
            }
            continue;
        }
        Lose(k == 0 ? "the port took no bytes" : ErrnoText(errno));
        trace_.End = LineEnd::Lost;
        return written;
    }
    if (!WaitDrained(deadline)) {
        // Time is up with bytes still queued: drop them rather than let them
        // trickle out later with RTS low, and count only what left.
        int pending = 0;
        if (control_->OutputPending(hCom, pending) != 0)
            pending = 0;
        ::tcflush(hCom, TCOFLUSH);
        written = std::max(0, written - pending);
        trace_.End = LineEnd::TimedOut;
    } else {
        trace_.LastNs = NowNs();
    }
    SetRts(false);
    return written;
}

int TComLink::SerialReceive(uint8_t* into, int count, int silentCapMs, int64_t totalCapMs)
{
    if (!BeginCall(count))
        return 0;
    const int64_t start = NowNs();
    const ReadTimes budget = ReadBudget(count, silentCapMs, totalCapMs);
    const int64_t total = start + budget.TotalMs * kNsPerMs;
    const int64_t firstByte = start + budget.FirstMs * kNsPerMs;
    const int64_t interval = int64_t(profile_.ReadInterval) * kNsPerMs;
    const int64_t charNs = baud_ > 0 ? int64_t(10) * 1000000000 / baud_ : 0;
    const int64_t pieceGap = PieceGapNs(baud_);
    int got = 0;
    int64_t last = 0;
    while (got < count) {
        const int64_t deadline = got == 0 ? firstByte : std::min(total, last + interval);
        const int64_t left = deadline - NowNs();
        if (left <= 0) {
            trace_.End = (got > 0 && last + interval <= total) ? LineEnd::Interval : LineEnd::Total;
            break;
        }
        pollfd pfd{hCom, POLLIN, 0};
        const timespec ts = ToTimespec(std::min(left, kMaxWaitNs));
        const int r = ::ppoll(&pfd, 1, &ts, nullptr);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            Lose(ErrnoText(errno));
            trace_.End = LineEnd::Lost;
            break;
        }
        if (r == 0)
            continue;
        if (pfd.revents & (POLLIN | POLLHUP | POLLERR)) {
            // Read first: a peer that wrote and then went away leaves bytes to take.
            const ssize_t k = ::read(hCom, into + got, size_t(count - got));
            if (k > 0) {
                const int64_t now = NowNs();
                // A lot of k bytes began about k character times before it
                // was taken; a pause before that starts a new piece.
                if (got == 0) {
                    trace_.FirstNs = now;
                    trace_.Pieces.push_back({0, now});
                } else if (now - k * charNs - last > pieceGap && trace_.Pieces.size() < LineRecord::MaxPieces) {
                    trace_.Pieces.push_back({got, now});
                }
                got += int(k);
                last = now;
                trace_.LastNs = now;
                continue;
            }
            if (k < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (pfd.revents & (POLLHUP | POLLERR)) {
                    Lose("the port hung up");
                    trace_.End = LineEnd::Lost;
                    break;
                }
                continue;
            }
            Lose(k == 0 ? "the port hung up" : ErrnoText(errno));
            trace_.End = LineEnd::Lost;
            break;
        }
        if (pfd.revents & POLLNVAL) {
            Lose("the port is no longer valid");
            trace_.End = LineEnd::Lost;
            break;
        }
    }
    return got;
}

const char* const TComLink::DriverSwitchText = "RTS switched by the driver (RS-485 mode)";

}  // namespace io6
