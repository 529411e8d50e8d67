// The record of the line: bounded like a ring, and what the link puts in it
// for each open, write and read, with the times and how each read ended.
#include "line_record.h"
#include "link.h"
#include "line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

io6::LineEntry Rx(size_t bytes)
{
    io6::LineEntry e;
    e.Dir = io6::LineDir::Rx;
    e.Op = "ReadStr";
    e.Bytes.assign(bytes, 'x');
    return e;
}

TEST(LineRecord, KeepsTheNewestWithinItsEntryBound)
{
    io6::LineRecord rec(3, 1 << 20);
    for (int i = 0; i < 5; ++i)
        rec.Add(Rx(1));
    ASSERT_EQ(rec.Entries().size(), 3u);
    EXPECT_EQ(rec.Entries().front().Seq, 3u);
    EXPECT_EQ(rec.LastSeq(), 5u);
    EXPECT_EQ(rec.Dropped(), 2u);
}

TEST(LineRecord, KeepsWithinItsByteBoundAndKeepsAnOversizedNewest)
{
    const size_t one = io6::LineRecord::Cost(Rx(1000));
    io6::LineRecord rec(1000, one * 4 + one / 2);
    for (int i = 0; i < 10; ++i)
        rec.Add(Rx(1000));
    EXPECT_EQ(rec.Entries().size(), 4u);
    EXPECT_LE(rec.HeldBytes(), one * 4 + one / 2);
    EXPECT_EQ(rec.Dropped(), 6u);
    rec.Add(Rx(32000));  // larger than the bound: held alone
    EXPECT_EQ(rec.Entries().size(), 1u);
    EXPECT_EQ(rec.Entries().back().Bytes.size(), 32000u);
}

TEST(LineRecord, ReadersFollowBySequenceNumber)
{
    io6::LineRecord rec(4, 1 << 20);
    std::vector<uint64_t> heard;
    const int id = rec.AddListener([&](const io6::LineEntry& e) { heard.push_back(e.Seq); });
    for (int i = 0; i < 6; ++i)
        rec.Add(Rx(1));
    EXPECT_EQ(heard, (std::vector<uint64_t>{1, 2, 3, 4, 5, 6}));
    // A reader that fell behind the ring resumes at the oldest held entry.
    ASSERT_NE(rec.After(0), nullptr);
    EXPECT_EQ(rec.After(0)->Seq, 3u);
    EXPECT_EQ(rec.After(4)->Seq, 5u);
    EXPECT_EQ(rec.After(6), nullptr);
    rec.RemoveListener(id);
    rec.Add(Rx(1));
    EXPECT_EQ(heard.size(), 6u);
    rec.Clear();
    EXPECT_EQ(rec.After(0), nullptr);
    rec.Add(Rx(1));
    EXPECT_EQ(rec.After(0)->Seq, 8u);
}

// --- what the link records ---------------------------------------------------------

class LinkRecordTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("IO6_COM1", peer.Path().c_str(), 1); }
    void TearDown() override { unsetenv("IO6_COM1"); }
    static io6::LinkProfile Quick()
    {
        io6::LinkProfile p = io6::SetLinkProfile;
        p.ReadPerByte = 1;
        p.ReadConstant = 20;
        return p;
    }
    devsim::PtyLine peer;
};

TEST_F(LinkRecordTest, OpenWriteAndReadEachAddOneEntry)
{
    io6::TComLink link(Quick());
    ASSERT_TRUE(link.OpenCom(2048, 2048, 19200));
    link.WriteStr("t");
    std::thread reply([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        peer.Send("}ok");
    });
    io6::Bytes text;
    ASSERT_EQ(link.ReadStr(text), 3);
    reply.join();
    const auto& e = link.Record().Entries();
    ASSERT_EQ(e.size(), 3u);

    EXPECT_EQ(e[0].Dir, io6::LineDir::Open);
    EXPECT_TRUE(e[0].Ok);
    EXPECT_EQ(e[0].Port, 1);
    EXPECT_EQ(e[0].Baud, 19200);
    EXPECT_EQ(e[0].Device, peer.Path());

    EXPECT_EQ(e[1].Dir, io6::LineDir::Tx);
    EXPECT_STREQ(e[1].Op, "WriteStr");
    EXPECT_EQ(e[1].Bytes, "t");
    EXPECT_EQ(e[1].Result, 1);
    EXPECT_EQ(e[1].End, io6::LineEnd::Complete);
    EXPECT_GE(e[1].LastNs, e[1].FirstNs);

    EXPECT_EQ(e[2].Dir, io6::LineDir::Rx);
    EXPECT_EQ(e[2].Bytes, "}ok");
    EXPECT_EQ(e[2].Requested, 255);
    EXPECT_EQ(e[2].End, io6::LineEnd::Interval);
    ASSERT_EQ(e[2].Pieces.size(), 1u);
    // The reply's first byte came about 30 ms into the read; the read ended
    // one interval (25 ms) after its last byte.
    EXPECT_GE(e[2].FirstNs - e[2].StartNs, 25'000'000);
    EXPECT_GE(e[2].EndNs - e[2].LastNs, 25'000'000);
    EXPECT_LT(e[2].EndNs - e[2].LastNs, 200'000'000);
    EXPECT_GT(e[2].Seq, e[1].Seq);
}

TEST_F(LinkRecordTest, HowReadsEnd)
{
    // An interval far above the 10 ms pause below, so that a busy machine
    // that holds the talker back does not cut the reply in two reads.
    io6::LinkProfile p = Quick();
    p.ReadInterval = 300;
    io6::TComLink link(p);
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
    io6::Bytes text;
    // Silent line: the total time-out.
    link.ReadStr(text);
    EXPECT_EQ(link.Record().Entries().back().End, io6::LineEnd::Total);
    EXPECT_EQ(link.Record().Entries().back().FirstNs, 0);
    // 255 bytes at once: complete.
    peer.Send(std::string(300, 'a'));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(link.ReadStr(text), 255);
    EXPECT_EQ(link.Record().Entries().back().End, io6::LineEnd::Complete);
    link.ReadStr(text);  // the 45 left
    // A reply in two pieces, 10 ms apart (below the interval).
    std::thread split([&] {
        peer.Send("01234");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        peer.Send("567");
    });
    EXPECT_EQ(link.ReadStr(text), 8);
    split.join();
    const auto& two = link.Record().Entries().back();
    ASSERT_EQ(two.Pieces.size(), 2u);
    EXPECT_EQ(two.Pieces[1].Offset, 5);
    EXPECT_GE(two.Pieces[1].AtNs - two.Pieces[0].AtNs, 5'000'000);
    // The far end vanishes: the read says the port was lost.
    peer.Vanish();
    link.ReadStr(text);
    EXPECT_EQ(link.Record().Entries().back().End, io6::LineEnd::Lost);
    EXPECT_TRUE(link.Record().Entries().back().PortLost);
    EXPECT_EQ(link.Record().Entries().back().Text, peer.Path() + ": the port hung up");
    // From then on nothing is tried, and the record says so.
    link.WriteStr("q");
    EXPECT_EQ(link.Record().Entries().back().End, io6::LineEnd::NoPort);
    EXPECT_EQ(link.Record().Entries().back().Bytes, "q");
    EXPECT_EQ(link.Record().Entries().back().Result, 0);
}

TEST_F(LinkRecordTest, FailedOpenIsRecordedWithItsReason)
{
    setenv("IO6_COM2", "/dev/no-such-port", 1);
    io6::TComLink link(Quick());
    link.NCom = 2;
    EXPECT_FALSE(link.OpenCom(2048, 2048, 9600));
    unsetenv("IO6_COM2");
    const auto& e = link.Record().Entries().back();
    EXPECT_EQ(e.Dir, io6::LineDir::Open);
    EXPECT_FALSE(e.Ok);
    EXPECT_EQ(e.Port, 2);
    EXPECT_EQ(e.Device, "/dev/no-such-port");
    EXPECT_NE(e.Text.find("No such file"), std::string::npos) << e.Text;
}

}  // namespace
