// A two-wire converter whose receiver stays on hands back every byte sent.
// With echo removal chosen for the port, each write reads its own bytes back
// first, so a read sees the reply alone; a wrong or missing echo is a line
// fault in the write's entry of the record. Without it nothing changes.
#include "link_fixture.h"
#include "port_choice.h"

#include <atomic>
#include <thread>

namespace {

using namespace linktest;

// The far end: waits for a request of `request` bytes, hands back `echo`
// (what the converter returns of it), then `reply` (what the device says).
class EchoingFarEnd {
public:
    EchoingFarEnd(devsim::PtyLine& peer, size_t request, std::string echo, std::string reply)
        : thread_([&peer, request, echo = std::move(echo), reply = std::move(reply)] {
              Take(peer, request, 2000);
              if (!echo.empty())
                  peer.Send(echo);
              if (!reply.empty())
                  peer.Send(reply);
          })
    {
    }
    ~EchoingFarEnd() { thread_.join(); }

private:
    std::thread thread_;
};

class EchoTest : public LinkTest {
protected:
    void TearDown() override
    {
        unsetenv("IO6_COM1_ECHO");
        io6::SetPortEchoChoice(1, false);
        LinkTest::TearDown();
    }
    static const io6::LineEntry& LastWrite(const io6::TComLink& link)
    {
        const auto& entries = link.Record().Entries();
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->Dir == io6::LineDir::Tx)
                return *it;
        throw std::runtime_error("no write in the record");
    }
};

const std::string kRequest("\x01\x04\x00\x00\x00\x04\xF1\xC9", 8);
const std::string kReply("\x01\x04\x08\x00\x07\x25\x80\x00\x01\x00\x02\x3B\x4C", 13);

struct Case {
    const char* name;
    bool removal;      // echo removal chosen for COM1
    std::string echo;  // what the converter hands back
    bool echoOk;       // the write's entry says the echo was right
    std::string read;  // what ReadStr then gets
    const char* why;   // in the write's entry, when the echo was wrong
};

TEST_F(EchoTest, AWriteReadsItsEchoBackSoThatAReadSeesTheReplyAlone)
{
    const Case cases[] = {
        {"whole echo, removal on", true, kRequest, true, kReply, ""},
        {"whole echo, removal off", false, kRequest, false, kRequest + kReply, ""},
        {"no echo, removal off", false, "", false, kReply, ""},
        // The converter hands back half: the echo then takes the reply's start.
        {"half an echo, removal on", true, kRequest.substr(0, 4), false, kReply.substr(4),
         "echo fault: byte 5 came back as 01, 00 was sent"},
        {"a changed byte, removal on", true, kRequest.substr(0, 2) + "\x05" + kRequest.substr(3), false, kReply,
         "echo fault: byte 3 came back as 05, 00 was sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        io6::SetPortEchoChoice(1, c.removal);
        io6::TComLink link(io6::SensorLinkProfile);
        ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
        EXPECT_EQ(link.EchoRemoval(), c.removal);
        std::copy(kRequest.begin(), kRequest.end(), link.TxBuf.begin());
        io6::Bytes got;
        {
            EchoingFarEnd far(peer, kRequest.size(), c.echo, kReply);
            EXPECT_EQ(link.WriteBuf(8), 8);
            link.ReadStr(got);
        }
        EXPECT_EQ(std::string(got), c.read);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(link.RxBuf.data()), std::min<size_t>(c.read.size(), 100)),
                  c.read.substr(0, 100));
        const io6::LineEntry& w = LastWrite(link);
        EXPECT_EQ(w.Echoed, c.removal);
        EXPECT_EQ(w.EchoOk, c.echoOk);
        if (*c.why) {
            EXPECT_EQ(w.Text, c.why);
        }
        peer.ClearLog();
    }
}

TEST_F(EchoTest, ANilEchoIsAFaultThatWaitsNoLongerThanTheWritesBudget)
{
    io6::SetPortEchoChoice(1, true);
    io6::LinkProfile quick = io6::SensorLinkProfile;
    quick.WritePerByte = 10;
    quick.WriteConstant = 20;  // 100 ms for 8 bytes
    io6::TComLink link(quick);
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
    std::copy(kRequest.begin(), kRequest.end(), link.TxBuf.begin());
    const auto t0 = Clock::now();
    EXPECT_EQ(link.WriteBuf(8), 8);
    EXPECT_LT(MsSince(t0), 1000.0);
    const io6::LineEntry& w = LastWrite(link);
    EXPECT_TRUE(w.Echoed);
    EXPECT_FALSE(w.EchoOk);
    EXPECT_EQ(w.Text.rfind("echo fault: none of the 8 bytes sent came back in", 0), 0u) << w.Text;
}

TEST_F(EchoTest, AFunctionSixWriteWhoseReplyIsItsOwnEchoReadsTheReplyAfterTheEcho)
{
    // A write of one register is answered with the request itself: the
    // converter's copy comes first, the device's second.
    const std::string write6("\x01\x06\x00\x01\x00\x03\x98\x0B", 8);
    io6::SetPortEchoChoice(1, true);
    io6::TComLink link(io6::SensorLinkProfile);
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
    std::copy(write6.begin(), write6.end(), link.TxBuf.begin());
    io6::Bytes got;
    {
        EchoingFarEnd far(peer, write6.size(), write6, write6);
        EXPECT_EQ(link.WriteBuf(8), 8);
        link.ReadStr(got);
    }
    EXPECT_EQ(std::string(got), write6);
    EXPECT_TRUE(LastWrite(link).EchoOk);
}

TEST_F(EchoTest, TheEnvironmentOverTheChoiceAndTheOpenEntrySaysSo)
{
    io6::SetPortEchoChoice(1, true);
    setenv("IO6_COM1_ECHO", "0", 1);
    EXPECT_FALSE(io6::PortEcho(1));
    io6::SetPortEchoChoice(1, false);
    setenv("IO6_COM1_ECHO", "1", 1);
    EXPECT_TRUE(io6::PortEcho(1));
    io6::TComLink link(io6::SensorLinkProfile);
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
    const auto entries = link.Record().Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_TRUE(entries.back().Echoed);
    // A port tried out from the Ports dialog reads no echo.
    ASSERT_TRUE(link.OpenTarget(peer.Path(), 2048, 2048, 9600));
    EXPECT_FALSE(link.EchoRemoval());
}

}  // namespace
