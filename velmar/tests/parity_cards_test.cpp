// velmar's card jobs and cardbuf's buttons: the same requests, and the
// closing write the window sends when it closes.
#include "parity.h"

#include "cards.h"
#include "cards_sim.h"
#include "device_maps.h"
#include "line_window.h"
#include "velmar_main_420.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

TEST_F(Parity, IdsAsCardbufReadsThem)
{
    devsim::Simulator w(std::make_unique<devsim::CardTerminal>());
    WindowOn(w);
    const std::string windowLog = dir + "/window.log", velmarLog = dir + "/velmar.log";
    {
        cardbuf::TForm1 form;
        winlib::LineLog lineLog(form.Link, linemon::Protocol::ModbusMaster(&linemon::CardLineMap()),
                                linemon::LineClock::Now());
        ASSERT_TRUE(lineLog.Open(windowLog)) << lineLog.Error();
        form.show();
        form.ActivateNow();
        form.findChild<QPushButton*>("Button4")->click();  // Open
        form.findChild<QLineEdit*>("Edit1")->setText("3");
        form.findChild<QPushButton*>("Button1")->click();  // ReadID
        form.close();
    }
    const std::string window = Settled(w);
    ASSERT_FALSE(window.empty());

    devsim::Simulator v(std::make_unique<devsim::CardTerminal>());
    Velmar(v, {"cards", "ids", "--cards", "3", "--line-log", velmarLog});
    EXPECT_EQ(Hex(Settled(v)), Hex(window));
    const auto wl = LogEntries(FileBytes(windowLog));
    EXPECT_EQ(LogEntries(FileBytes(velmarLog)), wl);
    EXPECT_EQ(wl.size(), 2u * 3 + 1);  // three identifier reads, each a TX and an RX, and the closing write
}

}  // namespace
