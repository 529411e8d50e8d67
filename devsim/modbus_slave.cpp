#include "modbus_slave.h"

#include <cerrno>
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

void ModbusSlave::Serve(PtyLine& line, const std::atomic<bool>& stop)
{
    // A request ends where the line falls silent (RTU's gap between frames).
    std::string frame;
    uint8_t buf[512];
    while (!stop) {
        const int n = line.Receive(buf, sizeof buf, frame.empty() ? 20 : 4);
        if (n < 0)
            return;
        if (n > 0) {
            frame.append(reinterpret_cast<char*>(buf), size_t(n));
            continue;
        }
        if (!frame.empty()) {
            Process(line, frame);
            frame.clear();
        }
    }
}

void ModbusSlave::Process(PtyLine& line, const std::string& frame)
{
    // A request for another slave is not handed to libmodbus: it would then
    // take the next frame for that slave's reply and ignore it, so that a
    // request to us right after one to a silent address went unanswered.
    if (!frame.empty() && uint8_t(frame[0]) != 0 && uint8_t(frame[0]) != address_)
        return;
    if (::write(sv_[0], frame.data(), frame.size()) != ssize_t(frame.size()))
        return;
    modbus_set_slave(ctx_, address_);
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    const int rc = modbus_receive(ctx_, query);
    // Whatever libmodbus did not take (a bad CRC, a request for another
    // slave, noise) must not stay in front of the next request.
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
    std::string reply;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Action a = OnRequest(query, rc);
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
            OnReply(query, reply);
        }
    }
    line.Reply(reply);
}

}  // namespace devsim
