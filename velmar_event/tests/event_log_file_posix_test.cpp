// Replacing the export file on Linux: the bytes, the mode kept, and a failed
// write, a directory in the way or a read-only file leaving things as they were.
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
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// --- replacing the file ----------------------------------------------------------

class ReplaceFile : public ::testing::Test {
protected:
    // Each test gets a fresh directory, in which path is the one name a finished save may leave.
    // mkdtemp fills in the X's in place, so the template is a writable array and dir is copied
    // from it afterwards.
    void SetUp() override
    {
        char tmpl[] = "/tmp/velmar_event_core.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/info_event1.txt";
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // The member hides the free function of the same name, so the leading :: is needed to reach
    // the one that takes a directory.
    std::vector<std::string> Entries() const { return ::Entries(dir); }

    std::string dir;
    std::string path;
};

TEST_F(ReplaceFile, WritesTheBytesAndReplacesAnEarlierFileKeepingItsMode)
{
    // The length is given because the text holds a 0 byte; from the literal alone the string would
    // end after the b, with 4 of its 8 bytes.
    const std::string first("a\r\nb\0c\r\n", 8);
    velmar_event::WriteFileReplacing(path, first);
    EXPECT_EQ(ReadFile(path), first);
    // mkostemp creates its file with mode 0600, so a save that did not carry the old mode over
    // would show here.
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
    // Passing the size limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, write fails with EFBIG instead, the error the message below names.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &before);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit drops, so the old one can be put back without privilege. Of the 5000
    // bytes the first write stores 100 and returns short; the loop tries again from offset 100,
    // and that call fails.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Kept for comparison after the limit and the signal handling are restored, since both apply
    // to the whole process, the test's own output included.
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
    // A directory is not a regular file, so the write-permission check is passed over and the
    // bytes are written in full; only the rename fails, hence "replace" in the message.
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

// The name itself is replaced, as a rename does: a link there gives way to
// the new file (taking the mode of the file it led to) and a pipe to a plain
// file, and what they led to stays as it was; the save never waits on a pipe.
TEST_F(ReplaceFile, ALinkOrAPipeUnderTheNameIsReplacedAndWhatItLedToIsKept)
{
    const std::string elsewhere = dir + "/elsewhere.txt";
    {
        std::ofstream(elsewhere, std::ios::binary) << "elsewhere\r\n";
    }
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0604), 0);
    struct Case {
        const char* Name;
        std::function<int()> Make;  // 0 when made
        mode_t Mode;                // of the saved file
    };
    const mode_t mask = ::umask(022);
    const Case cases[] = {
        {"a link to a file", [&] { return ::symlink("elsewhere.txt", path.c_str()); }, 0604},
        {"a link to nothing", [&] { return ::symlink("nowhere.txt", path.c_str()); }, 0644},
        {"a link to a folder", [&] { return ::symlink("/", path.c_str()); }, 0644},
        {"a pipe", [&] { return ::mkfifo(path.c_str(), 0600); }, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ::unlink(path.c_str());
        ASSERT_EQ(c.Make(), 0);
        velmar_event::WriteFileReplacing(path, "saved\r\n");
        struct stat st;
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, c.Mode);
        EXPECT_EQ(ReadFile(path), "saved\r\n");
        EXPECT_EQ(ReadFile(elsewhere), "elsewhere\r\n");
        EXPECT_EQ(Entries(), (std::vector<std::string>{"elsewhere.txt", "info_event1.txt"}));
    }
    ::umask(mask);
}

// As an ordinary user: a read-only file in a writable folder is refused as a
// write in place would be, and stays as it was.
TEST_F(ReplaceFile, AReadOnlyFileIsRefusedAndKept)
{
    // Root passes the W_OK check even on a read-only file, so the refusal shows only after root is
    // given up.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as an ordinary user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // mkdtemp leaves the directory open to its owner alone. With 0777 the child could create and
    // rename files in it, so the refusal must come from the file's own mode.
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    {
        std::ofstream(path, std::ios::binary) << "kept\r\n";
    }
    ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    // The user is changed in a child because it cannot be changed back; the parent stays root for
    // the checks and the clean-up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipefd[0]);
        // The groups go before the user: after setuid the process may no longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            _exit(1);
        // Stays "saved" if nothing is thrown, so an unwanted save fails the comparison in the
        // parent.
        std::string message = "saved";
        try {
            velmar_event::WriteFileReplacing(path, "new\r\n");
        } catch (const rtl::EInOutError& e) {
            message = e.what();
        }
        if (::write(pipefd[1], message.data(), message.size()) < 0)
            _exit(1);
        // _exit skips the exit handlers and buffered output that the child inherited from the test
        // program.
        _exit(0);
    }
    ::close(pipefd[1]);
    std::string message;
    char buf[256];
    // read returns 0 only when no write end is open, which is why the parent closed its own copy
    // first.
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
