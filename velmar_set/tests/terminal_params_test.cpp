// The simulated terminal as the configuration tool uses it: every parameter
// command answered from the values it keeps and the writes applied to them,
// and the upload recorded byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "commands.h"
#include "link.h"
#include "terminal_params.h"
#include "terminal_sim.h"
#include "upload.h"

using namespace velmar_set;

namespace {

class TerminalParams : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("IO6_COM1", sim.Path().c_str(), 1);
        link.NCom = 1;
        ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
    }
    void TearDown() override { ::unsetenv("IO6_COM1"); }

    devsim::ParameterCommands& P() { return devsim::Parameters(sim.As<devsim::Terminal>()); }

    // A write, then its handling by the terminal.
    void Write(const Request& r)
    {
        const long before = P().Served();
        Send(link, r);
        ASSERT_TRUE(P().WaitServed(before + 1, 3000)) << r.Bytes();
    }
    // The letter as it goes on the line, then one reply.
    std::string Read(char letter)
    {
        io6::Bytes reply;
        link.WriteStr(std::string(1, letter));
        link.ReadStr(reply);
        return reply;
    }

    devsim::Simulator sim{std::make_unique<devsim::Terminal>()};
    io6::TComLink link{io6::SetLinkProfile};
};

std::string B(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s.push_back(char(b));
    return s;
}

TEST_F(TerminalParams, ReadsAnswerWithTheKeptValues)
{
    devsim::TerminalParameters v;
    v.Address = 7;
    v.RateCode = 16;
    v.Mode = 255;
    v.Delays = {1, 2, 3};
    v.Version = 42;
    v.Point4 = {10000, 1000};
    v.Point20 = {0x1234, 0xFFFF};
    v.Th1 = {1, 2, 3};
    v.Th2 = {256, 512, 768};
    v.ThreeD = 9;
    v.TimeOut = 300;
    P().SetValues(v);

    EXPECT_EQ(Read('y'), B({7, 16, 255, 1, 2, 3}));
    EXPECT_EQ(Read(']'), B({42}));
    EXPECT_EQ(Read('a'), B({16, 39, 232, 3}));
    EXPECT_EQ(Read('b'), B({0x34, 0x12, 255, 255}));
    EXPECT_EQ(Read('1'), B({1, 0, 2, 0, 3, 0}));
    EXPECT_EQ(Read('2'), B({0, 1, 0, 2, 0, 3}));
    EXPECT_EQ(Read('#'), B({9}));
    EXPECT_EQ(Read('9'), B({44, 1}));
    EXPECT_EQ(sim.As<devsim::Terminal>().Unknown(), "");
}

TEST_F(TerminalParams, WritesChangeWhatTheReadsAnswer)
{
    Write(AddressRequest("300"));
    Write(RateRequest(32));
    Write(ModeRequest(ModeOrvel));
    Write(DelaysRequest("10", "20", "30"));
    EXPECT_EQ(Read('y'), B({44, 32, 255, 10, 20, 30}));

    Write(TimeOutRequest("70000"));
    EXPECT_EQ(Read('9'), B({112, 17}));

    Write(ThreeDRequest("7"));
    EXPECT_EQ(Read('#'), B({7}));
    Write(ThreeDRequest("256"));  // '!' alone
    EXPECT_EQ(Read('#'), B({0}));

    Write(Request{'g', {}});  // 'g' alone: the default 4-20 mA points
    EXPECT_EQ(P().Values().DefaultsApplied, 1);
    EXPECT_EQ(Read('a'), B({819 & 0xFF, 819 >> 8, 1000 & 0xFF, 1000 >> 8}));
    EXPECT_EQ(Read('b'), B({4095 & 0xFF, 4095 >> 8, 5000 & 0xFF, 5000 >> 8}));
    EXPECT_TRUE(P().Upload().empty());
}

TEST_F(TerminalParams, SharedCommandsStillAnswer)
{
    int n = 0;
    EXPECT_EQ(io6::Probe(link, n), io6::ProbeResult::Terminal);
    io6::Bytes reply;
    sim.As<devsim::Terminal>().SetEvents(devsim::SampleLog(5));
    EXPECT_EQ(io6::EventCount(link, reply), 1);
    EXPECT_EQ(reply, B({5}));
}

TEST_F(TerminalParams, RecordsAnUploadWithItsTimes)
{
    TableState s;
    s.NGas = 2;
    s.Cells[1] = {"1", "\xCC\xE5\xF2", "%", "100", "20", "40", "60", "", "", ""};
    s.Cells[2] = {"2", "H2S", "mg", "-", "", "", "", "", "", ""};
    s.ThCode[0] = {200, 400, 600};
    StartUpload(s);
    std::string sent;
    const long before = P().Served();
    for (int step = 0; step < 5; ++step) {
        const StepOutcome o = UploadStep(s);
        for (const auto& w : o.Writes) {
            if (w.How == UploadWrite::Str) {
                link.WriteStr(w.Bytes);
            } else {
                std::copy(w.Bytes.begin(), w.Bytes.end(), link.TxBuf.begin());
                link.WriteBuf(int(w.Bytes.size()));
            }
        }
        sent += StepBytes(o);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    ASSERT_TRUE(P().WaitServed(before + 7, 3000));  // 2 rows, 2 records, 3 '>'
    const auto events = P().Upload();
    ASSERT_EQ(events.size(), 7u);
    using E = devsim::UploadEvent;
    const E::Kind kinds[] = {E::GasRow, E::GasRow, E::Threshold, E::Next, E::Threshold, E::Next, E::Next};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(events[i].What, kinds[i]) << i;
        EXPECT_TRUE(events[i].Complete) << i;
    }
    EXPECT_EQ(events[0].Bytes, "g\xCC\xE5\xF2\t%\t100\t20\t40\t60\t\r");
    EXPECT_EQ(events[1].Bytes, "gH2S\tmg\t-\t\t\t\t\r");
    EXPECT_EQ(events[2].Bytes, B({'z', 200, 0, 144, 1, 88, 2, 13}));
    EXPECT_EQ(P().UploadBytes(), sent);
    EXPECT_EQ(sim.Line().ReceivedBytes(), sent);
    // The steps were 150 ms apart; the times show it (at half of it: the far
    // end notes a step when it reads it, which a busy machine may delay).
    EXPECT_GT(events[1].Ms - events[0].Ms, 75);
    EXPECT_GT(events[6].Ms - events[5].Ms, 75);
    EXPECT_EQ(sim.As<devsim::Terminal>().Unknown(), "");
}

TEST_F(TerminalParams, ACutRequestIsRecordedAsIncomplete)
{
    const long before = P().Served();
    link.WriteStr("gCH4\t%");  // no CR follows
    link.WriteStr("z\x01\x02");
    ASSERT_TRUE(P().WaitServed(before + 1, 3000));
    const auto events = P().Upload();
    ASSERT_GE(events.size(), 1u);
    // The row ran on into the next request: what a terminal reading up to CR would see.
    EXPECT_FALSE(events[0].Complete);
    EXPECT_EQ(events[0].Bytes.substr(0, 7), "gCH4\t%z");
}

}  // namespace
