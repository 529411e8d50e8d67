// The velmar program against the simulated devices on pseudo-terminals, run
// as a script runs it: its exit status, its output, and the bytes the
// device received.
#include "modbus_frames.h"
#include "velmar_run.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "cards_sim.h"
#include "event_log.h"
#include "line.h"
#include "sensor_fixtures.h"
#include "sensor_sim.h"
#include "terminal_params.h"
#include "terminal_sim.h"
#include "tick_record.h"
#include "upload.h"

namespace {

// --- frames, worked out apart from the code under test (Read and Write: sensor_fixtures.h) ---

std::string Probe(int a) { return Request(a, 4, 0, 1); }
// Both ends are included, so Probes(4, 5) is two requests. Each request is 8 bytes, which is why
// the tests wait for 16 bytes here and for 48 after Probes(0, 5).
std::string Probes(int from, int to)
{
    std::string s;
    for (int a = from; a <= to; ++a)
        s += Probe(a);
    return s;
}

// Binary mode keeps "\r\n" as it is in the file, which the tests on saved logs and recordings
// compare byte for byte. A file that cannot be opened gives an empty string, so its absence shows
// up in the comparison that follows.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A failed stat of whatever kind counts as absent, so a missing folder on the way gives false as
// well.
bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The keys of a one-line JSON object, in order (our output has no nesting).
std::vector<std::string> JsonKeys(const std::string& line)
{
    std::vector<std::string> keys;
    // A key is taken only right after "{" or "," and right before ":", with no spaces between. A
    // quote inside a JSON string value is escaped, so text within a value does not pass for a key.
    // Names with capitals would be passed over.
    static const std::regex key(R"re([{,]"([a-z_0-9]+)":)re");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), key); it != std::sregex_iterator(); ++it)
        keys.push_back((*it)[1]);
    return keys;
}

// The JSON fields docs/command-line.md gives for a job: the backticked names
// in the second cell of the row whose first cell names the job.
std::vector<std::string> DocumentedFields(const std::string& job)
{
    // The table is read from the source tree, so the test holds the program to the page as it
    // stands there. If the page cannot be opened the loop never runs and the result is empty,
    // which the callers refuse before comparing anything.
    std::ifstream in(std::string(VELMAR_SOURCE_DIR) + "/docs/command-line.md");
    std::string line;
    static const std::regex name("`([a-z_0-9]+)`");
    while (std::getline(in, line)) {
        // rfind with position 0 can match only at the start, so this is a "begins with" test: only
        // table rows whose first cell opens with a backtick go on.
        if (line.rfind("| `", 0) != 0)
            continue;
        // The search starts past the row's leading "| ", so the first hit is the border between
        // the first and second cells. In "| `ports` | `port`" it is found at 9, and the text after
        // it starts at 9 + 3 = 12.
        const size_t second = line.find(" | ", 2);
        if (second == std::string::npos)
            continue;
        const std::string first = line.substr(0, second);
        // The backticks are part of what is looked for, so a job must be named whole: "events"
        // does not match a cell that says `events read`. The first row that matches decides.
        if (first.find("`" + job + "`") == std::string::npos)
            continue;
        std::vector<std::string> fields;
        const std::string rest = line.substr(second + 3);
        for (auto it = std::sregex_iterator(rest.begin(), rest.end(), name); it != std::sregex_iterator(); ++it)
            fields.push_back((*it)[1]);
        return fields;
    }
    // No row names the job. The callers assert that the list is not empty, so an undocumented job
    // fails there with its name in the trace.
    return {};
}

// A newline at the very end adds no empty line: "a\nb\n" gives two, and empty text gives none, so
// the tests can count rows by size. Only "\n" is cut off; in a file with "\r\n" endings each line
// keeps its "\r".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string l;
    while (std::getline(s, l))
        out.push_back(l);
    return out;
}

// A job's environment: the device on Com1, no saved port choices of the user's.
class VelmarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the X's, so the template has to be a writable array
        // and not a pointer to a literal. Each test gets a folder of its own.
        char tmpl[] = "/tmp/velmar-cli-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // Com1 leads to the simulator's pseudo-terminal. Both places where a user's settings could be
    // found point to the test's own folder, so port choices saved on the machine that runs the
    // tests cannot change a result.
    Env EnvFor(devsim::Simulator& sim) const
    {
        return {{"IO6_COM1", sim.Path()}, {"XDG_CONFIG_HOME", dir}, {"HOME", dir}};
    }
    // The during callback is handed on to RunVelmar. The tests use it to act while the program is
    // at work: they wait until the device has received a number of bytes, then signal the pid or
    // take the line away.
    VelmarResult Run(devsim::Simulator& sim, std::vector<std::string> args, const std::function<void(pid_t)>& during = {})
    {
        return RunVelmar(args, EnvFor(sim), during);
    }

    // The scratch folder serves as home and settings folder of the program under test and holds
    // the files the jobs write. TearDown deletes it with all its contents.
    std::string dir;
};

// One simulated sensor at address 5, which lives for the whole test. What one run writes is
// therefore still there for the next run in the same test, and later steps build on it.
class SensorJobs : public VelmarTest {
protected:
    SensorJobs() : sim(std::make_unique<devsim::Sensor>(Sample(5))) {}
    devsim::Sensor& Sensor() { return sim.As<devsim::Sensor>(); }
    // Returns everything received since the last ClearLog, not just the awaited number, so surplus
    // requests show up in a comparison too. Runs add up: after two reads the log holds both. If
    // the wait of 2 seconds ends short, the comparison fails and shows what did arrive.
    std::string Line(size_t atLeast)
    {
        sim.Line().WaitReceived(atLeast, 2000);
        return sim.Line().ReceivedBytes();
    }
    devsim::Simulator sim;
};

// --- the sensor ---------------------------------------------------------------------------

TEST_F(SensorJobs, ReadSaysEveryFieldAsTextAndAsJson)
{
    VelmarResult r = Run(sim, {"sensor", "read", "--address", "5"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "address 5: ID 5, speed code 16 (19200), gas 2 Пропан, status 10100101, concentration -10, "
                     "thresholds 30 and 200\n");
    r = Run(sim, {"--json", "sensor", "read", "--address", "5"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    ASSERT_EQ(Lines(r.Out).size(), 1u);
    EXPECT_EQ(JsonKeys(r.Out), (std::vector<std::string>{"time", "address", "bytes", "id", "speed_code", "line_speed",
                                                         "speed", "gas_code", "gas", "status", "concentration",
                                                         "threshold1", "threshold2"}));
    // The time is that of the run, so only its form can be checked: milliseconds and an offset
    // from UTC are required.
    EXPECT_TRUE(std::regex_search(r.Out, std::regex(R"re("time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d")re")))
        << r.Out;
    // The reply is 13 bytes long: address, function and byte count, then four registers of 2
    // bytes, then the CRC of 2, so 3 + 8 + 2. The two speeds differ on purpose: line_speed is what
    // the port runs at, while speed is what the sensor's own code 16 stands for.
    EXPECT_NE(r.Out.find(R"("address":5,"bytes":13,"id":5,"speed_code":16,"line_speed":9600,"speed":"19200",)"
                         R"("gas_code":2,"gas":"Пропан","status":"10100101","concentration":-10,"threshold1":30,)"
                         R"("threshold2":200})"),
              std::string::npos)
        << r.Out;
    // Two runs at 8 bytes each: a read is a single request, with no probe before it, and the
    // output format changes nothing on the line.
    EXPECT_EQ(Hex(Line(16)), Hex(Read(5) + Read(5)));
}

// Options stand before or after the words: the same job either way.
TEST_F(SensorJobs, TheJsonFieldsAreTheDocumentedOnes)
{
    // The jobs share one sensor, so their order counts. The write changes only a threshold and
    // leaves the sensor at address 5, where the jobs after it still look for it.
    const struct {
        const char* Job;
        std::vector<std::string> Args;
    } jobs[] = {
        {"sensor read", {"sensor", "read", "--address", "5"}},
        {"sensor census", {"sensor", "census", "--from", "5", "--to", "5"}},
        {"sensor write", {"sensor", "write", "--address", "5", "--threshold1", "3"}},
        {"sensor zero", {"sensor", "zero", "--address", "5"}},
        {"sensor search", {"sensor", "search", "--from", "5"}},
        {"ports", {"ports"}},
    };
    for (const auto& j : jobs) {
        SCOPED_TRACE(j.Job);
        std::vector<std::string> args = j.Args;
        args.push_back("--json");
        const VelmarResult r = Run(sim, args);
        ASSERT_EQ(r.Status, 0) << r.Err;
        const std::vector<std::string> documented = DocumentedFields(j.Job);
        // This has to stop the test before the ports case below takes the first three names with
        // begin() + 3, which an empty list does not have.
        ASSERT_FALSE(documented.empty());
        const auto lines = Lines(r.Out);
        // ports: Com1..Com8 as documented, then one "present" per device.
        for (size_t i = 0; i < lines.size() && (j.Job != std::string("ports") || i < 8); ++i)
            EXPECT_EQ(JsonKeys(lines[i]), j.Job == std::string("ports")
                                              ? std::vector<std::string>(documented.begin(), documented.begin() + 3)
                                              : documented)
                << lines[i];
    }
}

// Com1 is not set in these two environments, so --port is the only way to the simulator. A run
// that lost the option because of its place would not reach the sensor. The second run also covers
// the "--address=5" spelling.
TEST_F(SensorJobs, OptionsMayStandAnywhere)
{
    const VelmarResult before = RunVelmar({"--port", sim.Path(), "sensor", "read", "--address", "5"}, {{"HOME", dir}});
    const VelmarResult after = RunVelmar({"sensor", "read", "--address=5", "--port", sim.Path()}, {{"HOME", dir}});
    EXPECT_EQ(before.Status, 0) << before.Err;
    EXPECT_EQ(before.Out, after.Out);
    EXPECT_EQ(Hex(Line(16)), Hex(Read(5) + Read(5)));
}

// Com2 leads where the windows' Ports dialog saved it, unless IO6_COM2 says otherwise.
TEST_F(SensorJobs, ComNTakesTheSavedChoiceOfTheWindowsUnderIo6ComN)
{
    ::mkdir((dir + "/Velmar").c_str(), 0700);
    // Com2 holds a usable choice and Com3 one with a space in its host name. The bad entry must
    // only be reported and left out: the job on Com2 still runs and ends with 0.
    std::ofstream(dir + "/Velmar/velmar-tools.ini") << "[Ports]\nCom2=" << sim.Path() << "\nCom3=\"rfc2217://a b:1\"\n";
    VelmarResult r = RunVelmar({"sensor", "read", "--address", "5", "--port", "Com2"}, {{"XDG_CONFIG_HOME", dir}});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Err.find("Com3: the stored choice is left out"), std::string::npos) << r.Err;
    // The saved choice for Com2 has just been seen to work, so status 3 with the missing device's
    // name shows that IO6_COM2 wins over the file. The lower-case "com2" shows that the name is
    // taken in either case.
    r = RunVelmar({"sensor", "read", "--address", "5", "--port", "com2"},
                  {{"XDG_CONFIG_HOME", dir}, {"IO6_COM2", "/dev/velmar-no-such-port"}});
    EXPECT_EQ(r.Status, 3);
    EXPECT_NE(r.Err.find("/dev/velmar-no-such-port"), std::string::npos) << r.Err;
}

// Address 0 lies within the range of --address but is refused by a rule of its own, which depends
// on the job. An identifier shares its register with the speed code, and a broadcast cannot read
// the present code, so there --speed-code must be given. "31.02.2027" has the right form and fails
// as a date; "1.1.27" fails on its form.
TEST_F(SensorJobs, BadUsageIsRefusedWithTheReasonAndNothingGoesOnTheLine)
{
    const struct {
        std::vector<std::string> Args;
        const char* Reason;
    } cases[] = {
        {{"sensor", "read", "--adress", "5"}, "unknown option --adress"},
        {{"sensor", "read", "--address", "5", "now"}, "stray word \"now\""},
        {{"sensor", "read"}, "--address is needed"},
        {{"sensor"}, "\"sensor\" needs one more word"},
        {{}, "a subcommand is needed"},
        {{"sensr", "read"}, "no subcommand \"sensr\""},
        {{"sensor", "read", "--address", "0"}, "--address 0 is the broadcast: no sensor answers there"},
        {{"sensor", "zero", "--address", "0"}, "give --broadcast"},
        {{"sensor", "read", "--address", "248"}, "--address: 248 is out of range (0..247)"},
        {{"sensor", "read", "--address", "5x"}, "--address: \"5x\" is not a whole number"},
        {{"sensor", "write", "--address", "5", "--threshold1", "256"}, "--threshold1: 256 is out of range (0..255)"},
        {{"sensor", "write", "--address", "5", "--id", "0"}, "--id: 0 is out of range (1..247)"},
        {{"sensor", "write", "--address", "5", "--id", "6", "--speed-code", "3"}, "3 is no speed code"},
        {{"sensor", "write", "--address", "5"}, "nothing to write"},
        {{"sensor", "write", "--address", "0", "--broadcast", "--id", "9"}, "needs --speed-code"},
        {{"sensor", "read", "--address", "5", "--cards", "2"}, "--cards does not go with velmar sensor read"},
        {{"sensor", "read", "--address", "5", "--speed", "fast"}, "--speed: \"fast\" is not a whole number"},
        {{"sensor", "search", "--from", "9", "--to", "3"}, "--from is above --to"},
        {{"events", "clear"}, "give --yes"},
        {{"clock", "set", "31.02.2027 10:00:00"}, "is no date"},
        {{"clock", "set", "1.1.27"}, "is not \"DD.MM.YYYY hh:mm:ss\""},
        {{"cards", "poll", "9"}, "card: 9 is out of range (1..8)"},
        {{"cards", "poll", "2", "--every", "soon"}, "--every: \"soon\" is no duration"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.Args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const VelmarResult r = Run(sim, c.Args);
        EXPECT_EQ(r.Status, 2);
        // Only a part of the message is compared, so the wording around the reason may change
        // while the reason itself stays fixed.
        EXPECT_NE(r.Err.find(c.Reason), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find("usage: velmar"), std::string::npos) << r.Err;
        // The reason and the usage belong on stderr. A script that reads stdout gets nothing from
        // a refused command, not even a header.
        EXPECT_TRUE(r.Out.empty()) << r.Out;
    }
    // One check stands for all the runs above: the log is never cleared in between, so a single
    // byte sent by a refused command would fail it. The 200 ms leave time for a late byte.
    EXPECT_FALSE(sim.Line().WaitReceived(1, 200));
}

// Asking for help outranks the checks on the arguments: "sensor write --help" lacks its --address
// and still ends with 0. The usage goes to stdout here, while a refused command gets it on stderr.
TEST_F(SensorJobs, HelpAnywhereSaysTheUsageAndTouchesNoPort)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"help", "sensor", "write"}, {"sensor", "write", "--help"}, {"-h", "sensor", "write"}}) {
        const VelmarResult r = Run(sim, args);
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(r.Out.rfind("usage: velmar sensor write --address A", 0), 0u) << r.Out;
    }
    const VelmarResult all = Run(sim, {"--help"});
    EXPECT_EQ(all.Status, 0);
    for (const char* job : {"ports", "probe", "clock get", "clock set", "events read", "cards poll", "sensor census"})
        EXPECT_NE(all.Out.find(job), std::string::npos) << job;
    EXPECT_FALSE(sim.Line().WaitReceived(1, 100));
}

// The thresholds must go first because the identifier write moves the sensor: from then on it
// answers at 9, and a threshold sent to 5 would get no answer.
TEST_F(SensorJobs, WriteSendsTheThresholdsThenTheIdentifierWithTheSpeedCodeJustRead)
{
    VelmarResult r = Run(sim, {"sensor", "write", "--address", "5", "--id", "9", "--threshold1", "33",
                               "--threshold2", "44"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "threshold1 33: accepted by address 5\nthreshold2 44: accepted by address 5\n"
                     "id 9: accepted by address 5\n");
    // The identifier and the speed code go out in one register, the identifier in the high byte: 9
    // * 256 + 16 = 2320, or 0x0910. With no --speed-code given, the job first reads the present
    // code 16 so that the write does not alter the speed.
    std::string sent = Read(5) + Write(5, 5, 33) + Write(5, 6, 44) + Write(5, 0, 9 * 256 + 16);
    EXPECT_EQ(Hex(Line(sent.size())), Hex(sent));
    EXPECT_EQ(Sensor().State().Address, 9);
    EXPECT_EQ(Sensor().State().Threshold2, 44);

    // A speed code given is written as it stands, with no read before.
    sim.Line().ClearLog();
    // The sensor now lives at 9, so it is addressed there and given back its 5. The value is 5 *
    // 256 + 8 = 1288. The log was cleared before this, so the 8 bytes are this run's only request.
    r = Run(sim, {"sensor", "write", "--address", "9", "--id", "5", "--speed-code", "8"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Hex(Line(8)), Hex(Write(9, 0, 5 * 256 + 8)));

    // Zero at the sensor's address.
    r = Run(sim, {"sensor", "zero", "--address", "5", "--json"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(JsonKeys(r.Out), (std::vector<std::string>{"time", "address", "write", "result"}));
    EXPECT_NE(r.Out.find(R"("address":5,"write":"zero","result":"accepted"})"), std::string::npos) << r.Out;
    // The sensor counts its zero settings, so this also catches a command sent twice.
    EXPECT_EQ(Sensor().State().ZeroSets, 1);
}

TEST_F(SensorJobs, ARefusedOrUnansweredWriteEndsWithStatus1AndItsReason)
{
    // Exception 3 is Modbus's "illegal data value", which the program must put into words as a
    // refused value. A fault stays set until the next SetFault, so each case below sets or clears
    // its own.
    Sensor().SetFault({devsim::SensorFault::Exception, 3, 6});
    VelmarResult r = Run(sim, {"sensor", "write", "--address", "5", "--threshold1", "33"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("threshold1 33: address 5 did not take the write (it refused the value)"), std::string::npos)
        << r.Err;
    Sensor().SetFault({});
    // Nobody lives at address 6, and the fault has been cleared, so this is plain silence. The
    // message must tell it apart from a refusal, although the status is 1 for both.
    r = Run(sim, {"sensor", "zero", "--address", "6"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("zero: address 6 did not take the write (no answer)"), std::string::npos) << r.Err;
    r = Run(sim, {"sensor", "read", "--address", "6"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("no answer from address 6"), std::string::npos) << r.Err;
    Sensor().SetFault({devsim::SensorFault::Exception, 2, 4});
    r = Run(sim, {"sensor", "read", "--address", "5"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("address 5 refused the request (Modbus exception 2)"), std::string::npos) << r.Err;
    // The reply breaks off after 9 of its 13 bytes. The message gives the number received, which
    // sets a damaged reply apart from silence and from a refusal.
    Sensor().SetFault({devsim::SensorFault::Short, 9, 4});
    r = Run(sim, {"sensor", "read", "--address", "5"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("address 5 gave a damaged reply (9 bytes)"), std::string::npos) << r.Err;
}

// Address 0 reaches every sensor on the line and none answers: only with
// --broadcast, and then said as such.
TEST_F(SensorJobs, ABroadcastGoesOutOnlyWhenAskedForAndIsNotTakenForAFailure)
{
    VelmarResult r = Run(sim, {"sensor", "write", "--address", "0", "--threshold1", "12"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_FALSE(sim.Line().WaitReceived(1, 100));
    // The same command with --broadcast goes through. Silence is the expected outcome here, so the
    // status is 0 and the text speaks of "sent" instead of "accepted".
    r = Run(sim, {"sensor", "write", "--address", "0", "--threshold1", "12", "--broadcast"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "threshold1 12: sent to every sensor on the line (address 0); no answer is expected\n");
    r = Run(sim, {"sensor", "zero", "--address", "0", "--broadcast", "--json"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find(R"("address":0,"write":"zero","result":"broadcast"})"), std::string::npos) << r.Out;
    // Two writes of 8 bytes and nothing else: the refused first run left no trace. The sensor's
    // own state, checked next, shows that the broadcasts took effect although no answer came.
    EXPECT_EQ(Hex(Line(16)), Hex(Write(0, 5, 12) + Write(0, 1, 1)));
    EXPECT_EQ(Sensor().State().Threshold1, 12);
    EXPECT_EQ(Sensor().State().ZeroSets, 1);
}

// A search ends at the first answer. Without a range it starts at address 0, so reaching the
// sensor at 5 takes six probes, 6 * 8 = 48 bytes. With --from 4 --to 9 it sends two and leaves 6
// to 9 alone.
TEST_F(SensorJobs, SearchProbesAsTheWindowDoesAndTakesARange)
{
    VelmarResult r = Run(sim, {"sensor", "search"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "found: address 5\n");
    EXPECT_EQ(Hex(Line(48)), Hex(Probes(0, 5)));
    sim.Line().ClearLog();
    r = Run(sim, {"sensor", "search", "--from", "4", "--to", "9", "--json"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(JsonKeys(r.Out), (std::vector<std::string>{"time", "address"}));
    EXPECT_EQ(Hex(Line(16)), Hex(Probes(4, 5)));
    sim.Line().ClearLog();
    // With nobody in the range the search runs to its end, both ends included, and finding nothing
    // is status 1, so a script can tell the two outcomes apart without reading the output.
    r = Run(sim, {"sensor", "search", "--from", "6", "--to", "7"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("no sensor answered at addresses 6 to 7"), std::string::npos) << r.Err;
    EXPECT_EQ(Hex(Line(16)), Hex(Probes(6, 7)));
}

// Unlike a search, a census goes on after an answer: all four addresses from 3 to 6 are read, 4 *
// 8 = 32 bytes, though only 5 answers. The silent ones give no row, so the CSV is a header and one
// line.
TEST_F(SensorJobs, CensusReadsEveryAddressOnceAndListsWhoAnswered)
{
    VelmarResult r = Run(sim, {"sensor", "census", "--from", "3", "--to", "6", "--csv"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    const auto lines = Lines(r.Out);
    ASSERT_EQ(lines.size(), 2u) << r.Out;
    EXPECT_EQ(lines[0], "time,address,bytes,id,speed_code,line_speed,speed,gas_code,gas,status,concentration,"
                        "threshold1,threshold2");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"re([-0-9T:.+]+,5,13,5,16,9600,19200,2,Пропан,10100101,-10,30,200)re")))
        << lines[1];
    EXPECT_EQ(Hex(Line(32)), Hex(Read(3) + Read(4) + Read(5) + Read(6)));
    // At a second speed the sensor (at 9600 on its pseudo-terminal) answers again.
    sim.Line().ClearLog();
    // A pseudo-terminal carries bytes whatever speed is set, so the one sensor answers in both
    // passes. That gives two rows for the same address, told apart by line_speed.
    r = Run(sim, {"sensor", "census", "--from", "5", "--to", "5", "--speeds", "9600,19200", "--json"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    ASSERT_EQ(Lines(r.Out).size(), 2u) << r.Out;
    EXPECT_NE(Lines(r.Out)[1].find(R"("line_speed":19200)"), std::string::npos) << r.Out;
    // Nobody there.
    r = Run(sim, {"sensor", "census", "--from", "6", "--to", "6"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("no sensor answered at addresses 6 to 6"), std::string::npos);
}

TEST_F(SensorJobs, CtrlCInACensusStopsItWith130AndReleasesThePort)
{
    // With a silent sensor each request has to wait out its time, so the census is sure to be
    // still at work when the signal comes.
    Sensor().SetFault({devsim::SensorFault::Silent});
    const auto t0 = std::chrono::steady_clock::now();
    const VelmarResult r = Run(sim, {"sensor", "census", "--csv"}, [&](pid_t pid) {
        // Waits for three requests of 8 bytes, so the signal arrives in the middle of the census
        // and not while the program is starting up.
        sim.Line().WaitReceived(3 * 8, 10000);
        ::kill(pid, SIGINT);
    });
    EXPECT_EQ(r.Status, 130) << r.Err;
    // The limit is loose on purpose. It only has to show that the stop comes with the exchange in
    // flight and does not wait for the addresses still to come.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
    // Even with --csv the output is empty: the header is held back until there is a row to go
    // under it.
    EXPECT_TRUE(r.Out.empty()) << r.Out;
    // The port is free again at once.
    Sensor().SetFault({});
    const VelmarResult again = Run(sim, {"sensor", "read", "--address", "5"});
    EXPECT_EQ(again.Status, 0) << again.Err;
}

// The port opened well and was lost later, so the status is 1 and not 3, which is kept for a port
// that does not open. Two requests are awaited first to be sure the job is past the opening.
TEST_F(SensorJobs, APortThatGoesAwayMidCensusEndsWith1AndSaysSo)
{
    Sensor().SetFault({devsim::SensorFault::Silent});
    const VelmarResult r = Run(sim, {"sensor", "census"}, [&](pid_t) {
        sim.Line().WaitReceived(2 * 8, 10000);
        sim.Line().Vanish();
    });
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("port lost"), std::string::npos) << r.Err;
}

TEST_F(SensorJobs, APortThatDoesNotOpenEndsWith3AndTheWindowsReason)
{
    VelmarResult r = RunVelmar({"sensor", "read", "--address", "5", "--port", "/dev/velmar-no-such-port"}, {{"HOME", dir}});
    EXPECT_EQ(r.Status, 3);
    EXPECT_NE(r.Err.find("/dev/velmar-no-such-port: No such file or directory"), std::string::npos) << r.Err;
    // Held by another program.
    io6::TComLink holder(io6::SensorLinkProfile);
    ASSERT_TRUE(holder.OpenTarget(sim.Path(), 2048, 2048, 9600)) << holder.LastError();
    r = Run(sim, {"sensor", "read", "--address", "5"});
    EXPECT_EQ(r.Status, 3);
    EXPECT_NE(r.Err.find("in use"), std::string::npos) << r.Err;
    // The port must be free before the next case. With the holder still on it, the run could also
    // fail on the port, and status 4 would no longer show that the log file is checked first.
    holder.CloseCom();
    // An --line-log that cannot be written ends the job before the port is touched.
    r = Run(sim, {"sensor", "read", "--address", "5", "--line-log", dir + "/no/such/folder/line.log"});
    EXPECT_EQ(r.Status, 4);
    EXPECT_NE(r.Err.find("--line-log"), std::string::npos) << r.Err;
    EXPECT_FALSE(sim.Line().WaitReceived(1, 100));
}

TEST_F(SensorJobs, TheLineLogAndTheTraceSayEachExchange)
{
    const std::string log = dir + "/line.log";
    const VelmarResult r = Run(sim, {"sensor", "read", "--address", "5", "--line-log", log, "--trace"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("pkl_set"), std::string::npos) << text;
    // This is the request as it went out: address 5, function 4, first register 0, four registers.
    // The CRC is left out of the comparison.
    EXPECT_NE(text.find("05 04 00 00 00 04"), std::string::npos) << text;
    EXPECT_NE(text.find("sensor: ID 5, speed code 16 (19200)"), std::string::npos) << text;
    // The trace goes to stderr, so stdout keeps the job's result alone even with --trace.
    EXPECT_NE(r.Err.find("read the sensor"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("sensor: ID 5"), std::string::npos) << r.Err;
}

// --- the terminal ---------------------------------------------------------------------------

io6::EventRecord Rec(std::array<uint8_t, 12> b)
{
    io6::EventRecord r;
    r.Bytes = b;
    return r;
}
const io6::EventRecord KindA = Rec({0x07, 0x05, 0x09, 0x01, 0x25, 0x12, 0x23, 0x00, 0x03, 0x00, 0xF4, 0x01});
const io6::EventRecord KindD = Rec({0x45, 0x30, 0x12, 0x01, 0x25, 0x12, 0x23, 0x01, 0x07, 0x02, 0x23, 0x10});

// One simulated terminal for the whole test. Its clock, event log and parameters last from run to
// run, and the tests rely on that when one run sets what the next one reads.
class TerminalJobs : public VelmarTest {
protected:
    TerminalJobs() : sim(std::make_unique<devsim::Terminal>()) {}
    devsim::Terminal& Term() { return sim.As<devsim::Terminal>(); }
    std::string Line(size_t atLeast)
    {
        sim.Line().WaitReceived(atLeast, 3000);
        return sim.Line().ReceivedBytes();
    }
    devsim::Simulator sim;
};

TEST_F(TerminalJobs, ProbeClockAndCount)
{
    VelmarResult r = Run(sim, {"probe"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "terminal answers\n");

    r = Run(sim, {"clock", "set", "05.03.2027 14:07:09"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "clock set to 05.03.2027 14:07:09\n");
    // The clock travels with the seconds first, two decimal digits to a byte: 14 hours goes as
    // 0x14, not 0x0E, and the year 2027 as 0x27.
    const io6::ClockRecord set = Term().LastSetClock();
    EXPECT_EQ(std::vector<int>(set.begin(), set.end()), (std::vector<int>{0x09, 0x07, 0x14, 1, 0x05, 0x03, 0x27}));

    r = Run(sim, {"clock", "get", "--json"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(JsonKeys(r.Out), (std::vector<std::string>{"time", "clock", "shown"}));
    // The seconds are left out of the comparison. The clock was set to 9 seconds past the minute,
    // so the runs in between have 51 seconds before the minute would change.
    EXPECT_NE(r.Out.find(R"("clock":"05.03.2027 14:07:)"), std::string::npos) << r.Out;

    Term().SetEvents({KindA, KindD});
    r = Run(sim, {"events", "count"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "2\n");
    // Each run opens with the probe "t", and its own request follows: "i" with the seven clock
    // bytes, "u" to read the clock, "q" to count the events. The first run is the probe alone.
    EXPECT_EQ(Line(1), std::string("t") + "ti" + std::string(set.begin(), set.end()) + "tu" + "tq");
}

TEST_F(TerminalJobs, AnotherDeviceOrNoneAnsweringTheProbeEndsWith1)
{
    // The device does answer, but with "A", which is 0x41. An answer that does not begin with 0x7D
    // means that some other device is on the line, so the job must not go on to its request.
    Term().SetProbeReply("A");
    const VelmarResult r = Run(sim, {"events", "count"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("the answer begins with 0x41, not 0x7D"), std::string::npos) << r.Err;
    EXPECT_EQ(Line(1), "t");  // nothing after the failed probe
}

TEST_F(TerminalJobs, EventsReadWritesTheFileTheWindowsSaveWrites)
{
    Term().SetEvents({KindA, KindD});
    const std::string file = dir + "/info_event1.txt";
    VelmarResult r = Run(sim, {"events", "read", "-o", file});
    EXPECT_EQ(r.Status, 0) << r.Err;
    // The file and the screen carry the same rows in two forms. The file opens with the rule and
    // has a tab before each row and "\r\n" after it; stdout has neither rule nor leading tab, and
    // a plain "\n".
    EXPECT_EQ(ReadFile(file), "------------------------\r\n"
                              "\t 1\t25.12.23-09.05.07\t A\t3\t500\r\n"
                              "\t 2\t25.12.23-12.30.45\t D\t2   7\t -4061\r\n");
    EXPECT_EQ(r.Out, " 1\t25.12.23-09.05.07\t A\t3\t500\n 2\t25.12.23-12.30.45\t D\t2   7\t -4061\n");
    // Probe, count, then the dump: the number of events is asked for before the records are.
    EXPECT_EQ(Line(3), "tqe");
    r = Run(sim, {"events", "read", "--json"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    ASSERT_EQ(Lines(r.Out).size(), 2u);
    EXPECT_EQ(JsonKeys(Lines(r.Out)[1]), (std::vector<std::string>{"n", "time", "kind", "id", "value"}));
    // The blanks inside the id are kept, while the padding before the value is dropped: " -4061"
    // on the screen is "-4061" here, and it stays a string.
    EXPECT_EQ(Lines(r.Out)[1], R"({"n":2,"time":"25.12.23-12.30.45","kind":"D","id":"2   7","value":"-4061"})");
    // A file that cannot be written: status 4, and nothing left under its name.
    r = Run(sim, {"events", "read", "-o", dir + "/no/such/folder/x.txt"});
    EXPECT_EQ(r.Status, 4);
    EXPECT_NE(r.Err.find("no/such/folder/x.txt"), std::string::npos) << r.Err;
}

TEST_F(TerminalJobs, CtrlCInTheMiddleOfADumpLeavesNoFileAndEndsWith130)
{
    // Forty records of 12 bytes make 480, so a stall after 100 bytes falls well inside the dump.
    // It lasts 3 seconds, which leaves ample time for a signal sent 30 ms after the request.
    Term().SetEvents(devsim::SampleLog(40));
    // The dump stalls after 100 bytes: Ctrl+C comes while it is on its way.
    sim.Line().SetFault({devsim::FaultKind::Split, 100, 3000});
    const std::string file = dir + "/info_event2.txt";
    const VelmarResult r = Run(sim, {"events", "read", "-o", file}, [&](pid_t pid) {
        sim.Line().WaitReceived(3, 5000);  // 't', 'q', 'e'
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ::kill(pid, SIGINT);
    });
    EXPECT_EQ(r.Status, 130) << r.Err;
    // A file under the name given with -o has to be a whole dump. Part of one could not be told
    // from a short log, so a stopped job leaves none.
    EXPECT_FALSE(Exists(file));
}

TEST_F(TerminalJobs, ClearAsksOrWantsYes)
{
    Term().SetEvents({KindA});
    // There is no terminal to ask on here, so the job refuses with status 2 before it touches the
    // port: not even the probe goes out, and the event is still there.
    VelmarResult r = Run(sim, {"events", "clear"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_FALSE(sim.Line().WaitReceived(1, 100));
    EXPECT_EQ(Term().Events().size(), 1u);
    r = Run(sim, {"events", "clear", "--yes"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Line(2), "tr");
    EXPECT_TRUE(Term().Events().empty());
}

// On a terminal, clear asks; only "y" clears.
TEST_F(TerminalJobs, ClearAsksOnATerminal)
{
    // The log is filled once, before the loop, so "n" has to come first: it must leave the event
    // in place for "y" to clear.
    Term().SetEvents({KindA});
    for (const char* answer : {"n\n", "y\n"}) {
        int master = -1, slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        // The child takes the slave side as its stdin, stdout and stderr, so the program sees a
        // real terminal. If exec fails it leaves through _exit, so no second copy of the test
        // runner goes on from here.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("IO6_COM1", sim.Path().c_str(), 1);
            ::setenv("HOME", dir.c_str(), 1);
            ::dup2(slave, 0);
            ::dup2(slave, 1);
            ::dup2(slave, 2);
            ::close(master);
            ::execl(VELMAR_EXE, VELMAR_EXE, "events", "clear", nullptr);
            ::_exit(127);
        }
        ::close(slave);
        std::string seen;
        char buf[256];
        // The question may arrive in pieces, so reading goes on until its end is seen. If the
        // program quits early the read fails and ends the loop; that works only because the parent
        // has closed its own copy of the slave side.
        while (seen.find("[y/N]") == std::string::npos) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            seen.append(buf, size_t(n));
        }
        EXPECT_NE(seen.find("Clear the terminal's event log? [y/N]"), std::string::npos) << seen;
        ASSERT_EQ(::write(master, answer, 2), 2);
        // Takes in what the program still prints until it closes its side of the terminal, which
        // makes the read fail. Only then is its status collected.
        while (::read(master, buf, sizeof buf) > 0) {
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(master);
        // A "no" is status 2, the same as a clear without --yes, so a caller can see that nothing
        // was cleared.
        EXPECT_EQ(WEXITSTATUS(status), answer[0] == 'y' ? 0 : 2) << answer;
        EXPECT_EQ(Term().Events().size(), answer[0] == 'y' ? 0u : 1u) << answer;
    }
}

TEST_F(TerminalJobs, APortThatGoesAwayMidDumpEndsWith1AndLeavesNoFile)
{
    Term().SetEvents(devsim::SampleLog(40));
    // The same stall as in the Ctrl+C test, but here the line itself goes away during it. This
    // ends with 1 as a failed exchange, not with 130, and again no partial file may remain.
    sim.Line().SetFault({devsim::FaultKind::Split, 100, 3000});
    const std::string file = dir + "/info_event4.txt";
    const VelmarResult r = Run(sim, {"events", "read", "-o", file}, [&](pid_t) {
        sim.Line().WaitReceived(3, 5000);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        sim.Line().Vanish();
    });
    EXPECT_EQ(r.Status, 1);
    EXPECT_FALSE(Exists(file));
    EXPECT_FALSE(r.Err.empty());
}

TEST_F(TerminalJobs, PortsSaysWhereEachComLeads)
{
    const VelmarResult r = Run(sim, {"ports", "--json"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    const auto lines = Lines(r.Out);
    // The first eight lines are Com1 to Com8. Devices found on the machine may follow them, and
    // their number differs from one machine to the next, so only the lower limit is fixed.
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(JsonKeys(lines[0]), (std::vector<std::string>{"port", "device", "leads_to"}));
    EXPECT_NE(lines[0].find("\"port\":\"Com1\",\"device\":\"" + sim.Path() + "\""), std::string::npos) << lines[0];
    EXPECT_EQ(Run(sim, {"ports", "--port", "Com2"}).Status, 2);  // it opens none
}

// Each job's JSON has exactly the fields its documentation lists, in that order.
TEST_F(TerminalJobs, TheJsonFieldsAreTheDocumentedOnes)
{
    // One event is enough to give "events read" a line to check. The clear stands last in the list
    // because it empties the log that the count and the read before it use.
    Term().SetEvents({KindA});
    const std::string table = dir + "/kr_info_1.txt";
    std::ofstream(table, std::ios::binary) << "1\tA\tu\t100\t10\t20\t50\t\r\n";
    const struct {
        const char* Job;
        std::vector<std::string> Args;
    } jobs[] = {
        {"probe", {"probe"}},
        {"clock get", {"clock", "get"}},
        {"clock set", {"clock", "set"}},
        {"events count", {"events", "count"}},
        {"events read", {"events", "read"}},
        {"param get", {"param", "get", "version"}},
        {"param set", {"param", "set", "3d", "4"}},
        {"param list", {"param", "list"}},
        {"table check", {"table", "check", table}},
        {"table upload", {"table", "upload", table}},
        {"events clear", {"events", "clear", "--yes"}},
    };
    for (const auto& j : jobs) {
        SCOPED_TRACE(j.Job);
        std::vector<std::string> args = j.Args;
        args.push_back("--json");
        const VelmarResult r = Run(sim, args);
        ASSERT_EQ(r.Status, 0) << r.Err;
        const std::vector<std::string> documented = DocumentedFields(j.Job);
        ASSERT_FALSE(documented.empty());
        for (const std::string& line : Lines(r.Out))
            EXPECT_EQ(JsonKeys(line), documented) << line;
    }
}

// --- the configuration tool's parameters and table -------------------------------------

TEST_F(TerminalJobs, ParamsAreReadAndWrittenByTheConfigurationToolsRequests)
{
    // These are the values the simulated terminal starts with, so the reads have to come before
    // the writes further down change them.
    const struct {
        const char* Name;
        const char* Shown;
    } gets[] = {{"address", "1"},     {"version", "27"},          {"out4", "830 1012"},  {"out20", "4102 5020"},
                {"th1", "200 400 600"}, {"th2", "100 300 900"}, {"3d", "3"},         {"delay2", "5"},
                {"timeout", "30"}};
    for (const auto& g : gets) {
        const VelmarResult r = Run(sim, {"param", "get", g.Name});
        EXPECT_EQ(r.Status, 0) << g.Name << ": " << r.Err;
        EXPECT_EQ(r.Out, std::string(g.Shown) + "\n") << g.Name;
    }
    sim.Line().ClearLog();
    // Numbers over one byte go low byte first: 1000 is 0x03E8 and is sent as e8 03. The rate goes
    // as its code, 16 for 19200. A 3d of 0 is the letter alone, with no value byte. For delay3 the
    // three delays are first asked for with "y" and then all sent after "[", so 5 and 5 go back
    // unchanged beside the new 9.
    const struct {
        std::vector<std::string> Args;
        std::string Bytes;  // after the probe
    } sets[] = {
        {{"address", "12"}, "b\x0c"},
        {{"rate", "19200"}, "k\x10"},
        {{"mode", "orvel"}, "}\xff"},
        {{"3d", "0"}, "!"},
        {{"3d", "7"}, "!\x07"},
        {{"timeout", "1000"}, ":\xe8\x03"},
        {{"delay3", "9"}, std::string("y[\x05\x05\x09", 5)},
        {{"out420", "default"}, "g"},
    };
    for (const auto& c : sets) {
        std::vector<std::string> args{"param", "set"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        sim.Line().ClearLog();
        const VelmarResult r = Run(sim, args);
        EXPECT_EQ(r.Status, 0) << c.Args[0] << ": " << r.Err;
        // The extra 1 is the probe "t" at the head of each run.
        sim.Line().WaitReceived(1 + c.Bytes.size(), 2000);
        EXPECT_EQ(Hex(sim.Line().ReceivedBytes()), Hex("t" + c.Bytes)) << c.Args[0];
    }
    // The terminal's state after all the writes: ThreeD is 7 because that write came after the 0,
    // and the delays the user did not name have kept their 5.
    const devsim::TerminalParameters v = devsim::Parameters(Term()).Values();
    EXPECT_EQ(v.Address, 12);
    EXPECT_EQ(v.RateCode, 16);
    EXPECT_EQ(v.Mode, 255);
    EXPECT_EQ(v.ThreeD, 7);
    EXPECT_EQ(v.TimeOut, 1000);
    EXPECT_EQ(v.Delays, (std::array<uint8_t, 3>{5, 5, 9}));
    EXPECT_EQ(v.DefaultsApplied, 1);

    // Out of range, unknown or not settable: status 2 and nothing on the line.
    sim.Line().ClearLog();
    // An address travels in one byte and a timeout in two, so 300 and 70000 do not fit. Some
    // parameters go one way only: rate can be set but not read, version read but not set. The last
    // case leaves out the value.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"param", "set", "address", "300"}, {"param", "set", "rate", "9601"},
          {"param", "set", "mode", "fast"}, {"param", "set", "timeout", "70000"}, {"param", "get", "rate"},
          {"param", "set", "version", "3"}, {"param", "get", "colour"}, {"param", "set", "3d"}}) {
        const VelmarResult r = Run(sim, bad);
        EXPECT_EQ(r.Status, 2) << bad[2];
    }
    EXPECT_FALSE(sim.Line().WaitReceived(1, 100));
    const VelmarResult list = Run(sim, {"param", "list", "--json"});
    EXPECT_EQ(list.Status, 0);
    // One line for each parameter the program knows, so adding or dropping one changes this
    // number.
    EXPECT_EQ(Lines(list.Out).size(), 15u);
    EXPECT_EQ(JsonKeys(Lines(list.Out)[0]), (std::vector<std::string>{"name", "meaning", "get", "set"}));
}

// The Cyrillic names are in Windows-1251, one byte to a letter, as the table file holds them. The
// check below expects them as UTF-8 on the screen.
const char kTable[] = "1\t\xcc\xe5\xf2\xe0\xed\t%\xcd\xca\xcf\xd0\t100\t10\t20\t50\t\r\n"
                      "2\tCO\tmg\t200\t20\t100\t150\t\r\n";

TEST_F(TerminalJobs, TableCheckShowsTheGridAndTheFirstFaultWithItsLine)
{
    const std::string file = dir + "/kr_info_1.txt";
    std::ofstream(file, std::ios::binary) << kTable;
    VelmarResult r = RunVelmar({"table", "check", file}, {{"HOME", dir}, {"LC_ALL", "C"}});
    EXPECT_EQ(r.Status, 0) << r.Err;
    // The norm columns are the thresholds in thousandths of Diap. In the first row 10, 20 and 50
    // of 100 give 100, 200 and 500; in the second 20, 100 and 150 of 200 give 100, 500 and 750.
    // The names must come out as UTF-8 even under LC_ALL=C.
    EXPECT_EQ(r.Out, "  N\t  Gas\t Unit\t Diap\t Th1\t Th2\t Th3\t Th1norm\t Th2norm\t Th3norm\n"
                     "1\tМетан\t%НКПР\t100\t10\t20\t50\t100\t200\t500\n"
                     "2\tCO\tmg\t200\t20\t100\t150\t100\t500\t750\n"
                     "2 rows, 2 of them go to the terminal\n");
    r = RunVelmar({"table", "check", file, "--csv"}, {{"HOME", dir}, {"LC_ALL", "C"}});
    EXPECT_EQ(Lines(r.Out)[0], "n,gas,unit,diap,th1,th2,th3,th1norm,th2norm,th3norm");

    std::ofstream(file, std::ios::binary) << "1\tA\tu\t100\t10\t20\t50\t\r\n2\tB\tu\t0\t1\t2\t3\t\r\n";
    r = RunVelmar({"table", "check", file}, {{"HOME", dir}, {"LC_ALL", "C"}});
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find("line 2"), std::string::npos) << r.Err;
    // A table that cannot be read is bad input, so this is status 2. Status 4 is for files that
    // cannot be written.
    r = RunVelmar({"table", "check", dir + "/none.txt"}, {{"HOME", dir}});
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find("none.txt"), std::string::npos) << r.Err;
    // A table with a fault never goes to the terminal.
    r = Run(sim, {"table", "upload", file});
    EXPECT_EQ(r.Status, 2);
    EXPECT_FALSE(sim.Line().WaitReceived(1, 100));
}

TEST_F(TerminalJobs, TableUploadSendsTheWindowsStepsAndCtrlCStopsIt)
{
    const std::string file = dir + "/kr_info_1.txt";
    std::ofstream(file, std::ios::binary) << kTable;
    VelmarResult r = Run(sim, {"table", "upload", file, "--json"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(JsonKeys(r.Out), (std::vector<std::string>{"time", "rows", "threshold_records", "result"}));
    EXPECT_NE(r.Out.find(R"("rows":2,"threshold_records":2,"result":" OK!")"), std::string::npos) << r.Out;
    // The window's steps, as its core makes them from the same file.
    velmar_set::TableState table;
    velmar_set::LoadTableFile(table, file, ".");
    velmar_set::StartUpload(table);
    std::string expected;
    int steps = 0;
    // Runs the core's steps without their timer and joins their bytes. TimerOn turns false with
    // the last step, whose bytes still count, and steps ends up as the number of steps including
    // that one.
    for (bool on = true; on; ++steps) {
        const velmar_set::StepOutcome o = velmar_set::UploadStep(table);
        expected += velmar_set::StepBytes(o);
        on = o.TimerOn;
    }
    EXPECT_EQ(Hex(devsim::Parameters(Term()).UploadBytes()), Hex(expected));
    const auto events = devsim::Parameters(Term()).Upload();
    ASSERT_FALSE(events.empty());
    // Between the steps lie steps - 1 pauses, and each is allowed 400 ms instead of 500 so that a
    // busy machine does not fail the test. With five steps the first and last events must lie more
    // than 1600 ms apart.
    EXPECT_GT(events.back().Ms - events.front().Ms, (steps - 1) * 400.0);  // the 500 ms steps, loosely

    // Forgets the first upload, so the count of events at the end is that of the stopped run
    // alone.
    devsim::Parameters(Term()).ClearUpload();
    r = Run(sim, {"table", "upload", file}, [&](pid_t pid) {
        // Waits for two more served requests than so far, so the signal falls in a run that has
        // begun. The terminal may then hold part of a table, which is why the message must say to
        // start the upload again.
        devsim::Parameters(Term()).WaitServed(devsim::Parameters(Term()).Served() + 2, 5000);
        ::kill(pid, SIGINT);
    });
    EXPECT_EQ(r.Status, 130);
    EXPECT_NE(r.Err.find("start it again"), std::string::npos) << r.Err;
    EXPECT_LT(devsim::Parameters(Term()).Upload().size(), 5u);
}

// --- the cards ------------------------------------------------------------------------------

class CardJobs : public VelmarTest {
protected:
    CardJobs() : sim(std::make_unique<devsim::CardTerminal>()) {}
    devsim::CardTerminal& Cards() { return sim.As<devsim::CardTerminal>(); }
    devsim::Simulator sim;
};

TEST_F(CardJobs, IdsGiveOneRowPerCard)
{
    // Two cards make a header and two rows. Only the beginning of each line is compared, since the
    // values after the card number are the simulator's.
    const VelmarResult r = Run(sim, {"cards", "ids", "--cards", "2", "--csv"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    const auto lines = Lines(r.Out);
    ASSERT_EQ(lines.size(), 3u) << r.Out;
    EXPECT_EQ(lines[0].rfind("card,c1,c2", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("1,", 0), 0u);
    EXPECT_EQ(lines[2].rfind("2,", 0), 0u);
}

TEST_F(CardJobs, PollRecordsTheTrendsCsvAndCtrlCLeavesEveryLineWhole)
{
    const std::string csv = dir + "/poll.csv";
    // With --count the poll ends by itself and with status 0. Three ticks and the header make the
    // four lines expected below.
    VelmarResult r = Run(sim, {"cards", "poll", "2", "--every", "200ms", "--count", "3", "-o", csv, "--quiet"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    std::string text = ReadFile(csv);
    auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 4u) << text;
    // Lines has cut off the "\n" but kept the "\r", so adding the "\n" back gives the header just
    // as the recorder writes it.
    EXPECT_EQ(lines[0] + "\n", cardbuf::TickRecorder::Header());
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_search(lines[i], std::regex(R"re(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d,2,37,)re")))
            << lines[i];

    // The poll has no --count and would go on without end. Here it is SIGTERM that stops it, with
    // the same status 130 as Ctrl+C.
    const VelmarResult stopped = Run(sim, {"cards", "poll", "2", "--every", "100ms", "-o", csv}, [&](pid_t pid) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        ::kill(pid, SIGTERM);
    });
    EXPECT_EQ(stopped.Status, 130) << stopped.Err;
    text = ReadFile(csv);
    // substr(size - 2) would throw on a shorter text, so the length is asserted before it is used.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");  // the last line whole
    // The first run left four lines. More than five means that they are still there and that the
    // second run has added at least two ticks of its own.
    EXPECT_GT(Lines(text).size(), 5u);
    EXPECT_EQ(Lines(text)[0], lines[0]);  // one header: the recording goes on in the same file
}

}  // namespace
