// The boxes the programs speak in: the standard error box at every handler's
// boundary, the modal warning, a note whose text can be copied, and the hook
// that keeps them all off the screen in tests and headless sessions.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace winlib {

// The standard error box with the run time's message, and under it, where
// given, the detail of where the error arose.
void ShowErrorBox(QWidget* parent, const QString& message, const QString& detail = QString());
// A modal warning with OK and Cancel; true when the operator chose OK.
bool WarningOkCancel(QWidget* parent, const QString& text);
// A box of information whose text can be selected and copied.
void ShowNote(QWidget* parent, const QString& text);

// For tests and the headless demos: while installed, no box is shown; every
// error message and warning text is recorded, and each warning is answered by
// answerWarning (OK when it returns true).
class DialogHook {
public:
    static void Install(std::function<bool(const QString& text)> answerWarning);
    static void Remove();
    static bool Installed();
    static QStringList Errors();
    static QStringList Warnings();
    static QStringList Details();  // the detail of each error, "" where it had none
    static QStringList Notes();    // the texts of ShowNote boxes
    static void Clear();
};

// Runs one event handler: an exception stops the handler where it stands, the
// error box shows its message, and the program goes on. Nothing reaches Qt's
// event loop.
void Guard(QWidget* owner, const std::function<void()>& handler);

}  // namespace winlib
