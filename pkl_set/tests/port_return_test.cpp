// An adapter pulled out in the middle of a search and pushed back in: the
// port is opened again by itself, but the search stays stopped, and the
// reason line says it must be started again.
#include "Tablegas.h"
#include "sensor_fixtures.h"
#include "line.h"
#include "sensor_sim.h"
#include "dialogs.h"

#include <QTest>
#include <QTimer>

#include <filesystem>
#include <unistd.h>

#include <gtest/gtest.h>

using pkl::TForm1;

namespace {

namespace fs = std::filesystem;

TEST(SensorPortReturn, ASearchCutByTheLossIsNotResumedWhenThePortIsBack)
{
    const fs::path dir = fs::temp_directory_path() / ("pkl_set_return_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string name = (dir / "ttyUSB0").string();
    auto plug = [&] {
        auto sim = std::make_unique<devsim::Simulator>(std::make_unique<devsim::Sensor>(Sample()));
        sim->Line().Link(name);
        return sim;
    };
    auto sim = plug();
    sim->As<devsim::Sensor>().SetFault({devsim::SensorFault::Silent});
    setenv("IO6_COM1", name.c_str(), 1);
    winlib::DialogHook::Install([](const QString&) { return true; });
    io6::LinkProfile quick = io6::SensorLinkProfile;
    quick.ReadPerByte = 0;
    quick.ReadConstant = 50;
    auto form = std::make_unique<TForm1>(quick);
    form->show();
    form->ActivateNow();
    form->Button1->click();
    ASSERT_EQ(form->Label1->text(), "Com: 1");

    QTimer::singleShot(300, form.get(), [&] {
        sim->Line().Vanish();
        sim.reset();
    });
    form->Button4->click();  // the search, until the loss stops it
    EXPECT_EQ(form->Sensor.SearchOn, 0);
    const QString stoppedAt = form->Edit2->text();
    ASSERT_TRUE(form->PortError->text().startsWith("Port lost: ")) << form->PortError->text().toStdString();

    sim = plug();
    QTRY_VERIFY_WITH_TIMEOUT(form->PortError->text().startsWith("Port back: "), 5000);
    EXPECT_EQ(form->PortError->text(),
              QString::fromStdString("Port back: " + name + ". The search that was cut is not resumed: start it again."));
    QTest::qWait(200);
    EXPECT_EQ(form->Sensor.SearchOn, 0);
    EXPECT_EQ(form->Edit2->text(), stoppedAt);
    EXPECT_TRUE(sim->Line().ReceivedBytes().empty());  // nothing is asked by itself

    form.reset();
    sim.reset();
    winlib::DialogHook::Remove();
    unsetenv("IO6_COM1");
    fs::remove_all(dir);
}

}  // namespace
