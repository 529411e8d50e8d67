// velmar's event jobs and velmar_event's buttons: the same bytes on the
// line, and -o writes the file Save writes.
#include "parity.h"

#include <unistd.h>

#include "Tablegas.h"
#include "line_window.h"
#include "terminal_sim.h"

namespace {

TEST_F(Parity, EventsReadAsTheReaderReadsAndSavesThem)
{
    const auto log = devsim::SampleLog(17, 4, true);
    devsim::Simulator w(std::make_unique<devsim::Terminal>());
    w.As<devsim::Terminal>().SetEvents(log);
    WindowOn(w);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    const std::string windowLog = dir + "/window.log", velmarLog = dir + "/velmar.log";
    {
        velmar_event::TForm1 form;
        winlib::LineLog lineLog(form.Link, linemon::Protocol::Terminal(), linemon::LineClock::Now());
        ASSERT_TRUE(lineLog.Open(windowLog)) << lineLog.Error();
        form.show();
        form.ActivateNow();
        form.Button4->click();   // Connect
        form.Button28->click();  // Read Event
        form.Edit2->setText("3");
        form.Button1->click();   // Save
    }
    ASSERT_EQ(::chdir(cwd), 0);
    const std::string window = Settled(w);
    const std::string saved = FileBytes(dir + "/info_event3.txt");
    ASSERT_FALSE(saved.empty());

    devsim::Simulator v(std::make_unique<devsim::Terminal>());
    v.As<devsim::Terminal>().SetEvents(log);
    Velmar(v, {"events", "read", "-o", dir + "/velmar.txt", "--line-log", velmarLog});
    EXPECT_EQ(Hex(Settled(v)), Hex(window));
    const auto wl = LogEntries(FileBytes(windowLog));
    EXPECT_EQ(LogEntries(FileBytes(velmarLog)), wl);
    EXPECT_EQ(wl.size(), 6u);  // the probe, the count, the dump: each a TX and an RX
    EXPECT_EQ(FileBytes(dir + "/velmar.txt"), saved);
}

}  // namespace
