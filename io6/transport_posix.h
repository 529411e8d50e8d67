// The Linux serial port's calls behind the modem-control lines and the
// transmitter state. Pseudo-terminals have no such lines, so tests put a
// recording fake in their place (TComLink's constructor takes it) to check
// the RTS and DTR sequence. Each returns 0 or -errno. Linux only; on
// Windows, CommControl (comm_control.h) plays this part.
#pragma once

struct serial_rs485;  // <linux/serial.h>

namespace io6 {

class LineControl {
public:
    virtual ~LineControl() = default;
    virtual int GetRs485(int fd, serial_rs485& conf);
    virtual int SetRs485(int fd, const serial_rs485& conf);
    virtual int SetModemBits(int fd, int bits);     // TIOCM_RTS, TIOCM_DTR
    virtual int ClearModemBits(int fd, int bits);
    virtual int GetModemBits(int fd, int& bits);
    virtual int OutputPending(int fd, int& count);  // bytes not yet handed to the UART
    virtual int TransmitterEmpty(int fd, bool& empty);
};
LineControl& SystemLineControl();

}  // namespace io6
