// The Telnet stream of a COM-PORT-OPTION session, decoded byte by byte so
// that a command split over two TCP segments reads as one.
#include "telnet.h"

namespace io6 {
namespace telnet {

namespace {

const char* const kSignature = "velmar io6";

void Put(std::string& s, uint8_t a, uint8_t b, uint8_t c)
{
    s += char(a);
    s += char(b);
    s += char(c);
}

}  // namespace

int Codec::SlotOf(uint8_t option, bool ours)
{
    switch (option) {
    case BINARY: return kBinary;
    case SGA: return kSga;
    case COM_PORT: return ours ? int(kComPort) : -1;  // the client's option, never the server's
    default: return -1;
    }
}

std::string Codec::Start()
{
    std::string s;
    for (uint8_t option : {BINARY, SGA}) {
        Put(s, IAC, WILL, option);
        Put(s, IAC, DO, option);
    }
    Put(s, IAC, WILL, COM_PORT);
    us_ = {Answer::Pending, Answer::Pending, Answer::Pending};
    him_ = {Answer::Pending, Answer::Pending, Answer::No};
    return s;
}

std::string Codec::TakeReplies()
{
    std::string r;
    r.swap(replies_);
    return r;
}

// Requests are answered once: an option that is already as asked gets no
// answer, so two sides that agree never echo each other for ever. Unknown
// options are refused with the standard refusals (WONT to DO, DONT to WILL).
void Codec::Negotiate(uint8_t verb, uint8_t option)
{
    const bool ours = verb == DO || verb == DONT;
    const int slot = SlotOf(option, ours);
    if (slot < 0) {
        if (verb == DO || verb == WILL) {
            Put(replies_, IAC, verb == DO ? WONT : DONT, option);
            ++refused_;
        }
        return;
    }
    Answer& state = ours ? us_[size_t(slot)] : him_[size_t(slot)];
    const bool enable = verb == DO || verb == WILL;
    if (enable) {
        if (state == Answer::No)  // asked without our asking first: agree
            Put(replies_, IAC, ours ? WILL : DO, option);
        state = Answer::Yes;
    } else {
        if (state == Answer::Yes)
            Put(replies_, IAC, ours ? WONT : DONT, option);
        state = Answer::No;
    }
}

void Codec::EndSubnegotiation(std::string& data)
{
    std::string sb;
    sb.swap(sb_);
    if (sb.size() < 2 || uint8_t(sb[0]) != COM_PORT || uint8_t(sb[1]) < ServerCode ||
        uint8_t(sb[1]) > ServerCode + PURGE_DATA) {
        ++ignored_;  // another option's, or no COM-PORT command: nothing for the line
        return;
    }
    const uint8_t command = uint8_t(sb[1]) - ServerCode;
    const std::string value = sb.substr(2);
    switch (command) {
    case SIGNATURE:
        // An empty signature asks for ours; a text is the server's own.
        if (value.empty())
            replies_ += ComPortRequest(SIGNATURE, kSignature);
        break;
    case NOTIFY_LINESTATE:
    case NOTIFY_MODEMSTATE:
    case FLOWCONTROL_SUSPEND:
    case FLOWCONTROL_RESUME:
        // Reports of the server's line: the link has no flow control and
        // shows no modem lines, and its requests are a few bytes long.
        break;
    default:
        answers_[command] = value;
        answered_[command] = true;
        if (command == PURGE_DATA && purgeAsked_) {
            data.clear();
            purgeAsked_ = false;
        }
        break;
    }
}

void Codec::Feed(const uint8_t* bytes, size_t n, std::string& data)
{
    size_t i = 0;
    while (i < n && !broken_) {
        const uint8_t b = bytes[i];
        switch (state_) {
        case State::Data:
            if (b == IAC)
                state_ = State::Iac;
            else
                data += char(b);
            break;
        case State::Iac:
            state_ = State::Data;
            if (b == IAC) {
                data += char(0xFF);
            } else if (b >= WILL && b <= DONT) {
                verb_ = b;
                state_ = State::Option;
            } else if (b == SB) {
                sb_.clear();
                state_ = State::Sb;
            } else if (b < SE) {
                // No command follows: a 0xFF the server did not double. The
                // bytes are the line's, so they are passed on as they came.
                data += char(0xFF);
                data += char(b);
            }
            // SE outside a sub-negotiation, NOP, data mark, break, GA and the
            // other one-byte commands mean nothing for a serial line.
            break;
        case State::Option:
            Negotiate(verb_, b);
            state_ = State::Data;
            break;
        case State::Sb:
            if (b == IAC)
                state_ = State::SbIac;
            else
                sb_ += char(b);
            break;
        case State::SbIac:
            if (b == IAC) {
                sb_ += char(0xFF);
                state_ = State::Sb;
            } else if (b == SE) {
                state_ = State::Data;
                EndSubnegotiation(data);
            } else {
                // A command inside a sub-negotiation cuts it short: drop it
                // and read the command as one.
                ++ignored_;
                sb_.clear();
                state_ = State::Iac;
                continue;
            }
            break;
        }
        if (sb_.size() > MaxSubnegotiation)
            broken_ = true;
        ++i;
    }
}

std::string Codec::ComPortRequest(uint8_t command, const std::string& value)
{
    std::string s;
    Put(s, IAC, SB, COM_PORT);
    s += char(command);
    Escape(reinterpret_cast<const uint8_t*>(value.data()), value.size(), s);
    s += char(IAC);
    s += char(SE);
    return s;
}

std::string Codec::SettingsRequest(int baud)
{
    const uint32_t b = uint32_t(baud);
    const std::string speed{char(b >> 24), char((b >> 16) & 0xFF), char((b >> 8) & 0xFF), char(b & 0xFF)};
    for (uint8_t c : {SET_BAUDRATE, SET_DATASIZE, SET_PARITY, SET_STOPSIZE, SET_CONTROL, PURGE_DATA})
        answered_[c] = false;
    purgeAsked_ = true;
    return ComPortRequest(SET_BAUDRATE, speed) + ComPortRequest(SET_DATASIZE, std::string(1, char(8))) +
           ComPortRequest(SET_PARITY, std::string(1, char(ParityNone))) +
           ComPortRequest(SET_STOPSIZE, std::string(1, char(StopOne))) +
           ComPortRequest(SET_CONTROL, std::string(1, char(ControlNoFlow))) +
           ComPortRequest(PURGE_DATA, std::string(1, char(PurgeBoth)));
}

void Codec::Escape(const uint8_t* bytes, size_t n, std::string& wire)
{
    for (size_t i = 0; i < n; ++i) {
        wire += char(bytes[i]);
        if (bytes[i] == IAC)
            wire += char(IAC);
    }
}

}  // namespace telnet
}  // namespace io6
