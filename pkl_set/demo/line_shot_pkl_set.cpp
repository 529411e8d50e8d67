// docs/line-monitor.md's picture of the Line window beside pkl_set, drawn headless:
// Открыть, Поиск (addresses 0 to 2 silent, the simulated sensor at 3),
// Чтение, and a write of threshold 1.
//   line_shot_pkl_set OUTDIR  ->  OUTDIR/line_pkl_set.png
#include "Tablegas.h"

#include "line.h"
#include "line_shot.h"
#include "sensor_sim.h"
#include "application.h"

#include <QDir>

#include <cstdlib>

using pkl::TForm1;

int main(int argc, char** argv)
{
    winlib::THeadlessApplication app(argc, argv);
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    devsim::SensorState state;
    state.Address = 3;
    state.Status = 0x05;
    devsim::Simulator sim(std::make_unique<devsim::Sensor>(state));
    setenv("IO6_COM1", sim.Path().c_str(), 1);

    TForm1 form;
    form.show();
    form.ActivateNow();
    QTest::qWait(50);
    form.Button1->click();  // Открыть
    form.Button4->click();  // Поиск
    form.Button3->click();  // Чтение
    form.Edit7->setText("25");
    form.Button5->click();  // Запись of threshold 1
    winlib::LineWindow* w = LineShotOpen(form, 1400);
    const bool ok = LineShotBeside(&form, w, dir.filePath("line_pkl_set.png"));
    form.close();
    return ok ? 0 : 1;
}
