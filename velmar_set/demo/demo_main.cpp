// The configuration tool's demo session without a display: loads the table
// file of the working directory, connects to the terminal on COM1, uploads the
// table to the end and reads a few parameters, printing what the window showed
// at each step in the user's words, then saves a picture of the window.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Tablegas.h"
#include "application.h"
#include "dialogs.h"

using velmar_set::TForm1;

namespace {

std::string Text(const QString& s)
{
    return s.toStdString();
}

void Click(TForm1& form, const char* name)
{
    // Buttons are found by their Qt object name; when there is none, the bare name is printed and
    // the session goes on without a click.
    auto* b = form.findChild<QPushButton*>(name);
    std::printf("\n[%s]\n", b ? Text(b->text()).c_str() : name);
    if (b)
        b->click();
    winlib::ProcessMessages();
}

bool ShowErrors()
{
    // The list is copied before Clear() empties the hook, so each call reports only the errors
    // raised since the previous one.
    const QStringList errors = winlib::DialogHook::Errors();
    for (const auto& e : errors)
        std::printf("  error box: %s\n", Text(e).c_str());
    winlib::DialogHook::Clear();
    return errors.isEmpty();
}

// What a field means to the user, then its text ("none" when it is empty).
void Show(const char* meaning, const QString& text)
{
    std::printf("  %-26s %s\n", (std::string(meaning) + ":").c_str(), text.isEmpty() ? "none" : Text(text).c_str());
}

void ShowLabel(TForm1& form, const char* name, const char* meaning)
{
    if (auto* l = form.findChild<QLabel*>(name))
        Show(meaning, l->text());
}

}  // namespace

int main(int argc, char** argv)
{
    winlib::THeadlessApplication app(argc, argv);
    bool ok = true;

    TForm1 form;
    form.show();
    form.ActivateNow();
    winlib::ProcessMessages();
    std::printf("velmar_set demo: window \"%s\", port Com1 = %s\n", Text(form.windowTitle()).c_str(),
                form.Link.DeviceName(1).c_str());

    Click(form, "Button2");
    ok &= ShowErrors();
    ShowLabel(form, "Label17", "gases in the table");
    std::printf("  table (%s):\n", velmar_set::TableFileName(Text(form.Edit9->text())).c_str());
    for (int r = 0; r <= velmar_set::GridRows; ++r) {
        // A row counts as empty when its first two cells are; it is skipped rather than ending the
        // loop, so a blank line inside the table does not hide the rows below it.
        if (r > 0 && form.Dt->Cell(0, r).isEmpty() && form.Dt->Cell(1, r).isEmpty())
            continue;
        std::string line = "   ";
        for (int c = 0; c < velmar_set::ColCount; ++c)
            line += " | " + Text(form.Dt->Cell(c, r));
        std::printf("%s\n", line.c_str());
    }

    Click(form, "Button4");
    ShowLabel(form, "Label10", "port");
    ShowLabel(form, "Label13", "terminal answered");
    ShowLabel(form, "Label12", "bytes in the reply");
    ShowLabel(form, "Label11", "connection error");
    // An enabled Button5 is taken as the sign that the terminal answered. With &= an earlier
    // failure stays recorded.
    ok &= form.Button5->isEnabled();
    if (!form.Button5->isEnabled()) {
        std::printf("  no terminal answered; the command buttons stay disabled\n");
        std::printf("  port: %s\n", Text(form.PortError->text()).c_str());
    }

    // Clicked even after a failed connection: QPushButton::click() does nothing on a disabled
    // button, so the fields then show whatever they held before.
    Click(form, "Button9");
    ShowLabel(form, "Label12", "bytes in the reply");
    ShowLabel(form, "Label3", "address block");
    Click(form, "Button14");
    ShowLabel(form, "Label19", "B7 version");
    Click(form, "Button18");
    Show("B7 time-out", form.Edit16->text());

    // One earlier failure, such as an error box from the load or no answer on the port, is enough
    // to skip the upload.
    if (ok) {
        Click(form, "Button5");
        QElapsedTimer clock;
        clock.start();
        QString last1, last20;
        // The upload advances on the form's timer, so this loop must keep processing messages for
        // it to move at all. It leaves when Timer1 is off, or after 60 seconds if the timer never
        // stops.
        while (clock.elapsed() < 60000) {
            winlib::ProcessMessages();
            const QString l1 = form.Label1->text(), l20 = form.Label20->text();
            if (l1 != last1 || l20 != last20) {
                std::printf("  %6.1f s  gas rows sent %-10s thresholds sent %s\n", clock.elapsed() / 1000.0,
                            Text(l1).c_str(), Text(l20).c_str());
                last1 = l1;
                last20 = l20;
            }
            if (!form.Timer1->Enabled())
                break;
            // A short pause keeps the loop from taking a whole processor core while it waits.
            QThread::msleep(5);
        }
        // The comparison is exact, leading blank included. An upload that stopped early or ran out
        // of time shows another text and fails the demo.
        ok &= form.Label1->text() == " OK!";
        ok &= ShowErrors();
    }

    const char* env = std::getenv("DEMO_SCREENSHOT");
    // An unset and an empty variable are treated alike: the picture goes to velmar_set.png in the
    // working directory.
    const QString shot = env && *env ? QString::fromLocal8Bit(env) : QString("velmar_set.png");
    if (form.SaveScreenshot(shot))
        std::printf("\nscreenshot: %s\n", Text(QFileInfo(shot).absoluteFilePath()).c_str());
    else {
        std::printf("\nscreenshot could not be written to %s\n", Text(shot).c_str());
        ok = false;
    }
    std::printf("%s\n", ok ? "demo finished" : "demo FAILED");
    // The exit status is 0 only when the load, the connection, the upload and the picture all
    // succeeded, so a script can rely on it.
    return ok ? 0 : 1;
}
