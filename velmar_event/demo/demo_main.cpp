// The demo session without a display: Connect, ReadTime, Read Event and Save
// on Com1, as an operator would press them, printing what the window showed
// after each step in the user's words, then a picture of the window.
#include "Tablegas.h"
#include "event_log.h"
#include "application.h"
#include "dialogs.h"
#include "text.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

using velmar_event::TForm1;
using winlib::S;

namespace {

// Flushed line by line, so that output sent to a pipe or file appears as each step happens.
void Say(const QString& text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Error boxes the step raised, if any.
bool ReportErrors()
{
    // The list is cleared after printing, so each call reports only the errors raised since the
    // previous one.
    const QStringList errors = winlib::DialogHook::Errors();
    for (const QString& e : errors)
        Say("  error box: " + e);
    winlib::DialogHook::Clear();
    return errors.isEmpty();
}

// A label's text as the user reads it; "none" for an empty one.
QString Quoted(const QString& text)
{
    return text.isEmpty() ? QString("none") : "\"" + text + "\"";
}

// click() runs the button's handler before it returns; the events that the handler queued are then
// processed, so the window is up to date when its labels are read.
void Click(QPushButton* button)
{
    button->click();
    winlib::ProcessMessages();
}

}  // namespace

int main(int argc, char** argv)
{
    winlib::THeadlessApplication app(argc, argv);

    TForm1 form;
    form.show();
    winlib::ProcessMessages();
    form.ActivateNow();
    bool ok = true;

    Say("Connect (" + form.cci->Text() + " at " + form.ComboBox1->Text() + " baud, COM1 is " +
        winlib::Q(form.Link.DeviceName(1)) + ")");
    Click(form.Button4);
    Say("  port state: " + form.Label10->text() + " " + form.Label13->text() +
        "   bytes in the reply: " + form.Label12->text() + "   connection error: " + Quoted(form.Label11->text()));
    // The tooltip is read because the label's visible text may be shortened to fit its column.
    if (!form.LinkReason->toolTip().isEmpty())
        Say("  reason: " + form.LinkReason->toolTip());
    // ReportErrors stands first so that it runs even when ok is already false; the other way
    // round, && would skip it and leave the errors for the next step.
    ok = ReportErrors() && ok;
    // Button4Click writes "OK" only when the probe found a terminal, which is also when it enables
    // the other buttons. Clicking a disabled button does nothing, so the later steps would print
    // stale labels.
    if (form.Label13->text() != "OK") {
        Say("  no terminal answered; the remaining steps need one");
        ok = false;
    }

    if (ok) {
        Say("ReadTime");
        Click(form.Button16);
        Say("  terminal's clock: " + form.Label9->text() + "   bytes in the reply: " + form.Label12->text());
        ok = ReportErrors() && ok;

        Say("Read Event");
        Click(form.Button28);
        // Button28Click sets Label12 twice, first to the count reply's size and then to the
        // dump's; the second is what is left to read here.
        Say("  events in the terminal: " + form.Edit1->text() + "   bytes in the event dump: " + form.Label12->text());
        QString heading;
        // The same widths serve the heading and the rows, so the columns line up. leftJustified
        // pads but does not cut, so a longer text pushes the rest of its line to the right.
        for (int c = 0; c < velmar_event::GridCols; ++c)
            heading += form.Dt->Cell(c, 0).leftJustified(c == 1 ? 20 : 12);
        Say("  " + heading);
        // Row 0 holds the headings, so events run from 1 to EventCount.
        for (int k = 1; k <= form.EventCount; ++k) {
            QString row;
            for (int c = 0; c < velmar_event::GridCols; ++c)
                row += form.Dt->Cell(c, k).leftJustified(c == 1 ? 20 : 12);
            Say("  " + row);
        }
        ok = ReportErrors() && ok;

        Say("Save (file number " + form.Edit2->text() + ")");
        Click(form.Button1);
        const QString name = winlib::Q(velmar_event::ExportName(S(form.Edit2->text())));
        // The file name is resolved against the current folder, and only after the click, so that
        // its existence and size are those left by Save.
        const QFileInfo saved(QDir::current().absoluteFilePath(name));
        if (ReportErrors() && saved.exists())
            Say("  saved " + saved.absoluteFilePath() + " (" + QString::number(saved.size()) + " bytes)");
        else
            ok = false;
    }

    form.Dt->scrollToTop();
    winlib::ProcessMessages();
    const QString shot = qEnvironmentVariableIsSet("DEMO_SCREENSHOT")
                             ? qEnvironmentVariable("DEMO_SCREENSHOT")
                             : QDir::current().absoluteFilePath("velmar_event.png");
    // The picture is attempted even when an earlier step failed, and failing to write it is enough
    // to make the exit status a failure.
    if (form.SaveScreenshot(shot)) {
        Say("screenshot: " + QFileInfo(shot).absoluteFilePath());
    } else {
        Say("screenshot: could not write " + shot);
        ok = false;
    }
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
