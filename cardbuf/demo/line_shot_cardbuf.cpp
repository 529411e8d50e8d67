// docs/line-monitor.md's picture of the Line window beside cardbuf, drawn headless:
// Open, ReadID of four cards (card 4 of the simulated terminal silent), a few
// seconds of polling card 2, the last reply picked. Also leaves the session's
// --line-log file as a sample.
//   line_shot_cardbuf OUTDIR  ->  OUTDIR/line_cardbuf.png, OUTDIR/line_cardbuf.log
#include "velmar_main_420.h"

#include "cards_sim.h"
#include "line.h"
#include "line_shot.h"
#include "application.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

using cardbuf::TForm1;

int main(int argc, char** argv)
{
    winlib::THeadlessApplication app(argc, argv);
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    devsim::Simulator sim(std::make_unique<devsim::CardTerminal>(1));
    sim.As<devsim::CardTerminal>().SetSilentCard(4);
    setenv("IO6_COM1", sim.Path().c_str(), 1);
    QFile::remove(dir.filePath("line_cardbuf.log"));
    winlib::SetCommandLine({dir.filePath("line_cardbuf.log").toStdString()});

    TForm1 form;
    form.show();
    form.ActivateNow();
    QTest::qWait(50);
    form.findChild<QPushButton*>("Button4")->click();  // Open
    form.findChild<QLineEdit*>("Edit1")->setText("4");
    form.findChild<QPushButton*>("Button1")->click();  // ReadID: card 4 stays silent
    form.findChild<QLineEdit*>("Edit2")->setText("2");
    form.findChild<QPushButton*>("Button2")->click();  // Start
    for (int waited = 0; form.PollCount < 4 && waited < 15000; waited += 20)
        QTest::qWait(20);
    winlib::LineWindow* w = LineShotOpen(form, 1400);
    auto* table = w->findChild<QTableView*>("LineTable");
    table->selectRow(table->model()->rowCount() - 1);
    QTest::qWait(50);
    const bool ok = LineShotBeside(&form, w, dir.filePath("line_cardbuf.png"));
    form.findChild<QPushButton*>("Button3")->click();  // Stop
    form.close();
    return ok ? 0 : 1;
}
