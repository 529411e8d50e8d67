// velmar's parameter jobs and velmar_set's buttons: each job is a Connect
// and the button, byte for byte.
#include "parity.h"

#include "Tablegas.h"
#include "commands.h"
#include "line_window.h"
#include "terminal_sim.h"

namespace {

// The window and velmar each get their own fresh simulated terminal, so neither side starts from
// state the other left behind, and whatever the two lines received can be compared whole.
TEST_F(Parity, ParametersAsTheConfigurationToolSendsThem)
{
    devsim::Simulator w(std::make_unique<devsim::Terminal>());
    WindowOn(w);
    const std::string windowLog = dir + "/window.log", velmarLog = dir + "/velmar.log";
    {
        // This scope destroys the log and the form before the line's bytes are collected and
        // windowLog is read back.
        velmar_set::TForm1 form;
        winlib::LineLog lineLog(form.Link, linemon::Protocol::Terminal(velmar_set::Commands),
                                linemon::LineClock::Now());
        ASSERT_TRUE(lineLog.Open(windowLog)) << lineLog.Error();
        form.show();
        form.ActivateNow();
        form.Button4->click();   // Connect
        form.Button18->click();  // Read TimeOut
        form.Button4->click();
        form.Edit16->setText("1000");
        form.Button19->click();  // >
        form.Button4->click();
        form.Button26->click();  // CE
    }
    const std::string window = Settled(w);

    devsim::Simulator v(std::make_unique<devsim::Terminal>());
    // Three runs name one log file: it must end up holding the entries of all three, in order, to
    // equal the window's single log.
    Velmar(v, {"param", "get", "timeout", "--line-log", velmarLog});
    Velmar(v, {"param", "set", "timeout", "1000", "--line-log", velmarLog});
    Velmar(v, {"param", "get", "counter", "--line-log", velmarLog});
    EXPECT_EQ(Hex(Settled(v)), Hex(window));
    const auto wl = LogEntries(FileBytes(windowLog));
    EXPECT_EQ(LogEntries(FileBytes(velmarLog)), wl);
    // Equality alone would also hold for two empty logs.
    EXPECT_GE(wl.size(), 10u);
}

}  // namespace
