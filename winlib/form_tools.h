// The tools every program's window carries beside its own controls, added in
// one call at the end of the window's constructor, once its port list and
// its reason line are made: the port list's tooltips, the watch that says a
// lost port (and its return) in the reason line, the Line window with
// --line-log, the program's own tool windows, and the Ports dialog. On the
// strip and in the background menu they come in that order: Line, the
// program's own, Ports.
#pragma once

#include <QKeySequence>
#include <QString>

#include <functional>
#include <vector>

#include "link.h"
#include "protocol.h"

namespace winlib {

class LineMonitor;
class PortsTool;
class TComboBox;
class TForm;

// A tool window of the program's own (cardbuf's trend), as TForm::AddToolWindow takes it.
struct ToolWindow {
    QString Title;
    QKeySequence Shortcut;
    std::function<void()> Open;
};

struct FormTools {
    // How the Line window and the --line-log file name the traffic.
    linemon::Protocol Protocol{};
    // The Com list: each item's tooltip says what is behind its port, and
    // the Ports dialog refreshes them.
    TComboBox* PortList = nullptr;
    // The program's current speed (ComSpeed), which the Ports dialog tests at.
    std::function<int()> Speed{};
    // Says a lost port and its return in the program's reason line; what
    // AfterBack returns is added once the port is back (WatchPortLoss).
    std::function<void(const QString&)> ShowReason{};
    std::function<QString()> AfterBack{};
    // The program's own tool windows, between Line and Ports.
    std::vector<ToolWindow> Extra{};
};

// What was attached, for the tests that open the tools.
struct AttachedTools {
    LineMonitor* Line = nullptr;
    PortsTool* Ports = nullptr;
};

AttachedTools AttachTools(TForm& form, io6::TComLink& link, FormTools tools);

}  // namespace winlib
