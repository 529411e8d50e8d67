// The files the line monitor writes, under faults: the Line window's Save…
// onto a disk that fills, over another user's file and through a planted
// link, and the --line-log file shared by two programs, torn by a crash, or
// deleted while in use.
#include "line_window.h"
#include "dialogs.h"
#include "form.h"
#include "text.h"
#include "cmdline.h"


#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A form with its line monitor attached in the constructor. The --line-log option is looked at
// during that step, so a test that wants a log calls SetCommandLine before it builds a Host.
class Host : public winlib::TForm {
public:
    Host() : TForm("Host"), link(io6::CardLinkProfile) { monitor = winlib::AttachLineMonitor(*this, link); }
    io6::TComLink link;
    winlib::LineMonitor* monitor;

protected:
    void FormActivate() override {}
};

// Binary mode keeps "\r" and other bytes as they are on disk. A file that cannot be opened reads
// as an empty string, not as an error.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the caller goes on. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

// A read that ended by the interval: first byte 1000 ns after the start, last byte 1000 ns later,
// end 25 ms after that. Requested stays 255 even when a test passes far more bytes.
io6::LineEntry RxEntry(std::string bytes)
{
    io6::LineEntry e;
    e.Dir = io6::LineDir::Rx;
    e.Op = "ReadStr";
    e.Requested = 255;
    // The size is taken before the bytes are moved into the entry below; after the move it could
    // no longer be relied on.
    e.Result = int(bytes.size());
    e.End = io6::LineEnd::Interval;
    e.StartNs = io6::LineClockNs();
    e.FirstNs = e.StartNs + 1000;
    e.LastNs = e.FirstNs + 1000;
    e.EndNs = e.LastNs + 25000000;
    e.Bytes = std::move(bytes);
    return e;
}

class LineFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        winlib::DialogHook::Install([](const QString&) { return true; });
        ASSERT_TRUE(dir_.isValid());
    }
    void TearDown() override
    {
        // The command line outlives the test, so it is emptied here; otherwise the next Host would
        // try to log to a path in a folder already removed.
        winlib::SetCommandLine({});
        winlib::DialogHook::Remove();
    }
    fs::path Dir() const { return dir_.path().toStdString(); }
    // A Line window holding some 150 entries, about 40 KB saved.
    winlib::LineWindow* Filled(Host& host)
    {
        // Entry i holds 37 copies of byte i. They go into the record before the window exists, and
        // Pull then fetches them at once instead of waiting for the window's own timing.
        for (int i = 0; i < 150; ++i)
            host.link.Record().Add(RxEntry(std::string(37, char(i))));
        host.monitor->Open();
        winlib::LineWindow* w = host.monitor->Window();
        w->Pull();
        return w;
    }
    static QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

    QTemporaryDir dir_;
};

TEST_F(LineFiles, ASaveCutShortByAFullDiskFailsAndLeavesTheEarlierFile)
{
    Host host;
    winlib::LineWindow* w = Filled(host);
    const fs::path path = Dir() / "line.txt";
    WriteFile(path, "the earlier save\n");
    // Room for 20 KiB: the first write is cut short, as on a disk that
    // fills, and only a later one would fail outright.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write fails
    // with EFBIG instead, which is the error the save has to report.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so the old value can be put back without privilege. That is
    // done before the checks, which may themselves write output.
    small.rlim_cur = 20480;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString why;
    const bool saved_ok = w->SaveTo(Q(path), &why);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(why, QString::fromStdString(std::strerror(EFBIG)));
    EXPECT_EQ(ReadAll(path), "the earlier save\n");
    // One entry in the folder means line.txt alone: the failed save left no partial file beside
    // it.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir()), fs::directory_iterator()), 1);
    // With room, the same save goes through whole.
    ASSERT_TRUE(w->SaveTo(Q(path), &why)) << why.toStdString();
    // A whole save is larger than the 20480 bytes allowed before, which confirms that the limit
    // really cut the first attempt.
    EXPECT_GT(ReadAll(path).size(), 20480u);
}

TEST_F(LineFiles, ASaveOntoAFullFileSystemFailsAndLeavesTheEarlierFile)
{
    // The case as it was seen: a 64 KiB file system that holds the earlier
    // save and has no room for a second one beside it.
    const fs::path mnt = Dir() / "small";
    fs::create_directory(mnt);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    // Unmounts on leaving the test, also when an ASSERT returns early. Declared before host, it
    // runs after host is gone and before the fixture removes the temporary folder around the
    // mount.
    struct Unmount {
        fs::path P;
        ~Unmount() { ::umount(P.c_str()); }
    } unmount{mnt};
    Host host;
    winlib::LineWindow* w = Filled(host);
    const fs::path path = mnt / "line.txt";
    QString why;
    ASSERT_TRUE(w->SaveTo(Q(path), &why)) << why.toStdString();
    const std::string earlier = ReadAll(path);
    // The file system has 65536 bytes. With more than 32768 taken by the earlier save, a second
    // one at least as large cannot fit beside it.
    ASSERT_GT(earlier.size(), 32768u);
    for (int i = 0; i < 50; ++i)
        host.link.Record().Add(RxEntry(std::string(37, 'x')));
    w->Pull();
    EXPECT_FALSE(w->SaveTo(Q(path), &why));
    EXPECT_EQ(why, QString::fromStdString(std::strerror(ENOSPC)));
    EXPECT_EQ(ReadAll(path), earlier);
    EXPECT_EQ(std::distance(fs::directory_iterator(mnt), fs::directory_iterator()), 1);
}

TEST_F(LineFiles, RootSavingOverAnotherUsersFileKeepsItsOwnerAndFollowsNoPlantedLink)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to own files of another user";
    Host host;
    winlib::LineWindow* w = Filled(host);
    const fs::path theirs = Dir() / "theirs.txt";
    WriteFile(theirs, "theirs\n");
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0640), 0);
    QString why;
    ASSERT_TRUE(w->SaveTo(Q(theirs), &why)) << why.toStdString();
    // Owner, group and mode are read after the save: replacing the content must not turn the file
    // into root's own or widen 0640.
    struct stat st{};
    ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadAll(theirs).rfind("# cardbuf line, ", 0), 0u);

    // In a shared folder, another user's link to root's file.
    const fs::path shared = Dir() / "shared";
    fs::create_directory(shared);
    // World-writable with the sticky bit, as a shared temporary folder usually is.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const fs::path precious = Dir() / "precious";
    WriteFile(precious, "precious\n");
    fs::create_symlink(precious, shared / "line.txt");
    // lchown changes the owner of the link itself; chown would follow it and give away the file it
    // points to.
    ASSERT_EQ(::lchown((shared / "line.txt").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(w->SaveTo(Q(shared / "line.txt"), &why));
    EXPECT_TRUE(why.contains("another user")) << why.toStdString();

    // And the same link given to --line-log.
    winlib::SetCommandLine({(shared / "line.txt").string()});
    ::testing::internal::CaptureStderr();
    // The log is opened while Host is being built, so standard error is captured around this one
    // line.
    Host logged;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(logged.monitor->Log()->Active());
    EXPECT_NE(err.find("another user"), std::string::npos) << err;
    // Checked once after both attempts: neither the save nor the log wrote through the link.
    EXPECT_EQ(ReadAll(precious), "precious\n");
}

TEST_F(LineFiles, ALogStartsOnALineOfItsOwnAfterATornOne)
{
    // Only a last line without "\n" is torn. "…17.5" gets a newline before the header, a final
    // "\r" counts as unfinished and gets one too, while an empty file and a complete line gain
    // nothing.
    const struct {
        const char* Before;
        const char* Then;  // what comes before this run's header
    } cases[] = {
        {"", ""},
        {"2026-12-16 03:31:17.537  open\n", "2026-12-16 03:31:17.537  open\n"},
        {"2026-12-16 03:31:17.5", "2026-12-16 03:31:17.5\n"},
        {"2026-12-16 03:31:17.537  open\r", "2026-12-16 03:31:17.537  open\r\n"},
    };
    for (const auto& c : cases) {
        const fs::path path = Dir() / "line.log";
        WriteFile(path, c.Before);
        winlib::SetCommandLine({path.string()});
        {
            // The inner block destroys the host, and with it the log, before the file is read.
            Host host;
            ASSERT_TRUE(host.monitor->Log()->Active()) << host.monitor->Log()->Error();
        }
        const std::string text = ReadAll(path);
        EXPECT_EQ(text.substr(0, text.find("# cardbuf line, ")), c.Then) << '"' << c.Before << '"';
    }
}

TEST_F(LineFiles, TwoProgramsOnOneLogKeepEachOthersLongLinesWhole)
{
    // Lines of 37 KB and more, far past what one piece of a buffered write
    // holds, from two links (two programs) at once.
    const fs::path path = Dir() / "shared.log";
    const linemon::LineClock clock = linemon::LineClock::Now();
    io6::TComLink a(io6::EventLinkProfile), b(io6::EventLinkProfile);
    const linemon::Protocol protocol = linemon::PlainProtocol(io6::EventLinkProfile);
    winlib::LineLog logA(a, protocol, clock), logB(b, protocol, clock);
    ASSERT_TRUE(logA.Open(path.string()));
    ASSERT_TRUE(logB.Open(path.string()));
    constexpr int kEntries = 60;
    // Each thread adds to its own link, so the file is the one thing the two logs share.
    const auto run = [](io6::TComLink& link, char fill) {
        for (int i = 0; i < kEntries; ++i)
            link.Record().Add(RxEntry(std::string(12345, fill)));
    };
    std::thread ta(run, std::ref(a), 'A');
    std::thread tb(run, std::ref(b), 'B');
    ta.join();
    tb.join();
    EXPECT_TRUE(logA.Active());
    EXPECT_TRUE(logB.Active());

    std::istringstream lines(ReadAll(path));
    int whole[2] = {0, 0};
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("#", 0) == 0)
            continue;
        // 'A' is 41 in hex and 'B' is 42. Exactly one pair may occur in a line; both would mean
        // that two writes were mixed.
        const size_t as = line.find("41 41"), bs = line.find("42 42");
        ASSERT_TRUE((as == std::string::npos) != (bs == std::string::npos)) << "a line of both, or of neither";
        const std::string hex = as != std::string::npos ? "41 " : "42 ";
        size_t count = 0;
        for (size_t at = line.find(hex); at != std::string::npos; at = line.find(hex, at + 3))
            ++count;
        // 12345 bytes give 12345 pairs, but the last may have no space after it and then does not
        // match "41 ", so 12344 is the least accepted.
        EXPECT_GE(count, 12344u) << "a line cut short";
        ++whole[as != std::string::npos ? 0 : 1];
    }
    EXPECT_EQ(whole[0], kEntries);
    EXPECT_EQ(whole[1], kEntries);
}

TEST_F(LineFiles, ALogDeletedWhileInUseIsSaidAndStops)
{
    const fs::path path = Dir() / "line.log";
    winlib::SetCommandLine({path.string()});
    Host host;
    ASSERT_TRUE(host.monitor->Log()->Active());
    host.link.Record().Add(RxEntry("one"));
    fs::remove(path);
    ::testing::internal::CaptureStderr();
    // The removal is noticed when the next entry is written, inside Add, so the capture spans just
    // this call.
    host.link.Record().Add(RxEntry("two"));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(host.monitor->Log()->Active());
    EXPECT_NE(err.find("cardbuf: --line-log: cannot write " + path.string() +
                       ": the file was deleted while in use; going on without the log"),
              std::string::npos)
        << err;
    host.monitor->Open();
    // The window is opened after the failure, so its status must come from what the log remembers,
    // not from a message seen live.
    const QString status = host.monitor->Window()->findChild<QLabel*>("LineStatus")->text();
    EXPECT_TRUE(status.contains("the file was deleted while in use")) << status.toStdString();
    EXPECT_FALSE(fs::exists(path));  // not made again behind the operator's back
}

}  // namespace
