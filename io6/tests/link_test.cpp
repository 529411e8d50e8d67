// The serial link on pseudo-terminals: the read rule, the carry-over of the
// receive buffer, opening and holding ports, and a port that vanishes (the
// modem lines are in link_lines_test.cpp).
#include "link_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>

#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace linktest;

TEST_F(LinkTest, OpenAppliesTheLineSettings)
{
    io6::TComLink link(Quick());
    ASSERT_TRUE(link.OpenCom(2048, 2048, 19200)) << link.LastError();
    ASSERT_NE(link.hCom, io6::TComLink::NoPort);
    EXPECT_EQ(link.OpenDevice(), peer.Path());
    termios t;
    ASSERT_EQ(tcgetattr(link.hCom, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP | PARMRK), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
}

TEST_F(LinkTest, BaudRateOutsideTheTableIsRefused)
{
    io6::TComLink link(Quick());
    EXPECT_FALSE(link.OpenCom(2048, 2048, 12345));
    // The port opened before the settings failed and stays held.
    EXPECT_NE(link.hCom, io6::TComLink::NoPort);
    EXPECT_NE(link.LastError().find("baud"), std::string::npos);
}

TEST_F(LinkTest, SecondOpenClosesTheFirstHandle)
{
    devsim::PtyLine other;
    Point(2, other.Path());
    io6::TComLink link(Quick());
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
    link.NCom = 2;
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
    EXPECT_EQ(link.OpenDevice(), other.Path());
    // COM1 is free again: the first handle was closed.
    io6::TComLink second(Quick());
    EXPECT_TRUE(second.OpenCom(2048, 2048, 9600)) << second.LastError();
    // Reopening the same port works as well.
    second.NCom = 1;
    EXPECT_TRUE(second.OpenCom(2048, 2048, 9600)) << second.LastError();
}

TEST_F(LinkTest, PortThatDoesNotExist)
{
    Point(3, "/dev/no-such-port-here");
    io6::TComLink link(Quick());
    link.NCom = 3;
    EXPECT_FALSE(link.OpenCom(2048, 2048, 9600));
    EXPECT_EQ(link.hCom, io6::TComLink::NoPort);
    EXPECT_NE(link.LastError().find("/dev/no-such-port-here"), std::string::npos);
    EXPECT_NE(link.LastError().find("No such file"), std::string::npos);
    io6::Bytes text = "old";
    const auto t0 = Clock::now();
    EXPECT_EQ(link.ReadStr(text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(link.WriteStr("t"), 0);
    EXPECT_LT(MsSince(t0), 50.0);
}

TEST_F(LinkTest, PortHeldByAnotherProgramIsRefused)
{
    io6::TComLink holder(Quick());
    ASSERT_TRUE(holder.OpenCom(2048, 2048, 9600));
    io6::TComLink link(Quick());
    EXPECT_FALSE(link.OpenCom(2048, 2048, 9600));
    EXPECT_EQ(link.hCom, io6::TComLink::NoPort);
    EXPECT_NE(link.LastError().find("in use"), std::string::npos) << link.LastError();
    // Also when the port is reached under another name.
    const std::string alias = "/tmp/io6-alias-" + std::to_string(getpid());
    peer.Link(alias);
    Point(4, alias);
    link.NCom = 4;
    EXPECT_FALSE(link.OpenCom(2048, 2048, 9600));
    holder.CloseCom();
    EXPECT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
}

// What a technician may point a port at by mistake: none of it is a port,
// and nothing is written to or read from it.
TEST_F(LinkTest, OnlyTerminalDevicesArePorts)
{
    const std::string dir = "/tmp/io6-notaport-" + std::to_string(getpid());
    ::mkdir(dir.c_str(), 0700);
    const std::string notes = dir + "/notes.txt";
    const std::string original = "Terminal 4, cabinet B: check the relay.\n";
    std::ofstream(notes, std::ios::binary) << original;
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Something on the other end of the pipe that would echo if it got bytes.
    const int fifoReader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);

    for (const std::string& path : {notes, fifo, dir, std::string("/dev/null"), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        Point(5, path);
        io6::TComLink link(io6::SensorLinkProfile);
        link.NCom = 5;
        link.RxBuf[0] = 0x77;
        EXPECT_FALSE(link.OpenCom(2048, 2048, 9600));
        EXPECT_EQ(link.hCom, io6::TComLink::NoPort);
        EXPECT_NE(link.LastError().find("not a serial device"), std::string::npos) << link.LastError();
        link.DevAddr = 1;
        link.ModbusReadInput(0, 4);
        io6::Bytes text;
        EXPECT_EQ(link.ReadStr(text), 0);
        EXPECT_EQ(link.RxBuf[0], 0x77);
    }
    std::ifstream in(notes, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), original);
    char b;
    EXPECT_LE(::read(fifoReader, &b, 1), 0);  // nothing went into the pipe
    ::close(fifoReader);
    ::unlink(notes.c_str());
    ::unlink(fifo.c_str());
    ::rmdir(dir.c_str());
}

TEST_F(LinkTest, PortThatFailedItsSettingsCarriesNothing)
{
    io6::TComLink link(Quick());
    link.RxBuf[0] = 0x42;
    ASSERT_FALSE(link.OpenCom(2048, 2048, 12345));
    ASSERT_NE(link.hCom, io6::TComLink::NoPort);  // held until the next open
    EXPECT_FALSE(link.Configured());
    peer.Send("}}}");
    io6::Bytes text;
    const auto t0 = Clock::now();
    EXPECT_EQ(link.WriteStr("t"), 0);
    EXPECT_EQ(link.ReadStr(text), 0);
    EXPECT_LT(MsSince(t0), 50.0);
    EXPECT_EQ(link.RxBuf[0], 0x42);
    EXPECT_EQ(Take(peer, 1, 100), "");
    // The next open closes it and works as ever.
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
    EXPECT_EQ(link.WriteStr("t"), 1);
    EXPECT_EQ(Take(peer, 1, 1000), "t");
}

// A program holding the port without asking for a lock (a terminal program,
// a script) is found and named; the simulator's own end of the line is not.
TEST_F(LinkTest, PortHeldWithoutALockIsRefusedNamingTheProgram)
{
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(peer.Path().c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0)
            _exit(1);
        ::dup2(fd, 0);
        execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(1);
    }
    io6::TComLink link(Quick());
    // Give the child time to open the port and become "sleep".
    bool refused = false;
    for (int i = 0; i < 200 && !refused; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        refused = !link.OpenCom(2048, 2048, 9600) &&
                  link.LastError().find("in use by sleep (pid " + std::to_string(holder) + ")") != std::string::npos;
        if (!refused)
            link.CloseCom();
    }
    EXPECT_TRUE(refused) << link.LastError();
    EXPECT_EQ(link.hCom, io6::TComLink::NoPort);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
}

TEST(LinkFarEnd, SimulatorInAnotherProcessDoesNotHoldThePort)
{
    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    const pid_t sim = fork();
    ASSERT_GE(sim, 0);
    if (sim == 0) {
        ::close(pipefd[0]);
        devsim::PtyLine line;  // holds the master and a slave descriptor
        const std::string path = line.Path() + "\n";
        if (::write(pipefd[1], path.data(), path.size()) < 0)
            _exit(1);
        ::close(pipefd[1]);
        ::pause();
        _exit(0);
    }
    ::close(pipefd[1]);
    char buf[128] = {};
    ASSERT_GT(::read(pipefd[0], buf, sizeof buf - 1), 0);
    ::close(pipefd[0]);
    std::string path(buf);
    path.pop_back();
    setenv("IO6_COM6", path.c_str(), 1);
    io6::TComLink link(io6::SetLinkProfile);
    link.NCom = 6;
    EXPECT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
    unsetenv("IO6_COM6");
    ::kill(sim, SIGKILL);
    ::waitpid(sim, nullptr, 0);
}

// An ordinary user without the device's group is told which group and how.
TEST_F(LinkTest, PermissionDeniedSaysWhichGroupAndWhatToDo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const passwd* nobody = ::getpwnam("nobody");
    const group* dialout = ::getgrnam("dialout");
    if (!nobody || !dialout)
        GTEST_SKIP() << "no user nobody or group dialout here";
    // As a USB adapter's node is: owned by root, group dialout, mode 0660.
    ASSERT_EQ(::chown(peer.Path().c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(peer.Path().c_str(), 0660), 0);
    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipefd[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            _exit(1);
        io6::TComLink link(io6::SetLinkProfile);
        const bool opened = link.OpenCom(2048, 2048, 9600);
        const std::string why = (opened ? "opened" : "") + link.LastError();
        if (::write(pipefd[1], why.data(), why.size()) < 0)
            _exit(1);
        _exit(0);
    }
    ::close(pipefd[1]);
    std::string why;
    char buf[512];
    for (ssize_t k; (k = ::read(pipefd[0], buf, sizeof buf)) > 0;)
        why.append(buf, size_t(k));
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(why.find(peer.Path() + ": Permission denied"), std::string::npos) << why;
    EXPECT_NE(why.find("group dialout"), std::string::npos) << why;
    EXPECT_NE(why.find("sudo usermod -aG dialout nobody"), std::string::npos) << why;
    EXPECT_NE(why.find("log out and in again"), std::string::npos) << why;
}

TEST_F(LinkTest, ComNamesAndDevices)
{
    io6::TComLink link(Quick());
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(link.ComNames[size_t(n)], "COM" + std::to_string(n));
    EXPECT_EQ(link.DeviceName(1), peer.Path());
    EXPECT_EQ(io6::ComDevice(9), "");
    for (const auto& d : io6::PresentSerialDevices())
        EXPECT_TRUE(d.rfind("/dev/ttyS", 0) == 0 || d.rfind("/dev/ttyUSB", 0) == 0 || d.rfind("/dev/ttyACM", 0) == 0)
            << d;
}

TEST_F(LinkTest, ShortReplyOverwritesOnlyWhatArrived)
{
    io6::TComLink link(Quick());
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
    io6::Bytes text;
    peer.Send(Pattern(20, 1));
    ASSERT_EQ(link.ReadStr(text), 20);
    peer.Send("\xAA\xBB\xCC");
    ASSERT_EQ(link.ReadStr(text), 3);
    EXPECT_EQ(text, "\xAA\xBB\xCC");
    EXPECT_EQ(link.RxBuf[0], 0xAA);
    EXPECT_EQ(link.RxBuf[2], 0xCC);
    const std::string old = Pattern(20, 1);
    for (size_t i = 3; i < 20; ++i)
        EXPECT_EQ(link.RxBuf[i], uint8_t(old[i])) << i;
    // Nothing at all: the whole buffer keeps the last reply.
    ASSERT_EQ(link.ReadStr(text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(link.RxBuf[0], 0xAA);
}

TEST_F(LinkTest, LongRepliesAndZeroBytes)
{
    io6::TComLink link(Quick());
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
    io6::Bytes text;

    const std::string r150 = Pattern(150, 3);
    peer.Send(r150);
    ASSERT_EQ(link.ReadStr(text), 150);
    EXPECT_EQ(text, r150);
    EXPECT_EQ(std::string(link.RxBuf.begin(), link.RxBuf.end()), r150.substr(0, 100));

    // One burst of 300: 255 now, the other 45 at the next read.
    const std::string r300 = Pattern(300, 5);
    peer.Send(r300);
    ASSERT_EQ(link.ReadStr(text), 255);
    EXPECT_EQ(text, r300.substr(0, 255));
    ASSERT_EQ(link.ReadStr(text), 45);
    EXPECT_EQ(text, r300.substr(255));

    const std::string withZero("}\0\0x", 4);
    peer.Send(withZero);
    ASSERT_EQ(link.ReadStr(text), 4);
    EXPECT_EQ(text, withZero);
}

TEST_F(LinkTest, WritesReachThePeerAndEmptyTextSendsNothing)
{
    io6::TComLink link(Quick());
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
    EXPECT_EQ(link.WriteStr(""), 0);
    EXPECT_EQ(link.WriteStr(std::string("a\0b", 3)), 3);
    for (int i = 0; i < 256; ++i)
        link.TxBuf[size_t(i)] = uint8_t(i);
    EXPECT_EQ(link.WriteBuf(5), 5);
    EXPECT_EQ(link.WriteBuf(0), 0);
    EXPECT_EQ(link.WriteStr(std::string(300, 'x')), 255);  // at most 255 in one write
    const std::string got = Take(peer, 3 + 5 + 255, 2000);
    EXPECT_EQ(got.substr(0, 8), std::string("a\0b\0\1\2\3\4", 8));
    EXPECT_EQ(got.size(), size_t(3 + 5 + 255));
}

TEST_F(LinkTest, OperationsAProgramDoesNotHaveDoNothing)
{
    io6::LinkProfile p = io6::CardLinkProfile;
    io6::TComLink link(p);
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
    EXPECT_EQ(link.WriteStr("t"), 0);
    EXPECT_EQ(link.ReadBulk(), 0);
    EXPECT_TRUE(link.BulkBuf.empty());
    io6::TComLink event(io6::EventLinkProfile);
    EXPECT_EQ(event.BulkBuf.size(), size_t(io6::TComLink::BulkSize));
    EXPECT_EQ(Take(peer, 1, 50), "");
}

// The three ways a read ends, with margins for a busy machine.
TEST_F(LinkTest, ReadEndsOnSilenceAfterTheLastByte)
{
    // An interval far above the pause, so a busy machine cannot stretch the
    // pause past it.
    io6::TComLink link(Quick(/*interval*/ 300, /*perByte*/ 20, /*constant*/ 100));  // total 5200 ms
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
    io6::Bytes text;
    std::atomic<int64_t> lastSent{0};
    std::thread talker([&] {
        peer.Send("ab");
        std::this_thread::sleep_for(std::chrono::milliseconds(40));  // shorter than the interval
        // Taken before the send: the last byte cannot arrive earlier, while a
        // time taken after it may come late on a busy machine.
        lastSent = Clock::now().time_since_epoch().count();
        peer.Send("cd");
    });
    EXPECT_EQ(link.ReadStr(text), 4);
    const auto done = Clock::now();
    talker.join();
    EXPECT_EQ(text, "abcd");
    // One interval after the last byte, long before the total time-out.
    const double ms = std::chrono::duration<double, std::milli>(
                          done - Clock::time_point(Clock::duration(lastSent.load())))
                          .count();
    EXPECT_GE(ms, 299.0);
    EXPECT_LT(ms, 2000.0);
}

TEST_F(LinkTest, PauseLongerThanTheIntervalCutsTheReply)
{
    io6::TComLink link(Quick(/*interval*/ 30, /*perByte*/ 10, /*constant*/ 50));
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
    peer.SetFault(devsim::ParseFault("split:3:300"));
    std::thread talker([&] { peer.Reply("first-rest"); });
    io6::Bytes text;
    EXPECT_EQ(link.ReadStr(text), 3);
    EXPECT_EQ(text, "fir");
    talker.join();
    EXPECT_EQ(link.ReadStr(text), 7);  // the rest waited in the queue
    EXPECT_EQ(text, "st-rest");
}

TEST_F(LinkTest, SilentReadLastsItsTotalTimeOut)
{
    io6::TComLink link(Quick(/*interval*/ 25, /*perByte*/ 1, /*constant*/ 45));  // 255 + 45 = 300 ms
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
    io6::Bytes text;
    const auto t0 = Clock::now();
    EXPECT_EQ(link.ReadStr(text), 0);
    const double ms = MsSince(t0);
    EXPECT_GE(ms, 299.0);
    EXPECT_LT(ms, 1500.0);
}

TEST_F(LinkTest, TotalTimeOutEndsAReplyThatKeepsComing)
{
    io6::TComLink link(Quick(/*interval*/ 1000, /*perByte*/ 1, /*constant*/ 45));  // total 300 ms, long before any gap
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
    std::atomic<bool> stop{false};
    std::thread talker([&] {
        while (!stop) {
            peer.Send("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    io6::Bytes text;
    const auto t0 = Clock::now();
    const int n = link.ReadStr(text);
    const double ms = MsSince(t0);
    stop = true;
    talker.join();
    EXPECT_GT(n, 3);
    EXPECT_LT(n, 255);
    EXPECT_GE(ms, 299.0);
    EXPECT_LT(ms, 1500.0);
}

TEST_F(LinkTest, SilentBulkReadIsCappedLikeASilentReadStr)
{
    io6::LinkProfile p = io6::EventLinkProfile;
    p.ReadInterval = 20;
    p.ReadPerByte = 2;   // 32000 bytes would allow 64 s; 255 bytes 520 ms
    p.ReadConstant = 10;
    io6::TComLink link(p);
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
    link.BulkBuf[0] = 0x5A;
    const auto t0 = Clock::now();
    EXPECT_EQ(link.ReadBulk(), 0);
    const double ms = MsSince(t0);
    EXPECT_GE(ms, 519.0);
    EXPECT_LT(ms, 5000.0);
    EXPECT_EQ(link.BulkBuf[0], 0x5A);

    // Once bytes flow, the read ends one interval after the last.
    const std::string dump = Pattern(3060, 9);
    std::thread talker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        peer.Send(dump);
    });
    EXPECT_EQ(link.ReadBulk(), 3060);
    talker.join();
    EXPECT_EQ(std::string(link.BulkBuf.begin(), link.BulkBuf.begin() + 3060), dump);
    EXPECT_EQ(link.BulkBuf[3060], 0);
}

// A dump that never falls silent for a whole interval still ends: after the
// silent cap plus the wire time of a full buffer at the port's speed.
TEST_F(LinkTest, TricklingBulkReadIsBounded)
{
    io6::LinkProfile p = io6::EventLinkProfile;
    // An interval far above the trickle's 20 ms, so that a busy machine that
    // holds the talker back cannot end the read on silence.
    p.ReadInterval = 500;
    p.ReadPerByte = 1;   // silent cap 265 ms; the rule alone would allow 32 s
    p.ReadConstant = 10;
    io6::TComLink link(p);
    ASSERT_TRUE(link.OpenCom(2048, 2048, 115200));
    const int64_t limit = link.BulkLimitMs();
    EXPECT_EQ(limit, 265 + 2778);  // 32000 bytes of 10 bits at 115200 baud
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        while (!stop) {
            peer.Send("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto t0 = Clock::now();
    const int n = link.ReadBulk();
    const double ms = MsSince(t0);
    stop = true;
    trickle.join();
    EXPECT_GT(n, 50);
    EXPECT_GE(ms, double(limit) - 1);
    EXPECT_LT(ms, double(limit) + 1500);
    const auto& last = link.Record().Entries().back();
    EXPECT_EQ(last.End, io6::LineEnd::Total);
}

TEST_F(LinkTest, BulkReadAtTheTerminalsSpeedIsBoundedByAboutAMinute)
{
    io6::TComLink link(io6::EventLinkProfile);
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
    EXPECT_EQ(link.BulkLimitMs(), 32000 + 33334);
    ASSERT_TRUE(link.OpenCom(2048, 2048, 1200)) << link.LastError();
    EXPECT_EQ(link.BulkLimitMs(), 32000 + 266667);
}

void NoOp(int) {}

TEST_F(LinkTest, SignalsDoNotShortenARead)
{
    struct sigaction sa {};
    sa.sa_handler = NoOp;  // no SA_RESTART: the wait returns EINTR
    struct sigaction old {};
    sigaction(SIGALRM, &sa, &old);
    timer_t timer;
    sigevent sev{};
    sev.sigev_notify = SIGEV_SIGNAL;
    sev.sigev_signo = SIGALRM;
    ASSERT_EQ(timer_create(CLOCK_MONOTONIC, &sev, &timer), 0);
    itimerspec every5ms{{0, 5000000}, {0, 5000000}};
    timer_settime(timer, 0, &every5ms, nullptr);

    io6::TComLink link(Quick(/*interval*/ 25, /*perByte*/ 1, /*constant*/ 45));  // 300 ms
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
    io6::Bytes text;
    const auto t0 = Clock::now();
    EXPECT_EQ(link.ReadStr(text), 0);
    const double ms = MsSince(t0);

    timer_delete(timer);
    sigaction(SIGALRM, &old, nullptr);
    EXPECT_GE(ms, 299.0);
    EXPECT_LT(ms, 1500.0);
}

TEST_F(LinkTest, PortThatVanishesFailsQuietlyAndCanBeReplaced)
{
    io6::TComLink link(Quick(/*interval*/ 25, /*perByte*/ 20, /*constant*/ 100));  // 5.2 s if it waited
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
    io6::Bytes text;
    peer.Send("}");
    ASSERT_EQ(link.ReadStr(text), 1);
    peer.Vanish();

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto t0 = Clock::now();
    EXPECT_EQ(link.ReadStr(text), 0);
    EXPECT_TRUE(link.PortLost());
    EXPECT_EQ(link.hCom, io6::TComLink::NoPort);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(link.ReadStr(text), 0);
        EXPECT_EQ(link.WriteStr("t"), 0);
        EXPECT_EQ(link.WriteBuf(8), 0);
    }
    const double ms = MsSince(t0);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(ms, 1000.0);
    EXPECT_EQ(link.RxBuf[0], '}');
    EXPECT_NE(link.LastError().find("hung up"), std::string::npos) << link.LastError();

    devsim::PtyLine replacement;
    Point(1, replacement.Path());
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
    EXPECT_FALSE(link.PortLost());
    replacement.Send("ok");
    EXPECT_EQ(link.ReadStr(text), 2);
}

TEST_F(LinkTest, PortThatVanishesDuringAWrite)
{
    io6::TComLink link(Quick());
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
    peer.Vanish();
    EXPECT_EQ(link.WriteStr("abc"), 0);
    EXPECT_TRUE(link.PortLost());
    EXPECT_EQ(link.WriteStr("abc"), 0);
}

TEST_F(LinkTest, BytesWaitingBeforeTheOpenAreNotAReply)
{
    io6::TComLink link(Quick());
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
    link.CloseCom();
    peer.Send("stale");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(link.OpenCom(2048, 2048, 9600));
    io6::Bytes text;
    EXPECT_EQ(link.ReadStr(text), 0);
}

}  // namespace
