// What the configuration window's tests share: the window against the
// simulated terminal on the offscreen platform, with short read time-outs,
// and a folder of its own for the table files.
#pragma once

#include "Tablegas.h"

#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "commands.h"
#include "terminal.h"
#include "terminal_params.h"
#include "terminal_sim.h"
#include "upload.h"
#include "application.h"
#include "dialogs.h"

using velmar_set::TForm1;

namespace set_window {

namespace fs = std::filesystem;
using namespace velmar_set;


// A silent read gives up after 355 ms instead of 6.4 s.
inline io6::LinkProfile QuickProfile()
{
    // A copy, so the shared profile keeps its own time-outs. The 355 ms are 100 + 255 * 1; a
    // per-byte figure of 8 makes it 2140 ms.
    io6::LinkProfile p = io6::SetLinkProfile;
    p.ReadPerByte = 1;
    p.ReadConstant = 100;
    return p;
}

inline std::string B(std::initializer_list<int> bytes)
{
    std::string s;
    // Values above 127 are narrowed to the same bit pattern, and zeros are kept as ordinary bytes.
    for (int b : bytes)
        s.push_back(char(b));
    return s;
}

inline QPushButton* Button(TForm1& f, const char* name)
{
    auto* b = f.findChild<QPushButton*>(name);
    // EXPECT does not end the function, so a wrong name still returns null and a caller has to
    // check before using the pointer.
    EXPECT_NE(b, nullptr) << name;
    return b;
}

// Clicks as the operator would: a disabled button does nothing.
inline void Click(TForm1& f, const char* name)
{
    if (auto* b = Button(f, name))
        b->click();
    winlib::ProcessMessages();
}

inline QString LabelText(TForm1& f, const char* name)
{
    auto* l = f.findChild<QLabel*>(name);
    EXPECT_NE(l, nullptr) << name;
    return l ? l->text() : QString();
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both must be in place before a test makes its window: the hook answers dialogs with
        // true, and the variable leads port 1 to the simulator.
        winlib::DialogHook::Install([](const QString&) { return true; });
        ::setenv("IO6_COM1", sim.Path().c_str(), 1);
    }
    void TearDown() override
    {
        winlib::DialogHook::Remove();
        ::unsetenv("IO6_COM1");
        ::unsetenv("IO6_COM2");
        ::unsetenv("IO6_COM3");
    }

    std::unique_ptr<TForm1> Form(const io6::LinkProfile& profile = QuickProfile())
    {
        auto f = std::make_unique<TForm1>(profile);
        f->ActivateNow();
        return f;
    }
    std::unique_ptr<TForm1> Connected()
    {
        auto f = Form();
        Click(*f, "Button4");
        // Only an EXPECT: the window is returned even when the connection failed, with Label11's
        // text in the failure message.
        EXPECT_TRUE(f->Button5->isEnabled()) << f->Label11->text().toStdString();
        return f;
    }
    devsim::Terminal& Term() { return sim.As<devsim::Terminal>(); }
    devsim::ParameterCommands& P() { return devsim::Parameters(Term()); }

    // As a member it exists before SetUp asks for its path, and it outlives the windows that test
    // bodies hold.
    devsim::Simulator sim{std::make_unique<devsim::Terminal>()};
};

class WindowFileTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        old_ = fs::current_path();
        // The process id and test name keep test processes running side by side out of each
        // other's files.
        dir_ = fs::temp_directory_path() /
               ("vs_win_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // Tests name table files without a folder, so the current directory decides which ones the
        // window finds.
        fs::current_path(dir_);
        SetDecimalSeparator(".");
    }
    void TearDown() override
    {
        SetDecimalSeparator("");
        // Leave the folder before deleting it; otherwise the process would stand in a directory
        // that is gone and the next SetUp's current_path() would fail.
        fs::current_path(old_);
        fs::remove_all(dir_);
        WindowTest::TearDown();
    }
    static void Write(const std::string& name, const std::string& bytes)
    {
        // Binary mode keeps the CR LF and Windows-1251 bytes as given. The temporary stream closes
        // at the end of the statement, so the file is complete before a load.
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string Rows(int n)
    {
        std::string s;
        // Range 100 with thresholds r, 50 and 60 gives codes 10 * r, 500 and 600: row 2 uploads
        // 20, 500, 600.
        for (int r = 1; r <= n; ++r)
            s += std::to_string(r) + "\tG" + std::to_string(r) + "\t%\t100\t" + std::to_string(r) + "\t50\t60\t\r\n";
        return s;
    }
    fs::path old_, dir_;
};

}  // namespace set_window
