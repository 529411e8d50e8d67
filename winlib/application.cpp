#include "application.h"

#include "dialogs.h"
#include "form.h"
#include "language.h"
#include "settings.h"

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace winlib {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
#ifdef Q_OS_WIN
    // Where the designer's font is missing (as under Wine), Windows' own
    // faces, then a face Windows draws hinted: DejaVu Sans Condensed comes
    // out unhinted there, its minus and the "--" of an empty cell a light
    // grey smear between two pixel rows, so that "-1" read as "1".
    QFont::insertSubstitutions("MS Sans Serif",
                               {"Microsoft Sans Serif", "Tahoma", "Arial", "Liberation Sans", "DejaVu Sans"});
#else
    // The designer's font is not on Linux; take the nearest narrow sans.
    QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans", "Arial", "DejaVu Sans Condensed", "DejaVu Sans"});
#endif
    QFont font("MS Sans Serif");
    font.setPixelSize(11);
#ifdef Q_OS_WIN
    // Where none of Windows' own faces is there either, DejaVu Sans is,
    // narrowed to the width of its condensed face, which the windows' texts
    // were laid out in.
    if (QFontInfo(font).family() == "DejaVu Sans")
        font.setStretch(90);
#endif
    setFont(font);
    // The tools' own texts in the user's language, before any window is made.
    UseLanguage(SystemLanguage());
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowErrorBox(activeWindow(), QString::fromUtf8(e.what()));
    } catch (...) {
        ShowErrorBox(activeWindow(), "Unknown exception");
    }
    return false;
}

namespace {

int& Offscreen(int& argc)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
}

}  // namespace

THeadlessApplication::THeadlessApplication(int& argc, char** argv)
    : TApplication(Offscreen(argc), argv), settings_(std::make_unique<QTemporaryDir>())
{
    DialogHook::Install([](const QString&) { return true; });
    KeepToolSettingsIn(settings_->path());
}

THeadlessApplication::~THeadlessApplication() = default;

int RunForm(int& argc, char** argv, const ProgramInfo& program, const std::function<std::unique_ptr<TForm>()>& make)
{
    // --help and the usage errors speak the user's language too.
    UseLanguage(SystemLanguage());
    const ParsedCommandLine cmd = ParseCommandLine(argc, argv, program);
    if (cmd.ExitCode >= 0) {
        std::fputs(cmd.Out.c_str(), stdout);
        std::fputs(cmd.Err.c_str(), stderr);
        return cmd.ExitCode;
    }
    SetCommandLine(cmd.Options);
    TApplication app(argc, argv);
    // Lets the desktop match the window to its menu entry (and so its icon).
    QGuiApplication::setDesktopFileName(QString("org.velmar.") + program.Name);
    std::unique_ptr<TForm> form;
    try {
        form = make();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    form->show();
    return app.exec();
}

bool HaveDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string(platform).rfind("offscreen", 0) == 0)
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

void ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace winlib
