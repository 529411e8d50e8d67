// The recording of the polling to a CSV file: header, line format, each line
// readable as soon as its tick is over, a failing file stopping the
// recording with its reason, and the CRC of a reply checked.
#include "tick_record.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace cardbuf;
using namespace std::chrono;

const uint16_t kWords[16] = {0x0000, 0x0FFF, 0x1FFF, 0xFFFF, 0x1000, 0x3001, 0x2000, 0xE123,
                             0x0001, 0x0010, 0x0100, 0x1F9C, 0x7FFF, 0x8000, 0x0005, 0x0006};

// 16.12.2026 14:05:09.250 UTC.
const system_clock::time_point kWall = sys_days{year{2026} / 12 / 16} + hours(14) + minutes(5) + seconds(9) +
                                       milliseconds(250);

TickSample Sample(int32_t card, int count, system_clock::time_point wall = kWall, ReplyCrc crc = ReplyCrc::Good)
{
    TickSample s;
    s.Wall = wall;
    s.CardNo = card;
    s.Count = count;
    s.Crc = count == 0 ? ReplyCrc::Unknown : crc;
    s.HasRow = HasBuffer(card);
    for (int k = 0; k < 16; ++k) {
        s.Words[size_t(k)] = kWords[k];
        s.Texts[size_t(k)] = s.HasRow ? BufferCellText(kWords[k]) : BlankCell;
    }
    return s;
}

// The file a recording of a whole reply, a whole one with a bad CRC, a short
// one, none, and none from a card without a buffer, a second apart, leaves
// behind.
const char* const kFixture =
    "time,card,bytes,crc,word1,word2,word3,word4,word5,word6,word7,word8,word9,word10,word11,word12,word13,word14,"
    "word15,word16,value1,value2,value3,value4,value5,value6,value7,value8,value9,value10,value11,value12,"
    "value13,value14,value15,value16\r\n"
    "2026-12-16T14:05:09.250+00:00,2,37,good,0x0000,0x0FFF,0x1FFF,0xFFFF,0x1000,0x3001,0x2000,0xE123,0x0001,0x0010,"
    "0x0100,0x1F9C,0x7FFF,0x8000,0x0005,0x0006,0,4095,-1,-1,-4096,-4095,8192,57635,1,16,256,-100,-1,32768,5,6"
    "\r\n"
    "2026-12-16T14:05:10.250+00:00,2,37,bad,0x0000,0x0FFF,0x1FFF,0xFFFF,0x1000,0x3001,0x2000,0xE123,0x0001,0x0010,"
    "0x0100,0x1F9C,0x7FFF,0x8000,0x0005,0x0006,0,4095,-1,-1,-4096,-4095,8192,57635,1,16,256,-100,-1,32768,5,6"
    "\r\n"
    "2026-12-16T14:05:11.250+00:00,2,5,bad,0x0000,0x0FFF,0x1FFF,0xFFFF,0x1000,0x3001,0x2000,0xE123,0x0001,0x0010,"
    "0x0100,0x1F9C,0x7FFF,0x8000,0x0005,0x0006,0,4095,-1,-1,-4096,-4095,8192,57635,1,16,256,-100,-1,32768,5,6"
    "\r\n"
    "2026-12-16T14:05:12.250+00:00,2,0,,0x0000,0x0FFF,0x1FFF,0xFFFF,0x1000,0x3001,0x2000,0xE123,0x0001,0x0010,"
    "0x0100,0x1F9C,0x7FFF,0x8000,0x0005,0x0006,0,4095,-1,-1,-4096,-4095,8192,57635,1,16,256,-100,-1,32768,5,6"
    "\r\n"
    "2026-12-16T14:05:13.250+00:00,9,0,,0x0000,0x0FFF,0x1FFF,0xFFFF,0x1000,0x3001,0x2000,0xE123,0x0001,0x0010,"
    "0x0100,0x1F9C,0x7FFF,0x8000,0x0005,0x0006,,,,,,,,,,,,,,,,\r\n";

class Recording : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        savedTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        SetTz("UTC");
        dir_ = std::filesystem::temp_directory_path() /
               ("cardbuf_record_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override
    {
        if (savedTz_)
            setenv("TZ", savedTz_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        std::filesystem::remove_all(dir_);
    }
    static void SetTz(const char* tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }
    std::string File(const char* name) const { return (dir_ / name).string(); }
    // The file as another program reads it, while the recording goes on.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::filesystem::path dir_;
    std::optional<std::string> savedTz_;
};

TEST_F(Recording, LinesMatchTheFixture)
{
    TickRecorder r;
    const std::string path = File("trend.csv");
    ASSERT_TRUE(r.Start(path)) << r.Error();
    EXPECT_TRUE(r.Recording());
    EXPECT_EQ(r.Error(), "");
    const TickSample ticks[] = {Sample(2, 37), Sample(2, 37, kWall + seconds(1), ReplyCrc::Bad),
                                Sample(2, 5, kWall + seconds(2), ReplyCrc::Bad), Sample(2, 0, kWall + seconds(3)),
                                Sample(9, 0, kWall + seconds(4))};
    for (const TickSample& s : ticks)
        ASSERT_TRUE(r.Append(s)) << r.Error();
    EXPECT_EQ(r.Lines(), 5);
    r.Stop();
    EXPECT_FALSE(r.Recording());
    EXPECT_EQ(Read(path), kFixture);
    EXPECT_FALSE(r.Append(Sample(2, 37)));  // stopped: nothing more
    EXPECT_EQ(Read(path), kFixture);
}

TEST_F(Recording, EachLineIsThereForAnotherReaderAtOnce)
{
    TickRecorder r;
    const std::string path = File("live.csv");
    ASSERT_TRUE(r.Start(path)) << r.Error();
    EXPECT_EQ(Read(path), TickRecorder::Header());
    std::string expected = TickRecorder::Header();
    for (int i = 0; i < 3; ++i) {
        const TickSample s = Sample(2, 37, kWall + seconds(i));
        ASSERT_TRUE(r.Append(s));
        expected += TickRecorder::Line(s);
        EXPECT_EQ(Read(path), expected) << "after tick " << i + 1;
    }
}

TEST_F(Recording, AppendsToAFileThatHasLines)
{
    const std::string path = File("more.csv");
    {
        TickRecorder r;
        ASSERT_TRUE(r.Start(path));
        r.Append(Sample(2, 37));
    }
    TickRecorder r;
    ASSERT_TRUE(r.Start(path));
    r.Append(Sample(3, 37, kWall + seconds(5)));
    r.Stop();
    EXPECT_EQ(Read(path),
              TickRecorder::Header() + TickRecorder::Line(Sample(2, 37)) + TickRecorder::Line(Sample(3, 37, kWall + seconds(5))));

    // A line torn by a crash is ended before the next one starts.
    std::ofstream(path, std::ios::app | std::ios::binary) << "2026-12-16T14:05:2";
    ASSERT_TRUE(r.Start(path));
    r.Append(Sample(4, 37));
    r.Stop();
    const std::string all = Read(path);
    EXPECT_NE(all.find("2026-12-16T14:05:2\r\n" + TickRecorder::Line(Sample(4, 37))), std::string::npos);
    EXPECT_EQ(all.find(TickRecorder::Header(), 1), std::string::npos);  // one header only

    // A file cut between CR and LF gets only the LF: no empty row.
    std::ofstream(path, std::ios::app | std::ios::binary) << "2026-12-16T14:05:3\r";
    ASSERT_TRUE(r.Start(path));
    r.Append(Sample(5, 37));
    r.Stop();
    EXPECT_NE(Read(path).find("2026-12-16T14:05:3\r\n" + TickRecorder::Line(Sample(5, 37))), std::string::npos);
    EXPECT_EQ(Read(path).find("\r\r"), std::string::npos);

    // An empty file gets the header.
    std::ofstream(File("empty.csv"));
    ASSERT_TRUE(r.Start(File("empty.csv")));
    r.Stop();
    EXPECT_EQ(Read(File("empty.csv")), TickRecorder::Header());

    // A recording with other columns (one from before the CRC column) is
    // not mixed with ours; a file of anything else is the operator's choice.
    const std::string earlier = "time,card,bytes,word1,word2\r\n2026-12-16T14:05:2,1,37,0x0001,0x0002\r\n";
    std::ofstream(File("earlier.csv"), std::ios::binary) << earlier;
    EXPECT_FALSE(r.Start(File("earlier.csv")));
    EXPECT_EQ(r.Error(), "the file holds a recording with other columns; choose another file");
    EXPECT_EQ(Read(File("earlier.csv")), earlier);
    std::ofstream(File("notes.txt"), std::ios::binary) << "notes\n";
    ASSERT_TRUE(r.Start(File("notes.txt")));
    r.Stop();
}

TEST_F(Recording, TimeIsLocalWithMillisecondsAndTheOffset)
{
    const struct {
        const char* tz;
        system_clock::time_point t;
        const char* text;
    } cases[] = {
        {"UTC", kWall, "2026-12-16T14:05:09.250+00:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", kWall, "2026-12-16T15:05:09.250+01:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", kWall - days(180), "2026-06-19T16:05:09.250+02:00"},
        {"<-0330>3:30", kWall + milliseconds(749), "2026-12-16T10:35:09.999-03:30"},
        {"UTC", sys_days{year{1969} / 12 / 31} + hours(23) + minutes(59) + seconds(59) + milliseconds(1),
         "1969-12-31T23:59:59.001+00:00"},
    };
    for (const auto& c : cases) {
        SetTz(c.tz);
        EXPECT_EQ(TickRecorder::IsoTime(c.t), c.text) << c.tz;
    }
}

TEST_F(Recording, AFileThatCannotBeOpenedSaysWhy)
{
    std::filesystem::create_directories(dir_ / "adir");
    const struct {
        std::string path;
        int err;
    } cases[] = {
        {File("missing/trend.csv"), ENOENT},
        {File("adir"), EISDIR},
        {"/dev/full", ENOSPC},  // opens, but the header does not fit
    };
    for (const auto& c : cases) {
        TickRecorder r;
        EXPECT_FALSE(r.Start(c.path)) << c.path;
        EXPECT_FALSE(r.Recording()) << c.path;
        EXPECT_EQ(r.Error(), std::strerror(c.err)) << c.path;
        EXPECT_EQ(r.Path(), c.path);
        EXPECT_FALSE(r.Append(Sample(1, 37))) << c.path;
    }
}

TEST_F(Recording, AWriteThatFailsStopsTheRecordingWithTheReason)
{
    const std::string path = File("full.csv");
    TickRecorder r;
    ASSERT_TRUE(r.Start(path));
    // The file may grow by two lines and a bit more, no further.
    const size_t limit = TickRecorder::Header().size() + 2 * TickRecorder::Line(Sample(2, 37)).size() + 10;
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool first = r.Append(Sample(2, 37));
    const bool second = r.Append(Sample(2, 37));
    const bool third = r.Append(Sample(2, 37));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_FALSE(third);
    EXPECT_FALSE(r.Recording());
    EXPECT_EQ(r.Error(), std::strerror(EFBIG));
    EXPECT_EQ(r.Lines(), 2);
    EXPECT_FALSE(r.Append(Sample(2, 37)));
    // What was written stays, the torn line included.
    EXPECT_EQ(Read(path).substr(0, limit - 10),
              TickRecorder::Header() + TickRecorder::Line(Sample(2, 37)) + TickRecorder::Line(Sample(2, 37)));

    // A new start on the same file picks up after the torn line.
    ASSERT_TRUE(r.Start(path)) << r.Error();
    EXPECT_EQ(r.Error(), "");
    ASSERT_TRUE(r.Append(Sample(2, 37)));
    r.Stop();
    const std::string all = Read(path);
    EXPECT_EQ(all.substr(all.size() - TickRecorder::Line(Sample(2, 37)).size() - 2),
              "\r\n" + TickRecorder::Line(Sample(2, 37)));
}

TEST(ReplyCrc, TheCrcAtTheEndOfWhatCameIsChecked)
{
    // A whole reply as the terminal sends it, and a reply of the exception
    // kind.
    const std::vector<uint8_t> whole = {0x01, 0x04, 0x20, 0x00, 0x07, 0x00, 0x49, 0x00, 0x56, 0x00, 0x63, 0x00, 0x70,
                                        0x00, 0x7D, 0x00, 0x8A, 0x1F, 0xCF, 0x1F, 0xDC, 0x1F, 0xFF, 0xE0, 0x07,
                                        0xFF, 0xF8, 0x20, 0x02, 0x00, 0x00, 0x00, 0x02, 0x80, 0x00, 0x74, 0x5C};
    ASSERT_EQ(whole.size(), 37u);
    const std::vector<uint8_t> exception = {0x01, 0x84, 0x02, 0xC2, 0xC1};
    std::vector<uint8_t> garbled = whole;
    garbled[20] ^= 0x10;  // one bit of a value: the count is still 37
    std::vector<uint8_t> badCrc = whole;
    badCrc[36] ^= 0x01;
    std::vector<uint8_t> long100(100, 0x55);
    const struct {
        const char* Name;
        const std::vector<uint8_t>* Bytes;
        int Count;
        ReplyCrc Want;
    } cases[] = {
        {"whole", &whole, 37, ReplyCrc::Good},
        {"garbled value", &garbled, 37, ReplyCrc::Bad},
        {"garbled CRC", &badCrc, 37, ReplyCrc::Bad},
        {"exception", &exception, 5, ReplyCrc::Good},
        {"cut short", &whole, 20, ReplyCrc::Bad},
        {"too short for a CRC", &whole, 3, ReplyCrc::Bad},
        {"nothing", &whole, 0, ReplyCrc::Unknown},
        {"more than the receive buffer keeps", &long100, 101, ReplyCrc::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckReplyCrc(c.Bytes->data(), c.Count), c.Want) << c.Name;
}

TEST_F(Recording, APipeNeverHoldsThePolling)
{
    const std::string fifo = File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TickRecorder r;
    // Nobody reads it: refused at once, instead of waiting for a reader.
    EXPECT_FALSE(r.Start(fifo));
    EXPECT_EQ(r.Error(), "a pipe that nobody reads");

    // A reader that stops reading: the recording stops when the pipe is
    // full, the tick never waits.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(r.Start(fifo)) << r.Error();
    int ticks = 0;
    while (r.Append(Sample(2, 37)) && ticks < 100000)
        ++ticks;
    EXPECT_LT(ticks, 100000);
    EXPECT_FALSE(r.Recording());
    EXPECT_EQ(r.Error(), "its reader does not keep up");

    // A reader that goes away: the recording stops, the program goes on.
    char buf[4096];
    while (::read(reader, buf, sizeof buf) > 0) {
    }
    ASSERT_TRUE(r.Start(fifo)) << r.Error();
    ::close(reader);
    EXPECT_FALSE(r.Append(Sample(2, 37)));
    EXPECT_EQ(r.Error(), std::strerror(EPIPE));
}

TEST_F(Recording, AFileDeletedOrRenamedWhileRecordingStopsItWithTheReason)
{
    const std::string path = File("rec.csv");
    TickRecorder r;
    ASSERT_TRUE(r.Start(path));
    ASSERT_TRUE(r.Append(Sample(2, 37)));
    std::filesystem::remove(path);
    EXPECT_FALSE(r.Append(Sample(2, 37)));
    EXPECT_FALSE(r.Recording());
    EXPECT_EQ(r.Error(), "the file was deleted while in use");
    EXPECT_EQ(r.Lines(), 1);

    ASSERT_TRUE(r.Start(path));
    ASSERT_TRUE(r.Append(Sample(2, 37)));
    std::filesystem::rename(path, File("moved.csv"));
    EXPECT_FALSE(r.Append(Sample(2, 37)));
    EXPECT_EQ(r.Error(), "the file was renamed or moved while in use (now " + File("moved.csv") + ")");
    // What was recorded is whole in the file under its new name.
    EXPECT_EQ(Read(File("moved.csv")), TickRecorder::Header() + TickRecorder::Line(Sample(2, 37)));
}

TEST_F(Recording, ALinkPlantedByAnotherUserInASharedFolderIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make a link that belongs to another user";
    const std::filesystem::path shared = dir_ / "shared";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string precious = File("precious");
    std::ofstream(precious) << "precious\n";
    std::filesystem::create_symlink(precious, shared / "trend.csv");
    ASSERT_EQ(::lchown((shared / "trend.csv").c_str(), 65534, 65534), 0);
    TickRecorder r;
    EXPECT_FALSE(r.Start((shared / "trend.csv").string()));
    EXPECT_NE(r.Error().find("another user"), std::string::npos) << r.Error();
    EXPECT_EQ(Read(precious), "precious\n");
}

}  // namespace
