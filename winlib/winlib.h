// The window layer the four programs share: program start, the form with its
// once-only activation, the classic controls by their designer names, the
// standard error box at every handler's boundary, and the modal warning box.
#pragma once

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "cmdline.h"

namespace winlib {

// --- texts ---------------------------------------------------------------------
// The programs' logic works on std::string in UTF-8 (the line's byte strings
// stay separate); these two cross into Qt.
inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

// --- dialogs ----------------------------------------------------------------------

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

// Lets the window process its pending events inside a handler.
void ProcessMessages();

// --- controls -----------------------------------------------------------------------

// A label that sizes itself to its caption.
class TLabel : public QLabel {
public:
    using QLabel::QLabel;
    void SetCaption(const QString& caption);
    QString Caption() const { return text(); }
};

// Small text that says why something failed, in words often longer than the
// room a window leaves for them: shown over as many lines as its height
// holds, broken between words (or anywhere in a long device path), and
// what still does not fit cut with "…". Where the whole reason holds more
// than is shown, a "more…" at the end of the last line says so, and a click
// on the line shows all of it in a box whose text can be selected and
// copied (the command that mends a port's permissions, for one). The text
// is its accessible name, whole; the whole reason is its tooltip.
//
// In a dialog's layout: SetLinesOfRoom(n) gives it the height of n lines
// and lets the layout decide its width.
class TReasonLine : public QLabel {
public:
    explicit TReasonLine(QWidget* parent);
    // Shows text; whole, where given, is what the tooltip and the click
    // give (text otherwise).
    void SetReason(const QString& text, const QString& whole = QString());
    QString Whole() const { return whole_; }
    // The height of n lines in the line's font; any width.
    void SetLinesOfRoom(int n);
    // The lines as drawn (without the "more…"), whether they leave any of
    // the text out, and whether the "more…" is drawn and where.
    QStringList ShownLines() const;
    bool Cut() const;
    bool MoreShown() const;
    QRect MoreRect() const;
    // The sign's words, in the user's language.
    static QString MoreText();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    struct Fitted {
        QStringList Lines;
        bool Cut = false;
        QRect More;  // empty when there is nothing more
    };
    Fitted Fit() const;
    Fitted Layout(int lastWidth) const;
    void UpdateCursor();
    QString whole_;
    int linesOfRoom_ = 0;
};

// A drop-down list with an edit box. ItemIndex is the item picked last, or
// -1 once text has been typed into the box; OnChange runs after either.
class TComboBox : public QComboBox {
public:
    explicit TComboBox(QWidget* parent);
    int ItemIndex() const { return itemIndex_; }
    QString Text() const { return currentText(); }
    // Picks item i as the operator would (tests use it too).
    void Pick(int i);
    std::function<void()> OnChange;

    // Tooltips of the items, asked of ItemTip (item index -> plain text) each
    // time the list drops down and at each RefreshItemTips. Nothing else of
    // the list changes.
    std::function<QString(int item)> ItemTip;
    void RefreshItemTips();
    void showPopup() override;

private:
    int itemIndex_ = -1;
};

// --- port lists' tooltips -------------------------------------------------------------
// A port list's item i ("Com1".."Com8") stands for port i + 1; its tooltip
// says what is behind that port, as describe(port) tells (io6::DescribePort
// in the programs). Read afresh when the list drops down and at each
// RefreshPortTips, which the programs call after every open, so a device
// plugged in while the program runs shows up. A describe that throws leaves
// the tooltip empty.
void AttachPortTips(TComboBox* list, std::function<std::string(int port)> describe);
void RefreshPortTips(TComboBox* list);
// A description as those tooltips show it: plain text, every character that
// could hide, reorder or cut a device's name escaped (\r, \x1B, \u202E).
QString ShownPortTip(const std::string& text);

// A string grid: cells addressed (column, row) with row 0 the fixed heading
// row, which stays in view while the rows scroll. Cells hold their text
// whatever the number of rows that the grid shows.
class TStringGrid : public QTableWidget {
public:
    TStringGrid(QWidget* parent, int colCount, int rowCount, int fixedRows);
    int ColCount() const { return colCount_; }
    int RowCount() const { return rowCount_; }
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    void SetColWidths(const std::vector<int>& widths);
    void SetDefaultRowHeight(int height);

private:
    int colCount_;
    int rowCount_;
    int fixedRows_;
};

// A window timer whose ticks arrive on the window's thread, after the
// input that waits: a click or a key press that came while a handler held
// the thread (a blocking read) is handled before the next tick, and a tick
// that input stopped or restarted does not come. Ticks never run inside one
// another, and one that outlasts the interval is followed by one more, not
// a burst.
class TTimer : public QTimer {
public:
    TTimer(QObject* parent, int intervalMs);
    bool Enabled() const { return isActive(); }
    void SetEnabled(bool on);
    std::function<void()> OnTimer;

private:
    void Tick();
    bool inTick_ = false;
    unsigned switched_ = 0;  // counts SetEnabled's switches on and off
};

// --- where the tools' windows open ----------------------------------------------------
// Beside the program's window, on its screen, never over it (a window
// manager that places windows itself, or none at all, would put them at
// 0,0 over the program): to its right, else left, below or above, at the
// preferred size where that fits, else as large as the room allows but no
// smaller than minimum; only a program's window that leaves no such room
// anywhere is partly covered, from the screen's edge. Frame rectangles.
QRect PlaceBeside(const QRect& owner, const QSize& preferred, const QSize& minimum, const QRect& screen, int gap = 8);
// Moves and sizes a top-level tool window (not yet shown) by PlaceBeside
// beside owner's window, at its present size if it fits, and never smaller
// than minimum or what its layout needs.
void OpenBeside(QWidget* tool, QWidget* owner, const QSize& minimum = QSize(320, 200));

// --- the form -------------------------------------------------------------------------

class TForm : public QWidget {
public:
    explicit TForm(const QString& caption);

    // Runs FormActivate now if it has not run yet (the first activation
    // normally does it; tests may call this instead of waiting for it).
    void ActivateNow();
    bool Activated() const { return activated_; }

    // The outer size of the window as the designer gave it; the client
    // area gets what a classic frame leaves of it.
    void SetOuterSize(int width, int height);
    // The designer's client area, where the program's own controls are; the
    // window is taller by the tool strip under it, once there is one.
    QSize ClientSize() const;

    // Saves a picture of the window.
    bool SaveScreenshot(const QString& path);

    // A window of the tools' own beside the program's (the line monitor, a
    // trend): opened by its shortcut anywhere in the form, by its button on
    // the tool strip under the client area (its tooltip names the
    // shortcut), and by an item of the menu a right click opens anywhere in
    // the window that has no menu of its own (an edit keeps its own). The
    // program's own controls, texts and layout stay as they are; the window
    // grows by the strip.
    QAction* AddToolWindow(const QString& title, const QKeySequence& shortcut, const std::function<void()>& open);
    // The strip and its menu; null before the first tool.
    QWidget* ToolStrip() const { return strip_; }
    QMenu* ToolMenu() const { return menu_; }

protected:
    virtual void FormActivate() = 0;
    virtual void FormClose() {}

    // Controls under their designer names, placed in client-area pixels
    // (width or height -1: as large as the text needs).
    TLabel* AddLabel(const char* name, const QString& caption, int x, int y, QWidget* parent = nullptr);
    QPushButton* AddButton(const char* name, const QString& caption, int x, int y, int w, int h,
                           const std::function<void()>& onClick, QWidget* parent = nullptr);
    QLineEdit* AddEdit(const char* name, const QString& text, int x, int y, int w, int h,
                       QWidget* parent = nullptr);
    TComboBox* AddCombo(const char* name, const QStringList& items, const QString& text, int x, int y, int w,
                        int h, const std::function<void()>& onChange, QWidget* parent = nullptr);
    QRadioButton* AddRadio(const char* name, const QString& caption, int x, int y, int w, int h,
                           const std::function<void()>& onClick, QWidget* parent = nullptr);
    TStringGrid* AddGrid(const char* name, int cols, int rows, int fixedRows, int x, int y, int w, int h,
                         QWidget* parent = nullptr);
    TTimer* AddTimer(const char* name, int intervalMs, bool enabled, const std::function<void()>& onTimer);

    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void PlaceToolStrip();

    bool activated_ = false;
    bool shownOnce_ = false;
    QSize client_;               // the designer's client area; empty until set
    QWidget* strip_ = nullptr;   // the tools' buttons, under the client area
    QMenu* menu_ = nullptr;      // the tools, on a right click
};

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

}  // namespace winlib
