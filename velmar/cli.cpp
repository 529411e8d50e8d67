/*
 * Turns a command line into one job, run against a device on a serial port or offline, and its
 * outcome into printed results and an exit status. Run parses the arguments, finds the subcommand
 * in a table, checks its words and options against that entry, then builds a Job and calls the
 * entry's function. The Job owns the link, the line log and the progress line; port jobs open it,
 * exchange requests through the protocol helpers and judge the reply left in the link's receive
 * buffer. Failures are thrown and caught in Run, so the Job is torn down in order first. Long
 * loops poll one shared stop flag.
 */
#include "cli.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "cards.h"
#include "commands.h"
#include "device_maps.h"
#include "rtl.h"
#include "table_file.h"
#include "upload.h"
#include "event_log.h"
#include "line_decode.h"
#include "line_text.h"
#include "link.h"
#include "modbus_frame.h"
#include "port_choice.h"
#include "port_info.h"
#include "protocol.h"
#include "safe_file.h"
#include "sensor_protocol.h"
#include "signed13.h"
#include "terminal.h"
#include "tick_record.h"
#include "tick_sample.h"
#include "tool_settings.h"

namespace velmar {

namespace {

// Atomic because the request to stop comes from outside the job's own flow. Nothing sets it back
// to false, so once raised it holds for the rest of the process.
std::atomic<bool> stopFlag{false};

// A job's failure with its exit status; the reason goes to stderr.
struct Failure {
    int Status;
    // Empty when nothing should be said: Run then prints no message and only returns the status.
    std::string Reason;
    bool Usage = true;  // a bad usage says the usage line too
};

// Never returns, so a caller needs no return value after it. It leaves Usage at true; a bad usage
// that should not print the usage line has to throw its own Failure, as EventsClear does.
[[noreturn]] void Fail(int status, const std::string& reason)
{
    throw Failure{status, reason};
}

// --- the command line ---------------------------------------------------------------

struct OptionSpec {
    const char* Name;
    // Decides whether Parse takes the following argument as the option's value.
    bool TakesValue;
};
// Holds the options of all subcommands together, because Parse runs before the subcommand is
// known; Run checks later whether an option fits the one named. Both spellings of an alias are
// listed, since the lookup is done with the name as typed.
const OptionSpec kOptions[] = {
    {"--port", true},       {"--speed", true},      {"--line-log", true},   {"-o", true},
    {"--output", true},     {"--address", true},    {"--from", true},       {"--to", true},
    {"--speeds", true},     {"--id", true},         {"--speed-code", true}, {"--threshold1", true},
    {"--threshold2", true}, {"--cards", true},      {"--every", true},      {"--count", true},
    {"--for", true},        {"--json", false},      {"--csv", false},       {"--trace", false},
    {"--quiet", false},     {"--yes", false},       {"--broadcast", false}, {"--help", false},
    {"-h", false},          {"--version", false},
};

struct Args {
    // Keyed by the folded name (-o, not --output). An option given twice keeps its last value.
    std::map<std::string, std::string> Values;
    std::set<std::string> Flags;
    std::vector<std::string> Words;
    std::vector<std::string> Given;  // every option named, in order

    bool Has(const std::string& name) const { return Values.count(name) || Flags.count(name); }
    // The fallback serves only for an option that was not given: "--port=" yields an empty text,
    // not the default.
    std::string Value(const std::string& name, const std::string& otherwise = {}) const
    {
        auto it = Values.find(name);
        return it == Values.end() ? otherwise : it->second;
    }
};

// Matches the whole name, so shortened options are unknown. The pointer leads into the static
// table, and null means no such option.
const OptionSpec* FindOption(const std::string& name)
{
    for (const OptionSpec& o : kOptions)
        if (name == o.Name)
            return &o;
    return nullptr;
}

// Options may stand anywhere among the words; "--" ends them.
Args Parse(const std::vector<std::string>& argv)
{
    Args a;
    bool optionsEnd = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        // A lone "-" and anything that begins like a negative number count as words. So "param set
        // 3d -5" gets as far as Number, which answers that -5 is out of range, instead of failing
        // here as an unknown option.
        if (optionsEnd || arg.size() < 2 || arg[0] != '-' || (arg[1] >= '0' && arg[1] <= '9')) {
            a.Words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        std::string name = arg, value;
        bool inlineValue = false;
        // Only the double-dash form is split, and at the first "=", so "--port=a=b" gives the
        // value "a=b". "-o=x" is looked up whole and refused.
        if (const size_t eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const OptionSpec* o = FindOption(name);
        if (!o)
            Fail(BadUsage, "unknown option " + name);
        // Aliases are folded after the lookup, so that the jobs and the subcommand table need to
        // know only -o and --help.
        if (name == "--output")
            name = "-o";
        if (name == "-h")
            name = "--help";
        a.Given.push_back(name);
        if (o->TakesValue) {
            if (!inlineValue) {
                if (i + 1 >= argv.size())
                    Fail(BadUsage, name + " needs a value");
                // The next argument is taken whatever it looks like: "--from --to" makes "--to"
                // the value of --from, which Number then refuses.
                value = argv[++i];
            }
            a.Values[name] = value;
        } else {
            if (inlineValue)
                Fail(BadUsage, name + " takes no value");
            a.Flags.insert(name);
        }
    }
    return a;
}

// A whole number from min to max, decimal or 0x hexadecimal, nothing else.
long Number(const std::string& text, long min, long max, const std::string& what)
{
    // strtol reports an overflow through errno and never clears it, so it must be zero beforehand.
    errno = 0;
    char* end = nullptr;
    // The base is given outright rather than guessed from the text: "0x1F" is 31, while "010" is
    // 10 and not octal 8. A bare "0x" is read as decimal, stops at the x and is refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const long v = text.empty() ? 0 : std::strtol(text.c_str(), &end, hex ? 16 : 10);
    // The test for an empty text must stay first, since end is still null then and may not be
    // read. A leading space or plus sign, which strtol would take, is refused as well.
    if (text.empty() || errno != 0 || *end != '\0' || text[0] == ' ' || text[0] == '+')
        Fail(BadUsage, what + ": \"" + text + "\" is not a whole number");
    if (v < min || v > max)
        Fail(BadUsage, what + ": " + text + " is out of range (" + std::to_string(min) + ".." + std::to_string(max) + ")");
    return v;
}

// "500ms", "2s", "10m", "1h", or a bare number of seconds.
int64_t DurationMs(const std::string& text, const std::string& what)
{
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    const std::string unit = text.substr(digits);
    // Factor from the unit to milliseconds, with 0 for an unknown unit: "10m" is 10 * 60000 =
    // 600000. "1.5s" leaves the unit ".5s" and is refused.
    const int64_t per = unit.empty() || unit == "s" ? 1000 : unit == "ms" ? 1 : unit == "m" ? 60000 : unit == "h" ? 3600000 : 0;
    // At most nine digits, so stoll cannot overflow, and even 999999999 hours times 3600000 fits
    // in 64 bits.
    if (digits == 0 || digits > 9 || per == 0)
        Fail(BadUsage, what + ": \"" + text + "\" is no duration (e.g. 500ms, 1s, 10m, 2h)");
    return std::stoll(text.substr(0, digits)) * per;
}

// --- output ------------------------------------------------------------------------------

std::string JsonText(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char h[8];
                std::snprintf(h, sizeof h, "\\u%04x", c);
                out += h;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

// One result as ordered fields; numbers go out bare, texts quoted.
class Record {
public:
    // The adders return the record itself so that fields can be chained. Fields keep the order in
    // which they were added, and a key added twice appears twice.
    Record& Num(const std::string& k, long long v)
    {
        fields_.push_back({k, std::to_string(v), true});
        return *this;
    }
    Record& Text(const std::string& k, const std::string& v)
    {
        fields_.push_back({k, v, false});
        return *this;
    }
    Record& Bool(const std::string& k, bool v)
    {
        fields_.push_back({k, v ? "true" : "false", true});
        return *this;
    }
    // Num("n", 1) followed by Text("id", "a") gives {"n":1,"id":"a"}.
    std::string Json() const
    {
        std::string s = "{";
        for (size_t i = 0; i < fields_.size(); ++i)
            s += (i ? "," : "") + JsonText(fields_[i].Key) + ":" + (fields_[i].Bare ? fields_[i].Value : JsonText(fields_[i].Value));
        return s + "}";
    }
    // The jobs print this once, from their first record, so every record of one job must have the
    // same fields in the same order for the columns to agree.
    std::string CsvHead() const
    {
        std::string s;
        for (size_t i = 0; i < fields_.size(); ++i)
            s += (i ? "," : "") + linemon::CsvField(fields_[i].Key);
        return s;
    }
    std::string CsvRow() const
    {
        std::string s;
        for (size_t i = 0; i < fields_.size(); ++i)
            s += (i ? "," : "") + linemon::CsvField(fields_[i].Value);
        return s;
    }

private:
    struct Field {
        std::string Key, Value;
        // True for numbers and booleans, whose text goes into JSON without quotes; CSV output
        // takes no notice of it.
        bool Bare;
    };
    std::vector<Field> fields_;
};

std::string NowIso()
{
    return cardbuf::TickRecorder::IsoTime(std::chrono::system_clock::now());
}

// Each line is flushed at once, so that a reader on a pipe gets every result as it comes and a
// write error ends the job at the line where it happened.
void Print(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // A reader that went away (| head) needs no word; a full disk does.
        if (errno == EPIPE)
            Fail(FileFailed, "");
        Fail(FileFailed, std::string("standard output: ") + std::strerror(errno));
    }
}

// --- the job's context: options, port, line log, trace, progress -------------------------

class Job {
public:
    // Keeps only a reference to the arguments, which must therefore outlive the job; Run declares
    // them first.
    explicit Job(const Args& args) : args(args) {}
    // The order matters. AtEnd comes first, while the port is open and the listener still logs
    // what it sends. Then the listener goes, since it uses this object's decoder and log file, and
    // after it the port and the log are closed. This also runs while a Failure is on its way to
    // Run, so AtEnd must not throw: an exception leaving a destructor ends the program.
    ~Job()
    {
        if (AtEnd)
            AtEnd();
        if (link && listener_)
            link->Record().RemoveListener(listener_);
        if (link)
            link->CloseCom();
        safefile::Close(logFd_);
        EndProgress();
    }

    const Args& args;
    // Null until the first Open; offline jobs never set it.
    std::unique_ptr<io6::TComLink> link;
    std::function<void()> AtEnd;  // the last exchange of a job, whatever ended it
    bool Json() const { return args.Flags.count("--json") > 0; }
    bool Csv() const { return args.Flags.count("--csv") > 0; }
    bool Quiet() const { return args.Flags.count("--quiet") > 0; }

    int Speed() const { return int(Number(args.Value("--speed", "9600"), 50, 4000000, "--speed")); }

    // Opens the port the way the windows' open button does, with the
    // program's profile; exit status 3 with the windows' reason otherwise.
    void Open(const io6::LinkProfile& profile, linemon::Protocol protocol, int speed = 0)
    {
        // Only the first call makes the link, the decoder and the log. A later one, as the census
        // does for each speed, opens the same link at another speed and keeps the same log, so its
        // profile and protocol arguments have no effect.
        if (!link) {
            link = std::make_unique<io6::TComLink>(profile);
            decoder_ = std::make_unique<linemon::LineDecoder>(std::move(protocol));
            clock_ = linemon::LineClock::Now();
            // Comes before the port is opened, so a log file that cannot be opened ends the job
            // without touching the port.
            StartLog();
        }
        const std::string port = args.Value("--port", "Com1");
        // A speed of 0 means the one from --speed, or 9600 without it.
        const int baud = speed ? speed : Speed();
        bool ok;
        // "COM3" gives 3 and goes by number through OpenCom; "COM12" has five characters, gives 0
        // and is opened by its name, like a device path or a network address.
        const int n = ComNumber(port);
        if (n > 0) {
            link->NCom = n;
            ok = link->OpenCom(2048, 2048, baud);
        } else {
            ok = link->OpenTarget(port, 2048, 2048, baud);
        }
        if (!ok)
            Fail(PortFailed, link->LastError().empty() ? "cannot open " + port : link->LastError());
    }

    // "Com1".."Com8" in any case; 0 for anything else (a device or an address).
    static int ComNumber(const std::string& port)
    {
        if (port.size() == 4 && (port[0] == 'C' || port[0] == 'c') && (port[1] == 'o' || port[1] == 'O') &&
            (port[2] == 'm' || port[2] == 'M') && port[3] >= '1' && port[3] <= '8')
            return port[3] - '0';
        return 0;
    }

    // To be called after an exchange and before its reply is judged; otherwise a port that
    // vanished would be reported as a device that did not answer. Without a link it does nothing.
    void CheckLost()
    {
        if (link && link->PortLost())
            Fail(NoAnswer, "port lost: " + link->LastError());
    }

    // A progress line on a terminal's stderr, over itself.
    void Progress(const std::string& text)
    {
        // Nothing is drawn when stderr goes to a file or a pipe, where the carriage returns would
        // only clutter the text.
        if (Quiet() || !isatty(fileno(stderr)))
            return;
        // Pads and cuts the text to exactly 70 columns, so that a shorter one covers all that is
        // left of the longer one before it.
        std::fprintf(stderr, "\r%-70.70s", text.c_str());
        std::fflush(stderr);
        progressShown_ = true;
    }
    // Blanks the 70 columns and returns to the line's start. Results must be printed after this,
    // or they would land behind the progress text. It does nothing when no progress is shown, so
    // it may be called again.
    void EndProgress()
    {
        if (progressShown_) {
            std::fprintf(stderr, "\r%70s\r", "");
            std::fflush(stderr);
            progressShown_ = false;
        }
    }

private:
    void StartLog()
    {
        const bool trace = args.Flags.count("--trace") > 0;
        const std::string path = args.Value("--line-log");
        if (!path.empty()) {
            safefile::Failure why;
            logFd_ = safefile::OpenAppend(path, &why);
            if (logFd_ < 0)
                Fail(FileFailed, "--line-log: " + path + ": " + why.Text());
            // The header is written before the listener exists, so it stands ahead of the rows of
            // this job. It names the program of the link's profile, not the subcommand.
            const std::string header = safefile::LineEnd(logFd_, kEol) + linemon::LineTextHeader(link->Profile().Program, clock_);
            if (!safefile::WriteAll(logFd_, header, &why))
                Fail(FileFailed, "--line-log: " + path + ": " + why.Text());
            logPath_ = path;
        }
        // With neither a log nor a trace no listener is added, and the exchanges are not decoded
        // at all.
        if (path.empty() && !trace)
            return;
        // The listener captures this job by pointer, which is why the destructor removes it before
        // anything it uses is gone. Each entry is decoded once, and the same row serves the trace
        // and the file.
        listener_ = link->Record().AddListener([this, trace](const io6::LineEntry& e) {
            const std::string line = linemon::FormatLineRow(decoder_->Decode(e), clock_);
            if (trace)
                std::fprintf(stderr, "%s\n", line.c_str());
            if (logFd_ >= 0) {
                safefile::Failure why;
                if (!safefile::StillThere(logFd_, logPath_, &why) || !safefile::WriteAll(logFd_, line + std::string(kEol), &why)) {
                    // The job goes on without the log, as the windows do.
                    std::fprintf(stderr, "velmar: --line-log: cannot write %s (%s); going on without the log\n",
                                 logPath_.c_str(), why.Text().c_str());
                    // With the descriptor at -1 later entries pass the file by, so the warning
                    // appears once, while a trace goes on.
                    safefile::Close(logFd_);
                    logFd_ = -1;
                }
            }
        });
    }

#ifdef _WIN32
    static constexpr const char* kEol = "\r\n";
#else
    static constexpr const char* kEol = "\n";
#endif
    std::unique_ptr<linemon::LineDecoder> decoder_;
    linemon::LineClock clock_;
    // 0 stands for no listener, which is what the destructor tests.
    int listener_ = 0;
    // -1 while no log is open or after it was given up.
    int logFd_ = -1;
    std::string logPath_;
    bool progressShown_ = false;
};

// Writes a whole file or leaves none (an earlier one stays as it was).
void WriteWhole(const std::string& path, const std::string& bytes)
{
    // Each step runs only if the one before succeeded, so a failed Write is never committed. Write
    // gives no reason of its own, hence the general wording when none is recorded.
    safefile::AtomicFile f;
    safefile::Failure why;
    if (!f.Open(path, &why) || !f.Write(bytes) || !f.Commit(&why))
        Fail(FileFailed, path + ": " + (why.Failed() ? why.Text() : std::string("cannot be written")));
}

// --- the sensor --------------------------------------------------------------------------

linemon::Protocol SensorProtocol()
{
    return linemon::Protocol::ModbusMaster(&linemon::SensorLineMap());
}

// Reads pass false and so refuse address 0 in any case; writes pass true and still need
// --broadcast for it. With any other address --broadcast changes nothing.
int Address(const Job& job, bool mayBroadcast)
{
    if (!job.args.Has("--address"))
        Fail(BadUsage, "--address is needed");
    const int a = int(Number(job.args.Value("--address"), 0, 247, "--address"));
    if (a == 0 && !mayBroadcast)
        Fail(BadUsage, "--address 0 is the broadcast: no sensor answers there; give the sensor's own address");
    if (a == 0 && !job.args.Flags.count("--broadcast"))
        Fail(BadUsage, "--address 0 is the broadcast: every sensor on the line takes a write to it and none answers; "
                       "give --broadcast to write to all");
    return a;
}

// What a reply of a read at address a was: whole, refused or damaged.
std::string ReplyProblem(const io6::TComLink& link, int count, int a, int registers)
{
    // Judges the bytes in the link's receive buffer, so it must be called before the next exchange
    // overwrites them. An empty text means the reply is whole, and only then may SensorRecord and
    // SensorText read their fields.
    const uint8_t* rx = link.RxBuf.data();
    if (count == 0)
        return "no answer from address " + std::to_string(a);
    // A refusal has five bytes: address, function code with its top bit set, exception code and
    // two bytes of CRC. A CRC taken over a message together with its own CRC comes to 0, which is
    // the test here and below.
    if (count == io6::ExceptionReplySize && (rx[1] & io6::ExceptionBit) &&
        io6::ModbusCrc({reinterpret_cast<const char*>(rx), 5}) == 0)
        return "address " + std::to_string(a) + " refused the request (Modbus exception " + std::to_string(rx[2]) + ")";
    // For the sensor's four registers a Modbus RTU reply has 3 bytes of head, 8 of data and 2 of
    // CRC, 13 in all. Length, address, function and CRC must all fit, as bytes from elsewhere on
    // the line may pass any one test.
    const int whole = io6::ReadReplySize(registers);
    if (count != whole || rx[0] != a || rx[1] != io6::ReadInputRegisters ||
        io6::ModbusCrc({reinterpret_cast<const char*>(rx), size_t(whole)}) != 0)
        return "address " + std::to_string(a) + " gave a damaged reply (" + std::to_string(count) + " bytes)";
    return {};
}

Record SensorRecord(const io6::TComLink& link, int a, int count, int speed)
{
    // Needs a reply that ReplyProblem found whole. The eight data bytes lie at offsets 3 to 10:
    // identifier, speed code, gas, status, two of concentration and the two thresholds. SensorText
    // reads the same offsets, so a change of layout belongs in both.
    const uint8_t* rx = link.RxBuf.data();
    // High byte first, as Modbus sends registers: 0x01 and 0x2C make 0x012C, or 300 before
    // Signed13Value interprets it.
    const uint16_t word = uint16_t(rx[7] << 8 | rx[8]);
    Record r;
    r.Text("time", NowIso()).Num("address", a).Num("bytes", count).Num("id", rx[3]).Num("speed_code", rx[4]);
    const std::string speedText = pkl::SpeedText(rx[4]);
    // line_speed is the baud rate this program opened the port with, while speed_code and speed
    // are what the sensor reports about itself.
    r.Num("line_speed", speed).Text("speed", speedText).Num("gas_code", rx[5]).Text("gas", pkl::GasName(rx[5]));
    r.Text("status", pkl::ByteToBits(rx[6])).Num("concentration", io6::Signed13Value(word));
    r.Num("threshold1", rx[9]).Num("threshold2", rx[10]);
    return r;
}

std::string SensorText(const io6::TComLink& link, int a)
{
    const uint8_t* rx = link.RxBuf.data();
    const uint16_t word = uint16_t(rx[7] << 8 | rx[8]);
    const std::string speed = pkl::SpeedText(rx[4]);
    const std::string gas = pkl::GasName(rx[5]);
    std::ostringstream s;
    s << "address " << a << ": ID " << int(rx[3]) << ", speed code " << int(rx[4])
      << (speed.empty() ? "" : " (" + speed + ")") << ", gas " << int(rx[5]) << (gas.empty() ? "" : " " + gas)
      << ", status " << pkl::ByteToBits(rx[6]) << ", concentration " << io6::Signed13Value(word)
      << ", thresholds " << int(rx[9]) << " and " << int(rx[10]);
    return s.str();
}

int SensorRead(Job& job)
{
    const int a = Address(job, false);
    job.Open(io6::SensorLinkProfile, SensorProtocol());
    pkl::TSensorProtocol sensor(*job.link);
    // Only the byte count is taken from the result; the verdict and the printed values come from
    // the raw reply still in the link's buffer.
    const pkl::SensorRead r = sensor.ReadSensor(a);
    job.CheckLost();
    if (const std::string p = ReplyProblem(*job.link, r.Count, a, pkl::InputRegisters); !p.empty())
        Fail(NoAnswer, p);
    if (job.Json())
        Print(SensorRecord(*job.link, a, r.Count, job.Speed()).Json());
    else
        Print(SensorText(*job.link, a));
    return Done;
}

// One write and what it came to; a broadcast is never answered.
void SensorWrite(Job& job, pkl::TSensorProtocol& sensor, const std::string& what, const std::function<bool()>& write)
{
    // The write itself is passed in, so that each kind of write gets the same check for a lost
    // port and the same report.
    const bool ok = write();
    job.CheckLost();
    // At address 0 no sensor answers, so a write that reports failure there is the normal course
    // and counts as sent.
    const bool broadcast = sensor.Broadcast();
    if (!ok && !broadcast)
        Fail(NoAnswer, what + ": address " + std::to_string(job.link->DevAddr) + " did not take the write" +
                           (job.link->RxBuf[1] & io6::ExceptionBit ? " (it refused the value)" : " (no answer)"));
    if (job.Json())
        Print(Record().Text("time", NowIso()).Num("address", job.link->DevAddr).Text("write", what)
                  .Text("result", broadcast ? "broadcast" : "accepted").Json());
    else
        Print(what + ": " + (broadcast ? "sent to every sensor on the line (address 0); no answer is expected"
                                       : "accepted by address " + std::to_string(job.link->DevAddr)));
}

int SensorWriteCmd(Job& job)
{
    const int a = Address(job, true);
    // Everything on the command line is checked down to the opening of the port, so that a mistake
    // in the last option cannot leave the earlier values already written.
    const bool hasId = job.args.Has("--id"), has1 = job.args.Has("--threshold1"), has2 = job.args.Has("--threshold2");
    if (!hasId && !has1 && !has2)
        Fail(BadUsage, "nothing to write: give --id, --threshold1 or --threshold2");
    if (job.args.Has("--speed-code") && !hasId)
        Fail(BadUsage, "--speed-code goes with --id");
    const int id = hasId ? int(Number(job.args.Value("--id"), 1, 247, "--id")) : 0;
    // -1 means that no code was given and the sensor's own one has to be read first.
    int speedCode = -1;
    if (job.args.Has("--speed-code")) {
        speedCode = int(Number(job.args.Value("--speed-code"), 0, 255, "--speed-code"));
        if (pkl::SpeedText(speedCode).empty())
            Fail(BadUsage, "--speed-code: " + std::to_string(speedCode) + " is no speed code (1, 2, 4, 8, 16)");
    }
    if (hasId && a == 0 && speedCode < 0)
        Fail(BadUsage, "--id to address 0 needs --speed-code: a broadcast cannot be read first");
    const int t1 = has1 ? int(Number(job.args.Value("--threshold1"), 0, 255, "--threshold1")) : 0;
    const int t2 = has2 ? int(Number(job.args.Value("--threshold2"), 0, 255, "--threshold2")) : 0;

    job.Open(io6::SensorLinkProfile, SensorProtocol());
    pkl::TSensorProtocol sensor(*job.link);
    // The writes go to the link's DevAddr, so it is set here for the case where no read comes
    // before them.
    job.link->DevAddr = a;
    if (hasId && speedCode < 0) {
        // As in the window: read first, so that the identifier write keeps
        // the sensor's speed code in its low byte.
        const pkl::SensorRead r = sensor.ReadSensor(a);
        job.CheckLost();
        if (const std::string p = ReplyProblem(*job.link, r.Count, a, pkl::InputRegisters); !p.empty())
            Fail(NoAnswer, p);
    } else if (hasId) {
        sensor.SpeedCode = uint8_t(speedCode);
    }
    // The thresholds first: after a new identifier the sensor no longer
    // answers at this address.
    if (has1)
        SensorWrite(job, sensor, "threshold1 " + std::to_string(t1), [&] { return sensor.WriteThreshold1(t1); });
    // A write to a single address that fails throws, so those after it are not sent: if threshold
    // 2 fails, threshold 1 stays written and the identifier is left as it was.
    if (has2)
        SensorWrite(job, sensor, "threshold2 " + std::to_string(t2), [&] { return sensor.WriteThreshold2(t2); });
    if (hasId)
        SensorWrite(job, sensor, "id " + std::to_string(id), [&] { return sensor.WriteIdentifier(id); });
    return Done;
}

int SensorZero(Job& job)
{
    const int a = Address(job, true);
    job.Open(io6::SensorLinkProfile, SensorProtocol());
    pkl::TSensorProtocol sensor(*job.link);
    job.link->DevAddr = a;
    SensorWrite(job, sensor, "zero", [&] { return sensor.SetZero(); });
    return Done;
}

std::string TimeLeft(int64_t ms)
{
    // Rounded up to whole seconds, so that 0:00 appears only when nothing is left: 1500 ms gives
    // "0:02 left" and 61000 ms "1:01 left".
    const int64_t s = (ms + 999) / 1000;
    char t[32];
    std::snprintf(t, sizeof t, "%lld:%02lld left", (long long)(s / 60), (long long)(s % 60));
    return t;
}

// --from and --to, within lowest..highest, the first not above the second.
std::pair<int, int> AddressRange(const Job& job, int lowest, int highest, const char* from, const char* to)
{
    // The defaults come in as text and pass the same range check as typed values. A missing end
    // takes its default, so a search with only --from 20 runs from 20 to 254.
    const int a = int(Number(job.args.Value("--from", from), lowest, highest, "--from"));
    const int b = int(Number(job.args.Value("--to", to), lowest, highest, "--to"));
    if (a > b)
        Fail(BadUsage, "--from is above --to");
    return {a, b};
}

// How long a read that nobody answers lasts on the open link.
int64_t SilentReadMs(const io6::TComLink& link)
{
    // The read asks for the whole buffer, so with no answer it lasts the constant part plus the
    // time per byte for each of StrMax bytes. For the sensor that is 3 + 3 * 255 = 768 ms.
    return link.Profile().ReadConstant + link.Profile().ReadPerByte * io6::TComLink::StrMax;
}

int SensorSearch(Job& job)
{
    const auto [from, to] = AddressRange(job, 0, 254, "0", "254");
    job.Open(io6::SensorLinkProfile, SensorProtocol());
    pkl::TSensorProtocol sensor(*job.link);
    const int64_t silentMs = SilentReadMs(*job.link);
    // Follows the search through NextAddress, only for the progress line.
    int next = from;
    pkl::SearchReports reports;
    // Called by the search while it runs, and the one way in for a stop request: StopSearch makes
    // Search return early. At the start of the full range the time left is 255 addresses * 768 ms,
    // shown as 3:16.
    reports.ProcessEvents = [&] {
        if (StopRequested())
            sensor.StopSearch();
        job.Progress("search: address " + std::to_string(next) + ", " + TimeLeft(int64_t(to - next + 1) * std::min<int64_t>(silentMs, 800)));
    };
    reports.NextAddress = [&](int a) { next = a; };
    std::optional<int> found;
    bool lost = false;
    // Only noted here and raised after Search has returned, so that no exception passes through
    // the search from its callback.
    reports.Lost = [&](int) { lost = true; };
    found = sensor.Search(reports, from, to);
    job.EndProgress();
    if (lost)
        job.CheckLost();
    // Tested before the empty result, since a search that was stopped has not shown that no sensor
    // is there.
    if (StopRequested())
        return Stopped;
    if (!found)
        Fail(NoAnswer, "no sensor answered at addresses " + std::to_string(from) + " to " + std::to_string(to));
    if (job.Json())
        Print(Record().Text("time", NowIso()).Num("address", *found).Json());
    else
        Print("found: address " + std::to_string(*found));
    return Done;
}

std::vector<int> Speeds(const Job& job)
{
    std::vector<int> out;
    const std::string list = job.args.Value("--speeds");
    // Without a list the census runs once, at the speed of --speed. "9600,19200" gives two passes
    // in that order, and an empty item between two commas is refused by Number.
    if (list.empty())
        return {job.Speed()};
    std::stringstream ss(list);
    std::string item;
    while (std::getline(ss, item, ','))
        out.push_back(int(Number(item, 50, 4000000, "--speeds")));
    return out;
}

int SensorCensus(Job& job)
{
    // 248..255 are reserved, but a read there harms nothing: they may be asked.
    const auto [from, to] = AddressRange(job, 1, 255, "1", "247");
    // All speeds are parsed before the first opening, so a bad last item does not end the census
    // halfway.
    const std::vector<int> speeds = Speeds(job);
    int found = 0;
    // Declared outside both loops, so that the column heads come once and not again for each
    // speed.
    bool csvHead = false;
    for (size_t si = 0; si < speeds.size() && !StopRequested(); ++si) {
        job.Open(io6::SensorLinkProfile, SensorProtocol(), speeds[si]);
        pkl::TSensorProtocol sensor(*job.link);
        const int64_t silentMs = SilentReadMs(*job.link);
        for (int a = from; a <= to && !StopRequested(); ++a) {
            // Counts the addresses left at this speed plus a full range for each speed to come, as
            // if all were silent. For 1 to 247 at two speeds that begins with 494 * 768 ms, or
            // 6:20; answers make it shorter.
            job.Progress("census at " + std::to_string(speeds[si]) + " baud: address " + std::to_string(a) + ", " +
                         TimeLeft(int64_t(to - a + 1 + int64_t(speeds.size() - si - 1) * (to - from + 1)) * silentMs));
            // One read of all four registers: a sensor present costs one reply.
            const int n = sensor.ReadInputAt(a, pkl::InputRegisters);
            // A lost port throws here; without this the remaining addresses would all pass for
            // silent ones.
            job.CheckLost();
            // Refusals and damaged replies are passed over like silence, so a row stands for a
            // whole reply. A sensor that answers at two speeds counts twice.
            if (n == 0 || !ReplyProblem(*job.link, n, a, pkl::InputRegisters).empty())
                continue;
            ++found;
            const Record r = SensorRecord(*job.link, a, n, speeds[si]);
            job.EndProgress();
            if (job.Json()) {
                Print(r.Json());
            } else if (job.Csv()) {
                if (!csvHead)
                    Print(r.CsvHead());
                csvHead = true;
                Print(r.CsvRow());
            } else {
                Print(SensorText(*job.link, a) + " at " + std::to_string(speeds[si]) + " baud");
            }
        }
    }
    job.EndProgress();
    // A stopped census returns this status even when it found sensors; the rows printed until then
    // remain.
    if (StopRequested())
        return Stopped;
    if (found == 0)
        Fail(NoAnswer, "no sensor answered at addresses " + std::to_string(from) + " to " + std::to_string(to));
    return Done;
}

// --- the terminal ------------------------------------------------------------------------

// Every terminal job begins as the windows' Connect does: the probe.
void OpenTerminal(Job& job, const io6::LinkProfile& profile = io6::EventLinkProfile,
                  linemon::Protocol protocol = linemon::Protocol::Terminal())
{
    // The defaults suit the probe, clock and event jobs; the parameter and table jobs come through
    // OpenSetTerminal with their own profile and command names. When this returns, the terminal
    // has answered the probe at the chosen speed.
    job.Open(profile, std::move(protocol));
    int n = 0;
    const io6::ProbeResult r = io6::Probe(*job.link, n);
    job.CheckLost();
    if (r == io6::ProbeResult::NoReply)
        Fail(NoAnswer, "no answer at " + std::to_string(job.Speed()) + " baud");
    if (r == io6::ProbeResult::WrongDevice) {
        char h[8];
        std::snprintf(h, sizeof h, "%02X", job.link->RxBuf[0]);
        Fail(NoAnswer, std::string("the answer begins with 0x") + h + ", not 0x7D: no terminal");
    }
}

int Probe(Job& job)
{
    // Throws unless a terminal answered, so coming back from it is already the result to print.
    OpenTerminal(job);
    if (job.Json())
        Print(Record().Text("time", NowIso()).Text("device", "terminal").Json());
    else
        Print("terminal answers");
    return Done;
}

std::tm ParseMoment(const std::string& text)
{
    if (text == "now")
        return io6::LocalNow();
    int d, mo, y, h, mi, s;
    // Catches anything after the seconds: sscanf then reports 7 fields instead of 6, and the text
    // is refused.
    char tail;
    if (std::sscanf(text.c_str(), "%2d.%2d.%4d %2d:%2d:%2d%c", &d, &mo, &y, &h, &mi, &s, &tail) != 6 || y < 2000 ||
        y > 2099 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
        Fail(BadUsage, "clock set: \"" + text + "\" is not \"DD.MM.YYYY hh:mm:ss\" (years 2000 to 2099) nor now");
    std::tm t{};
    t.tm_mday = d;
    t.tm_mon = mo - 1;
    t.tm_year = y - 1900;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // mktime moves an impossible day into the next month: 31.02.2025 becomes 3 March, and the
    // changed day gives it away. It works on a copy, so the typed values go out unaltered, with
    // daylight saving left for mktime to decide.
    std::tm check = t;
    check.tm_isdst = -1;
    std::mktime(&check);
    if (check.tm_mday != d)
        Fail(BadUsage, "clock set: " + text + " is no date");
    return t;
}

int ClockSet(Job& job)
{
    const std::string when = job.args.Words.size() > 2 ? job.args.Words[2] : "now";
    // Parsed before the port is opened, so a bad date sends nothing to the terminal.
    const std::tm moment = ParseMoment(when);
    OpenTerminal(job);
    // For "now" the time is taken afresh, as opening the port and probing have used some since the
    // first reading.
    io6::SetClock(*job.link, when == "now" ? io6::LocalNow() : moment);
    job.CheckLost();
    if (job.Json())
        Print(Record().Text("time", NowIso()).Text("set", io6::DateTimeText(moment)).Json());
    else
        Print("clock set to " + io6::DateTimeText(moment));
    return Done;
}

int ClockGet(Job& job)
{
    OpenTerminal(job);
    const int n = io6::ReadClock(*job.link);
    job.CheckLost();
    if (n != 7)
        Fail(NoAnswer, n == 0 ? "the clock did not answer" : "the clock's reply has " + std::to_string(n) + " bytes, not 7");
    const uint8_t* c = job.link->RxBuf.data();
    char t[32];
    // The bytes hold decimal digits as hexadecimal pairs, so %02X prints them as they are read.
    // The bytes 45 30 12 01 25 12 23 give "25.12.2023 12:30:45"; the fourth is not shown in this
    // text.
    std::snprintf(t, sizeof t, "%02X.%02X.20%02X %02X:%02X:%02X", c[4], c[5], c[6], c[2], c[1], c[0]);
    if (job.Json())
        Print(Record().Text("time", NowIso()).Text("clock", t).Text("shown", io6::ClockText(c)).Json());
    else
        Print(t);
    return Done;
}

int EventsCount(Job& job)
{
    OpenTerminal(job);
    int count = 0;
    // The return value is the length of the reply, and the number of events comes back in count; a
    // count of 0 is a good answer.
    const int n = velmar_event::ReadEventCount(*job.link, count);
    job.CheckLost();
    if (n != 1)
        Fail(NoAnswer, "the event count's reply has " + std::to_string(n) + " bytes, not 1");
    if (job.Json())
        Print(Record().Text("time", NowIso()).Num("events", count).Json());
    else
        Print(std::to_string(count));
    return Done;
}

int EventsRead(Job& job)
{
    const std::string out = job.args.Value("-o");
    OpenTerminal(job);
    job.Progress("reading the event log (at most " + std::to_string((job.link->BulkLimitMs() + 999) / 1000) + " s)");
    const velmar_event::EventTable t = velmar_event::ReadEventTable(*job.link);
    job.EndProgress();
    job.CheckLost();
    // Tested before the sizes, because a read cut short by a stop would otherwise be reported as a
    // faulty reply.
    if (StopRequested())
        return Stopped;  // nothing written: a file is whole or absent
    if (t.CountBytes != 1)
        Fail(NoAnswer, "the event count's reply has " + std::to_string(t.CountBytes) + " bytes, not 1");
    // A short dump fails the whole job, so neither the file nor the output ever holds part of a
    // log. More bytes than the events take are accepted.
    if (t.DumpBytes < t.Count * io6::EventRecordSize)
        Fail(NoAnswer, "the dump has " + std::to_string(t.DumpBytes) + " bytes of the " +
                           std::to_string(t.Count * io6::EventRecordSize) + " that " + std::to_string(t.Count) +
                           " events take");
    // Written before any row is printed, so a file that cannot be written ends the job with no
    // rows on the output. With the file written, the rows are still printed.
    if (!out.empty())
        WriteWhole(out, velmar_event::ExportText(t.Rows));
    // Cells may be padded on the left. For a cell of blanks only, find_first_not_of gives npos,
    // and min brings it back to the length, so the result is empty and substr does not throw.
    auto trimmed = [](const std::string& s) { return s.substr(std::min(s.find_first_not_of(' '), s.size())); };
    bool head = false;
    for (const velmar_event::Cells& row : t.Rows) {
        Record r;
        r.Num("n", std::stol(trimmed(row[0]))).Text("time", trimmed(row[1])).Text("kind", trimmed(row[2]));
        r.Text("id", trimmed(row[3])).Text("value", trimmed(row[4]));
        if (job.Json()) {
            Print(r.Json());
        } else if (job.Csv()) {
            if (!head)
                Print(r.CsvHead());
            head = true;
            Print(r.CsvRow());
        } else {
            // The plain form keeps the padding of the cells, which JSON and CSV drop.
            Print(row[0] + "\t" + row[1] + "\t" + row[2] + "\t" + row[3] + "\t" + row[4]);
        }
    }
    return Done;
}

int EventsClear(Job& job)
{
    if (!job.args.Flags.count("--yes")) {
        // The question goes to stderr and the answer comes from stdin, so both must be a terminal.
        // A script without --yes fails at once instead of waiting for an answer.
        if (!isatty(fileno(stdin)) || !isatty(fileno(stderr)))
            Fail(BadUsage, "events clear: give --yes to clear the event log without a question");
        std::fprintf(stderr, "Clear the terminal's event log? [y/N] ");
        std::fflush(stderr);
        char answer[16] = {};
        // End of input counts as no. The port is opened only after this, so a refusal leaves the
        // terminal untouched.
        if (!std::fgets(answer, sizeof answer, stdin) || (answer[0] != 'y' && answer[0] != 'Y'))
            throw Failure{BadUsage, "events clear: not confirmed; nothing cleared", false};
    }
    OpenTerminal(job);
    io6::ClearEvents(*job.link);
    job.CheckLost();
    if (job.Json())
        Print(Record().Text("time", NowIso()).Text("cleared", "events").Json());
    else
        Print("event log cleared");
    return Done;
}

// --- the configuration tool's parameters ---------------------------------------------------

// velmar_set's jobs go with its profile and its line monitor's names.
void OpenSetTerminal(Job& job)
{
    OpenTerminal(job, io6::SetLinkProfile, linemon::Protocol::Terminal(velmar_set::Commands));
}

struct Param {
    const char* Name;
    const char* Meaning;
    const char* Range;  // what set takes; "" for a parameter that is only read
    bool Readable;
};
// A new row needs its own branch in ParamGet or ParamSet: their last branches take any name not
// matched before as the time-out and as a delay. The ranges here are only text for the user; the
// limits that are enforced stand in ParamSet and have to agree with them.
const Param kParams[] = {
    {"address", "the terminal's Modbus address (Adr ->, Read Adr)", "1..247", true},
    {"rate", "the terminal's serial rate (Write V232)", "1200, 2400, 4800, 9600, 19200, 38400, 57600", false},
    {"mode", "the operating mode (Orvel, TsM)", "orvel, tsm", false},
    {"counter", "the event counter (CE)", "", true},
    {"version", "the B7 unit's version (Ver)", "", true},
    {"out4", "the 4 mA output points, two words (4)", "", true},
    {"out20", "the 20 mA output points, two words (20)", "", true},
    {"out420", "restore the default 4-20 mA points (Def 4-20 -> B7)", "default", false},
    {"th1", "threshold set 1, three words (Th(1))", "", true},
    {"th2", "threshold set 2, three words (Th(2))", "", true},
    {"3d", "the 3d value (3d, >)", "0..255", true},
    {"delay1", "delay 1 (Read Del; > writes all three)", "0..255", true},
    {"delay2", "delay 2", "0..255", true},
    {"delay3", "delay 3", "0..255", true},
    {"timeout", "the time-out (Read TimeOut, >)", "0..65535", true},
};

// Never gives back an empty result: an unknown name throws.
const Param& FindParam(const std::string& name)
{
    for (const Param& p : kParams)
        if (name == p.Name)
            return p;
    Fail(BadUsage, "no parameter \"" + name + "\" (velmar param list names them)");
}

int ParamList(Job& job)
{
    // Works without a port. A parameter that can be both read and set is listed as "get/set
    // 1..247", others with "get" or "set" and the range alone.
    for (const Param& p : kParams) {
        if (job.Json())
            Print(Record().Text("name", p.Name).Text("meaning", p.Meaning).Bool("get", p.Readable)
                      .Text("set", p.Range).Json());
        else
            Print(std::string(p.Name) + "\t" + (p.Readable ? "get" : "") + (p.Readable && *p.Range ? "/" : "") +
                  (*p.Range ? "set " + std::string(p.Range) : "") + "\t" + p.Meaning);
    }
    return Done;
}

// One reading command: its reply must be whole.
io6::Bytes AskWhole(Job& job, const io6::LetterCommand& c, int atLeast)
{
    // Throws on silence and on a short reply, so callers may index the first atLeast bytes without
    // a check of their own; a longer reply is accepted.
    io6::Bytes reply;
    const int n = velmar_set::Ask(*job.link, c, reply);
    job.CheckLost();
    if (n == 0)
        Fail(NoAnswer, std::string(c.ReplyName ? c.ReplyName : "the reply") + ": no answer");
    if (n < atLeast)
        Fail(NoAnswer, std::string(c.ReplyName ? c.ReplyName : "the reply") + ": " + std::to_string(n) +
                           " bytes, not " + std::to_string(atLeast));
    return reply;
}

std::vector<long> Words(const io6::Bytes& reply, int k)
{
    std::vector<long> w;
    // Low byte first, unlike the sensor's registers: 0x2C and 0x01 make 300. The reply must hold 2
    // * k bytes, and the casts keep a byte of 0x80 or more from becoming negative.
    for (int i = 0; i < k; ++i)
        w.push_back(uint8_t(reply[size_t(2 * i)]) | uint8_t(reply[size_t(2 * i + 1)]) << 8);
    return w;
}

void PrintValues(Job& job, const std::string& name, const std::vector<long>& values)
{
    std::string text;
    Record r;
    r.Text("time", NowIso()).Text("name", name);
    // One value gets the key "value", several get "value1", "value2" and so on; the plain text
    // sets them side by side with blanks.
    if (values.size() == 1) {
        r.Num("value", values[0]);
    } else {
        for (size_t i = 0; i < values.size(); ++i)
            r.Num("value" + std::to_string(i + 1), values[i]);
    }
    for (long v : values)
        text += (text.empty() ? "" : " ") + std::to_string(v);
    Print(job.Json() ? r.Json() : text);
}

int ParamGet(Job& job)
{
    if (job.args.Words.size() < 3)
        Fail(BadUsage, "param get: which parameter? (velmar param list)");
    const Param& p = FindParam(job.args.Words[2]);
    if (!p.Readable)
        Fail(BadUsage, std::string("param get: ") + p.Name + " cannot be read from the terminal, only set");
    const std::string name = p.Name;
    OpenSetTerminal(job);
    std::vector<long> values;
    if (name == "address" || name.rfind("delay", 0) == 0) {
        // One block: the address first, the three delays at its end.
        const io6::Bytes b = AskWhole(job, velmar_set::ReadBlock, 4);
        // The sixth character of the name is the delay's number, counted from the block's end. In
        // a reply of 10 bytes delay1 is b[7] and delay3 is b[9]; the 4 bytes asked for keep the
        // index within the reply.
        values.push_back(name == "address" ? uint8_t(b[0]) : uint8_t(b[b.size() - 4 + size_t(name[5] - '0')]));
    } else if (name == "counter") {
        values.push_back(uint8_t(AskWhole(job, io6::EventCountCommand, 1)[0]));
    } else if (name == "version") {
        values.push_back(uint8_t(AskWhole(job, velmar_set::ReadVersion, 1)[0]));
    } else if (name == "3d") {
        values.push_back(uint8_t(AskWhole(job, velmar_set::Read3d, 1)[0]));
    } else {
        const io6::LetterCommand& c = name == "out4"  ? velmar_set::Read4
                                    : name == "out20" ? velmar_set::Read20
                                    : name == "th1"   ? velmar_set::ReadTh1
                                    : name == "th2"   ? velmar_set::ReadTh2
                                                      : velmar_set::ReadTimeOut;
        // The command's own ReplySize sets both the least length and the number of words, so a
        // size of 6 gives three.
        values = Words(AskWhole(job, c, c.ReplySize), c.ReplySize / 2);
    }
    PrintValues(job, name, values);
    return Done;
}

int ParamSet(Job& job)
{
    if (job.args.Words.size() < 4)
        Fail(BadUsage, "param set: a parameter and its value are needed (velmar param list)");
    const Param& p = FindParam(job.args.Words[2]);
    const std::string name = p.Name, value = job.args.Words[3];
    if (!*p.Range)
        Fail(BadUsage, "param set: " + name + " is only read");
    // Every value is checked before anything goes on the line.
    velmar_set::Request request;
    long shown = 0;
    if (name == "address") {
        // Number also takes hexadecimal, so the request is built from the parsed value: "0x10"
        // goes out as "16".
        shown = Number(value, 1, 247, "address");
        request = velmar_set::AddressRequest(std::to_string(shown));
    } else if (name == "rate") {
        const velmar_set::RateItem* item = nullptr;
        // The rate is compared as text, so it must be written exactly as in the table. The request
        // carries the item's code, not the baud rate.
        for (const auto& r : velmar_set::RateItems)
            if (value == r.Text)
                item = &r;
        if (!item)
            Fail(BadUsage, "rate: " + value + " is not one of " + p.Range);
        shown = item->Baud;
        request = velmar_set::RateRequest(item->RateCode);
    } else if (name == "mode") {
        if (value != "orvel" && value != "tsm")
            Fail(BadUsage, "mode: orvel or tsm, not " + value);
        shown = value == "orvel" ? velmar_set::ModeOrvel : velmar_set::ModeTsM;
        request = velmar_set::ModeRequest(uint8_t(shown));
    } else if (name == "out420") {
        if (value != "default")
            Fail(BadUsage, "out420: only \"default\" can be set");
        request = velmar_set::LetterRequest(velmar_set::Default420);
    } else if (name == "3d") {
        shown = Number(value, 0, 255, "3d");
        request = velmar_set::ThreeDRequest(std::to_string(shown));
    } else if (name == "timeout") {
        shown = Number(value, 0, 65535, "timeout");
        request = velmar_set::TimeOutRequest(std::to_string(shown));
    } else {
        // Only the three delays come this far, as names without a range were refused above. Their
        // request cannot be built yet, because it needs the other two from the terminal.
        shown = Number(value, 0, 255, name);
    }
    OpenSetTerminal(job);
    if (name.rfind("delay", 0) == 0) {
        // The three go out together: the other two as the terminal has them.
        const io6::Bytes b = AskWhole(job, velmar_set::ReadBlock, 4);
        std::array<std::string, 3> d;
        for (size_t i = 0; i < 3; ++i)
            d[i] = std::to_string(uint8_t(b[b.size() - 3 + i]));
        // With 5, 6 and 7 in the terminal, setting delay2 to 9 replaces d[1] and sends 5, 9, 7.
        d[size_t(name[5] - '1')] = std::to_string(shown);
        request = velmar_set::DelaysRequest(d[0], d[1], d[2]);
    }
    velmar_set::Send(*job.link, request);
    job.CheckLost();
    // A letter alone ('!' for 0, 'g') is told from its use with data only by
    // the quiet after it: the next request, a script's next job, must not
    // follow at once.
    if (request.Payload.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (job.Json())
        Print(Record().Text("time", NowIso()).Text("name", name).Text("set", value).Json());
    else
        Print(name + " set to " + value + " (the terminal acknowledges nothing)");
    return Done;
}

// --- the gas table ---------------------------------------------------------------------------

velmar_set::TableState LoadTableOrFail(const std::string& file)
{
    // Turns the loader's exception into a Failure, so a bad file ends with the status for bad
    // input. The brackets hold the exception's detail if it has one, otherwise the file name.
    velmar_set::TableState table;
    try {
        velmar_set::LoadTableFile(table, file, velmar_set::DecimalSeparator());
    } catch (const rtl::Exception& e) {
        Fail(BadUsage, std::string(e.what()) + (e.Detail().empty() ? " (" + file + ")" : " (" + e.Detail() + ")"));
    }
    return table;
}

int TableCheck(Job& job)
{
    if (job.args.Words.size() < 3)
        Fail(BadUsage, "table check: which file?");
    const velmar_set::TableState table = LoadTableOrFail(job.args.Words[2]);
    // Indexed by column, so it must have one key for each of the ColCount columns, in the grid's
    // order.
    static const char* const keys[] = {"n", "gas", "unit", "diap", "th1", "th2", "th3", "th1norm", "th2norm", "th3norm"};
    bool head = false;
    if (!job.Json() && !job.Csv()) {
        std::string line;
        for (const char* h : velmar_set::ColumnHeads)
            line += (line.empty() ? "" : "\t") + std::string(h);
        Print(line);
    }
    // The gas rows are numbered from 1, so NGas itself is the last valid index.
    for (int r = 1; r <= table.NGas; ++r) {
        Record rec;
        std::string line;
        for (int c = 0; c < velmar_set::ColCount; ++c) {
            // The table keeps its texts in Windows-1251, while the output is UTF-8.
            const std::string cell = velmar_set::Win1251ToUtf8(table.Cells[size_t(r)][size_t(c)]);
            rec.Text(keys[c], cell);
            line += (c ? "\t" : "") + cell;
        }
        if (job.Json()) {
            Print(rec.Json());
        } else if (job.Csv()) {
            if (!head)
                Print(rec.CsvHead());
            head = true;
            Print(rec.CsvRow());
        } else {
            Print(line);
        }
    }
    // The closing count is left out of JSON and CSV, where it would be a line of another shape.
    if (!job.Json() && !job.Csv())
        Print(std::to_string(table.NGas) + " rows, " +
              std::to_string(std::min(table.NGas, velmar_set::MaxUploadRows)) + " of them go to the terminal");
    return Done;
}

int TableUpload(Job& job)
{
    if (job.args.Words.size() < 3)
        Fail(BadUsage, "table upload: which file?");
    // Loaded and checked before the port is opened, so a faulty file starts no upload.
    velmar_set::TableState table = LoadTableOrFail(job.args.Words[2]);
    OpenSetTerminal(job);
    velmar_set::StartUpload(table);
    // Used only for the progress line: 3 rows give 7 steps. The loop itself ends when a step
    // reports its timer off.
    const int steps = 2 * std::min(table.NGas, velmar_set::MaxUploadRows) + 1;
    int step = 0;
    std::string last1, last20;
    for (;;) {
        // The window's timer: each step 500 ms after the one before.
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(velmar_set::UploadIntervalMs);
        // Waits in naps of 10 ms, so a stop request is noticed soon and always between two steps,
        // not within one.
        while (!StopRequested() && std::chrono::steady_clock::now() < due)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (StopRequested()) {
            job.EndProgress();
            std::fprintf(stderr, "velmar: the upload stopped after %d of %d rows and %d threshold records; "
                                 "start it again from the beginning\n",
                         std::min(table.GasSent, table.NGas), table.NGas, table.ThSent);
            return Stopped;
        }
        // UploadStep works out what this step is, and SendUploadStep puts it on the line; the pair
        // must run once per interval, in this order.
        const velmar_set::StepOutcome o = velmar_set::UploadStep(table);
        const velmar_set::StepSent sent = velmar_set::SendUploadStep(*job.link, o, table);
        ++step;
        // A step that left only in part ends the upload, as the rows after it would follow a
        // broken record.
        if (!sent.Whole) {
            job.EndProgress();
            Fail(job.link->PortLost() ? NoAnswer : NoAnswer,
                 (job.link->PortLost() ? "port lost: " + job.link->LastError()
                                       : "only " + std::to_string(sent.Sent) + " of " + std::to_string(sent.Wanted) +
                                             " bytes left within the write time-out") +
                     "; the upload stopped after " + std::to_string(sent.Rows) + " of " + std::to_string(table.NGas) +
                     " rows and " + std::to_string(sent.Records) + " threshold records; start it again");
        }
        // A step may carry no new text, so the last one seen is kept for the closing message.
        if (o.Label1)
            last1 = *o.Label1;
        if (o.Label20)
            last20 = *o.Label20;
        job.Progress("upload: step " + std::to_string(step) + " of " + std::to_string(steps) + ", " +
                     TimeLeft(int64_t(steps - step) * velmar_set::UploadIntervalMs));
        if (!o.TimerOn)
            break;
    }
    job.EndProgress();
    if (job.Json())
        Print(Record().Text("time", NowIso()).Num("rows", table.GasSent).Num("threshold_records", table.ThSent)
                  .Text("result", last1).Json());
    else
        Print("uploaded " + std::to_string(table.GasSent) + " rows and " + std::to_string(table.ThSent) +
              " threshold records:" + last1);
    return Done;
}

// --- the cards ---------------------------------------------------------------------------

linemon::Protocol CardProtocol()
{
    return linemon::Protocol::ModbusMaster(&linemon::CardLineMap());
}

// The terminal's Modbus address, 1 as the window starts with.
void OpenCards(Job& job)
{
    // The address is checked before the port is opened. AtEnd is set only after a successful Open,
    // so a port that failed to open gets no closing write.
    const int address = int(Number(job.args.Value("--address", "1"), 1, 247, "--address"));
    job.Open(io6::CardLinkProfile, CardProtocol());
    job.link->DevAddr = address;
    // The window sends its closing write when it closes, after any job.
    job.AtEnd = [&job] {
        // Runs from the job's destructor, after success, failure or a stop alike. A lost port is
        // passed over, since nothing could be sent there.
        if (!job.link->PortLost())
            cardbuf::SendClosingWrite(*job.link);
    };
}

int CardsIds(Job& job)
{
    const int cards = int(Number(job.args.Value("--cards", "8"), 1, 8, "--cards"));
    OpenCards(job);
    const cardbuf::IdRows rows = cardbuf::ReadIdRows(*job.link, cards);
    // Checked after all cards were read, so a port lost on the way fails the job before any row is
    // printed.
    job.CheckLost();
    bool head = false;
    int answered = 0;
    for (int c = 0; c < cards; ++c) {
        const cardbuf::RowTexts& texts = rows.Rows[size_t(c)];
        Record r;
        r.Num("card", c + 1);
        std::string line = "card " + std::to_string(c + 1) + ":";
        bool any = false;
        for (size_t k = 0; k < texts.size(); ++k) {
            // Fields are numbered from 1. JSON and CSV take the text through ShownText, while the
            // plain line has it as it was read.
            r.Text("c" + std::to_string(k + 1), cardbuf::ShownText(texts[k]));
            line += "\t" + texts[k];
            any = any || !cardbuf::ShownText(texts[k]).empty();
        }
        answered += any;
        if (job.Json()) {
            Print(r.Json());
        } else if (job.Csv()) {
            if (!head)
                Print(r.CsvHead());
            head = true;
            Print(r.CsvRow());
        } else {
            Print(line);
        }
    }
    return Done;
}

int CardsPoll(Job& job)
{
    if (job.args.Words.size() < 3)
        Fail(BadUsage, "cards poll: which card (1..8)?");
    const int card = int(Number(job.args.Words[2], 1, 8, "card"));
    const int64_t every = DurationMs(job.args.Value("--every", "1s"), "--every");
    if (every < 100)
        Fail(BadUsage, "--every: at least 100ms");
    if (job.args.Has("--count") && job.args.Has("--for"))
        Fail(BadUsage, "--count and --for: give one of them");
    // A count of 0 here means that none was given; without --for as well, the poll runs until it
    // is stopped.
    const long count = job.args.Has("--count") ? Number(job.args.Value("--count"), 1, 100000000, "--count") : 0;
    const int64_t forMs = job.args.Has("--for") ? DurationMs(job.args.Value("--for"), "--for") : 0;
    cardbuf::TickRecorder recorder;
    const std::string out = job.args.Value("-o");
    // Started before the port is opened, so a file that cannot be created ends the job before
    // anything is sent.
    if (!out.empty() && !recorder.Start(out))
        Fail(FileFailed, recorder.Error());
    OpenCards(job);
    const auto start = std::chrono::steady_clock::now();
    long ticks = 0;
    auto next = start;
    while (!StopRequested()) {
        // Both clocks are read before the poll, so the sample carries the moment the request began
        // and not the end of the reply.
        const auto mono = std::chrono::steady_clock::now();
        const auto wall = std::chrono::system_clock::now();
        const cardbuf::PolledRow polled = cardbuf::PollBufferRow(*job.link, card);
        job.CheckLost();
        const cardbuf::TickSample s = cardbuf::MakeTickSample(mono, wall, card, polled, *job.link);
        ++ticks;
        // A line that cannot be recorded ends the job, unlike the line log, since the recording is
        // what was asked for.
        if (recorder.Recording() && !recorder.Append(s))
            Fail(FileFailed, recorder.Error());
        if (job.Json()) {
            Record r;
            r.Text("time", cardbuf::TickRecorder::IsoTime(wall)).Num("card", card).Num("bytes", s.Count);
            r.Text("crc", s.Crc == cardbuf::ReplyCrc::Good ? "good" : s.Crc == cardbuf::ReplyCrc::Bad ? "bad" : "");
            for (size_t k = 0; k < s.Texts.size(); ++k)
                r.Text("v" + std::to_string(k + 1), cardbuf::ShownText(s.Texts[k]));
            Print(r.Json());
        } else if (out.empty()) {
            // The recording's own line; with -o the file has it.
            std::string line = cardbuf::TickRecorder::Line(s);
            // The recorder's line brings its own line end, and Print adds another.
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            Print(line);
        }
        if (count && ticks >= count)
            break;
        if (!out.empty() && !job.Json()) {
            // With a count of 10 and 4 ticks done at 1 s each, 6 * 1000 ms are left; -1 stands for
            // a poll without an end.
            const int64_t leftMs = count ? (count - ticks) * every
                                 : forMs ? forMs - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       std::chrono::steady_clock::now() - start).count()
                                         : -1;
            job.Progress("poll of card " + std::to_string(card) + ": " + std::to_string(ticks) + " lines" +
                         (leftMs >= 0 ? ", " + TimeLeft(leftMs) : ", Ctrl+C stops"));
        }
        // Each due time is reckoned from the one before and not from the end of the poll, so the
        // time a reply takes does not add up. After a poll longer than the interval the next
        // follows at once.
        next += std::chrono::milliseconds(every);
        // Leaves when the next poll would fall on or after the limit: --for 10s with 1s makes ten
        // polls, at 0 to 9 s.
        if (forMs && next - start >= std::chrono::milliseconds(forMs))
            break;
        // Naps of at most 20 ms keep a long interval open to a stop request.
        while (!StopRequested() && std::chrono::steady_clock::now() < next)
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                std::chrono::milliseconds(20), next - std::chrono::steady_clock::now()));
    }
    job.EndProgress();
    recorder.Stop();
    return StopRequested() ? Stopped : Done;
}

// --- the ports ---------------------------------------------------------------------------

int Ports(Job& job)
{
    for (int n = 1; n <= 8; ++n) {
        const std::string device = io6::ComDevice(n);
        std::string leads = device.empty() ? std::string("nothing") : io6::DescribePort(n);
        // The tooltip's lines as one.
        for (size_t at; (at = leads.find('\n')) != std::string::npos;)
            leads.replace(at, 1, "; ");
        if (job.Json())
            Print(Record().Text("port", "Com" + std::to_string(n)).Text("device", device).Text("leads_to", leads).Json());
        else
            Print("Com" + std::to_string(n) + "\t" + (device.empty() ? "-" : device) + "\t" + leads);
    }
    // The devices the system has at present, whether or not one of the eight names leads to them.
    for (const std::string& d : io6::PresentSerialDevices()) {
        if (job.Json())
            Print(Record().Text("present", d).Json());
        else
            Print("present\t" + d);
    }
    return Done;
}

// --- the subcommands ---------------------------------------------------------------------

struct Command {
    std::vector<std::string> Words;
    // Only the upper limit, checked in Run; a job that cannot do without a word tests for it
    // itself.
    int ExtraWords;  // words after the subcommand's own: at most this many
    // Beyond the port options, and in the folded spelling Parse stores: "--output" here would
    // never match.
    std::vector<std::string> Options;
    // Also tells which subcommand this is: Run and CommandHelp compare it with Ports, ParamList
    // and TableCheck, the three that take no port options. A new offline job has to be added in
    // both places.
    int (*Run)(Job&);
    const char* Usage;
    const char* Summary;
};

const std::vector<std::string> kPortOptions{"--port", "--speed", "--line-log", "--trace", "--json", "--quiet"};

const std::vector<Command>& Commands()
{
    // Made once and kept, so the pointers Find returns stay valid. Find takes the first entry that
    // fits, so no entry's words may begin those of a later one.
    static const std::vector<Command> list = {
        {{"ports"}, 0, {"--json"}, Ports, "velmar ports [--json]", "list Com1..Com8 and the serial devices present"},
        {{"probe"}, 0, {}, Probe, "velmar probe [--port P]", "ask the terminal whether it is there"},
        {{"clock", "get"}, 0, {}, ClockGet, "velmar clock get", "read the terminal's clock"},
        {{"clock", "set"}, 1, {}, ClockSet, "velmar clock set [now|\"DD.MM.YYYY hh:mm:ss\"]",
         "set the terminal's clock (the computer's time without a value)"},
        {{"events", "count"}, 0, {}, EventsCount, "velmar events count", "how many events the terminal holds"},
        {{"events", "read"}, 0, {"-o", "--csv"}, EventsRead, "velmar events read [-o FILE] [--csv]",
         "read the event log; -o writes the file the event reader's Save writes"},
        {{"events", "clear"}, 0, {"--yes"}, EventsClear, "velmar events clear [--yes]",
         "clear the event log (asks on a terminal; --yes otherwise)"},
        {{"param", "list"}, 0, {"--json"}, ParamList, "velmar param list [--json]",
         "the parameters of the CP and B7 columns, their meaning and range"},
        {{"param", "get"}, 1, {}, ParamGet, "velmar param get NAME", "read one parameter of the terminal"},
        {{"param", "set"}, 2, {}, ParamSet, "velmar param set NAME VALUE", "write one parameter of the terminal"},
        {{"table", "check"}, 1, {"--json", "--csv"}, TableCheck, "velmar table check FILE [--csv]",
         "read and scale a gas table file, offline, and show its rows as the grid does"},
        {{"table", "upload"}, 1, {}, TableUpload, "velmar table upload FILE",
         "upload a gas table to the terminal in the window's timed steps"},
        {{"cards", "ids"}, 0, {"--cards", "--address", "--csv"}, CardsIds, "velmar cards ids [--cards N] [--address A] [--csv]",
         "read the card identifiers, one row per card"},
        {{"cards", "poll"}, 1, {"--every", "--count", "--for", "-o", "--address"}, CardsPoll,
         "velmar cards poll CARD [--every 1s] [--count N | --for 10m] [-o FILE.csv] [--address A]",
         "poll one card's value buffer; -o records as the trend's recording does"},
        {{"sensor", "search"}, 0, {"--from", "--to"}, SensorSearch, "velmar sensor search [--from A] [--to B]",
         "the first address that answers with its own identifier"},
        {{"sensor", "census"}, 0, {"--from", "--to", "--speeds", "--csv"}, SensorCensus,
         "velmar sensor census [--from A] [--to B] [--speeds 9600,19200,...] [--csv]",
         "every address that answers, with all its registers"},
        {{"sensor", "read"}, 0, {"--address"}, SensorRead, "velmar sensor read --address A",
         "read the sensor's four input registers"},
        {{"sensor", "write"}, 0, {"--address", "--id", "--speed-code", "--threshold1", "--threshold2", "--broadcast"},
         SensorWriteCmd,
         "velmar sensor write --address A [--id N [--speed-code C]] [--threshold1 X] [--threshold2 Y] [--broadcast]",
         "write the identifier and thresholds (address 0 only with --broadcast)"},
        {{"sensor", "zero"}, 0, {"--address", "--broadcast"}, SensorZero, "velmar sensor zero --address A [--broadcast]",
         "set the sensor's zero point"},
    };
    return list;
}

const char* const kUsage = "usage: velmar [--port P] [--speed N] SUBCOMMAND ... (velmar --help lists them)";

std::string GeneralHelp()
{
    std::string s =
        "velmar: the jobs of the four service programs from a command line.\n\n"
        "usage: velmar SUBCOMMAND [OPTIONS]   (options may stand before or after the words)\n\n";
    for (const Command& c : Commands()) {
        char line[200];
        // The string inside the lambda is static because its c_str() is used after the lambda has
        // returned. A line too long for the buffer is cut by snprintf, not overrun.
        std::snprintf(line, sizeof line, "  %-16s %s\n", [&] {
            static std::string w;
            w.clear();
            for (const auto& x : c.Words)
                w += (w.empty() ? "" : " ") + x;
            return w.c_str();
        }(), c.Summary);
        s += line;
    }
    s += "\nOptions for every job on a port:\n"
         "  --port P         Com1..Com8 (as the windows take them), a device (/dev/ttyUSB0, COM12),\n"
         "                   rfc2217://host:port or socket://host:port; Com1 when not given\n"
         "  --speed N        the line speed, 9600 when not given\n"
         "  --json           one JSON object per result\n"
         "  --line-log FILE  every exchange added to FILE, as the windows' --line-log\n"
         "  --trace          the line monitor's lines on stderr as the exchange runs\n"
         "  --quiet          no progress line\n\n"
         "Exit status: 0 done, 1 the device did not answer or refused, 2 bad usage or input,\n"
         "3 the port could not be opened, 4 a file could not be written, 130 stopped (Ctrl+C).\n"
         "velmar help SUBCOMMAND, or --help after it, says more.\n";
    return s;
}

std::string CommandHelp(const Command& c)
{
    std::string s = std::string("usage: ") + c.Usage + "\n" + c.Summary + ".\n";
    if (c.Run != Ports && c.Run != ParamList && c.Run != TableCheck)
        s += "Also: --port P, --speed N, --json, --line-log FILE, --trace, --quiet (velmar --help).\n";
    return s;
}

// The command the words name, or none; `prefix` tells whether they begin one.
const Command* Find(const std::vector<std::string>& words, bool& prefix)
{
    prefix = false;
    for (const Command& c : Commands()) {
        // "clock" alone is shorter than "clock get" but begins it, so prefix becomes true and Run
        // can ask for one more word. No words at all do not count as a beginning.
        if (words.size() < c.Words.size()) {
            if (!words.empty() && std::equal(words.begin(), words.end(), c.Words.begin()))
                prefix = true;
            continue;
        }
        // The size test above guarantees enough words for this comparison; those beyond the
        // entry's own are left for Run to count.
        if (std::equal(c.Words.begin(), c.Words.end(), words.begin()))
            return &c;
    }
    return nullptr;
}

}  // namespace

void RequestStop()
{
    // Only raises the flag; the job ends at its next check, after the exchange under way, and
    // closes the port in the usual order.
    stopFlag = true;
}

bool StopRequested()
{
    return stopFlag;
}

int Run(const std::vector<std::string>& argv)
{
    try {
        // Inside the try, as a mistake on the command line is thrown like any other failure.
        Args args = Parse(argv);
        if (args.Flags.count("--version")) {
            if (argv.size() != 1)
                Fail(BadUsage, "--version stands alone");
            std::printf("velmar %s\n", VELMAR_VERSION);
            return Done;
        }
        // A copy, so that a leading "help" can be dropped before the subcommand is looked up:
        // "help clock get" and "clock get --help" then come to the same.
        std::vector<std::string> words = args.Words;
        bool wantHelp = args.Flags.count("--help") > 0;
        if (!words.empty() && words[0] == "help") {
            wantHelp = true;
            words.erase(words.begin());
        }
        bool prefix = false;
        const Command* c = Find(words, prefix);
        // Answered before the checks on words and options, so help appears even beside options
        // that would not fit. "help clock", only the beginning of a subcommand, prints the general
        // text.
        if (wantHelp) {
            if (c)
                std::fputs(CommandHelp(*c).c_str(), stdout);
            else if (words.empty() || prefix)
                std::fputs(GeneralHelp().c_str(), stdout);
            else
                Fail(BadUsage, "no subcommand \"" + words[0] + "\"");
            return Done;
        }
        if (!c) {
            if (words.empty())
                Fail(BadUsage, "a subcommand is needed");
            Fail(BadUsage, prefix ? "\"" + words[0] + "\" needs one more word" : "no subcommand \"" + words[0] + "\"");
        }
        if (words.size() > c->Words.size() + size_t(c->ExtraWords))
            Fail(BadUsage, "stray word \"" + words[c->Words.size() + size_t(c->ExtraWords)] + "\"");
        // Goes through the options as named, in order, so the first one that does not fit is the
        // one reported.
        for (const std::string& given : args.Given) {
            const bool ours = std::find(c->Options.begin(), c->Options.end(), given) != c->Options.end() ||
                              (c->Run != Ports && c->Run != ParamList && c->Run != TableCheck && std::find(kPortOptions.begin(), kPortOptions.end(), given) != kPortOptions.end());
            if (!ours)
                Fail(BadUsage, given + " does not go with " + c->Usage);
        }
        args.Words = words;
        // The Ports dialog's saved choices, as the windows read them at start.
        for (const std::string& problem : LoadPortChoices(ToolSettingsPath()))
            std::fprintf(stderr, "velmar: %s\n", problem.c_str());
        // Lives inside the try block, so on a failure its destructor has sent the closing write,
        // closed the port and wiped the progress line before the handler prints the reason.
        Job job(args);
        return c->Run(job);
    } catch (const Failure& f) {
        if (!f.Reason.empty())
            std::fprintf(stderr, "velmar: %s\n", f.Reason.c_str());
        // Failures of the device, the port or a file say only their reason; the usage line is for
        // mistakes on the command line.
        if (f.Status == BadUsage && f.Usage)
            std::fprintf(stderr, "%s\n", kUsage);
        return f.Status;
    }
}

}  // namespace velmar
