// What the event reader's window tests share: the window on the offscreen
// platform against the simulated terminal on a pseudo-terminal, in a working
// folder of its own, with short read time-outs.
#pragma once

#include "Tablegas.h"
#include "event_log.h"
#include "files.h"
#include "terminal_sim.h"
#include "dialogs.h"

#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace event_window {


using velmar_event::TForm1;
using winlib::DialogHook;

// The reader's profile with a silent line costing 0.6 s instead of 32 s.
inline io6::LinkProfile QuickProfile()
{
    io6::LinkProfile p = io6::EventLinkProfile;
    p.ReadPerByte = 2;
    p.ReadConstant = 100;
    return p;
}

inline const char* const NoPort = "/nonexistent/velmar-event-test-port";

inline io6::EventRecord Rec(std::array<uint8_t, 12> b)
{
    io6::EventRecord r;
    r.Bytes = b;
    return r;
}

// The two records the reader's documentation walks through.
inline const io6::EventRecord KindA = Rec({0x07, 0x05, 0x09, 0x01, 0x25, 0x12, 0x23, 0x00, 0x03, 0x00, 0xF4, 0x01});
inline const io6::EventRecord KindD = Rec({0x45, 0x30, 0x12, 0x01, 0x25, 0x12, 0x23, 0x01, 0x07, 0x02, 0x23, 0x10});

inline bool CanCreateIn(const std::string& dir)
{
    const std::string probe = dir + "/.probe";
    const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

inline void SetImmutable(const std::string& dir, bool on)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
}

class EventWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = std::make_unique<devsim::Simulator>(std::make_unique<devsim::Terminal>());
        ::setenv("IO6_COM1", sim->Path().c_str(), 1);
        ::setenv("IO6_COM2", NoPort, 1);
        DialogHook::Install([this](const QString&) { return answerOk; });

        char tmpl[] = "/tmp/velmar_event_window.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        home = cwd;
        ASSERT_EQ(::chdir(dir.c_str()), 0);

        form = std::make_unique<TForm1>(QuickProfile());
        form->show();
        form->ActivateNow();
    }

    void TearDown() override
    {
        form.reset();
        DialogHook::Remove();
        sim.reset();
        if (::chdir(home.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << home;
        SetImmutable(dir, false);
        ::chmod(dir.c_str(), 0755);
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    devsim::Terminal& Term() { return sim->As<devsim::Terminal>(); }
    devsim::PtyLine& Line() { return sim->Line(); }

    template <class W>
    W* Find(const char* name)
    {
        W* w = form->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void Click(const char* name) { Find<QPushButton>(name)->click(); }

    // Connect with a good probe, then forget what the line has seen so far.
    void Connect()
    {
        Click("Button4");
        ASSERT_EQ(form->Label13->text(), "OK");
        ASSERT_TRUE(Line().WaitReceived(1, 2000));
        Line().ClearLog();
    }

    // What the terminal received since the last ClearLog, once count bytes are in.
    std::string Received(size_t count)
    {
        Line().WaitReceived(count, 2000);
        return Line().ReceivedBytes();
    }

    // Nothing at all reached the line within a while.
    bool LineStaysQuiet()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return Line().ReceivedBytes().empty();
    }

    std::vector<std::string> Row(int k)
    {
        std::vector<std::string> cells;
        for (int c = 0; c < 5; ++c)
            cells.push_back(form->Dt->Cell(c, k).toStdString());
        return cells;
    }
    static std::vector<std::string> Expected(int k, const io6::EventRecord& r)
    {
        const auto cells = velmar_event::EventCells(k, r);
        return {cells.begin(), cells.end()};
    }

    bool CommandsEnabled(bool on)
    {
        for (const char* b : {"Button15", "Button16", "Button27", "Button26", "Button28", "Button1"})
            if (Find<QPushButton>(b)->isEnabled() != on)
                return false;
        return true;
    }

    std::unique_ptr<devsim::Simulator> sim;
    std::unique_ptr<TForm1> form;
    bool answerOk = true;
    std::string dir;
    std::string home;
};

}  // namespace event_window
