// The simulated Modbus devices frame requests by the line's silence and take
// only their own: whatever came before for another address, or damaged, or as
// noise, the next request for theirs is answered at once.
#include "cards_sim.h"
#include "modbus_frame.h"
#include "modbus_frames.h"
#include "modbus_slave.h"
#include "sensor_sim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <ostream>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

bool CrcHolds(const std::string& frame)
{
    return frame.size() >= 4 && WithCrc(frame.substr(0, frame.size() - 2)) == frame;
}

// The program's end of the line, raw, at the speed it is given.
class Master {
public:
    Master(const std::string& path, speed_t speed = B9600)
    {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t;
        ::tcgetattr(fd, &t);
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, speed);
        ::tcsetattr(fd, TCSANOW, &t);
    }
    ~Master() { ::close(fd); }
    Master(const Master&) = delete;
    Master& operator=(const Master&) = delete;

    void Write(const std::string& bytes) { ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    // What came back: waits up to firstMs for a first byte, then takes bytes
    // until the line has been quiet for 60 ms.
    std::string Read(int firstMs)
    {
        std::string got;
        for (int wait = firstMs;; wait = 60) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, wait) <= 0)
                return got;
            char buf[512];
            const ssize_t k = ::read(fd, buf, sizeof buf);
            if (k <= 0)
                return got;
            got.append(buf, size_t(k));
        }
    }

    // A request and its reply, as a master that waits for it; a request that
    // gets none costs a time-out long enough for a busy machine.
    std::string Ask(const std::string& request, int timeoutMs = 400)
    {
        Write(request);
        return Read(timeoutMs);
    }

    int fd;
};

// --- the silence that ends a request ------------------------------------------------

TEST(FrameGap, IsThreeAndAHalfCharactersAndFixedAbove19200)
{
    const struct {
        int baud, bits;
        double ms;
    } cases[] = {
        {1200, 10, 29.167},  {2400, 10, 14.583}, {9600, 10, 3.646}, {9600, 11, 4.010},
        {19200, 10, 1.823},  {19200, 11, 2.005}, {38400, 10, 1.75}, {57600, 11, 1.75},
        {115200, 10, 1.75},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(devsim::FrameGapMs({c.baud, c.bits}), c.ms, 0.001) << c.baud << " baud, " << c.bits << " bits";
}

TEST(FrameGap, FollowsTheSpeedTheProgramSets)
{
    devsim::PtyLine line;
    EXPECT_EQ(line.Settings().Baud, 9600);  // before the program sets its own
    EXPECT_EQ(line.Settings().BitsPerChar, 10);
    {
        Master m(line.Path(), B1200);
        EXPECT_EQ(line.Settings().Baud, 1200);
        termios t;
        ::tcgetattr(m.fd, &t);
        t.c_cflag |= CSTOPB;  // a pseudo-terminal keeps no parity, but two stop bits
        ::tcsetattr(m.fd, TCSANOW, &t);
        EXPECT_EQ(line.Settings().BitsPerChar, 11);
    }
    Master again(line.Path(), B57600);
    EXPECT_EQ(line.Settings().Baud, 57600);
}

// --- the devices, at addresses a search meets on its way -----------------------------

struct Slave {
    const char* name;
    int address;
    std::function<std::unique_ptr<devsim::ModbusSlave>(int address)> make;
    int first, count;  // a read the device answers
};

void PrintTo(const Slave& s, std::ostream* os)
{
    *os << s.name << " at " << s.address;
}

std::vector<Slave> Slaves()
{
    auto sensor = [](int a) {
        devsim::SensorState s;
        s.Address = a;
        return std::make_unique<devsim::Sensor>(s);
    };
    auto cards = [](int a) { return std::make_unique<devsim::CardTerminal>(a); };
    const int id = devsim::CardTerminal::IdBlock(1), words = protocols::cards::IdBlocks.Words;
    return {
        {"sensor", 2, sensor, 0, 1},   {"sensor", 10, sensor, 0, 4}, {"sensor", 247, sensor, 0, 1},
        {"cards", 2, cards, id, words}, {"cards", 10, cards, id, words}, {"cards", 254, cards, id, words},
    };
}

// The device's reply to a read at its address: whole, its own, and sound.
void ExpectReadReply(const std::string& reply, const Slave& s)
{
    ASSERT_EQ(int(reply.size()), io6::ReadReplySize(s.count)) << Hex(reply);
    EXPECT_EQ(uint8_t(reply[0]), s.address);
    EXPECT_EQ(uint8_t(reply[1]), 4);
    EXPECT_EQ(uint8_t(reply[2]), 2 * s.count);
    EXPECT_TRUE(CrcHolds(reply)) << Hex(reply);
}

class AddressFilter : public ::testing::TestWithParam<Slave> {};

TEST_P(AddressFilter, AnsweredAtTheFirstRequestAfterOthersThatLeaveNoState)
{
    const Slave& s = GetParam();
    {
        devsim::Simulator sim(s.make(s.address));
        Master m(sim.Path());
        const std::string ours = Request(s.address, 4, s.first, s.count);
        // Empty addresses next to ours, as a search meets them.
        const int empty = s.address == 254 ? 253 : s.address + 1;
        const int empty2 = s.address == 254 ? 252 : s.address + 2;
        const std::string theirs = Request(empty, 4, s.first, s.count);

        // What may come before our request, each frame left unanswered.
        const struct {
            const char* what;
            std::vector<std::string> frames;
        } before[] = {
            {"a request for an empty address", {theirs}},
            {"two for empty addresses", {theirs, Request(empty2, 4, s.first, s.count)}},
            {"another slave's request and its reply", {theirs, WithCrc({char(empty), 4, 2, char(empty), 8})}},
            {"a request for us with a bad CRC", {ours.substr(0, 6) + char(ours[6] ^ 1) + ours[7]}},
            {"a request for us cut short", {ours.substr(0, 5)}},
            {"noise longer than any frame", {std::string(400, char(s.address))}},
        };
        for (const auto& b : before) {
            SCOPED_TRACE(b.what);
            for (const std::string& f : b.frames)
                EXPECT_EQ(Hex(m.Ask(f)), "");
            ExpectReadReply(m.Ask(ours, 2000), s);
        }
        // Taking turns with an empty address, as a poll of two terminals would.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(m.Ask(theirs), "");
            ExpectReadReply(m.Ask(ours, 2000), s);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AtAddresses, AddressFilter, ::testing::ValuesIn(Slaves()),
                         [](const ::testing::TestParamInfo<Slave>& i) {
                             return std::string(i.param.name) + "At" + std::to_string(i.param.address);
                         });

// --- where a request ends -------------------------------------------------------------

// A request written in two parts with a long pause between is two frames,
// neither of them whole: nothing is answered, and the next request is.
TEST(SilenceFraming, APauseLongerThanTheGapSplitsARequest)
{
    for (speed_t speed : {B9600, B57600}) {
        devsim::Simulator sim(std::make_unique<devsim::CardTerminal>(2));
        Master m(sim.Path(), speed);
        const std::string ours = Request(2, 4, devsim::CardTerminal::IdBlock(1), 8);
        m.Write(ours.substr(0, 3));
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        EXPECT_EQ(Hex(m.Ask(ours.substr(3))), "");
        EXPECT_EQ(int(m.Ask(ours, 2000).size()), io6::ReadReplySize(8));
    }
}

// At 1200 baud the gap is 29 ms: a request whose parts come 10 ms apart is
// one frame (a gap fixed for 9600 baud would cut it). Only a run in which
// the parts really came that close is judged.
TEST(SilenceFraming, APauseShorterThanTheGapKeepsARequestWhole)
{
    devsim::Simulator sim(std::make_unique<devsim::CardTerminal>(10));
    Master m(sim.Path(), B1200);
    const std::string ours = Request(10, 4, devsim::CardTerminal::IdBlock(1), 8);
    int judged = 0;
    for (int attempt = 0; attempt < 5 && judged < 2; ++attempt) {
        const auto t0 = Clock::now();
        m.Write(ours.substr(0, 4));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m.Write(ours.substr(4));
        const double apartMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const std::string reply = m.Read(2000);
        if (apartMs > 22)
            continue;  // the machine was too busy to say anything
        ++judged;
        EXPECT_EQ(int(reply.size()), io6::ReadReplySize(8)) << Hex(reply);
    }
    if (judged == 0)
        GTEST_SKIP() << "the two parts never came within 22 ms of each other";
}

}  // namespace
