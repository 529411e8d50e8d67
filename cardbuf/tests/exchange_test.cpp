// The card reader's exchanges against the simulated terminal.
#include "cards.h"
#include "cards_sim.h"
#include "fast_link.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace cardbuf;
using devsim::CardTerminal;

// Expected rows go through the same IdCellText as the code under test, so comparisons here check
// placement and exchange; the text rules themselves are checked in the cell tests.
RowTexts IdTexts(const CardTerminal::Identifier& id)
{
    RowTexts t;
    for (size_t i = 0; i < 16; ++i)
        t[i] = IdCellText(id[i]);
    return t;
}

RowTexts BufferTexts(const CardTerminal::Buffer& words)
{
    RowTexts t;
    for (size_t i = 0; i < 16; ++i)
        t[i] = BufferCellText(words[i]);
    return t;
}


// The register a captured function-4 request asked for.
int AskedRegister(const std::string& frame)
{
    // Bytes 2 and 3 follow the address and function, high byte first: 42 00 reads as 0x4200. The
    // casts stop a negative char from spoiling the result.
    return uint8_t(frame[2]) << 8 | uint8_t(frame[3]);
}

// Each test gets its own simulated terminal and an opened link to it. Requests are checked from
// the line's log, so a test that makes several exchanges clears the log before the one it
// examines.
class CardExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variable must name the simulator's port before OpenCom runs, since the link is told
        // nothing but the number 1.
        setenv("IO6_COM1", sim.Path().c_str(), 1);
        link.NCom = 1;
        link.DevAddr = 1;
        // A fatal failure in SetUp keeps the test body from running on a port that did not open.
        ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
        // Holds the buffers still so that they can be compared with fixed words; the test of
        // moving values switches this off again.
        terminal().SetFrozen(true);
    }

    CardTerminal& terminal() { return sim.As<CardTerminal>(); }

    // The requests the terminal received since the log was cleared, 8 bytes each.
    std::vector<std::string> Requests()
    {
        const std::string all = sim.Line().ReceivedBytes();
        std::vector<std::string> frames;
        // Function 4 and function 6 requests are both 8 bytes: address, function, register, value
        // and CRC. The check after the loop catches a partial frame that the loop leaves out.
        for (size_t i = 0; i + 8 <= all.size(); i += 8)
            frames.push_back(all.substr(i, 8));
        EXPECT_EQ(all.size() % 8, 0u) << Hex(all);
        return frames;
    }

    // Declared before the link, so the link is destroyed first, while the simulator still exists.
    devsim::Simulator sim{std::make_unique<CardTerminal>(1)};
    io6::TComLink link{FastCardProfile()};
};

TEST_F(CardExchange, IdentifierRowOfEachCard)
{
    for (int r = 1; r <= 8; ++r) {
        sim.Line().ClearLog();
        int n = 0;
        const RowTexts texts = ReadIdRow(link, r, &n);
        // 21 bytes are 3 of header, 16 of identifier and 2 of CRC.
        EXPECT_EQ(n, 21) << "card " << r;
        EXPECT_EQ(texts, IdTexts(CardTerminal::SampleIdentifier(r))) << "card " << r;
        const auto frames = Requests();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(AskedRegister(frames[0]), IdRegister(r));
        // Byte 5 is the low byte of the word count; 8 words carry the 16 identifier bytes.
        EXPECT_EQ(uint8_t(frames[0][5]), 8);
    }
    // The sample identifiers hold 0 bytes, shown as " --".
    EXPECT_EQ(IdTexts(CardTerminal::SampleIdentifier(1))[1], " --");
}

TEST_F(CardExchange, RequestsAreTheStandardFrames)
{
    ReadIdRow(link, 1);
    ReadBufferRow(link, 1);
    SendClosingWrite(link);
    // Three frames of 8 bytes. The closing write reads no reply, so without this wait the log
    // could be compared before the last frame is in.
    ASSERT_TRUE(sim.Line().WaitReceived(24, 2000));
    EXPECT_EQ(Hex(sim.Line().ReceivedBytes()),
              "01 04 30 03 00 08 0E CC 01 04 40 00 00 10 E4 06 01 06 30 15 00 01 56 CE");
}

TEST_F(CardExchange, BufferRowOfEachCard)
{
    for (int n = 1; n <= 8; ++n)
        terminal().SetBuffer(n, Words(n));
    for (int n = 1; n <= 8; ++n) {
        sim.Line().ClearLog();
        const BufferRow row = ReadBufferRow(link, n);
        // 37 bytes are 3 of header, 32 for the sixteen words and 2 of CRC.
        EXPECT_EQ(row.Count, 37) << "card " << n;
        EXPECT_EQ(row.Texts, BufferTexts(Words(n))) << "card " << n;
        const auto frames = Requests();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(AskedRegister(frames[0]), BufferRegister(n));
        EXPECT_EQ(uint8_t(frames[0][5]), 16);
    }
}

TEST_F(CardExchange, BuffersMoveFromSecondToSecond)
{
    terminal().SetFrozen(false);
    const BufferRow first = ReadBufferRow(link, 3);
    // Longer than a second, so the two reads fall in different seconds of the terminal's values.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const BufferRow second = ReadBufferRow(link, 3);
    EXPECT_EQ(first.Count, 37);
    EXPECT_EQ(second.Count, 37);
    EXPECT_NE(first.Texts, second.Texts);
}

TEST_F(CardExchange, SilentCardShowsTheBufferLeftByTheReadBefore)
{
    terminal().SetBuffer(1, Words(1));
    terminal().SetBuffer(3, Words(3));
    terminal().SetSilentCard(3);
    // Read for its side effect: it fills RxBuf with card 1's words, which the silent card 3 then
    // leaves in place.
    ReadBufferRow(link, 1);
    sim.Line().ClearLog();
    const BufferRow row = ReadBufferRow(link, 3);
    EXPECT_EQ(row.Count, 0);
    EXPECT_EQ(row.Texts, BufferTexts(Words(1)));
    // The request went out all the same.
    const auto frames = Requests();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(AskedRegister(frames[0]), 0x4200);
}

TEST_F(CardExchange, ShortReplyMixesNewAndOldBytes)
{
    terminal().SetBuffer(1, Words(1));
    terminal().SetBuffer(4, Words(4));
    terminal().SetShortCard(4, 10);  // address, function, count, words 1..3, high byte of word 4
    ReadBufferRow(link, 1);
    const BufferRow row = ReadBufferRow(link, 4);
    EXPECT_EQ(row.Count, 10);
    const auto a = Words(1);
    const auto b = Words(4);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(row.Texts[k], BufferCellText(b[k])) << "word " << k + 1;
    // Word 4 lies at offsets 9 and 10. Ten bytes fill offsets 0 to 9, so its high byte is card 4's
    // and its low byte is still card 1's.
    EXPECT_EQ(row.Texts[3], BufferCellText(uint16_t((b[3] & 0xFF00) | (a[3] & 0x00FF))));
    for (size_t k = 4; k < 16; ++k)
        EXPECT_EQ(row.Texts[k], BufferCellText(a[k])) << "word " << k + 1;
}

TEST_F(CardExchange, CardWithoutBufferIsReadButNotAsked)
{
    terminal().SetBuffer(2, Words(2));
    ReadBufferRow(link, 2);
    // The last buffer read was card 2's, so each of these polls must decode those same bytes and
    // report no row.
    for (int32_t n : {0, 9, -1, INT_MIN, INT_MAX}) {
        sim.Line().ClearLog();
        const PolledRow polled = PollBufferRow(link, n);
        EXPECT_EQ(polled.Count, 0) << "card " << n;
        EXPECT_EQ(polled.Row, 0) << "card " << n;
        EXPECT_EQ(polled.Texts, BufferTexts(Words(2))) << "card " << n;
        EXPECT_EQ(sim.Line().ReceivedBytes(), "") << "card " << n;
    }
    // The read is made all the same: bytes that came unasked are taken and decoded.
    sim.Line().Send(std::string("\x01\x04\x20\x12\x34", 5));
    // Card 0 sends no request, so nothing else gives the bytes time to arrive before the read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const BufferRow row = ReadBufferRow(link, 0);
    // Three header bytes and one word: 0x12 and 0x34 land at offsets 3 and 4, where word 1 is
    // decoded.
    EXPECT_EQ(row.Count, 5);
    EXPECT_EQ(row.Texts[0], BufferCellText(0x1234));
}

TEST_F(CardExchange, PolledRowGoesToTheCardsRow)
{
    terminal().SetBuffer(6, Words(6));
    const PolledRow polled = PollBufferRow(link, 6);
    EXPECT_EQ(polled.Row, 6);
    EXPECT_EQ(polled.Count, 37);
    EXPECT_EQ(polled.Texts, BufferTexts(Words(6)));
}

TEST_F(CardExchange, NoIdentifierRowsForACountOfZeroOrLess)
{
    for (int32_t count : {0, -1, INT_MIN}) {
        sim.Line().ClearLog();
        const IdRows rows = ReadIdRows(link, count);
        EXPECT_EQ(rows.Requested, 0);
        for (const RowTexts& row : rows.Rows)
            EXPECT_EQ(row, BlankRow());
        // Gives a request sent by mistake time to reach the log, so that the empty log means
        // something.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(sim.Line().ReceivedBytes(), "") << "count " << count;
    }
}

TEST_F(CardExchange, IdentifierRowsUpToTheCount)
{
    const IdRows rows = ReadIdRows(link, 3);
    EXPECT_EQ(rows.Requested, 3);
    for (int r = 1; r <= 8; ++r)
        EXPECT_EQ(rows.Rows[size_t(r - 1)], r <= 3 ? IdTexts(CardTerminal::SampleIdentifier(r)) : BlankRow())
            << "card " << r;
    const auto frames = Requests();
    ASSERT_EQ(frames.size(), 3u);
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(AskedRegister(frames[size_t(r - 1)]), IdRegister(r));
    EXPECT_TRUE(rows.Extra.empty());
}

TEST_F(CardExchange, SilentCardAmongTheEightKeepsTheOldBytesAndTheReadsGoOn)
{
    terminal().SetSilentCard(2);
    const IdRows rows = ReadIdRows(link, 3);
    // Silence among the first eight cards does not end the loop, so card 3 is still asked.
    EXPECT_EQ(rows.Requested, 3);
    EXPECT_EQ(rows.Rows[1], rows.Rows[0]);  // card 2 shows what card 1 left
    EXPECT_EQ(rows.Rows[2], IdTexts(CardTerminal::SampleIdentifier(3)));
}

TEST_F(CardExchange, CardsPastEightContinueTheStrideWithoutARow)
{
    const IdRows rows = ReadIdRows(link, 11);
    EXPECT_EQ(rows.Requested, 11);
    EXPECT_EQ(rows.Rows[7], IdTexts(CardTerminal::SampleIdentifier(8)));
    const auto frames = Requests();
    ASSERT_EQ(frames.size(), 11u);
    // Card 9 is 0x3003 + 8 x 0x200 = 0x4003, and each further card adds another 0x200.
    EXPECT_EQ(AskedRegister(frames[8]), 0x4003);
    EXPECT_EQ(AskedRegister(frames[9]), 0x4203);
    EXPECT_EQ(AskedRegister(frames[10]), 0x4403);
    ASSERT_EQ(rows.Extra.size(), 3u);
    EXPECT_EQ(rows.SilentCard, 0);
    EXPECT_FALSE(rows.Capped);
}

TEST_F(CardExchange, HugeCountStopsAtTheFirstSilentCardPastEight)
{
    // Card 9's identifier registers lie in card 1's buffer block, which is silent here.
    terminal().SetSilentCard(1);
    const IdRows rows = ReadIdRows(link, INT_MAX);
    // Eight cards with rows and the silent ninth, whose request counts although its texts are
    // dropped. Capped is still true, because it reflects the count asked for and not the reads
    // made.
    EXPECT_EQ(rows.Requested, 9);
    EXPECT_EQ(rows.SilentCard, 9);
    EXPECT_TRUE(rows.Extra.empty());
    EXPECT_TRUE(rows.Capped);
    EXPECT_EQ(Requests().size(), 9u);
}

TEST_F(CardExchange, HugeCountEndsWhereTheRegisterBlocksRepeat)
{
    const IdRows rows = ReadIdRows(link, 1000);
    EXPECT_EQ(rows.Requested, IdBlockCycle);
    // 128 requests less the eight with rows leave 120 extra cards. All of them must answer here,
    // or the loop would end sooner.
    EXPECT_EQ(rows.Extra.size(), size_t(IdBlockCycle - 8));
    EXPECT_TRUE(rows.Capped);
    const auto frames = Requests();
    ASSERT_EQ(frames.size(), size_t(IdBlockCycle));
    // Card 128 is the last before the repeat: 0x3003 + 127 x 0x200 = 0x12E03, which wraps to
    // 0x2E03.
    EXPECT_EQ(AskedRegister(frames.back()), IdRegister(IdBlockCycle));
}

TEST_F(CardExchange, ClosingWriteReachesTheTerminal)
{
    SendClosingWrite(link);
    // With no reply to wait for, the test polls the terminal for up to 100 x 20 ms, two seconds,
    // and stops at the first write seen.
    for (int i = 0; i < 100 && terminal().ClosingWrites() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Compares the whole list, so a second write or a different register fails as well.
    EXPECT_EQ(terminal().Writes(), (std::vector<std::pair<int, int>>{{0x3015, 1}}));
}

TEST(CardExchangeNoPort, NothingIsSentWithoutAPort)
{
    devsim::Simulator sim(std::make_unique<CardTerminal>(1));
    // OpenCom is never called on this link, while the simulator listens to show that nothing
    // reaches it.
    io6::TComLink link(FastCardProfile());
    link.DevAddr = 1;
    const IdRows rows = ReadIdRows(link, 2);
    EXPECT_EQ(ReadBufferRow(link, 1).Count, 0);
    SendClosingWrite(link);
    // Requested counts the cards gone through, not frames that left the port, so it is 2 even
    // here.
    EXPECT_EQ(rows.Requested, 2);
    EXPECT_EQ(rows.Rows[0], IdTexts({}));  // nothing read yet: every byte 0
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sim.Line().ReceivedBytes(), "");
}

}  // namespace
