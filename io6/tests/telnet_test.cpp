// The Telnet side of an RFC 2217 session without a socket: streams fed
// whole and byte by byte, option answers, the server's COM-PORT answers,
// and the limits on what a server may send.
#include "telnet.h"

#include <gtest/gtest.h>

namespace {

using namespace io6::telnet;

std::string B(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += char(b);
    return s;
}

struct Outcome {
    std::string Data, Replies;
    bool Broken = false;
};

Outcome Feed(const std::string& stream, size_t piece)
{
    Codec c;
    c.Start();
    Outcome o;
    for (size_t at = 0; at < stream.size(); at += piece) {
        const std::string p = stream.substr(at, piece);
        c.Feed(reinterpret_cast<const uint8_t*>(p.data()), p.size(), o.Data);
    }
    o.Replies = c.TakeReplies();
    o.Broken = c.Broken();
    return o;
}

struct Stream {
    const char* Name;
    std::string In;
    std::string Data;
    std::string Replies;
};
// Its name in the test's name, not its bytes (the same in every build).
void PrintTo(const Stream& c, std::ostream* os) { *os << c.Name; }

const Stream kStreams[] = {
    {"PlainBytes", "abc\x01\x7F", "abc\x01\x7F", ""},
    {"DoubledFF", B({1, 0xFF, 0xFF, 2, 0xFF, 0xFF, 0xFF, 0xFF}), B({1, 0xFF, 2, 0xFF, 0xFF}), ""},
    {"FFWithoutACommandIsKept", B({'a', 0xFF, 'b'}), B({'a', 0xFF, 'b'}), ""},
    {"OneByteCommandsVanish", B({'a', 0xFF, 241, 0xFF, 249, 0xFF, 242, 0xFF, 240, 'b'}), "ab", ""},
    {"UnknownOptionsAreRefused", B({0xFF, DO, 24, 'a', 0xFF, WILL, 1, 0xFF, DONT, 31, 0xFF, WONT, 32}), "a",
     B({0xFF, WONT, 24, 0xFF, DONT, 1})},
    {"AgreedOptionsAreNotAnsweredAgain", B({0xFF, DO, 0, 0xFF, DO, 0, 0xFF, WILL, 3, 0xFF, WILL, 3}), "", ""},
    {"AnAgreedOptionWithdrawnIsAcknowledged", B({0xFF, DO, 3, 0xFF, DONT, 3}), "", B({0xFF, WONT, 3})},
    {"SubnegotiationsVanish",
     B({'1', 0xFF, SB, 44, 107, 0x30, 0xFF, SE, '2', 0xFF, SB, 99, 0xFF, 0xFF, 0xFF, SE, '3'}), "123", ""},
    {"SignatureAskedForIsGiven", B({0xFF, SB, 44, 100, 0xFF, SE}),
     "", B({0xFF, SB, 44, 0}) + "velmar io6" + B({0xFF, SE})},
    {"CommandInsideASubnegotiationEndsIt", B({'x', 0xFF, SB, 44, 107, 0xFF, DO, 24, 'y'}), "xy", B({0xFF, WONT, 24})},
    // RFC 1143: an answer only where the option's state changes.
    {"AnUnknownOptionAskedAgainIsRefusedOnce",
     B({0xFF, DO, 99, 0xFF, DO, 99, 0xFF, WILL, 99, 0xFF, DONT, 99, 0xFF, DO, 99, 0xFF, WILL, 99}), "",
     B({0xFF, WONT, 99, 0xFF, DONT, 99})},
    {"AnOptionTurnedOnAndOffIsAnsweredEachTime",
     B({0xFF, DONT, 3, 0xFF, DONT, 3, 0xFF, DO, 3, 0xFF, DO, 3, 0xFF, DONT, 3}), "",
     B({0xFF, WILL, 3, 0xFF, WONT, 3})},
    {"ARefusalOfOursIsNotAnsweredAndALaterOfferIsTaken", B({0xFF, WONT, 0, 0xFF, WONT, 0, 0xFF, WILL, 0}), "",
     B({0xFF, DO, 0})},
    {"TheServerOffersTheComPortOptionInVain", B({0xFF, WILL, 44, 0xFF, WILL, 44}), "", B({0xFF, DONT, 44})},
};

class TelnetStreams : public ::testing::TestWithParam<Stream> {};

// A TCP segment may end anywhere, in the middle of a command too.
TEST_P(TelnetStreams, ReadTheSameInAnyPieces)
{
    const Stream& s = GetParam();
    for (size_t piece : {s.In.size() + 1, size_t(1), size_t(2), size_t(3)}) {
        SCOPED_TRACE(piece);
        const Outcome o = Feed(s.In, piece);
        EXPECT_EQ(o.Data, s.Data);
        EXPECT_EQ(o.Replies, s.Replies);
        EXPECT_FALSE(o.Broken);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TelnetStreams, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(TelnetCodec, StartAsksForBinaryAndTheComPortOption)
{
    Codec c;
    EXPECT_EQ(c.Start(), B({0xFF, WILL, 0, 0xFF, DO, 0, 0xFF, WILL, 3, 0xFF, DO, 3, 0xFF, WILL, 44}));
    EXPECT_EQ(c.ComPort(), Codec::Answer::Pending);
    std::string data;
    const std::string agree = B({0xFF, DO, 44, 0xFF, DO, 0, 0xFF, WONT, 0});
    c.Feed(reinterpret_cast<const uint8_t*>(agree.data()), agree.size(), data);
    EXPECT_EQ(c.ComPort(), Codec::Answer::Yes);
    EXPECT_EQ(c.BinaryOut(), Codec::Answer::Yes);
    EXPECT_EQ(c.BinaryIn(), Codec::Answer::No);
    EXPECT_EQ(c.TakeReplies(), "");  // answers to our own requests need none
}

TEST(TelnetCodec, SettingsAndTheirAnswers)
{
    Codec c;
    c.Start();
    // 9600 is 00 00 25 80; a speed with a 0xFF byte goes doubled.
    EXPECT_EQ(c.SettingsRequest(9600).substr(0, 10), B({0xFF, SB, 44, 1, 0, 0, 0x25, 0x80, 0xFF, SE}));
    EXPECT_EQ(c.SettingsRequest(0xFF).substr(0, 11), B({0xFF, SB, 44, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, SE}));
    const std::string req = c.SettingsRequest(9600);
    EXPECT_NE(req.find(B({0xFF, SB, 44, 2, 8, 0xFF, SE})), std::string::npos);
    EXPECT_NE(req.find(B({0xFF, SB, 44, 3, 1, 0xFF, SE})), std::string::npos);
    EXPECT_NE(req.find(B({0xFF, SB, 44, 4, 1, 0xFF, SE})), std::string::npos);
    EXPECT_NE(req.find(B({0xFF, SB, 44, 5, 1, 0xFF, SE})), std::string::npos);
    EXPECT_NE(req.find(B({0xFF, SB, 44, 12, 3, 0xFF, SE})), std::string::npos);

    // Bytes before the purge's answer are from before the open; after it they count.
    std::string data;
    const std::string speed = B({0xFF, SB, 44, 101, 0, 0, 0x25, 0x80, 0xFF, SE});
    const std::string purged = B({0xFF, SB, 44, 112, 3, 0xFF, SE});
    const std::string in = "stale" + speed + purged + "new" + purged + "more";
    c.Feed(reinterpret_cast<const uint8_t*>(in.data()), in.size(), data);
    EXPECT_EQ(data, "newmore");  // a second purge answer, unasked, empties nothing
    ASSERT_TRUE(c.HasAnswer(SET_BAUDRATE));
    EXPECT_EQ(c.AnswerValue(SET_BAUDRATE), B({0, 0, 0x25, 0x80}));
    EXPECT_FALSE(c.HasAnswer(SET_DATASIZE));
}

TEST(TelnetCodec, SubnegotiationWithoutEndBreaksTheStream)
{
    Codec c;
    c.Start();
    std::string data;
    // 99 and the x: as long as a sub-negotiation may be.
    const std::string in = "ok" + B({0xFF, SB, 99}) + std::string(MaxSubnegotiation - 1, 'x');
    c.Feed(reinterpret_cast<const uint8_t*>(in.data()), in.size(), data);
    EXPECT_TRUE(c.InSubnegotiation());
    EXPECT_FALSE(c.Broken());
    const std::string more = "x" + B({0xFF, SE}) + "after";
    c.Feed(reinterpret_cast<const uint8_t*>(more.data()), more.size(), data);
    EXPECT_TRUE(c.Broken());
    EXPECT_EQ(data, "ok");  // nothing is taken from a stream that cannot be followed
}

TEST(TelnetCodec, AMillionRequestsForAnUnknownOptionAreOwedOneRefusal)
{
    Codec c;
    c.Start();
    std::string in;
    for (int i = 0; i < 1000000; ++i)
        in += B({0xFF, DO, 99});
    in += "ok";
    std::string data;
    c.Feed(reinterpret_cast<const uint8_t*>(in.data()), in.size(), data);
    EXPECT_EQ(data, "ok");
    EXPECT_EQ(c.TakeReplies(), B({0xFF, WONT, 99}));
    EXPECT_EQ(c.Refused(), 1);
    EXPECT_EQ(c.Unanswered(), 999999u);
}

// One begun inside another without its end goes on the same run: begun
// again and again, they are still bounded, and timed as one.
TEST(TelnetCodec, SubnegotiationsBegunInsideEachOtherAreBoundedTogether)
{
    Codec c;
    c.Start();
    std::string data;
    std::string in = "ok";
    for (int i = 0; i < 3; ++i)
        in += B({0xFF, SB, 99}) + std::string(90, 'r');
    c.Feed(reinterpret_cast<const uint8_t*>(in.data()), in.size(), data);
    EXPECT_TRUE(c.Broken());
    EXPECT_EQ(c.SubnegotiationsOpened(), 1u);
    EXPECT_EQ(data, "ok");

    // Ended and begun again, each is a run of its own.
    Codec d;
    d.Start();
    data.clear();
    in = "ok";
    for (int i = 0; i < 3; ++i)
        in += B({0xFF, SB, 99}) + std::string(90, 'r') + B({0xFF, SE});
    in += B({0xFF, SB, 99}) + "r";
    d.Feed(reinterpret_cast<const uint8_t*>(in.data()), in.size(), data);
    EXPECT_FALSE(d.Broken());
    EXPECT_TRUE(d.InSubnegotiation());
    EXPECT_EQ(d.SubnegotiationsOpened(), 4u);
    EXPECT_EQ(d.SubnegotiationBytes(), 2u);  // 99 and the r
}

TEST(TelnetCodec, APurgeAnswerIsToldOnce)
{
    Codec c;
    c.Start();
    c.SettingsRequest(9600);
    std::string data;
    const std::string in = "old" + B({0xFF, SB, 44, 112, 3, 0xFF, SE}) + "new";
    c.Feed(reinterpret_cast<const uint8_t*>(in.data()), in.size(), data);
    EXPECT_EQ(data, "new");
    EXPECT_TRUE(c.TakePurged());
    EXPECT_FALSE(c.TakePurged());
}

TEST(TelnetCodec, EscapeDoublesOnlyFF)
{
    const std::string in = B({0, 0xFF, 0xFE, 0xFF, 0xFF, 'a'});
    std::string wire;
    Codec::Escape(reinterpret_cast<const uint8_t*>(in.data()), in.size(), wire);
    EXPECT_EQ(wire, B({0, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}));
    // And what goes out comes back as it was.
    Codec back;
    std::string data;
    back.Feed(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), data);
    EXPECT_EQ(data, in);
}

}  // namespace
