/*
 * Runs a list of short text commands against a serial link and returns result lines, many with
 * timings. Words are split at their colons into an operation and its arguments and run in order on
 * one link, built when first needed. The link, its profile and the time mark carry over from word
 * to word. A profile word drops the link, so it belongs before the com and open words meant for
 * it. Received bytes and error texts are printed as hex, which keeps each one a single field in
 * its line.
 */
#include "link_script.h"

#include "link.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

namespace io6 {
namespace script {

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

std::string Fixed(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// There is no default case; a value outside the listed ones falls through to "?".
const char* EndName(LineEnd e)
{
    switch (e) {
    case LineEnd::None: return "None";
    case LineEnd::Complete: return "Complete";
    case LineEnd::Interval: return "Interval";
    case LineEnd::Total: return "Total";
    case LineEnd::TimedOut: return "TimedOut";
    case LineEnd::Lost: return "Lost";
    case LineEnd::NoPort: return "NoPort";
    }
    return "?";
}

// Yields at least one part, so the caller may take p[0] even for an empty word. "open:9600" gives
// "open" and "9600"; "writestr:" gives "writestr" and an empty string.
std::vector<std::string> Split(const std::string& word)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t colon = word.find(':', from);
        // Without a further colon the count is huge and substr cuts it at the end of the word.
        parts.push_back(word.substr(from, colon - from));
        if (colon == std::string::npos)
            return parts;
        from = colon + 1;
    }
}

// Returns a copy, so the time-outs a script overrides don't change the shared profile.
LinkProfile Base(const std::string& name)
{
    if (name == "event")
        return EventLinkProfile;
    if (name == "set")
        return SetLinkProfile;
    if (name == "card")
        return CardLinkProfile;
    if (name == "sensor")
        return SensorLinkProfile;
    throw std::invalid_argument("unknown profile " + name);
}

}  // namespace

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    // Unsigned, so that bytes from 0x80 up don't give a negative index: 0xA5 becomes "a5".
    for (unsigned char c : bytes) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

std::string Unhex(const std::string& hex)
{
    std::string s;
    // An odd last digit is dropped: "414" gives only "A".
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        s += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return s;
}

std::vector<std::string> Run(const std::vector<std::string>& words)
{
    std::vector<std::string> out;
    std::unique_ptr<TComLink> link;
    LinkProfile profile = SetLinkProfile;
    Clock::time_point mark = Clock::now();
    auto make = [&] {
        if (!link)
            link = std::make_unique<TComLink>(profile);
        return link.get();
    };
    auto timed = [&](const std::string& op, Clock::time_point t0, const std::string& rest) {
        // Taken first, so that building the text isn't counted in ms.
        const auto t1 = Clock::now();
        std::string line = op + " " + rest + " ms=" + Fixed(Ms(t0, t1)) + " at=" + Fixed(Ms(mark, t1));
        // The end shown is that of the newest record entry, whichever operation made it.
        if (link && !link->Record().Entries().empty())
            line += std::string(" end=") + EndName(link->Record().Entries().back().End);
        out.push_back(line);
    };
    for (const auto& word : words) {
        const auto p = Split(word);
        const std::string& op = p[0];
        if (op == "profile") {
            profile = Base(p.at(1));
            // Time-outs are replaced only when all three are given: "profile:set:25:1:20" does it,
            // "profile:set:25" keeps the base values.
            if (p.size() >= 5) {
                profile.ReadInterval = std::stoi(p[2]);
                profile.ReadPerByte = std::stoi(p[3]);
                profile.ReadConstant = std::stoi(p[4]);
            }
            // The next word that needs a link builds one from the new profile; port number and
            // open state start afresh.
            link.reset();
        } else if (op == "com") {
            make()->NCom = std::stoi(p.at(1));
        } else if (op == "open") {
            TComLink* l = make();
            const auto t0 = Clock::now();
            const bool ok = l->OpenCom(2048, 2048, std::stoi(p.at(1)));
            const auto t1 = Clock::now();
            // The record's last entry is looked at right after a successful open, before another
            // operation can add to it.
            const char* mode = !ok ? "failed" : l->DriverRs485() ? "driver" : l->Record().Entries().back().Text.find("RTS raised") == 0 ? "rts" : "none";
            out.push_back("open ok=" + std::to_string(ok) + " mode=" + mode + " ms=" + Fixed(Ms(t0, t1)) + " error=" +
                          Hex(l->LastError()));
        } else if (op == "second") {
            // Another program asking for the port this one holds.
            TComLink other(profile);
            other.NCom = make()->NCom;
            const bool ok = other.OpenCom(2048, 2048, std::stoi(p.at(1)));
            out.push_back("second ok=" + std::to_string(ok) + " error=" + Hex(other.LastError()));
        } else if (op == "mark") {
            TComLink* l = make();
            l->TxBuf[0] = '!';
            // Set before the write, so later at= values count from the start of this byte's
            // sending, not its end.
            mark = Clock::now();
            const int n = l->WriteBuf(1);
            timed("mark", mark, "n=" + std::to_string(n));
        } else if (op == "readstr") {
            TComLink* l = make();
            // Prefilled so that the output shows whether ReadStr changed the string.
            Bytes text = "untouched";
            const auto t0 = Clock::now();
            const int n = l->ReadStr(text);
            timed("readstr", t0, "n=" + std::to_string(n) + " text=" + Hex(text) + " lost=" +
                                     std::to_string(l->PortLost()));
        } else if (op == "readbulk") {
            TComLink* l = make();
            const auto t0 = Clock::now();
            const int n = l->ReadBulk();
            // Up to four bytes beyond the count are shown, to reveal what follows the data: n=3
            // prints 7, or fewer if the buffer ends sooner.
            const size_t shown = std::min<size_t>(l->BulkBuf.size(), size_t(n) + 4);
            timed("readbulk", t0,
                  "n=" + std::to_string(n) + " bulk=" + Hex(std::string(l->BulkBuf.begin(), l->BulkBuf.begin() + long(shown))));
        } else if (op == "writestr") {
            TComLink* l = make();
            const auto t0 = Clock::now();
            const int n = l->WriteStr(Unhex(p.size() > 1 ? p[1] : ""));
            timed("writestr", t0, "n=" + std::to_string(n));
        } else if (op == "writelong") {
            TComLink* l = make();
            const auto t0 = Clock::now();
            const int n = l->WriteStr(std::string(size_t(std::stoi(p.at(1))), 'x'));
            // Logged under the name writestr, like the hex form.
            timed("writestr", t0, "n=" + std::to_string(n));
        } else if (op == "pause") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(p.at(1))));
        } else if (op == "rx") {
            TComLink* l = make();
            // Limited to the buffer's size; this prints what the buffer holds and reads nothing
            // from the port.
            const size_t b = std::min<size_t>(size_t(std::stoi(p.at(1))), l->RxBuf.size());
            out.push_back("rx bytes=" + Hex(std::string(l->RxBuf.begin(), l->RxBuf.begin() + long(b))));
        } else {
            // The exception leaves Run, so the lines gathered so far are lost.
            throw std::invalid_argument("unknown word " + word);
        }
    }
    return out;
}

}  // namespace script
}  // namespace io6
