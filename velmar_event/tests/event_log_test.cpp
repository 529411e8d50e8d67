// Decoding of event records into the table's texts, and the export file.
#include "event_log.h"
#include "files.h"
#include "rtl.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using velmar_event::Cells;

io6::EventRecord Rec(std::array<uint8_t, 12> b)
{
    io6::EventRecord r;
    r.Bytes = b;
    return r;
}

struct CellCase {
    const char* what;
    int k;
    std::array<uint8_t, 12> bytes;
    Cells cells;
};

void PrintTo(const CellCase& c, std::ostream* os)
{
    *os << c.what;
}

class EventCellsTable : public ::testing::TestWithParam<CellCase> {};

TEST_P(EventCellsTable, GivesTheFiveTexts)
{
    const CellCase& c = GetParam();
    EXPECT_EQ(velmar_event::EventCells(c.k, Rec(c.bytes)), c.cells) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Records, EventCellsTable,
    ::testing::Values(
        CellCase{"kind A", 1, {0x07, 0x05, 0x09, 0x01, 0x25, 0x12, 0x23, 0x00, 0x03, 0x00, 0xF4, 0x01},
                 {" 1", "25.12.23-09.05.07", " A", "3", "500"}},
        CellCase{"kind D, negative", 2, {0x45, 0x30, 0x12, 0x01, 0x25, 0x12, 0x23, 0x01, 0x07, 0x02, 0x23, 0x10},
                 {" 2", "25.12.23-12.30.45", " D", "2   7", " -4061"}},
        CellCase{"kind D from 0x80, positive", 2,
                 {0x45, 0x30, 0x12, 0x01, 0x25, 0x12, 0x23, 0x80, 0x07, 0x02, 0x23, 0x01},
                 {" 2", "25.12.23-12.30.45", " D", "2   7", "  291"}},
        CellCase{"kind D, V=0x1000", 3, {0, 0, 0, 1, 0x01, 0x01, 0x24, 0x05, 0x00, 0x08, 0x00, 0x10},
                 {" 3", "01.01.24-00.00.00", " D", "8   0", " -4096"}},
        CellCase{"kind D, V=0x1FFF", 4, {0, 0, 0, 1, 0x01, 0x01, 0x24, 0x05, 0x10, 0x01, 0xFF, 0x1F},
                 {" 4", "01.01.24-00.00.00", " D", "1   16", " -1"}},
        CellCase{"kind D, bits above 12 kept when unsigned", 5,
                 {0, 0, 0, 1, 0x01, 0x01, 0x24, 0xFF, 0x00, 0x00, 0x05, 0x20},
                 {" 5", "01.01.24-00.00.00", " D", "0   0", "  8197"}},
        CellCase{"kind A has no sign", 6, {0, 0, 0, 1, 0x01, 0x01, 0x24, 0x00, 0x34, 0x12, 0x00, 0x10},
                 {" 6", "01.01.24-00.00.00", " A", "4660", "4096"}},
        CellCase{"kind A, largest words, year 0x99 as 19", 255,
                 {0x59, 0x59, 0x23, 0x01, 0x31, 0x12, 0x99, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
                 {" 255", "31.12.19-23.59.59", " A", "65535", "65535"}},
        CellCase{"an empty buffer", 7, {}, {" 7", "00.00.00-00.00.00", " A", "0", "0"}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

struct TimeCase {
    std::array<uint8_t, 7> clock;  // the record's bytes 0..6
    const char* text;
};

void PrintTo(const TimeCase& c, std::ostream* os)
{
    *os << c.text;
}

class EventTimeTable : public ::testing::TestWithParam<TimeCase> {};

TEST_P(EventTimeTable, ShowsEachNibble)
{
    io6::EventRecord r;
    std::copy(GetParam().clock.begin(), GetParam().clock.end(), r.Bytes.begin());
    EXPECT_EQ(velmar_event::EventTimeText(r), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Clock, EventTimeTable,
    ::testing::Values(
        // Bit 7 of the seconds, the day and the year is no part of the time.
        TimeCase{{0xA5, 0x30, 0x12, 0x01, 0x25, 0x12, 0x99}, "25.12.19-12.30.25"},
        TimeCase{{0x07, 0x05, 0x09, 0xEE, 0xB1, 0x12, 0x23}, "31.12.23-09.05.07"},
        // Bit 7 belongs to minutes, hours and month; nibbles above 9 show as 10..15.
        TimeCase{{0x0F, 0xFF, 0xA0, 0x01, 0x3A, 0xC1, 0x2B}, "310.121.211-100.1515.015"},
        TimeCase{{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "00.00.00-00.00.00"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// --- the export file ---------------------------------------------------------

TEST(ExportFile, NameIsTheNumberAsTyped)
{
    EXPECT_EQ(velmar_event::ExportName("1"), "info_event1.txt");
    EXPECT_EQ(velmar_event::ExportName(""), "info_event.txt");
    EXPECT_EQ(velmar_event::ExportName(" 07"), "info_event 07.txt");
}

TEST(ExportFile, NumbersThatWouldLeaveTheWorkingDirectoryAreRefused)
{
    for (const std::string& bad : std::vector<std::string>{"a/b", "/../../etc/x", "../1", "..\\1", "\\\\host\\share\\x", std::string("1\0/x", 4),
                                  std::string("1\0", 2)})
        EXPECT_NE(velmar_event::ExportNameProblem(bad), "") << bad;
    for (const std::string& good : std::vector<std::string>{"1", "", "..", ".", "12a", " 3", "-", "№5"})
        EXPECT_EQ(velmar_event::ExportNameProblem(good), "") << good;
    EXPECT_EQ(velmar_event::ExportNameProblem("a/b"), "'a/b' cannot be a file number: it contains a path separator");
}

TEST(ExportFile, HyphenLineThenOneTabbedLinePerRowWithCrLf)
{
    EXPECT_EQ(velmar_event::ExportText({}), "------------------------\r\n");
    const std::vector<Cells> rows{{" 1", "25.12.23-09.05.07", " A", "3", "500"},
                                  {" 2", "25.12.23-12.30.45", " D", "2   7", " -4061"},
                                  {"", "", "", "", ""}};
    EXPECT_EQ(velmar_event::ExportText(rows),
              "------------------------\r\n"
              "\t 1\t25.12.23-09.05.07\t A\t3\t500\r\n"
              "\t 2\t25.12.23-12.30.45\t D\t2   7\t -4061\r\n"
              "\t\t\t\t\t\r\n");
}

// --- replacing the file ----------------------------------------------------------

class ReplaceFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/velmar_event_core.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/info_event1.txt";
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::vector<std::string> Entries() const { return ::Entries(dir); }

    std::string dir;
    std::string path;
};

TEST_F(ReplaceFile, WritesTheBytesAndReplacesAnEarlierFileKeepingItsMode)
{
    const std::string first("a\r\nb\0c\r\n", 8);
    velmar_event::WriteFileReplacing(path, first);
    EXPECT_EQ(ReadFile(path), first);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    velmar_event::WriteFileReplacing(path, "second\r\n");
    EXPECT_EQ(ReadFile(path), "second\r\n");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"info_event1.txt"});
}

TEST_F(ReplaceFile, AFailedWriteLeavesTheEarlierFileAndNoLeftovers)
{
    velmar_event::WriteFileReplacing(path, "old\r\n");
    // A file size limit stands in for a full disk: the write stops part way.
    struct sigaction ignore{}, before{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &before);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        velmar_event::WriteFileReplacing(path, std::string(5000, 'x'));
    } catch (const rtl::EInOutError& e) {
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::sigaction(SIGXFSZ, &before, nullptr);
    EXPECT_EQ(message, "Cannot write " + path + ": File too large");
    EXPECT_EQ(ReadFile(path), "old\r\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"info_event1.txt"});
}

TEST_F(ReplaceFile, NoDirectoryOrADirectoryInTheWayIsAnError)
{
    EXPECT_THROW(velmar_event::WriteFileReplacing(dir + "/missing/info_event1.txt", "x"), rtl::EInOutError);
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    try {
        velmar_event::WriteFileReplacing(path, "x");
        ADD_FAILURE() << "a directory was replaced";
    } catch (const rtl::EInOutError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot replace " + path + ": Is a directory");
    }
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(Entries(), std::vector<std::string>{"info_event1.txt"});
}

// As an ordinary user: a read-only file in a writable folder is refused as a
// write in place would be, and stays as it was.
TEST_F(ReplaceFile, AReadOnlyFileIsRefusedAndKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as an ordinary user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    {
        std::ofstream(path, std::ios::binary) << "kept\r\n";
    }
    ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipefd[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            _exit(1);
        std::string message = "saved";
        try {
            velmar_event::WriteFileReplacing(path, "new\r\n");
        } catch (const rtl::EInOutError& e) {
            message = e.what();
        }
        if (::write(pipefd[1], message.data(), message.size()) < 0)
            _exit(1);
        _exit(0);
    }
    ::close(pipefd[1]);
    std::string message;
    char buf[256];
    for (ssize_t k; (k = ::read(pipefd[0], buf, sizeof buf)) > 0;)
        message.append(buf, size_t(k));
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(message, "Cannot create " + path + ": Permission denied");
    EXPECT_EQ(ReadFile(path), "kept\r\n");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"info_event1.txt"});
}

}  // namespace
