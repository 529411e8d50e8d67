#include "modbus_slave.h"

#include "modbus_frame.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace devsim {

ModbusSlave::ModbusSlave(int address, int inputCount, int holdingCount) : address_(address)
{
    // The context never opens a device: it talks through a socket pair whose
    // other end this class feeds from the pseudo-terminal.
    ctx_ = modbus_new_rtu("/dev/null", 9600, 'N', 8, 1);
    map_ = modbus_mapping_new(0, 0, holdingCount, inputCount);
    if (!ctx_ || !map_ || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv_) < 0)
        throw std::runtime_error("cannot set up the Modbus slave");
    modbus_set_socket(ctx_, sv_[1]);
    modbus_set_byte_timeout(ctx_, 0, 50000);
    modbus_set_indication_timeout(ctx_, 0, 200000);
}

ModbusSlave::~ModbusSlave()
{
    if (map_)
        modbus_mapping_free(map_);
    if (ctx_)
        modbus_free(ctx_);  // does not close the socket it was given
    for (int fd : sv_)
        if (fd >= 0)
            ::close(fd);
}

ModbusSlave::Action ModbusSlave::OnRequest(const uint8_t*, int)
{
    return {};
}

void ModbusSlave::AfterWrite(int, int) {}

void ModbusSlave::OnReply(const uint8_t*, std::string&) {}

double FrameGapMs(const LineSettings& line)
{
    if (line.Baud > 19200 || line.Baud <= 0)
        return 1.75;
    return 3.5 * line.BitsPerChar * 1000.0 / line.Baud;
}

void ModbusSlave::Serve(PtyLine& line, const std::atomic<bool>& stop)
{
    using Clock = std::chrono::steady_clock;
    // A request ends where the line has been silent for the frame gap at the
    // speed the program set. More bytes than a frame holds are noise, dropped
    // whole when the line falls silent.
    std::string frame;
    bool noise = false;
    Clock::time_point last{};
    uint8_t buf[512];
    while (!stop) {
        int waitMs = 20;
        if (!frame.empty() || noise) {
            const double gap = FrameGapMs(line.Settings());
            const double quiet = std::chrono::duration<double, std::milli>(Clock::now() - last).count();
            if (quiet >= gap) {
                if (!noise)
                    Process(line, frame);
                frame.clear();
                noise = false;
                continue;
            }
            waitMs = std::clamp(int(std::ceil(gap - quiet)), 1, 20);
        }
        const int n = line.Receive(buf, sizeof buf, waitMs);
        if (n < 0)
            return;
        if (n == 0)
            continue;
        last = Clock::now();
        if (noise || frame.size() + size_t(n) > MaxFrame) {
            noise = true;
            frame.clear();
        } else {
            frame.append(reinterpret_cast<char*>(buf), size_t(n));
        }
    }
}

namespace {

// The address libmodbus answers as for a device set to one it does not
// serve (it takes 1 to 247 only).
constexpr int kStandIn = 247;

// Puts the CRC of the frame's other bytes into its last two, after its
// address was changed.
void Reseal(std::string& frame)
{
    if (frame.size() < 4)
        return;
    const uint16_t crc = io6::ModbusCrc(std::string_view(frame).substr(0, frame.size() - 2));
    frame[frame.size() - 2] = char(crc & 0xFF);
    frame[frame.size() - 1] = char(crc >> 8);
}

bool CrcHolds(const std::string& frame)
{
    if (frame.size() < 4)
        return false;
    const uint16_t crc = io6::ModbusCrc(std::string_view(frame).substr(0, frame.size() - 2));
    return uint8_t(frame[frame.size() - 2]) == (crc & 0xFF) && uint8_t(frame[frame.size() - 1]) == (crc >> 8);
}

}  // namespace

void ModbusSlave::Process(PtyLine& line, std::string frame)
{
    const int address = address_;
    const uint8_t to = uint8_t(frame[0]);
    // A request for another slave, or that slave's reply, is none of ours.
    // libmodbus never sees it, so nothing of it is left for the next request
    // (given one, libmodbus would take the next frame for that slave's reply).
    if (to != uint8_t(address) && to != MODBUS_BROADCAST_ADDRESS)
        return;
    const bool served = modbus_set_slave(ctx_, address) == 0;
    const bool standIn = !served && to != MODBUS_BROADCAST_ADDRESS;
    if (standIn) {
        // Checked here as libmodbus would, before the address is changed.
        if (!CrcHolds(frame))
            return;
        frame[0] = char(kStandIn);
        Reseal(frame);
        modbus_set_slave(ctx_, kStandIn);
    }
    if (::write(sv_[0], frame.data(), frame.size()) != ssize_t(frame.size()))
        return;
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    const int rc = modbus_receive(ctx_, query);
    // Whatever libmodbus did not take (a bad CRC, a frame cut short, noise)
    // must not stay in front of the next request.
    for (;;) {
        pollfd pfd{sv_[1], POLLIN, 0};
        if (::poll(&pfd, 1, 0) <= 0)
            break;
        char junk[256];
        if (::read(sv_[1], junk, sizeof junk) <= 0)
            break;
    }
    if (rc <= 0)
        return;
    ++requests_;
    // The device sees the request as it came.
    uint8_t seen[MODBUS_RTU_MAX_ADU_LENGTH];
    std::copy(query, query + rc, seen);
    seen[0] = to;
    std::string reply;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Action a = OnRequest(seen, rc);
        switch (a.kind) {
        case Action::Silent:
            return;
        case Action::Raw:
            reply = a.raw;
            break;
        case Action::Exception:
            modbus_reply_exception(ctx_, query, unsigned(a.exceptionCode));
            break;
        case Action::Reply:
            modbus_reply(ctx_, query, rc, map_);
            if (query[1] == 0x06)
                AfterWrite(query[2] << 8 | query[3], query[4] << 8 | query[5]);
            break;
        }
        if (a.kind != Action::Raw) {
            for (;;) {
                pollfd pfd{sv_[0], POLLIN, 0};
                if (::poll(&pfd, 1, 0) <= 0)
                    break;
                char part[512];
                const ssize_t k = ::read(sv_[0], part, sizeof part);
                if (k <= 0)
                    break;
                reply.append(part, size_t(k));
            }
            if (reply.empty())
                return;  // a broadcast: libmodbus sends nothing back
            if (standIn) {
                reply[0] = char(to);
                Reseal(reply);
            }
            OnReply(seen, reply);
        }
    }
    line.Reply(reply);
}

}  // namespace devsim
