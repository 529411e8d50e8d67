// pkl_set's session without a display: Открыть on Com1, Поиск, Чтение, each
// step printed as the window showed it (what each field means, then its
// text), then a picture of the window.
#include "Tablegas.h"
#include "application.h"
#include "dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using pkl::TForm1;

namespace {

// One thing the window showed: what it means, then the text as shown.
void Show(const char* what, const QString& text)
{
    // Padded as text, not as bytes: the captions are partly Cyrillic.
    const QString name = (QString::fromUtf8(what) + ":").leftJustified(30);
    std::printf("  %s \"%s\"\n", name.toUtf8().constData(), text.toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv)
{
    winlib::THeadlessApplication app(argc, argv);

    TForm1 form;
    form.show();
    form.ActivateNow();
    winlib::ProcessMessages();

    std::printf("pkl_set demo: Com1 is %s\n", form.Link.DeviceName(1).c_str());

    std::printf("Открыть (Com1, 9600):\n");
    form.Button1->click();
    Show("port", form.Label1->text());
    Show("speed", form.Label2->text());
    bool ok = form.Label1->text() != "ErrOpenCom";
    if (!ok)
        Show("why", form.PortError->text());

    if (ok) {
        std::printf("Поиск (addresses from 0 up; each silent one takes about 0.77 s):\n");
        std::fflush(stdout);
        form.Button4->click();
        Show("next address to probe (ID:)", form.Edit2->text());
        Show("address found", form.Edit18->text());
        Show("search result", form.Label12->text());
        ok = form.Label12->text() == "Найдено: 1";

        std::printf("Чтение at address %s:\n", form.Edit18->text().toUtf8().constData());
        form.Button3->click();
        Show("bytes in the reply", form.Label12->text());
        Show("1- ID, V: identifier", form.Edit3->text());
        Show("1- ID, V: speed", form.Edit17->text());
        Show("2 - измеряемый газ: code", form.Label22->text());
        Show("2 - измеряемый газ: gas", form.Edit4->text());
        Show("2 - статус (мл.байт)", form.Edit5->text());
        Show("3 - концентрация", form.Edit6->text());
        Show("4 - порог 1", form.Edit7->text());
        Show("4 - порог 2", form.Edit8->text());
        ok = ok && form.Label12->text() == "13";
    }
    for (const QString& e : winlib::DialogHook::Errors())
        Show("error box", e);

    const char* env = std::getenv("DEMO_SCREENSHOT");
    const QString shot = env && *env ? QString::fromLocal8Bit(env) : QString("pkl_set.png");
    winlib::ProcessMessages();
    if (form.SaveScreenshot(shot))
        std::printf("screenshot: %s\n", shot.toUtf8().constData());
    else {
        std::printf("screenshot: could not write %s\n", shot.toUtf8().constData());
        ok = false;
    }
    return ok ? 0 : 1;
}
