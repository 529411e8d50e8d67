// The serial port on Windows: opened with CreateFileA for exclusive,
// synchronous use, the driver's own time-outs, queues and line settings, one
// ReadFile or WriteFile per operation, and RTS toggled by the driver or, where
// it refuses that, raised by the link around each write. Also the system's
// calls behind it (CommControl) and the COM ports the system lists.
#include "comm_control.h"

#include "link.h"
#include "transport.h"

#include <algorithm>
#include <cstring>

namespace io6 {

namespace {

constexpr int64_t kNsPerMs = 1000000;

int64_t NowNs()
{
    return LineClockNs();
}

// A HANDLE has 32 significant bits on Windows, so it fits hCom; NoHandle and
// INVALID_HANDLE_VALUE are both -1.
HANDLE ToHandle(int h)
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h));
}

int FromHandle(HANDLE h)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(h));
}

// The speeds the Linux link knows; the same set here keeps a mistyped rate
// from working on one system and failing on the other.
bool KnownBaud(int baud)
{
    for (int b : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        if (b == baud)
            return true;
    return false;
}

// Sleep() wakes at the system's timer tick (up to 15.6 ms late), too coarse
// for the last character times before RTS drops: those are waited out on the
// clock.
void PauseNs(int64_t ns)
{
    const int64_t until = NowNs() + ns;
    if (ns > 3 * kNsPerMs)
        ::Sleep(DWORD(ns / kNsPerMs - 2));
    while (NowNs() < until)
        ::SwitchToThread();
}

int64_t CharNs(int baud)
{
    return baud > 0 ? int64_t(10) * 1000000000 / baud : 1000000;
}

}  // namespace

// --- the system's calls ---------------------------------------------------------

HANDLE CommControl::Open(const char* name, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    return ::CreateFileA(name, access, share, nullptr, disposition, flags, nullptr);
}
DWORD CommControl::FileType(HANDLE h) { return ::GetFileType(h); }
BOOL CommControl::SetTimeouts(HANDLE h, const COMMTIMEOUTS& timeouts)
{
    COMMTIMEOUTS copy = timeouts;
    return ::SetCommTimeouts(h, &copy);
}
BOOL CommControl::SetQueues(HANDLE h, DWORD in, DWORD out) { return ::SetupComm(h, in, out); }
BOOL CommControl::SetState(HANDLE h, const DCB& dcb)
{
    DCB copy = dcb;
    return ::SetCommState(h, &copy);
}
BOOL CommControl::Escape(HANDLE h, DWORD function) { return ::EscapeCommFunction(h, function); }
BOOL CommControl::Status(HANDLE h, DWORD& errors, COMSTAT& stat) { return ::ClearCommError(h, &errors, &stat); }
BOOL CommControl::Purge(HANDLE h, DWORD flags) { return ::PurgeComm(h, flags); }
BOOL CommControl::Write(HANDLE h, const void* data, DWORD count, DWORD& done)
{
    done = 0;
    return ::WriteFile(h, data, count, &done, nullptr);
}
BOOL CommControl::Read(HANDLE h, void* into, DWORD count, DWORD& done)
{
    done = 0;
    return ::ReadFile(h, into, count, &done, nullptr);
}
BOOL CommControl::Close(HANDLE h) { return ::CloseHandle(h); }
DWORD CommControl::LastError() { return ::GetLastError(); }

CommControl& SystemCommControl()
{
    static CommControl control;
    return control;
}

std::string SystemErrorText(DWORD err)
{
    char* text = nullptr;
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, err, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string s = n && text ? std::string(text, n) : std::string();
    if (text)
        ::LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    return s.empty() ? "error " + std::to_string(err) : s;
}

// --- port names ---------------------------------------------------------------

std::vector<std::string> PresentSerialDevices()
{
    // The ports the serial drivers have registered, in number order.
    std::vector<std::pair<long, std::string>> found;
    HKEY key;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        for (DWORD i = 0;; ++i) {
            char name[256];
            DWORD nameLen = sizeof name;
            BYTE data[256];
            DWORD dataLen = sizeof data - 1;
            DWORD type = 0;
            if (::RegEnumValueA(key, i, name, &nameLen, nullptr, &type, data, &dataLen) != ERROR_SUCCESS)
                break;
            if (type != REG_SZ)
                continue;
            data[dataLen] = 0;
            const std::string port(reinterpret_cast<const char*>(data));
            if (port.size() > 3 && port.compare(0, 3, "COM") == 0)
                found.emplace_back(std::strtol(port.c_str() + 3, nullptr, 10), port);
        }
        ::RegCloseKey(key);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> ports;
    for (auto& f : found)
        ports.push_back(f.second);
    return ports;
}

std::string AutomaticComDevice(int n)
{
    if (n < 1 || n > 8)
        return {};
    return "COM" + std::to_string(n);
}

// --- the port -------------------------------------------------------------------

namespace {

bool ApplyTimeouts(CommControl& comm, HANDLE h, DWORD interval, DWORD perByte, DWORD constant, const LinkProfile& p)
{
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = interval;
    t.ReadTotalTimeoutMultiplier = perByte;
    t.ReadTotalTimeoutConstant = constant;
    t.WriteTotalTimeoutMultiplier = DWORD(p.WritePerByte);
    t.WriteTotalTimeoutConstant = DWORD(p.WriteConstant);
    return comm.SetTimeouts(h, t);
}

class Win32Serial final : public Transport {
public:
    Win32Serial(const LinkProfile& profile, CommControl& comm) : profile_(profile), comm_(comm) {}
    ~Win32Serial() override { Close(); }

    Opened Open(const PortRequest& request, CallTrace& trace, std::string& why) override;
    int Handle() const override { return h_; }
    const std::string& Name() const override { return name_; }
    void Flush() override { comm_.Purge(ToHandle(h_), PURGE_RXCLEAR | PURGE_TXCLEAR); }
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
            return "RTS switched by the driver (RTS toggle)";
        return modemLines_ ? "RTS raised around each write" : "no modem lines";
    }
    bool DriverSwitchesRts() const override { return driverRs485_; }
    bool Network() const override { return false; }

private:
    // A failing ReadFile or WriteFile means the port is gone (an adapter
    // pulled out): give the handle back so that nothing waits on it again.
    void Lose(CallTrace& trace, const std::string& why);
    bool WaitDrained(int64_t deadlineNs);
    void TraceRead(CallTrace& trace, int64_t startNs, int64_t endNs, int got, int asked, int64_t totalMs, int offset);

    const LinkProfile profile_;
    CommControl& comm_;
    int h_ = NoHandle;
    std::string name_;
    int baud_ = 0;
    bool modemLines_ = false;   // RTS can be switched by hand
    bool driverRs485_ = false;  // the driver toggles RTS itself
};

Transport::Opened Win32Serial::Open(const PortRequest& request, CallTrace&, std::string& why)
{
    const std::string& device = request.Device;
    name_ = device;
    if (device.empty()) {
        why = "COM" + std::to_string(request.Port) + ": no such port (COM1 to COM8)";
        return Opened::No;
    }
    // The device namespace reaches COM10 and above too; no sharing keeps
    // every other program off the port while this one holds it.
    const std::string path = device.rfind("\\\\.\\", 0) == 0 ? device : "\\\\.\\" + device;
    const HANDLE h =
        comm_.Open(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = comm_.LastError();
        if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION)
            why = device + ": in use by another program";
        else
            why = device + ": " + SystemErrorText(err);
        return Opened::No;
    }
    // Only a character device is a port: COMn may be mapped to a file.
    if (comm_.FileType(h) != FILE_TYPE_CHAR) {
        comm_.Close(h);
        why = device + ": not a serial device";
        return Opened::No;
    }
    h_ = FromHandle(h);
    return Opened::Yes;
}

bool Win32Serial::SetTimeouts(std::string& why)
{
    if (h_ == NoHandle) {
        why = name_ + ": no port to set time-outs on";
        return false;
    }
    const LinkProfile& p = profile_;
    if (p.ReadInterval < 0 || p.ReadPerByte < 0 || p.ReadConstant < 0 || p.WritePerByte < 0 ||
        p.WriteConstant < 0) {
        why = "negative time-out";
        return false;
    }
    // The driver keeps the read and write rules itself: the five values in
    // the order the structure has them.
    if (!ApplyTimeouts(comm_, ToHandle(h_), DWORD(p.ReadInterval), DWORD(p.ReadPerByte), DWORD(p.ReadConstant), p)) {
        why = name_ + ": time-outs: " + SystemErrorText(comm_.LastError());
        return false;
    }
    return true;
}

bool Win32Serial::SetQueues(int InQueue, int OutQueue, std::string& why)
{
    if (h_ == NoHandle || InQueue < 0 || OutQueue < 0 ||
        !comm_.SetQueues(ToHandle(h_), DWORD(InQueue), DWORD(OutQueue))) {
        why = name_ + ": queues cannot be set" +
              (h_ != NoHandle ? ": " + SystemErrorText(comm_.LastError()) : std::string());
        return false;
    }
    return true;
}

bool Win32Serial::SetState(int Baud, std::string& why)
{
    if (h_ == NoHandle)
        return false;
    if (!KnownBaud(Baud)) {
        why = name_ + ": unsupported baud rate " + std::to_string(Baud);
        return false;
    }
    // 8N1, binary, DTR up while open, RTS toggled by the driver around each
    // write, no flow control of any kind (flags word 0x3011).
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = DWORD(Baud);
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_TOGGLE;
    dcb.fAbortOnError = FALSE;
    dcb.XonLim = 600;
    dcb.XoffLim = 150;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.XonChar = 17;
    dcb.XoffChar = 19;
    dcb.ErrorChar = 0;
    dcb.EofChar = 0;
    dcb.EvtChar = 0;
    const HANDLE h = ToHandle(h_);
    driverRs485_ = false;
    modemLines_ = false;
    if (comm_.SetState(h, dcb)) {
        driverRs485_ = true;
        modemLines_ = true;
    } else {
        const DWORD err = comm_.LastError();
        if (err != ERROR_NOT_SUPPORTED) {
            why = name_ + ": " + SystemErrorText(err);
            return false;
        }
        // A driver without RTS toggle: RTS low now, raised around each write.
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        if (!comm_.SetState(h, dcb)) {
            why = name_ + ": " + SystemErrorText(comm_.LastError());
            return false;
        }
        modemLines_ = true;
    }
    baud_ = Baud;
    return true;
}

void Win32Serial::SetRts(bool high)
{
    if (!modemLines_ || driverRs485_ || h_ == NoHandle)
        return;
    comm_.Escape(ToHandle(h_), high ? SETRTS : CLRRTS);
}

void Win32Serial::Close()
{
    if (h_ == NoHandle)
        return;
    SetRts(false);
    comm_.Close(ToHandle(h_));
    h_ = NoHandle;
    modemLines_ = false;
    driverRs485_ = false;
}

void Win32Serial::Lose(CallTrace& trace, const std::string& why)
{
    trace.LostWhy = name_ + ": " + why;
    trace.End = LineEnd::Lost;
    if (h_ != NoHandle)
        comm_.Close(ToHandle(h_));
    h_ = NoHandle;
    modemLines_ = false;
    driverRs485_ = false;
}

bool Win32Serial::WaitDrained(int64_t deadlineNs)
{
    // The driver's output queue, then one character time for the last byte
    // in the transmitter: Windows has no call that tells when the UART is empty.
    const int64_t charNs = CharNs(baud_);
    for (;;) {
        DWORD errors = 0;
        COMSTAT stat{};
        if (!comm_.Status(ToHandle(h_), errors, stat) || stat.cbOutQue == 0) {
            PauseNs(std::min<int64_t>(charNs, std::max<int64_t>(deadlineNs - NowNs(), 0)));
            return true;
        }
        const int64_t left = deadlineNs - NowNs();
        if (left <= 0)
            return false;
        PauseNs(std::clamp<int64_t>(int64_t(stat.cbOutQue) * charNs, 100000, left));
    }
}

int Win32Serial::Write(const uint8_t* data, int count, int64_t start, int64_t deadline, CallTrace& trace)
{
    const HANDLE h = ToHandle(h_);
    DWORD done = 0;
    const BOOL ok = comm_.Write(h, data, DWORD(count), done);
    // One WriteFile: its bytes were handed over from its start on.
    if (done > 0)
        trace.FirstNs = start;
    if (!ok) {
        Lose(trace, SystemErrorText(comm_.LastError()));
        return int(done);
    }
    int written = int(done);
    if (written < count) {
        // The driver's write time-out ran out first.
        trace.End = LineEnd::TimedOut;
        return written;
    }
    if (!WaitDrained(deadline)) {
        // Time is up with bytes still queued: drop them rather than let them
        // trickle out later with RTS low, and count only what left.
        DWORD errors = 0;
        COMSTAT stat{};
        const int pending = comm_.Status(h, errors, stat) ? int(stat.cbOutQue) : 0;
        comm_.Purge(h, PURGE_TXABORT | PURGE_TXCLEAR);
        written = std::max(0, written - pending);
        trace.End = LineEnd::TimedOut;
    } else {
        trace.LastNs = NowNs();
    }
    return written;
}

// How one ReadFile ended, as near as the link can tell from outside it: the
// count against the bytes asked for, and the time taken against the total
// time-out. The driver does not say when each byte came; the last is put one
// interval before the return when the read ended on silence (at the return
// otherwise) and the first as many character times before the last as bytes
// followed it, as if they came back to back.
void Win32Serial::TraceRead(CallTrace& trace, int64_t startNs, int64_t endNs, int got, int asked, int64_t totalMs,
                            int offset)
{
    if (got <= 0)
        return;
    LineEnd end = LineEnd::Complete;
    int64_t last = endNs;
    if (got < asked) {
        const int64_t elapsed = endNs - startNs;
        if (elapsed + kNsPerMs >= totalMs * kNsPerMs) {
            end = LineEnd::Total;
        } else {
            end = LineEnd::Interval;
            last = std::max(startNs, endNs - int64_t(profile_.ReadInterval) * kNsPerMs);
        }
    }
    const int64_t first = std::max(startNs, last - int64_t(got - 1) * CharNs(baud_));
    if (offset == 0 || trace.Pieces.empty()) {
        trace.FirstNs = first;
        trace.Pieces.push_back({offset, first});
    }
    trace.LastNs = last;
    trace.End = end;
}

int Win32Serial::Read(uint8_t* into, int count, const ReadLimits& budget, CallTrace& trace)
{
    const HANDLE h = ToHandle(h_);
    const LinkProfile& p = profile_;

    if (!budget.Capped) {
        // The read rule is the driver's own: one ReadFile under the program's time-outs.
        DWORD done = 0;
        const int64_t start = NowNs();
        const BOOL ok = comm_.Read(h, into, DWORD(count), done);
        const int64_t end = NowNs();
        if (!ok) {
            Lose(trace, SystemErrorText(comm_.LastError()));
            return int(done);
        }
        trace.End = done == 0 ? LineEnd::Total : LineEnd::Complete;
        TraceRead(trace, start, end, int(done), count, budget.TotalMs, 0);
        return int(done);
    }

    // One ReadFile cannot both cut the wait for a first byte short and let a
    // long reply run on, so a capped read takes two: the first byte, waited
    // for at most the silent cap; then the rest under the read interval, the
    // whole read within the total cap. The driver starts the interval at the
    // first byte of a ReadFile, so a reply of exactly one byte ends at the
    // total cap, not one interval after it.
    const int64_t totalMs = budget.TotalMs;
    const int64_t firstMs = budget.FirstMs;
    const int64_t start = NowNs();
    int got = 0;
    auto restore = [&] {
        if (!ApplyTimeouts(comm_, h, DWORD(p.ReadInterval), DWORD(p.ReadPerByte), DWORD(p.ReadConstant), p)) {
            Lose(trace, SystemErrorText(comm_.LastError()));
            return false;
        }
        return true;
    };
    if (!ApplyTimeouts(comm_, h, 0, 0, DWORD(firstMs), p)) {
        Lose(trace, SystemErrorText(comm_.LastError()));
        return 0;
    }
    DWORD done = 0;
    BOOL ok = comm_.Read(h, into, 1, done);
    const int64_t firstAt = NowNs();
    if (!ok) {
        Lose(trace, SystemErrorText(comm_.LastError()));
        return 0;
    }
    if (done == 0) {
        trace.End = LineEnd::Total;
        restore();
        return 0;
    }
    got = 1;
    trace.FirstNs = firstAt;
    trace.LastNs = firstAt;
    trace.Pieces.push_back({0, firstAt});
    trace.End = LineEnd::Complete;
    if (count > 1) {
        const int64_t leftMs = std::max<int64_t>(totalMs - (firstAt - start) / kNsPerMs, 1);
        if (!ApplyTimeouts(comm_, h, DWORD(p.ReadInterval), 0, DWORD(leftMs), p)) {
            Lose(trace, SystemErrorText(comm_.LastError()));
            return got;
        }
        const int64_t restStart = NowNs();
        done = 0;
        ok = comm_.Read(h, into + 1, DWORD(count - 1), done);
        const int64_t restEnd = NowNs();
        if (!ok) {
            Lose(trace, SystemErrorText(comm_.LastError()));
            return got + int(done);
        }
        got += int(done);
        if (done == 0)
            trace.End = LineEnd::Total;
        else
            TraceRead(trace, restStart, restEnd, int(done), count - 1, leftMs, 1);
    }
    restore();
    return got;
}

}  // namespace

std::unique_ptr<Transport> MakeSerialTransport(const LinkProfile& profile, const PortHooks& hooks)
{
    return std::make_unique<Win32Serial>(profile, hooks.Comm ? *hooks.Comm : SystemCommControl());
}

}  // namespace io6
