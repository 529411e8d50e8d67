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

Codec::Answer Codec::Shown(const Side& s)
{
    switch (s.State) {
    case Q::Yes: return Answer::Yes;
    case Q::No: return Answer::No;
    default: return Answer::Pending;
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
    for (Side& side : us_)
        side = {Q::WantYes, false};
    him_[kBinary] = him_[kSga] = {Q::WantYes, false};
    him_[kComPort] = {Q::No, false};
    return s;
}

std::string Codec::TakeReplies()
{
    std::string r;
    r.swap(replies_);
    return r;
}

void Codec::MoveRepliesTo(std::string& out)
{
    out += replies_;
    replies_.clear();
}

bool Codec::TakePurged()
{
    const bool p = purged_;
    purged_ = false;
    return p;
}

// RFC 1143's rules: a request is answered only when it changes the option's
// state, so two sides never echo each other, and a server that repeats a
// request gets nothing more for it. An option we do not support stays off:
// its first request is refused (WONT to DO, DONT to WILL), repeats get no
// answer at all, so that a server asking again and again is owed nothing.
void Codec::Negotiate(uint8_t verb, uint8_t option)
{
    const bool ours = verb == DO || verb == DONT;
    const bool enable = verb == DO || verb == WILL;
    const uint8_t yes = ours ? WILL : DO;
    const uint8_t no = ours ? WONT : DONT;
    const int slot = SlotOf(option, ours);
    if (slot < 0) {
        if (!enable)
            return;  // off already
        uint64_t& word = (ours ? refusedUs_ : refusedHim_)[option / 64];
        const uint64_t bit = uint64_t(1) << (option % 64);
        if (word & bit) {
            ++unanswered_;
            return;
        }
        word |= bit;
        Put(replies_, IAC, no, option);
        ++refused_;
        return;
    }
    Side& s = ours ? us_[size_t(slot)] : him_[size_t(slot)];
    if (enable) {
        switch (s.State) {
        case Q::No:  // asked without our asking first: agree
            s.State = Q::Yes;
            Put(replies_, IAC, yes, option);
            break;
        case Q::Yes: break;
        case Q::WantNo:
            s.State = s.Opposite ? Q::Yes : Q::No;  // without a queued request: the other side erred
            s.Opposite = false;
            break;
        case Q::WantYes:
            if (s.Opposite) {
                s.State = Q::WantNo;
                s.Opposite = false;
                Put(replies_, IAC, no, option);
            } else {
                s.State = Q::Yes;
            }
            break;
        }
    } else {
        switch (s.State) {
        case Q::No: break;
        case Q::Yes:
            s.State = Q::No;
            Put(replies_, IAC, no, option);
            break;
        case Q::WantNo:
            if (s.Opposite) {
                s.State = Q::WantYes;
                s.Opposite = false;
                Put(replies_, IAC, yes, option);
            } else {
                s.State = Q::No;
            }
            break;
        case Q::WantYes:
            s.State = Q::No;
            s.Opposite = false;
            break;
        }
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
            purged_ = true;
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
                sbRun_ = 0;
                ++opened_;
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
            if (b == IAC) {
                state_ = State::SbIac;
            } else {
                sb_ += char(b);
                ++sbRun_;
            }
            break;
        case State::SbIac:
            if (b == IAC) {
                sb_ += char(0xFF);
                ++sbRun_;
                state_ = State::Sb;
            } else if (b == SE) {
                state_ = State::Data;
                sbRun_ = 0;
                EndSubnegotiation(data);
            } else if (b == SB) {
                // A sub-negotiation begun inside another, without the first
                // one's end: the first is dropped, and the run goes on, so
                // that one begun again and again is still bounded.
                ++ignored_;
                sb_.clear();
                state_ = State::Sb;
            } else {
                // A command inside a sub-negotiation cuts it short: drop it
                // and read the command as one.
                ++ignored_;
                sb_.clear();
                sbRun_ = 0;
                state_ = State::Iac;
                continue;
            }
            break;
        }
        if (sbRun_ > MaxSubnegotiation)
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
