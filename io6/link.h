// The serial port link every program talks through: one port at a time, fixed
// line settings, exact read and write time-outs, and replies read into fixed
// buffers that keep what an earlier reply left beyond the bytes received.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "line_record.h"
#include "transport.h"

namespace io6 {

class LineControl;  // Linux: the modem-line calls behind a port (transport_posix.h)
class CommControl;  // Windows: the Win32 calls behind a port (comm_control.h)

// A text on the line: one character is one byte, a 0 byte is an ordinary byte.
using Bytes = std::string;

// What differs between the programs: their read time-outs and which
// operations they have. Times in milliseconds.
struct LinkProfile {
    const char* Program;
    int ReadInterval;      // silence after a byte that ends a read
    int ReadPerByte;       // total read time: per byte requested ...
    int ReadConstant;      // ... plus this
    int WritePerByte;      // total write time: per byte ...
    int WriteConstant;     // ... plus this
    bool HasWriteStr;
    bool HasReadBulk;      // ReadBulk and BulkBuf
    bool HasModbus;        // Crc16, ModbusReadInput, ModbusWriteReg
};

extern const LinkProfile EventLinkProfile;   // velmar_event: 125, 125, 125, 100, 55
extern const LinkProfile SetLinkProfile;     // velmar_set:    25,  25,  25, 100, 55
extern const LinkProfile CardLinkProfile;    // cardbuf:       25,  25,  25, 100, 55
extern const LinkProfile SensorLinkProfile;  // pkl_set:        3,   3,   3, 100, 55

// Where COM1..COM8 lead on this machine: IO6_COMn when set, otherwise the
// operator's choice (port_choice.h), otherwise the automatic rule: on Linux
// the serial devices really present, in order: /dev/ttyS with hardware
// behind them, then /dev/ttyUSB*, then /dev/ttyACM*; on Windows COMn itself.
// Empty when COMn leads nowhere. A network address ("rfc2217://host:port",
// "socket://host:port") leads to a serial server over TCP.
std::string ComDevice(int n);
// The present serial devices: on Linux in the order COM1.. takes them
// (without IO6_COMn), on Windows the COM ports the system lists.
std::vector<std::string> PresentSerialDevices();

class TComLink {
public:
    static constexpr int NoPort = -1;  // hCom when no port is held
    static constexpr int TxSize = 256;
    static constexpr int RxSize = 100;
    static constexpr int StrMax = 255;     // bytes one ReadStr or WriteStr handles
    static constexpr int BulkSize = 32000;
    static constexpr int WriteStage = 2000;

    // Linux: the modem-line calls go through control instead of the
    // system's (tests); Windows: the port's calls through comm.
    explicit TComLink(const LinkProfile& profile, LineControl* control = nullptr);
    TComLink(const LinkProfile& profile, CommControl& comm);
    ~TComLink();
    TComLink(const TComLink&) = delete;
    TComLink& operator=(const TComLink&) = delete;

    // Link state, named as the programs name it.
    std::array<std::string, 9> ComNames;  // [1..8] = "COM1".."COM8"; [0] unused
    // The transport's handle: a descriptor on Linux; on Windows a HANDLE,
    // which has 32 significant bits there, and NoPort is INVALID_HANDLE_VALUE;
    // a network port's socket.
    int hCom = NoPort;
    int NCom = 1;
    std::array<uint8_t, TxSize> TxBuf{};
    std::array<uint8_t, RxSize> RxBuf{};
    std::vector<uint8_t> BulkBuf;         // BulkSize bytes where the profile has ReadBulk
    int32_t DevAddr = 0;                  // Modbus slave address; low 8 bits are sent
    uint32_t CrcValue = 0;                // result of the last Crc16

    // Closes the port held, opens ComNames[NCom] and configures it.
    bool OpenCom(int InQueue, int OutQueue, int Baud);
    // The same for a port named directly (a device or a network address),
    // whatever COMn leads to: how the Ports dialog tries one out.
    bool OpenTarget(const std::string& target, int InQueue, int OutQueue, int Baud);
    // After the port was lost: opens the same device again with the same
    // settings as the last open that succeeded (the port's return). False,
    // with the reason in LastError, where it cannot be opened (yet).
    bool ReopenLost();
    // What the last open that succeeded opened ("" before any).
    const std::string& LastOpened() const { return lastOpen_.Device; }
    bool SetComTimeouts();
    bool SetComQueues(int InQueue, int OutQueue);
    bool SetComState(int Baud);
    int WriteStr(const Bytes& Text);
    int WriteBuf(int Count);
    int ReadStr(Bytes& Text);
    int ReadBulk();
    void CloseCom();

    // Modbus RTU requests in TxBuf[0..7], sent with WriteBuf(8).
    void Crc16(int Count);
    void ModbusReadInput(uint16_t FirstReg, uint8_t Count);
    void ModbusWriteReg(int64_t Reg, int64_t Value);

    // What the windows may show beside their own texts.
    const LinkProfile& Profile() const { return profile_; }
    std::string DeviceName(int n) const;     // the device COMn stands for
    const std::string& LastError() const { return lastError_; }  // why the last open or transfer failed
    const std::string& OpenDevice() const { return device_; }    // device of hCom
    bool PortLost() const { return lost_; }  // the port failed or vanished since it was opened
    // The driver switches RTS itself (Linux: its RS-485 mode; Windows: RTS toggle).
    bool DriverRs485() const { return port_ && port_->DriverSwitchesRts(); }
    bool NetworkPort() const { return port_ && port_->Network(); }  // the port held is a serial server's
    // The converter hands back every byte sent (a two-wire converter whose
    // receiver stays on): each write then reads its own bytes back before
    // anything else is read. Taken from the port's choice at each OpenCom.
    bool EchoRemoval() const { return echo_; }
    // The port opened and took every setting: only such a port carries bytes.
    bool Configured() const { return configured_; }
    // The longest a ReadBulk may take at the speed of the open port.
    int64_t BulkLimitMs() const;

    // Every open, write and read of this link, as it happened.
    LineRecord& Record() { return record_; }
    const LineRecord& Record() const { return record_; }

private:
    bool OpenNamed(const std::string& device, int InQueue, int OutQueue, int Baud, bool echo);
    int Transfer(const uint8_t* data, int count);      // one write call
    // After a write on a port whose converter echoes: reads the `count` bytes
    // just sent back, within what is left of the write's budget and the read
    // rule for that many bytes, and checks them.
    void TakeEcho(const uint8_t* data, int count, int64_t writeStartNs);
    // One read call: the read rule, with the wait for a first byte cut to
    // silentCapMs and the whole read to totalCapMs where they are above 0.
    int Receive(uint8_t* into, int count, int silentCapMs, int64_t totalCapMs);
    // The start of every Transfer and Receive: a fresh trace_, and whether
    // there is anything to carry (a configured port and a count above 0).
    bool BeginCall(int count);
    // The total time-out rule of a read of count bytes, cut by the caller's
    // caps (0: none): how long it may take in all, and wait for a first byte.
    ReadLimits ReadBudget(int count, int silentCapMs, int64_t totalCapMs) const;
    // One entry of the record for the write or read just made, from trace_.
    void RecordCall(LineDir dir, const char* op, int64_t startNs, const uint8_t* data, int requested, int result);
    // After a call whose port failed (it has closed itself): the port is
    // lost for why, and every later transfer fails at once until the next
    // OpenCom.
    void Lose(const std::string& why);
    void Release();  // lets go of the port object, held or not

    LinkProfile profile_;
    PortHooks hooks_;
    std::unique_ptr<Transport> port_;  // the port held, whatever kind it is
    std::string device_;
    std::string tried_;           // the device the last OpenCom tried
    std::string lastError_;
    bool lost_ = false;
    bool configured_ = false;
    bool echo_ = false;           // read each write's echo back (EchoRemoval)
    bool reopening_ = false;      // ReopenLost's open
    struct LastOpen {
        std::string Device;
        int Port = 0;
        int In = 0, Out = 0, Baud = 0;
        bool Echo = false;
    } lastOpen_;                  // what ReopenLost opens again
    struct EchoNote {
        bool Taken = false;
        bool Ok = false;
        std::string Bytes;
        std::string Why;
    } echoNote_;                  // the last write's echo, for its entry
    int baud_ = 0;                // the speed of the last port whose line was set
    std::array<uint8_t, StrMax> stageRead_{};
    std::array<uint8_t, WriteStage> stageWrite_{};
    CallTrace trace_;
    LineRecord record_;
};

}  // namespace io6
