// The client's side of a Telnet session with the COM-PORT-OPTION (RFC 2217),
// as a serial server on the network speaks it: the line's bytes with 0xFF
// (IAC) doubled, option negotiation, and the sub-negotiations that set the
// server's serial line and report its state. No sockets here: bytes in,
// data and answers out, so that every odd thing a server may send can be fed
// to it directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace io6 {
namespace telnet {

// Telnet commands (RFC 854) and the options this client cares for.
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t BINARY = 0, SGA = 3, COM_PORT = 44;

// COM-PORT-OPTION commands as the client sends them; the server answers and
// notifies with the same code plus 100.
enum ComPortCommand : uint8_t {
    SIGNATURE = 0,
    SET_BAUDRATE = 1,
    SET_DATASIZE = 2,
    SET_PARITY = 3,
    SET_STOPSIZE = 4,
    SET_CONTROL = 5,
    NOTIFY_LINESTATE = 6,
    NOTIFY_MODEMSTATE = 7,
    FLOWCONTROL_SUSPEND = 8,
    FLOWCONTROL_RESUME = 9,
    SET_LINESTATE_MASK = 10,
    SET_MODEMSTATE_MASK = 11,
    PURGE_DATA = 12,
};
constexpr uint8_t ServerCode = 100;

// Values of the settings the link asks for.
constexpr uint8_t ParityNone = 1, StopOne = 1, ControlNoFlow = 1, PurgeBoth = 3;

// Sub-negotiations in a row longer than this never end as far as the client
// is concerned: the longest the COM-PORT-OPTION has is a signature text.
constexpr size_t MaxSubnegotiation = 256;

class Codec {
public:
    enum class Answer : uint8_t { Pending, Yes, No };

    // The requests that open the session: both sides binary and without
    // go-ahead, and the client willing to use the COM-PORT-OPTION.
    std::string Start();

    // Bytes from the server, in any pieces: data bytes are appended to
    // `data`, answers owed to the server are kept for TakeReplies. A purge
    // answer empties `data` and is told by TakePurged: what came before it
    // is from before the open.
    void Feed(const uint8_t* bytes, size_t n, std::string& data);
    // Answers to the server's requests, to send before anything else.
    std::string TakeReplies();
    // The same, appended to `out`, with no memory taken or given back: what a
    // session does for every segment that comes.
    void MoveRepliesTo(std::string& out);
    // A purge answer came since the last call.
    bool TakePurged();

    // The server's answers to the Start requests.
    Answer ComPort() const { return Shown(us_[kComPort]); }
    Answer BinaryOut() const { return Shown(us_[kBinary]); }   // we send binary
    Answer BinaryIn() const { return Shown(him_[kBinary]); }   // the server sends binary

    // The server's answer to a COM-PORT command (SET_BAUDRATE .. PURGE_DATA),
    // once it came; its value bytes.
    bool HasAnswer(uint8_t command) const { return command < answers_.size() && answered_[command]; }
    const std::string& AnswerValue(uint8_t command) const { return answers_[command]; }

    // The stream can no longer be followed (a sub-negotiation without end):
    // nothing more is taken from it.
    bool Broken() const { return broken_; }
    // Inside a sub-negotiation now: its end has not come (yet).
    bool InSubnegotiation() const { return state_ == State::Sb || state_ == State::SbIac; }
    // How many times the stream went from the line's bytes into a
    // sub-negotiation, and how many bytes it holds since (one begun inside
    // another, without its end, goes on the same run).
    uint64_t SubnegotiationsOpened() const { return opened_; }
    size_t SubnegotiationBytes() const { return sbRun_; }
    // Refusals sent, requests left unanswered (an unknown option asked for
    // again), and sub-negotiations ignored, so far.
    int Refused() const { return refused_; }
    uint64_t Unanswered() const { return unanswered_; }
    int Ignored() const { return ignored_; }

    // IAC SB COM-PORT-OPTION command value IAC SE, with IAC in value doubled.
    static std::string ComPortRequest(uint8_t command, const std::string& value);
    // The line as the link wants it: the speed, 8 data bits, no parity,
    // 1 stop bit, no flow control, and both of the server's buffers purged.
    // Until the purge is answered, data that comes is from before it.
    std::string SettingsRequest(int baud);
    // The line's bytes as they go over Telnet: IAC doubled.
    static void Escape(const uint8_t* bytes, size_t n, std::string& wire);

private:
    enum class State : uint8_t { Data, Iac, Option, Sb, SbIac };
    // An option's state on one side, as RFC 1143 keeps it: a request of ours
    // waits in WantYes or WantNo, with the opposite one queued behind it.
    enum class Q : uint8_t { No, Yes, WantNo, WantYes };
    struct Side {
        Q State = Q::No;
        bool Opposite = false;
    };
    enum Slot : size_t { kBinary, kSga, kComPort, kSlots };
    static int SlotOf(uint8_t option, bool ours);
    static Answer Shown(const Side& s);
    void Negotiate(uint8_t verb, uint8_t option);
    void EndSubnegotiation(std::string& data);

    State state_ = State::Data;
    uint8_t verb_ = 0;
    std::string sb_;
    size_t sbRun_ = 0;
    uint64_t opened_ = 0;
    std::string replies_;
    std::array<Side, kSlots> us_{};
    std::array<Side, kSlots> him_{};
    // Options we refused once, each side: asked again, they get no answer.
    std::array<uint64_t, 4> refusedUs_{};
    std::array<uint64_t, 4> refusedHim_{};
    std::array<std::string, 13> answers_;
    std::array<bool, 13> answered_{};
    bool purgeAsked_ = false;
    bool purged_ = false;
    bool broken_ = false;
    int refused_ = 0;
    uint64_t unanswered_ = 0;
    int ignored_ = 0;
};

}  // namespace telnet
}  // namespace io6
