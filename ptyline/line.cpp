/*
 * Runs the device's end of a pseudo-terminal. A Simulator's thread runs Device::Serve, which can
 * take requests through Receive and answer through Reply, where the fault in force is applied
 * before the bytes reach Send and WriteAll. Other threads may meanwhile change the fault or echo
 * and read the log, so mutex_ guards that state, while atomic flags end waits and writes. Receive
 * logs the bytes and sends any echo before it returns, so an echo precedes the device's answer.
 */
#include "line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace devsim {

long ParseBounded(const std::string& text, long min, long max, const std::string& what)
{
    // strtoll sets errno on overflow but never clears it, so a stale ERANGE would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    // Empty text needs its own test: strtoll would stop at the terminator at once and the text
    // would pass as 0.
    if (text.empty() || *end != '\0' || errno == ERANGE || v < min || v > max)
        throw std::invalid_argument(what + " wants a whole number from " + std::to_string(min) + " to " +
                                    std::to_string(max) + ", not '" + text + "'");
    return long(v);
}

Fault ParseFault(const std::string& textIn)
{
    std::string text = textIn;
    Fault f;
    // The suffix is cut off before the split at colons, so "split:5:200*3" gives Times 3 and the
    // parts split, 5 and 200. Without a star, Times stays -1, which Reply does not count down.
    if (auto star = text.find('*'); star != std::string::npos) {
        f.Times = int(ParseBounded(text.substr(star + 1), 1, 1000000000, "the fault's *TIMES"));
        text = text.substr(0, star);
    }
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        // For the last part colon is npos, and substr clamps the huge length to the end of the
        // text. At least one part is therefore pushed, even for empty text, which makes parts[0]
        // valid below.
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    // Bounds that keep a mistyped fault from taking the simulator's memory
    // or time: 16 MiB of burst, ten minutes of pause.
    auto num = [&](size_t i, int def, long max, const char* what) {
        // The default stands in only for an absent part. One that is present but empty, as in
        // "short:", goes to ParseBounded and throws.
        return parts.size() > i ? int(ParseBounded(parts[i], 0, max, std::string("--fault ") + what)) : def;
    };
    const std::string& k = parts[0];
    if (k == "none")
        f.Kind = FaultKind::None;
    else if (k == "silent")
        f.Kind = FaultKind::Silent;
    else if (k == "short")
        f.Kind = FaultKind::Short, f.Param = num(1, 1, 1 << 24, "short:N");
    else if (k == "split")
        f.Kind = FaultKind::Split, f.Param = num(1, 1, 1 << 24, "split:N"),
        f.PauseMs = num(2, 300, 600000, "split:N:PAUSE_MS");
    else if (k == "burst")
        f.Kind = FaultKind::Burst, f.Param = num(1, 300, 1 << 24, "burst:N");
    else if (k == "garbage")
        f.Kind = FaultKind::Garbage;
    else if (k == "late")
        f.Kind = FaultKind::Late, f.Param = num(1, 500, 600000, "late:MS");
    else if (k == "vanish")
        f.Kind = FaultKind::Vanish;
    else
        throw std::invalid_argument("unknown fault '" + textIn + "'");
    return f;
}

std::string FaultHelp()
{
    return "silent | short:N | split:N:PAUSE_MS | burst:N | garbage | late:MS | vanish, "
           "each optionally *TIMES";
}

PtyLine::PtyLine() : opened_(std::chrono::steady_clock::now())
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave end can be opened only after grantpt and unlockpt have succeeded, so this must
    // come before the open below.
    if (master_ < 0 || ::grantpt(master_) < 0 || ::unlockpt(master_) < 0)
        throw std::runtime_error(std::string("no pseudo-terminal: ") + std::strerror(errno));
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0)
        throw std::runtime_error("no pseudo-terminal name");
    path_ = name;
    // Settings also reads the program's line settings through this descriptor.
    slaveHold_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveHold_ < 0)
        throw std::runtime_error(std::string("cannot open ") + name + ": " + std::strerror(errno));
    // No echo and no line editing before the program sets its own mode.
    termios t;
    if (::tcgetattr(slaveHold_, &t) == 0) {
        ::cfmakeraw(&t);
        // The programs' own start-up speed, until a program sets its own.
        ::cfsetspeed(&t, B9600);
        ::tcsetattr(slaveHold_, TCSANOW, &t);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyLine::~PtyLine()
{
    // link_ is set only after symlink has succeeded, so a failed Link leaves no name to remove
    // here.
    if (!link_.empty())
        ::unlink(link_.c_str());
    if (master_ >= 0)
        ::close(master_);
    if (slaveHold_ >= 0)
        ::close(slaveHold_);
}

void PtyLine::Link(const std::string& linkPath)
{
    ::unlink(linkPath.c_str());
    // symlink refuses a name that exists, hence the unlink before it.
    if (::symlink(path_.c_str(), linkPath.c_str()) < 0)
        throw std::runtime_error("cannot link " + linkPath + ": " + std::strerror(errno));
    link_ = linkPath;
}

double PtyLine::SinceOpenMs() const
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - opened_).count();
}

namespace {

// Maps through a table because speed_t values are codes, not necessarily rates; an unlisted code
// gives 0.
int BaudOf(speed_t s)
{
    static const struct {
        speed_t Code;
        int Baud;
    } table[] = {{B50, 50},       {B75, 75},       {B110, 110},       {B134, 134},       {B150, 150},
                 {B200, 200},     {B300, 300},     {B600, 600},       {B1200, 1200},     {B1800, 1800},
                 {B2400, 2400},   {B4800, 4800},   {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
                 {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
    for (const auto& e : table)
        if (e.Code == s)
            return e.Baud;
    return 0;
}

}  // namespace

LineSettings PtyLine::Settings() const
{
    LineSettings out;
    termios t;
    if (vanished_ || slaveHold_ < 0 || ::tcgetattr(slaveHold_, &t) != 0)
        return out;
    // Both ends of a pseudo-terminal share the settings the program made.
    int baud = BaudOf(::cfgetispeed(&t));
    // An input speed of zero conventionally means "same as output", so the output speed is asked
    // next. If neither is in the table, the default Baud stays.
    if (baud == 0)
        baud = BaudOf(::cfgetospeed(&t));
    if (baud > 0)
        out.Baud = baud;
    int data = 8;
    switch (t.c_cflag & CSIZE) {
    case CS5: data = 5; break;
    case CS6: data = 6; break;
    case CS7: data = 7; break;
    default: data = 8; break;
    }
    // One start bit is always counted: 8N1 gives 1 + 8 + 0 + 1 = 10, and seven bits with parity
    // and two stop bits give 1 + 7 + 1 + 2 = 11.
    out.BitsPerChar = 1 + data + ((t.c_cflag & PARENB) ? 1 : 0) + ((t.c_cflag & CSTOPB) ? 2 : 1);
    return out;
}

int PtyLine::Receive(uint8_t* buf, int max, int timeoutMs)
{
    if (vanished_)
        return -1;
    pollfd pfd{master_, POLLIN, 0};
    const int r = ::poll(&pfd, 1, timeoutMs);
    if (r <= 0)
        return 0;
    const ssize_t k = ::read(master_, buf, size_t(max));
    // With no slave open, poll reports the hang-up at once instead of waiting; the short sleep
    // keeps a caller's loop from spinning.
    if (k <= 0) {
        // EIO on the master only means no slave is open at this moment.
        if (k < 0 && errno == EIO)
            ::usleep(5000);
        return 0;
    }
    // Filled under the lock but written after its release, because WriteAll can block on a full
    // line and would hold up everyone who needs mutex_.
    std::string echo;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back({SinceOpenMs(), std::string(reinterpret_cast<char*>(buf), size_t(k))});
        total_ += size_t(k);
        if (echo_.On) {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastByte_ >= std::chrono::milliseconds(5))
                echoedSincePause_ = 0;
            lastByte_ = now;
            size_t n = size_t(k);
            // With Part 3, a read of 5 bytes echoes 3; more bytes within 5 ms echo none, since the
            // allowance is used up. A longer gap resets the count above.
            if (echo_.Part > 0)
                n = std::min(n, size_t(std::max(0, echo_.Part - echoedSincePause_)));
            echoedSincePause_ += int(n);
            echo.assign(reinterpret_cast<char*>(buf), n);
        }
    }
    // Back on the line at once, as the converter's receiver hears it.
    if (!echo.empty())
        WriteAll(echo);
    received_.notify_all();
    return int(k);
}

void PtyLine::SetEcho(const Echo& echo)
{
    std::lock_guard<std::mutex> lock(mutex_);
    echo_ = echo;
    // The next bytes get the full Part allowance even if no pause precedes them.
    echoedSincePause_ = 0;
}

Echo ParseEcho(const std::string& text)
{
    if (text == "1" || text == "on")
        return {true, 0};
    if (text == "0" || text == "off")
        return {};
    if (text.rfind("part:", 0) == 0)
        return {true, int(ParseBounded(text.substr(5), 1, 4096, "--echo part:N"))};
    throw std::invalid_argument("--echo takes on, off or part:N, not '" + text + "'");
}

int PtyLine::ReceiveByte(int timeoutMs)
{
    uint8_t b;
    // The deadline is fixed once because Receive can return 0 early, for instance when a signal
    // interrupts poll; each retry then waits only for the time left.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // Clamped at zero because a negative time-out would make poll wait without limit. A
        // time-out of 0 still polls once.
        const int n = Receive(&b, 1, int(std::max<long>(0, left.count())));
        if (n == 1)
            return b;
        if (n < 0 || left.count() <= 0)
            return -1;
    }
}

void PtyLine::WriteAll(const std::string& bytes)
{
    size_t done = 0;
    // A reader that stopped reading leaves the pseudo-terminal full; a stop
    // request must still get through.
    while (done < bytes.size() && !vanished_ && !stopping_) {
        const ssize_t k = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (k > 0) {
            done += size_t(k);
            continue;
        }
        // The master is non-blocking, so EAGAIN just means the line is full. Other errors, EINTR
        // aside, drop the rest of the bytes.
        if (k < 0 && errno != EAGAIN && errno != EINTR)
            return;
        // Waits at most 50 ms at a time so that the loop looks at the stop and vanish flags again.
        pollfd pfd{master_, POLLOUT, 0};
        ::poll(&pfd, 1, 50);
    }
}

void PtyLine::Send(const std::string& bytes)
{
    if (!vanished_)
        WriteAll(bytes);
}

void PtyLine::Reply(const std::string& bytes)
{
    // A copy is taken under the lock, so the sending and pauses below run without it and SetFault
    // is not held up. With Times 3, the third reply resets fault_ but is still spoilt, because f
    // was copied before the countdown.
    Fault f;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        f = fault_;
        if (fault_.Kind != FaultKind::None && fault_.Times > 0 && --fault_.Times == 0)
            fault_ = Fault{};
    }
    switch (f.Kind) {
    case FaultKind::None:
        Send(bytes);
        break;
    case FaultKind::Silent:
        break;
    case FaultKind::Short:
        Send(bytes.substr(0, size_t(std::max(0, f.Param))));
        break;
    case FaultKind::Split: {
        // A Param beyond the reply's length puts it all in the first piece; the second is then
        // empty and WriteAll writes nothing.
        const size_t first = std::min(bytes.size(), size_t(std::max(0, f.Param)));
        Send(bytes.substr(0, first));
        Pause(f.PauseMs);
        Send(bytes.substr(first));
        break;
    }
    case FaultKind::Burst: {
        std::string burst = bytes;
        // A 5-byte reply with Param 8 gains the bytes 0, 1 and 2. A reply already that long goes
        // out uncut.
        for (int i = 0; int(burst.size()) < f.Param; ++i)
            burst.push_back(char(i & 0xFF));
        Send(burst);
        break;
    }
    case FaultKind::Garbage: {
        // An empty reply still yields one byte of noise, which also makes noise[0] below valid.
        std::string noise(std::max<size_t>(bytes.size(), 1), '\0');
        for (auto& c : noise) {
            // A xorshift step: from its fixed non-zero seed the state never reaches zero, and each
            // line produces the same noise sequence.
            noise_ ^= noise_ << 13;
            noise_ ^= noise_ >> 17;
            noise_ ^= noise_ << 5;
            c = char(noise_ & 0xFF);
        }
        // Never the probe's '}' first: garbage must not pass for the terminal.
        if (noise[0] == '}')
            noise[0] = '~';
        Send(noise);
        break;
    }
    case FaultKind::Late:
        // If a stop request cuts this pause short, the Send after it writes nothing, because
        // WriteAll checks the same flag.
        Pause(f.Param);
        Send(bytes);
        break;
    case FaultKind::Vanish:
        Vanish();
        break;
    }
}

void PtyLine::Pause(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping_ && !vanished_) {
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            break;
        // Slices of at most 20 ms bound how long a stop or vanish goes unnoticed.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20)));
    }
}

void PtyLine::RequestStop()
{
    stopping_ = true;
}

void PtyLine::SetFault(const Fault& fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fault_ = fault;
}

Fault PtyLine::CurrentFault() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fault_;
}

void PtyLine::Vanish()
{
    // The exchange lets only the first caller close the descriptors; setting them to -1 below
    // keeps the destructor from closing them again.
    if (vanished_.exchange(true))
        return;
    // The program's side sees a hang-up once the master and every other
    // slave descriptor are gone.
    ::close(master_);
    master_ = -1;
    ::close(slaveHold_);
    slaveHold_ = -1;
    received_.notify_all();
}

std::vector<Received> PtyLine::Log() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

std::string PtyLine::ReceivedBytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all;
    for (const auto& r : log_)
        all += r.Bytes;
    return all;
}

void PtyLine::ClearLog()
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
    total_ = 0;
}

bool PtyLine::WaitReceived(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The count runs from the last ClearLog, and bytes that came before this call satisfy it at
    // once.
    return received_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return total_ >= count; });
}

Simulator::Simulator(std::unique_ptr<Device> device) : device_(std::move(device))
{
    // Started in the body, once line_, device_ and stop_ are all constructed, because the thread
    // uses them immediately.
    thread_ = std::thread([this] { device_->Serve(line_, stop_); });
}

Simulator::~Simulator()
{
    // The thread must be joined before the members it uses are destroyed, and destroying a
    // joinable std::thread would end the program.
    Stop();
}

void Simulator::Stop()
{
    // Both signals come before the join: stop_ is for the Serve loop, while RequestStop frees a
    // thread held in a write or pause. The joinable test lets the destructor follow an explicit
    // Stop.
    stop_ = true;
    line_.RequestStop();
    if (thread_.joinable())
        thread_.join();
}

}  // namespace devsim
