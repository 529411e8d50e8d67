// Program start and the application object: the command line read before
// any display, the classic look, a last-resort catch for what a handler let
// through, and the headless sessions of the demos.
#pragma once

#include <QApplication>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "cmdline.h"

namespace winlib {

class TForm;

// The application object: a last-resort catch for anything a handler let
// through, and the classic look (font, colours) of the programs.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The application of a headless demo session: the offscreen platform unless
// QT_QPA_PLATFORM names another, every box answered OK and recorded, and the
// tools' settings kept apart from the user's (a session's pictures look the
// same whatever the user last did with the Line window).
class THeadlessApplication : public TApplication {
public:
    THeadlessApplication(int& argc, char** argv);
    ~THeadlessApplication() override;

private:
    std::unique_ptr<QTemporaryDir> settings_;
};

// Program start: read the command line (--help, --version and the usage
// errors end here, before any display is needed; the options of a run are
// kept for CommandLine() in cmdline.h), then initialise the application,
// create the form, run the message loop until the window closes.
int RunForm(int& argc, char** argv, const ProgramInfo& program, const std::function<std::unique_ptr<TForm>()>& make);

// True when a display is there to show a window on.
bool HaveDisplay();

// Lets the window process its pending events inside a handler.
void ProcessMessages();

}  // namespace winlib
