// cardbuf's demo session without a display: Open on Com1, ReadID of eight
// cards, a few seconds of polling card 2 and then card 5, Stop, a screenshot,
// and the window closed. Prints what the window showed at each step, in the
// user's words: the captions of the buttons and edits, what each label means.
//
// With DEMO_TREND_SCREENSHOT set, the trend session instead: a minute of
// polling with the trend window open and recording (card 2, card 5, the
// silent card 7, a Stop, card 5 again), then a picture of the trend beside
// the window into that file and the first lines of the recording.
#include "trend_window.h"
#include "velmar_main_420.h"
#include "application.h"
#include "dialogs.h"
#include "string_grid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstdlib>

using cardbuf::TForm1;
using cardbuf::TrendWindow;

namespace {

TForm1* g_form = nullptr;

QString Caption(const char* label)
{
    return g_form->findChild<QLabel*>(label)->text();
}

void Say(const QString& text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

void PrintGridRow(const char* grid, int r)
{
    auto* g = g_form->findChild<winlib::TStringGrid*>(grid);
    QStringList cells;
    for (int c = 0; c < g->ColCount(); ++c)
        cells << g->Cell(c, r).rightJustified(6);
    Say("  " + cells.join(""));
}

void Click(const char* button)
{
    Say("> " + g_form->findChild<QPushButton*>(button)->text());
    g_form->findChild<QPushButton*>(button)->click();
    winlib::ProcessMessages();
}

// Types into an edit, named by the caption the window shows beside it.
void Type(const char* edit, const char* caption, const QString& text)
{
    Say(QString("> %1 %2").arg(caption, text));
    g_form->findChild<QLineEdit*>(edit)->setText(text);
}

// Lets the timer run until it has ticked n more times (or ten seconds passed).
void Ticks(int n)
{
    for (int i = 0; i < n; ++i) {
        const int before = g_form->PollCount;
        for (int waited = 0; g_form->PollCount == before && waited < 10000; waited += 20)
            QTest::qWait(20);
        Say(QString("  tick: bytes received %1, ticks counted %2, card %3")
                .arg(Caption("Label2"), Caption("Label6"))
                .arg(g_form->CardNo));
        if (g_form->CardNo >= 1 && g_form->CardNo <= 8)
            PrintGridRow("Dt", g_form->CardNo);
    }
}

// The trend session; returns the exit code.
int TrendSession(TForm1& form, const QString& shot)
{
    Type("Edit1", "N(card):", "4");
    Click("Button1");
    Say("> Ctrl+T (the trend window)");
    for (QAction* a : form.actions())
        if (a->shortcut() == QKeySequence("Ctrl+T"))
            a->trigger();
    TrendWindow* trend = nullptr;
    for (QObject* o : form.children())
        if (auto* t = dynamic_cast<TrendWindow*>(o))
            trend = t;
    if (!trend) {
        Say("no trend window");
        return 1;
    }
    trend->resize(760, 521);
    trend->SetSpan(1);
    const QString csv = QDir::current().filePath("trend.csv");
    QFile::remove(csv);
    Say("> record to " + csv);
    trend->StartRecording(csv);
    Say("  " + trend->RecordStatus());

    Type("Edit2", "Card", "2");
    Click("Button2");
    Ticks(15);
    Type("Edit2", "Card", "5");
    Ticks(12);
    Type("Edit2", "Card", "7");  // does not answer: each poll waits 6.4 s for nothing
    Ticks(2);
    Click("Button3");
    QTest::qWait(4000);
    Type("Edit2", "Card", "5");
    Click("Button2");
    Ticks(10);
    Say("  " + trend->RecordStatus());
    trend->StopRecording();
    // The words with bits 13 to 15 set and the flag words dwarf the rest:
    // their legend entries switch them off, as an operator would.
    Say("> legend: columns 10, 11, 13 and 16 switched off");
    for (int c : {10, 11, 13, 16})
        trend->SetColumnShown(c, false);
    trend->Redraw();
    QTest::qWait(100);

    // The two windows side by side, as on a desktop.
    const QPixmap left = form.grab();
    const QPixmap right = trend->grab();
    const int gap = 12;
    QImage both(left.width() + gap + right.width() + 2 * gap, std::max(left.height(), right.height()) + 2 * gap,
                QImage::Format_RGB32);
    both.fill(QColor(58, 110, 165));
    QPainter p(&both);
    p.drawPixmap(gap, gap, left);
    p.drawPixmap(2 * gap + left.width(), gap, right);
    p.end();
    if (!both.save(shot, "PNG")) {
        Say("could not save the screenshot to " + shot);
        return 1;
    }
    Say("the first lines of " + csv + ":");
    QFile f(csv);
    if (f.open(QIODevice::ReadOnly))
        for (int i = 0; i < 4 && !f.atEnd(); ++i)
            Say("  " + QString::fromUtf8(f.readLine()).trimmed());
    form.close();
    Say("screenshot: " + shot);
    return winlib::DialogHook::Errors().isEmpty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    winlib::THeadlessApplication app(argc, argv);
    TForm1 form;
    g_form = &form;
    form.show();
    form.ActivateNow();
    QTest::qWait(50);
    Say("cardbuf demo: Com1 is " + QString::fromStdString(form.Link.DeviceName(1)));

    Click("Button4");
    Say("  port state: " + Caption("Label3"));
    if (Caption("Label3") != "Com: 1") {
        Say("  " + form.StatusText());
        return 1;
    }

    const char* trendShot = std::getenv("DEMO_TREND_SCREENSHOT");
    if (trendShot && *trendShot)
        return TrendSession(form, QFileInfo(QString::fromLocal8Bit(trendShot)).absoluteFilePath());

    Type("Edit1", "N(card):", "8");
    Click("Button1");
    Say("  card identifiers:");
    for (int r = 0; r <= 8; ++r)
        PrintGridRow("ID", r);

    Type("Edit2", "Card", "2");
    Click("Button2");
    Ticks(3);
    Type("Edit2", "Card", "5");
    Ticks(2);
    Click("Button3");
    Say("  value buffers:");
    for (int r = 0; r <= 8; ++r)
        PrintGridRow("Dt", r);

    const QStringList errors = winlib::DialogHook::Errors();
    for (const QString& e : errors)
        Say("  error box: " + e);

    const char* env = std::getenv("DEMO_SCREENSHOT");
    const QString shot = QFileInfo(env && *env ? QString::fromLocal8Bit(env) : QDir::current().filePath("cardbuf.png"))
                             .absoluteFilePath();
    if (!form.SaveScreenshot(shot)) {
        Say("could not save the screenshot to " + shot);
        return 1;
    }

    Say("> close the window (the closing write 1 to register 0x3015)");
    form.close();
    Say("screenshot: " + shot);
    return errors.isEmpty() ? 0 : 1;
}
