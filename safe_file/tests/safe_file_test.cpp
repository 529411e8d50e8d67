// The file safety shared by the three writers: the rule for folders open to
// every user, pipes that must never hold the program, torn last lines, a
// file that goes away while in use, and whole-file saves that either
// replace the earlier file whole or leave it as it was.
#include "safe_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// Someone else: the files and links of "another user" belong to them.
constexpr uid_t kOther = 65534;
constexpr uid_t kFolderOwner = 65533;
#endif

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

class SafeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("safe_file_" + std::to_string(std::random_device()()));
        ASSERT_TRUE(fs::create_directory(dir_)) << dir_;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::vector<std::string> Names(const fs::path& d)
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(d))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
#ifndef _WIN32
    // Only root can make files that belong to someone else.
    static bool Root() { return ::geteuid() == 0; }
    fs::path Dir(const char* name, mode_t mode, uid_t owner = ::geteuid())
    {
        const fs::path d = dir_ / name;
        fs::create_directories(d);
        EXPECT_EQ(::chmod(d.c_str(), mode), 0);
        if (owner != ::geteuid()) {
            EXPECT_EQ(::chown(d.c_str(), owner, owner), 0);
        }
        return d;
    }
    static void Own(const fs::path& p, uid_t owner)
    {
        ASSERT_EQ(::lchown(p.c_str(), owner, owner), 0) << p << ": " << std::strerror(errno);
    }
#endif

    fs::path dir_;
};

#ifndef _WIN32
// What each way of writing does with a path: append to it (the log and the
// recording) or save over it (the Line window).
enum class Way { Append, Save };

// Writes "new" by way; false with the reason when refused.
bool WriteBy(Way way, const fs::path& p, safefile::Failure* why)
{
    if (way == Way::Append) {
        const int fd = safefile::OpenAppend(p.string(), why);
        if (fd < 0)
            return false;
        const bool ok = safefile::WriteAll(fd, "new", why);
        safefile::Close(fd);
        return ok;
    }
    safefile::AtomicFile f;
    return f.Open(p.string(), why) && f.Write("new") && f.Commit(why);
}

TEST_F(SafeFileTest, InAFolderOpenToEveryoneOnlyOurOwnOrTheFolderOwnersNamesAreTrusted)
{
    if (!Root())
        GTEST_SKIP() << "needs root, to make links and files that belong to another user";
    const fs::path precious = Dir("private", 0700) / "precious";
    WriteFile(precious, "precious\n");
    const fs::path shared = Dir("shared", 01777);              // as /tmp
    const fs::path theirs = Dir("theirs", 01777, kFolderOwner);  // a shared folder of another user
    const fs::path open = Dir("open", 0777);                   // world-writable, not sticky

    struct Case {
        const char* Name;
        fs::path Path;      // what the operator names
        uid_t Owner;        // of the link or file planted there
        bool Link;          // a link to precious (else a file of its own)
        bool Trusted;
    };
    const Case cases[] = {
        {"another user's link in a shared folder", shared / "a.log", kOther, true, false},
        {"another user's file in a shared folder", shared / "b.log", kOther, false, false},
        {"our own link there", shared / "c.log", ::geteuid(), true, true},
        {"the folder owner's link", theirs / "d.log", kFolderOwner, true, true},
        {"a third user's link in that folder", theirs / "e.log", kOther, true, false},
        {"another user's link in a folder without the sticky bit", open / "f.log", kOther, true, true},
        {"another user's file in a folder without the sticky bit", open / "g.log", kOther, false, true},
    };
    for (Way way : {Way::Append, Way::Save}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (way == Way::Append ? ", appending" : ", saving"));
            fs::remove(c.Path);
            WriteFile(precious, "precious\n");
            if (c.Link)
                fs::create_symlink(precious, c.Path);
            else
                WriteFile(c.Path, "theirs\n");
            Own(c.Path, c.Owner);

            safefile::Failure why;
            const bool wrote = WriteBy(way, c.Path, &why);
            EXPECT_EQ(wrote, c.Trusted) << why.Text();
            const fs::path target = c.Link ? precious : c.Path;
            const std::string before = c.Link ? "precious\n" : "theirs\n";
            if (c.Trusted) {
                EXPECT_EQ(ReadAll(target), way == Way::Append ? before + "new" : "new");
                if (c.Link) {
                    EXPECT_TRUE(fs::is_symlink(c.Path));  // saving replaces what it leads to, not the link
                }
            } else {
                EXPECT_EQ(ReadAll(target), before);
                ASSERT_NE(why.Reason, nullptr);
                EXPECT_NE(why.Text().find(c.Link ? "link" : "file of another user"), std::string::npos)
                    << why.Text();
                EXPECT_NE(why.Text().find("sticky, world-writable"), std::string::npos);
            }
        }
    }
    // Nothing was left behind by a refused save.
    for (const fs::path& d : {shared, theirs})
        for (const std::string& name : Names(d))
            EXPECT_NE(name[0], '.') << name;
}

TEST_F(SafeFileTest, APlantedLinkIsNotFollowedAnywhereOnThePathNorToANameThatIsNotThereYet)
{
    if (!Root())
        GTEST_SKIP() << "needs root, to make links that belong to another user";
    const fs::path secret = Dir("private", 0700);
    const fs::path shared = Dir("shared", 01777);
    // A link to a folder, in the middle of the path, and one to a file that
    // does not exist yet, which following would create.
    fs::create_directory_symlink(secret, shared / "logs");
    Own(shared / "logs", kOther);
    fs::create_symlink(secret / "created", shared / "dangling");
    Own(shared / "dangling", kOther);
    for (Way way : {Way::Append, Way::Save}) {
        for (const fs::path& p : {shared / "logs" / "line.log", shared / "dangling"}) {
            safefile::Failure why;
            EXPECT_FALSE(WriteBy(way, p, &why)) << p;
            EXPECT_NE(why.Reason, nullptr) << p << ": " << why.Text();
        }
    }
    EXPECT_TRUE(Names(secret).empty());
}

TEST_F(SafeFileTest, WithoutASharedFolderLinksAreFollowedAsEver)
{
    const fs::path a = Dir("a", 0755);
    const fs::path b = Dir("b", 0755);
    WriteFile(b / "log", "old\n");
    fs::create_symlink("../b/log", a / "relative");
    fs::create_symlink(b / "log", a / "absolute");
    fs::create_directory_symlink(b, a / "tob");
    fs::create_symlink("nowhere-yet", a / "dangling");
    for (const fs::path& p : {a / "relative", a / "absolute", a / "tob" / "log", a / "tob" / ".." / "b" / "log"}) {
        safefile::Failure why;
        const int fd = safefile::OpenAppend(p.string(), &why);
        ASSERT_GE(fd, 0) << p << ": " << why.Text();
        EXPECT_TRUE(safefile::WriteAll(fd, "+", &why));
        safefile::Close(fd);
    }
    EXPECT_EQ(ReadAll(b / "log"), "old\n++++");
    // A link to a name not there yet creates it, as the system's own open would.
    safefile::Failure why;
    const int fd = safefile::OpenAppend((a / "dangling").string(), &why);
    ASSERT_GE(fd, 0) << why.Text();
    safefile::Close(fd);
    EXPECT_TRUE(fs::exists(a / "nowhere-yet"));

    // What the system refuses is refused with its own reason.
    const struct {
        fs::path Path;
        int Errno;
    } refused[] = {
        {a / "missing" / "x", ENOENT},
        {b, EISDIR},
        {a / "relative" / "x", ENOTDIR},
        {fs::path(a.string() + "/"), EISDIR},
    };
    for (const auto& r : refused) {
        safefile::Failure w;
        EXPECT_LT(safefile::OpenAppend(r.Path.string(), &w), 0) << r.Path;
        EXPECT_EQ(w.Errno, r.Errno) << r.Path << ": " << w.Text();
    }
    fs::create_symlink("loop", a / "loop");
    safefile::Failure w;
    EXPECT_LT(safefile::OpenAppend((a / "loop").string(), &w), 0);
    EXPECT_EQ(w.Errno, ELOOP);
}

TEST_F(SafeFileTest, APipeNeverHoldsTheWriter)
{
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody reads: refused at once rather than waiting for a reader.
    safefile::Failure why;
    EXPECT_LT(safefile::OpenAppend(fifo.string(), &why), 0);
    EXPECT_EQ(why.Text(), "a pipe that nobody reads");

    // A reader that stops reading: the writes fail once the pipe is full,
    // they never wait.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int fd = safefile::OpenAppend(fifo.string(), &why);
    ASSERT_GE(fd, 0) << why.Text();
    const std::string line(300, 'x');
    int written = 0;
    while (safefile::WriteAll(fd, line, &why) && written < 100000)
        ++written;
    EXPECT_GT(written, 10);
    EXPECT_LT(written, 100000);
    EXPECT_EQ(why.Text(), "its reader does not keep up");

    // A reader that goes away: a failed write, not the end of the program.
    ::close(reader);
    EXPECT_FALSE(safefile::WriteAll(fd, line, &why));
    EXPECT_EQ(why.Errno, EPIPE);
    safefile::Close(fd);
}

TEST_F(SafeFileTest, WhatAProcessHoldsOpenIsReachedThroughItsLink)
{
    // /dev/stderr leads to /proc/self/fd/2, which leads to what is open
    // there: here a pipe, which has no name to follow.
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    safefile::Failure why;
    const int fd = safefile::OpenAppend("/proc/self/fd/" + std::to_string(p[1]), &why);
    ASSERT_GE(fd, 0) << why.Text();
    EXPECT_TRUE(safefile::WriteAll(fd, "seen", &why));
    char buf[8] = {};
    EXPECT_EQ(::read(p[0], buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "seen");
    safefile::Close(fd);
    ::close(p[0]);
    ::close(p[1]);
}

#endif

TEST_F(SafeFileTest, ATornLastLineIsEndedOnceAndACutBetweenCrAndLfGetsOnlyTheLf)
{
    const struct {
        const char* Before;
        const char* End;  // with "\r\n" as the line end
    } cases[] = {
        {"", ""},
        {"a,b\r\n", ""},
        {"a,b\n", ""},
        {"a,b\r\n2026-12-1", "\r\n"},
        {"a,b\r", "\n"},
    };
    for (const auto& c : cases) {
        WriteFile(dir_ / "f", c.Before);
        safefile::Failure why;
        const int fd = safefile::OpenAppend((dir_ / "f").string(), &why);
        ASSERT_GE(fd, 0) << why.Text();
        EXPECT_EQ(safefile::LineEnd(fd, "\r\n"), c.End) << '"' << c.Before << '"';
        safefile::Close(fd);
    }
#ifndef _WIN32
    // A pipe has no last line to look at.
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    EXPECT_EQ(safefile::LineEnd(p[1], "\r\n"), "");
    ::close(p[0]);
    ::close(p[1]);
#endif
}

#ifndef _WIN32
TEST_F(SafeFileTest, AFileDeletedRenamedOrReplacedWhileInUseIsNoticed)
{
    const fs::path path = dir_ / "rec.csv";
    safefile::Failure why;
    int fd = safefile::OpenAppend(path.string(), &why);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(safefile::StillThere(fd, path.string(), &why));

    fs::rename(path, dir_ / "moved.csv");
    EXPECT_FALSE(safefile::StillThere(fd, path.string(), &why));
    EXPECT_EQ(why.Text(), "the file was renamed or moved while in use (now " + (dir_ / "moved.csv").string() + ")");

    WriteFile(path, "another\n");
    EXPECT_FALSE(safefile::StillThere(fd, path.string(), &why));
    EXPECT_EQ(why.Text(), "another file took its name while in use");

    fs::remove(dir_ / "moved.csv");
    EXPECT_FALSE(safefile::StillThere(fd, path.string(), &why));
    EXPECT_EQ(why.Text(), "the file was deleted while in use");
    safefile::Close(fd);

    // A terminal or a pipe has no name to keep.
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    EXPECT_TRUE(safefile::StillThere(p[1], "/nonexistent", &why));
    ::close(p[0]);
    ::close(p[1]);
}

#endif

TEST_F(SafeFileTest, ASaveReplacesTheEarlierFileWholeKeepingItsMode)
{
    const fs::path path = dir_ / "line.txt";
    WriteFile(path, "earlier\n");
#ifndef _WIN32
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
#endif
    safefile::AtomicFile f;
    safefile::Failure why;
    ASSERT_TRUE(f.Open(path.string(), &why)) << why.Text();
    EXPECT_EQ(ReadAll(path), "earlier\n");  // untouched until the commit
    EXPECT_TRUE(f.Write("first\n"));
    EXPECT_TRUE(f.Write(std::string(100000, 'x')));
    ASSERT_TRUE(f.Commit(&why)) << why.Text();
    EXPECT_EQ(ReadAll(path), "first\n" + std::string(100000, 'x'));
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"line.txt"});

    // A new file; a cancelled save leaves nothing, nor does one given up.
    ASSERT_TRUE(f.Open((dir_ / "new.txt").string(), &why));
    ASSERT_TRUE(f.Commit(&why));
    ASSERT_TRUE(f.Open(path.string(), &why));
    f.Write("never\n");
    f.Cancel();
    {
        safefile::AtomicFile dropped;
        ASSERT_TRUE(dropped.Open(path.string(), &why));
        dropped.Write("never\n");
    }
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"line.txt", "new.txt"}));
    EXPECT_EQ(ReadAll(path).substr(0, 6), "first\n");
#ifndef _WIN32
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(f.Open((dir_ / "new644.txt").string(), &why));
    ASSERT_TRUE(f.Commit(&why));
    ::umask(mask);
    EXPECT_EQ(fs::status(dir_ / "new644.txt").permissions(), fs::perms(0644));

    // Only a regular file is replaced.
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(f.Open(fifo.string(), &why));
    EXPECT_EQ(why.Text(), "not a regular file");
    EXPECT_EQ(why.Step, safefile::Failure::Stage::Create);
    EXPECT_FALSE(f.Open(dir_.string(), &why));
    EXPECT_EQ(why.Errno, EISDIR);
    EXPECT_FALSE(f.Open((dir_ / "missing" / "x").string(), &why));
    EXPECT_EQ(why.Errno, ENOENT);
    EXPECT_EQ(why.Step, safefile::Failure::Stage::Create);
#endif
}

#ifdef _WIN32
// The move needs only the folder's permission; a read-only file is refused
// before it, and a folder under the name fails the move itself.
TEST_F(SafeFileTest, ASaveRefusesAReadOnlyFileAndCannotReplaceAFolder)
{
    const fs::path path = dir_ / "line.txt";
    WriteFile(path, "kept\n");
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    safefile::AtomicFile f;
    safefile::Failure why;
    EXPECT_FALSE(f.Open(path.string(), &why));
    EXPECT_EQ(why.Step, safefile::Failure::Stage::Create);
    EXPECT_FALSE(why.Text().empty());
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadAll(path), "kept\n");

    const fs::path folder = dir_ / "folder";
    fs::create_directory(folder);
    ASSERT_TRUE(f.Open(folder.string(), &why)) << why.Text();
    f.Write("x");
    EXPECT_FALSE(f.Commit(&why));
    EXPECT_EQ(why.Step, safefile::Failure::Stage::Replace);
    EXPECT_FALSE(why.Text().empty());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"folder", "line.txt"}));
}
#endif

#ifndef _WIN32

TEST_F(SafeFileTest, ASaveThatRunsOutOfRoomLeavesTheEarlierFileAsItWas)
{
    const fs::path path = dir_ / "line.txt";
    WriteFile(path, "earlier\n");
    safefile::AtomicFile f;
    safefile::Failure why;
    ASSERT_TRUE(f.Open(path.string(), &why));
    // Room for 20 KiB more: the write of 43 KiB is cut short, as on a disk
    // that fills, and the next one fails.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 20480;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool wrote = f.Write(std::string(44544, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(f.Write("more"));  // after a failure, every write fails
    EXPECT_FALSE(f.Commit(&why));
    EXPECT_EQ(why.Errno, EFBIG);
    EXPECT_EQ(why.Step, safefile::Failure::Stage::Write);
    EXPECT_EQ(ReadAll(path), "earlier\n");
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"line.txt"});
}

// Replacing the name itself: a link or a pipe gives way to the new file and
// what it led to is left alone, a link to a file lending its mode; the rule
// for shared folders still refuses another user's link.
TEST_F(SafeFileTest, ASaveThatReplacesTheNameLeavesWhatALinkLedTo)
{
    const fs::path a = Dir("a", 0755);
    WriteFile(a / "target", "target\n");
    ASSERT_EQ(::chmod((a / "target").c_str(), 0600), 0);
    fs::create_symlink("target", a / "link");
    fs::create_symlink("nowhere", a / "dangling");
    fs::create_directory_symlink("..", a / "up");
    ASSERT_EQ(::mkfifo((a / "fifo").c_str(), 0600), 0);
    const mode_t mask = ::umask(022);
    for (const auto& [name, mode] : {std::pair<const char*, unsigned>{"link", 0600}, {"dangling", 0644}, {"up", 0644},
                                     {"fifo", 0644}}) {
        SCOPED_TRACE(name);
        safefile::AtomicFile f;
        safefile::Failure why;
        ASSERT_TRUE(f.Open((a / name).string(), &why, safefile::AtLink::Replace)) << why.Text();
        f.Write("new\n");
        ASSERT_TRUE(f.Commit(&why)) << why.Text();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(a / name)));
        EXPECT_EQ(unsigned(fs::status(a / name).permissions()), mode);
        EXPECT_EQ(ReadAll(a / name), "new\n");
    }
    ::umask(mask);
    EXPECT_EQ(ReadAll(a / "target"), "target\n");
    EXPECT_EQ(Names(a), (std::vector<std::string>{"dangling", "fifo", "link", "target", "up"}));

    if (!Root())
        return;
    const fs::path shared = Dir("shared", 01777);
    fs::create_symlink(a / "target", shared / "planted");
    Own(shared / "planted", kOther);
    safefile::AtomicFile f;
    safefile::Failure why;
    EXPECT_FALSE(f.Open((shared / "planted").string(), &why, safefile::AtLink::Replace));
    EXPECT_NE(why.Text().find("link"), std::string::npos) << why.Text();
    EXPECT_TRUE(fs::is_symlink(shared / "planted"));
}

TEST_F(SafeFileTest, RootSavingOverAnotherUsersFileGivesItBack)
{
    if (!Root())
        GTEST_SKIP() << "needs root, to save over a file of another user";
    const fs::path path = dir_ / "theirs.txt";
    WriteFile(path, "theirs\n");
    ASSERT_EQ(::chown(path.c_str(), kOther, kFolderOwner), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    safefile::AtomicFile f;
    safefile::Failure why;
    ASSERT_TRUE(f.Open(path.string(), &why)) << why.Text();
    f.Write("saved\n");
    ASSERT_TRUE(f.Commit(&why)) << why.Text();
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOther);
    EXPECT_EQ(st.st_gid, kFolderOwner);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadAll(path), "saved\n");
}

#endif

}  // namespace
