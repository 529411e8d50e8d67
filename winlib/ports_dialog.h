// The Ports dialog every program carries: what each of Com1..Com8 leads to
// ("automatic", a serial device of this computer, or a serial server on the
// network), a Test that opens it as the program would, and the choices kept
// per user in the tools' settings, shared by the four programs, which read
// them when they start. IO6_COMn still decides over a choice (scripts,
// tests); the dialog shows where it does.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "link.h"
#include "port_choice.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;

namespace winlib {

class TComboBox;
class TForm;
class TReasonLine;

// --- the stored choices ------------------------------------------------------------
// In the tools' settings, group "Ports", keys "Com1".."Com8"; a key that is
// missing (or empty) is "automatic".

// Reads the stored choices and applies each with io6::SetPortChoice. A value
// that no longer checks (io6::CheckPortChoice), or that is no text at all, is
// left out (that item is automatic) and its reason is returned, one line per
// item; nothing is written back. The items left out go to leftOut where
// given. Whatever the file holds, this never throws.
QStringList LoadPortChoices(std::vector<int>* leftOut = nullptr);

// Stores the choices given (port -> a checked choice, "" for automatic) and
// leaves the other items as they are in the file, which another program may
// have changed meanwhile. False with the reason in error when the file could
// not be written.
bool SavePortChoices(const std::map<int, std::string>& choices, QString* error = nullptr);
// The same for echo removal, keys "Com1Echo".."Com8Echo" ("true", or missing
// for off), applied with io6::SetPortEchoChoice by LoadPortChoices.
bool SavePortEchoes(const std::map<int, bool>& echoes, QString* error = nullptr);

// --- the dialog --------------------------------------------------------------------
// Controls by object name, n = 1..8: PortsName<n> ("Com<n>"), PortsChoice<n>
// (an editable list: "automatic", the serial devices present, or what is
// typed), PortsEcho<n> (echo removal: the converter hands back what is
// sent), PortsLeads<n> (what the row leads to as it stands, or why it
// cannot be kept: two lines, the whole in its tooltip), PortsTest<n>; PortsHeading (one
// sentence, with "more…" that shows PortsMore, the rest), PortsResult (what
// the last Test or OK found: three lines, the whole a click away),
// PortsNote (what was found in the stored choices at start), and
// PortsButtons (OK, Cancel). Each list also offers the forms
// "rfc2217://host:port" and "socket://host:port": picked, the form stands
// in the edit with "host" selected for typing over.
class PortsDialog : public QDialog {
    Q_DECLARE_TR_FUNCTIONS(PortsDialog)

public:
    // Tests open with the program's link profile and speed(); a port the
    // program holds open (link) is not opened a second time.
    PortsDialog(io6::TComLink& link, std::function<int()> speed, QWidget* owner);
    ~PortsDialog() override;

    // Shows each item as it is now: the choice this program uses, IO6_COMn,
    // the devices present. The last Test's result stays.
    void Refresh();
    // The notes about stored choices left out at start; OK clears the
    // items left out from the file, as it shows them automatic.
    void SetLoadProblems(const QStringList& problems, const std::vector<int>& leftOut);

    // Tests item n as its row stands, on a thread of its own; the result
    // comes to PortsResult. One Test at a time.
    void TestItem(int n);
    bool Testing() const { return testing_; }

    // OK: checks every row, stores and applies what changed, closes. A row
    // that does not check keeps the dialog open with its reason, and nothing
    // is stored or applied. False when the dialog stays open.
    bool Apply();

    // Called after OK has applied changed choices.
    std::function<void()> OnApplied;

    QComboBox* Choice(int n) const { return rows_[size_t(n)].Choice; }
    // The row's text as drawn: whole where it fits, else cut in the middle
    // (the whole is the list's tooltip, and the edit's while it is edited).
    QString ShownChoice(int n) const;
    TReasonLine* Leads(int n) const { return rows_[size_t(n)].Leads; }
    QPushButton* TestButton(int n) const { return rows_[size_t(n)].Test; }
    QCheckBox* EchoBox(int n) const { return rows_[size_t(n)].Echo; }
    TReasonLine* Result() const { return result_; }

private:
    struct Row {
        QLabel* Name = nullptr;
        QComboBox* Choice = nullptr;
        TReasonLine* Leads = nullptr;
        QPushButton* Test = nullptr;
        QCheckBox* Echo = nullptr;
        bool EchoShown = false;  // echo removal when the dialog was opened
        std::string Shown;     // the choice when the dialog was opened
        std::string Override;  // IO6_COMn, which decides over the row
        bool LeftOut = false;  // the file holds a value for it that was left out
        bool Touched = false;  // the operator has changed the row since Refresh
    };

    // The row's text as a choice: "" for automatic; false with the reason.
    bool RowChoice(int n, std::string& choice, std::string& why) const;
    void UpdateLeads(int n);
    void PickForm(int n, int item);
    void FitChoices();
    void ShowResult(const QString& text, bool ok);
    void Finish(int n, const io6::PortTestResult& r);
    bool HeldByProgram(const std::string& target) const;

    io6::TComLink& link_;
    std::function<int()> speed_;
    std::array<Row, 9> rows_;  // [1..8]
    QLabel* more_;
    QLabel* note_;
    TReasonLine* result_;
    QDialogButtonBox* buttons_;
    bool testing_ = false;
    std::thread worker_;
};

// The Ports… action of one form (Ctrl+P and the form's background menu),
// the stored choices read and applied as the form is built, and the dialog,
// opened beside the program's window. OK refreshes portList's tooltips.
class PortsTool : public QObject {
    Q_DECLARE_TR_FUNCTIONS(PortsDialog)

public:
    PortsTool(TForm& form, io6::TComLink& link, TComboBox* portList, std::function<int()> speed);

    // Opens (or brings up) the dialog.
    void Open();
    PortsDialog* Dialog() { return dialog_; }
    QAction* Action() { return action_; }
    // What LoadPortChoices left out as the form was built.
    const QStringList& LoadProblems() const { return problems_; }

private:
    TForm& form_;
    io6::TComLink& link_;
    QPointer<TComboBox> portList_;
    std::function<int()> speed_;
    QPointer<PortsDialog> dialog_;
    QAction* action_ = nullptr;
    QStringList problems_;
    std::vector<int> leftOut_;
};

// One call in each program's window constructor, after its port list is
// made: reads and applies the stored choices (a value left out is said on
// standard error and in the dialog) and adds the Ports… action. speed gives
// the program's current speed (ComSpeed).
PortsTool* AttachPortsDialog(TForm& form, io6::TComLink& link, TComboBox* portList, std::function<int()> speed);

}  // namespace winlib
