// velmar's sensor jobs and pkl_set's buttons put the same bytes on the line.
#include "parity.h"

#include "Tablegas.h"
#include "device_maps.h"
#include "line_window.h"
#include "sensor_sim.h"

namespace {

devsim::SensorState At2()
{
    devsim::SensorState s;
    s.Address = 2;
    s.Speed = 8;
    return s;
}

TEST_F(Parity, SensorJobsAsPklSetDoesThem)
{
    devsim::Simulator w(std::make_unique<devsim::Sensor>(At2()));
    WindowOn(w);
    const std::string windowLog = dir + "/window.log", velmarLog = dir + "/velmar.log";
    {
        pkl::TForm1 form;
        winlib::LineLog log(form.Link, linemon::Protocol::ModbusMaster(&linemon::SensorLineMap()),
                            linemon::LineClock::Now());
        ASSERT_TRUE(log.Open(windowLog)) << log.Error();
        form.show();
        form.ActivateNow();
        form.Button1->click();  // Открыть
        form.Button4->click();  // Поиск
        form.Button3->click();  // Чтение
        form.Edit7->setText("44");
        form.Button5->click();  // Запись, threshold 1
        form.Edit3->setText("9");
        form.Button2->click();  // Запись, identifier
    }
    const std::string window = Settled(w);

    devsim::Simulator v(std::make_unique<devsim::Sensor>(At2()));
    Velmar(v, {"sensor", "search", "--line-log", velmarLog});
    Velmar(v, {"sensor", "write", "--address", "2", "--threshold1", "44", "--id", "9", "--line-log", velmarLog});
    EXPECT_EQ(Hex(Settled(v)), Hex(window));
    // The two line logs: the same requests and replies in the same order, read the same way.
    const auto wl = LogEntries(FileBytes(windowLog)), vl = LogEntries(FileBytes(velmarLog));
    EXPECT_EQ(vl, wl);
    EXPECT_EQ(wl.size(), 2u * (3 + 1 + 2));  // 3 probes, the read, 2 writes: each a TX and an RX
    EXPECT_EQ(v.As<devsim::Sensor>().State().Address, 9);
}

TEST_F(Parity, ZeroAsPklSetSetsIt)
{
    devsim::Simulator w(std::make_unique<devsim::Sensor>(At2()));
    WindowOn(w);
    {
        pkl::TForm1 form;
        form.show();
        form.ActivateNow();
        form.Button1->click();
        form.Button4->click();
        form.Button8->click();  // Уст.0
    }
    const std::string window = Settled(w);
    devsim::Simulator v(std::make_unique<devsim::Sensor>(At2()));
    Velmar(v, {"sensor", "search"});
    Velmar(v, {"sensor", "zero", "--address", "2"});
    EXPECT_EQ(Hex(Settled(v)), Hex(window));
}

}  // namespace
