// The recording of the polling to a CSV file: header, line format, each line
// readable as soon as its tick is over, and a failing file stopping the
// recording with the system's reason.
#include "tick_record.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace cardbuf;
using namespace std::chrono;

const uint16_t kWords[16] = {0x0000, 0x0FFF, 0x1FFF, 0xFFFF, 0x1000, 0x3001, 0x2000, 0xE123,
                             0x0001, 0x0010, 0x0100, 0x1F9C, 0x7FFF, 0x8000, 0x0005, 0x0006};

// 16.12.2026 14:05:09.250 UTC.
const system_clock::time_point kWall = sys_days{year{2026} / 12 / 16} + hours(14) + minutes(5) + seconds(9) +
                                       milliseconds(250);

TickSample Sample(int32_t card, int count, system_clock::time_point wall = kWall)
{
    TickSample s;
    s.Wall = wall;
    s.CardNo = card;
    s.Count = count;
    s.HasRow = HasBuffer(card);
    for (int k = 0; k < 16; ++k) {
        s.Words[size_t(k)] = kWords[k];
        s.Texts[size_t(k)] = s.HasRow ? BufferCellText(kWords[k]) : BlankCell;
    }
    return s;
}

// The file a recording of Sample(2, 37), Sample(2, 5), Sample(2, 0) and
// Sample(9, 0), a second apart, leaves behind.
const char* const kFixture =
    "time,card,bytes,word1,word2,word3,word4,word5,word6,word7,word8,word9,word10,word11,word12,word13,word14,"
    "word15,word16,value1,value2,value3,value4,value5,value6,value7,value8,value9,value10,value11,value12,"
    "value13,value14,value15,value16\r\n"
    "2026-12-16T14:05:09.250+00:00,2,37,0x0000,0x0FFF,0x1FFF,0xFFFF,0x1000,0x3001,0x2000,0xE123,0x0001,0x0010,"
    "0x0100,0x1F9C,0x7FFF,0x8000,0x0005,0x0006,0,4095,-1,-1,-4096,-4095,8192,57635,1,16,256,-100,-1,32768,5,6"
    "\r\n"
    "2026-12-16T14:05:10.250+00:00,2,5,0x0000,0x0FFF,0x1FFF,0xFFFF,0x1000,0x3001,0x2000,0xE123,0x0001,0x0010,"
    "0x0100,0x1F9C,0x7FFF,0x8000,0x0005,0x0006,0,4095,-1,-1,-4096,-4095,8192,57635,1,16,256,-100,-1,32768,5,6"
    "\r\n"
    "2026-12-16T14:05:11.250+00:00,2,0,0x0000,0x0FFF,0x1FFF,0xFFFF,0x1000,0x3001,0x2000,0xE123,0x0001,0x0010,"
    "0x0100,0x1F9C,0x7FFF,0x8000,0x0005,0x0006,0,4095,-1,-1,-4096,-4095,8192,57635,1,16,256,-100,-1,32768,5,6"
    "\r\n"
    "2026-12-16T14:05:12.250+00:00,9,0,0x0000,0x0FFF,0x1FFF,0xFFFF,0x1000,0x3001,0x2000,0xE123,0x0001,0x0010,"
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
    const TickSample ticks[] = {Sample(2, 37), Sample(2, 5, kWall + seconds(1)), Sample(2, 0, kWall + seconds(2)),
                                Sample(9, 0, kWall + seconds(3))};
    for (const TickSample& s : ticks)
        ASSERT_TRUE(r.Append(s)) << r.Error();
    EXPECT_EQ(r.Lines(), 4);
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

    // An empty file gets the header.
    std::ofstream(File("empty.csv"));
    ASSERT_TRUE(r.Start(File("empty.csv")));
    r.Stop();
    EXPECT_EQ(Read(File("empty.csv")), TickRecorder::Header());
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

}  // namespace
