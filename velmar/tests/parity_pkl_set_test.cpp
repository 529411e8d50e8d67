// velmar's sensor jobs and pkl_set's buttons put the same bytes on the line.
#include "parity.h"

#include "Tablegas.h"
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
    {
        TForm1 form;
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
    Velmar(v, {"sensor", "search"});
    Velmar(v, {"sensor", "write", "--address", "2", "--threshold1", "44", "--id", "9"});
    EXPECT_EQ(Hex(Settled(v)), Hex(window));
    EXPECT_EQ(v.As<devsim::Sensor>().State().Address, 9);
}

TEST_F(Parity, ZeroAsPklSetSetsIt)
{
    devsim::Simulator w(std::make_unique<devsim::Sensor>(At2()));
    WindowOn(w);
    {
        TForm1 form;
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
