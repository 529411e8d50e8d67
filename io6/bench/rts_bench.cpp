// What switching RTS for a two-wire converter costs: how long after the
// request's last stop bit has left the line RTS goes low again, which is the
// time the converter keeps the bus after the request. A device that starts
// its reply sooner loses the reply's first bytes to our own transmitter.
//
// A pseudo-terminal has neither a UART nor modem lines, so the link is given
// a stand-in for the line-control calls that plays a UART with a small FIFO
// draining at the line's speed, and notes when RTS falls. The bytes still go
// to the pseudo-terminal for real. Measured for a write of one letter and of
// an 8-byte Modbus request at 9600 and 19200 baud, with RTS switched by the
// link, then with the driver's RS-485 mode (where the link leaves RTS alone).
#include "bench_figures.h"
#include "line.h"
#include "link.h"
#include "transport_posix.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <time.h>
#include <vector>

namespace {

int64_t Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A UART whose transmitter starts when RTS rises (the link raises it just
// before it writes) and sends `bytes` at `baud`, 10 bits a character: the
// driver's queue empties one FIFO's worth before the last stop bit, and the
// transmitter is empty once that bit is out.
class UartModel : public io6::LineControl {
public:
    UartModel(bool rs485, int baud) : rs485_(rs485), charNs_(int64_t(10) * 1000000000 / baud) {}

    void Expect(int bytes) { bytes_ = bytes; start_ = 0; rtsLow_ = 0; }
    // From the last stop bit to RTS low, in microseconds; negative when RTS
    // fell while the request was still on the line.
    double TurnaroundUs() const { return double(rtsLow_ - (start_ + bytes_ * charNs_)) / 1000.0; }
    bool RtsTouched() const { return start_ != 0; }

    int GetRs485(int, serial_rs485& conf) override
    {
        if (!rs485_)
            return -ENOTTY;
        conf = conf_;
        return 0;
    }
    int SetRs485(int, const serial_rs485& conf) override
    {
        if (!rs485_)
            return -ENOTTY;
        conf_ = conf;
        return 0;
    }
    int SetModemBits(int, int bits) override
    {
        lines_ |= bits;
        if (bits & TIOCM_RTS)
            start_ = Now();
        return 0;
    }
    int ClearModemBits(int, int bits) override
    {
        lines_ &= ~bits;
        if ((bits & TIOCM_RTS) && start_ != 0 && rtsLow_ == 0)
            rtsLow_ = Now();
        return 0;
    }
    int GetModemBits(int, int& bits) override
    {
        bits = lines_;
        return 0;
    }
    int OutputPending(int, int& count) override
    {
        const int64_t sent = start_ == 0 ? bytes_ : (Now() - start_) / charNs_;
        count = std::max<int64_t>(0, bytes_ - kFifo - sent) > 0 ? int(bytes_ - kFifo - sent) : 0;
        return 0;
    }
    int TransmitterEmpty(int, bool& empty) override
    {
        empty = start_ == 0 || Now() >= start_ + bytes_ * charNs_;
        return 0;
    }

private:
    static constexpr int64_t kFifo = 16;
    bool rs485_;
    int64_t charNs_;
    int lines_ = TIOCM_RTS | TIOCM_DTR;
    int bytes_ = 0;
    int64_t start_ = 0;
    int64_t rtsLow_ = 0;
    serial_rs485 conf_{};
};

void Row(bool rs485, int baud, int bytes, const char* what)
{
    devsim::PtyLine peer;
    setenv("IO6_COM1", peer.Path().c_str(), 1);
    UartModel uart(rs485, baud);
    io6::TComLink link(io6::SensorLinkProfile, &uart);
    if (!link.OpenCom(2048, 2048, baud)) {
        std::fprintf(stderr, "cannot open %s: %s\n", peer.Path().c_str(), link.LastError().c_str());
        std::exit(1);
    }
    std::vector<double> us;
    for (int i = 0; i < 50; ++i) {
        for (int k = 0; k < bytes; ++k)
            link.TxBuf[k] = uint8_t('a' + k);
        uart.Expect(bytes);
        link.WriteBuf(bytes);
        if (uart.RtsTouched())
            us.push_back(uart.TurnaroundUs());
        uint8_t sink[64];
        for (int got = 0; got < bytes;) {
            const int k = peer.Receive(sink, sizeof sink, 200);
            if (k <= 0)
                break;
            got += k;
        }
    }
    if (us.empty()) {
        std::printf("    %-24s %6d baud  RTS left to the driver: the link adds nothing\n", what, baud);
        return;
    }
    std::printf("    %-24s %6d baud  median %7.0f us  max %7.0f us  (one character: %5.0f us)\n", what, baud,
                bench::Median(us), bench::Max(us), 1e7 / baud);
}

}  // namespace

int main()
{
    std::printf("RTS low after the request's last stop bit, 50 writes each\n");
    for (int baud : {9600, 19200}) {
        Row(false, baud, 1, "letter, RTS by the link");
        Row(false, baud, 8, "Modbus request, by link");
    }
    Row(true, 9600, 8, "Modbus request, RS-485");
    return 0;
}
