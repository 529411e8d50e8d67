// The line monitor every program carries: a "Line" window that shows what
// went over the wire, entry by entry, as the link's record holds it (time,
// the silence before it, direction, hex, text, meaning), and the --line-log
// file that gets the same lines without a window. Neither changes what the
// programs send or when: the log writes one line as each entry is added, the
// window takes new entries in batches on its own timer.
#pragma once

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "line_decode.h"
#include "line_model.h"
#include "link.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStyledItemDelegate;
class QTableView;
class QTimer;

namespace winlib {

class TForm;

// The "Line" window: a table over the model, Pause, Clear, the filters,
// Save… (text or CSV), the details of the row picked below a splitter, and
// a status line. Controls by object name: LineTable, LinePause, LineClear,
// LineDirection, LineErrorsOnly, LineFollow, LineSave, LineSplitter,
// LineDetails, LineStatus. Its size, column widths and splitter are kept
// between openings, in the tools' settings.
//
// The view follows the newest entry until a row is picked or the view is
// scrolled up; then new entries leave the rows on screen where they are,
// also while the oldest are dropped. "Follow newest" (or End) goes back.
class LineWindow : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(LineWindow)

public:
    static constexpr int PullIntervalMs = 150;
    // Entries decoded per pull; a longer backlog goes on at the next turn of
    // the event loop, so the program's own handlers are never held up long.
    static constexpr int PullBudget = 2000;

    // The traffic is named from the program's protocol tables; without them,
    // by what the link does (linemon::PlainProtocol).
    LineWindow(io6::TComLink& link, const linemon::LineClock& clock, QWidget* owner,
               size_t maxRows = io6::LineRecord::DefaultMaxEntries,
               size_t maxBytes = io6::LineRecord::DefaultMaxBytes,
               std::optional<linemon::Protocol> protocol = std::nullopt);

    // Takes what the record added since the last pull (the timer does this
    // while the window is shown and not paused).
    void Pull();
    // Writes every row held (not only those the filters show) to path: CSV
    // when it ends in ".csv", the text lines otherwise; atomically, UTF-8.
    // False with the reason in error when it could not.
    bool SaveTo(const QString& path, QString* error = nullptr);
    // What the window says about the --line-log file.
    void SetLogNote(const QString& note, bool error);

    LineModel* Model() { return model_; }
    bool Paused() const;
    void SetPaused(bool on);
    bool Following() const;
    void SetFollowing(bool on);
    // The least size that shows RowsAtLeast rows of the table with the
    // details at their smallest, bounded by the screen's free area.
    static constexpr int RowsAtLeast = 20;
    QSize LeastOpenSize(const QRect& screen) const;
    // The size the window opens with on a screen of this free area (the
    // splitter set to match): RowsAtLeast rows, the details' first lines and
    // room for a polled reply's meaning, where the screen has room for them.
    QSize FirstSize(const QRect& screen);
    // Whether the size came from the settings (the user's own), not the defaults.
    bool SizeKept() const { return sizeKept_; }
    ~LineWindow() override;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void UpdateStatus();
    void ShowDetails();
    void SaveClicked();
    void RestoreLayout();
    void KeepLayout();
    bool eventFilter(QObject* watched, QEvent* event) override;

    io6::TComLink& link_;
    linemon::LineClock clock_;
    linemon::LineDecoder decoder_;
    uint64_t lastSeq_ = 0;
    LineModel* model_;
    QTableView* table_;
    QPushButton* pause_;
    QPushButton* clear_;
    QComboBox* direction_;
    QCheckBox* errorsOnly_;
    QPushButton* save_;
    QPushButton* follow_;
    QSplitter* split_;
    QPlainTextEdit* details_;
    QLabel* status_;
    QTimer* timer_;
    QString logNote_;
    QString saveNote_;
    bool logError_ = false;
    bool more_ = false;  // a pull left a backlog
    bool shownOnce_ = false;
    bool sizeKept_ = false;
};

// The --line-log file: one line per entry, written with one write() as the
// entry is added to the record, so that two programs on one file do not
// tear each other's lines. A file that cannot be written, or that was
// deleted or renamed while in use, is reported by Open and Error and leaves
// the program running without it.
class LineLog {
public:
    LineLog(io6::TComLink& link, const linemon::Protocol& protocol, const linemon::LineClock& clock);
    ~LineLog();
    LineLog(const LineLog&) = delete;
    LineLog& operator=(const LineLog&) = delete;

    // Appends to path from now on; false with the system's reason in Error().
    bool Open(const std::string& path);
    bool Active() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    const std::string& Error() const { return error_; }
    // Called when a write fails and the log stops.
    std::function<void()> OnFail;

private:
    void Write(const io6::LineEntry& e);
    void Fail(const std::string& why);

    io6::TComLink& link_;
    linemon::LineClock clock_;
    linemon::LineDecoder decoder_;
    int fd_ = -1;
    std::string path_;
    std::string error_;
    int listener_ = 0;
    // Lives as long as the listener the record holds: when the link (and its
    // record) goes first, the log knows not to reach into it.
    std::weak_ptr<int> recordAlive_;
};

// The line monitor of one form: the "Line…" action (Ctrl+L and the form's
// background menu), the window it opens, and the --line-log file when the
// command line asked for one.
class LineMonitor : public QObject {
public:
    LineMonitor(TForm& form, io6::TComLink& link, linemon::Protocol protocol);
    ~LineMonitor() override;

    // Opens (or brings up) the window.
    void Open();
    LineWindow* Window() { return window_; }
    const LineLog* Log() const { return log_.get(); }
    QAction* Action() { return action_; }

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void ShowLogNote();

    TForm& form_;
    io6::TComLink& link_;
    linemon::Protocol protocol_;
    linemon::LineClock clock_;
    QPointer<LineWindow> window_;
    std::unique_ptr<LineLog> log_;
    QAction* action_ = nullptr;
};

// One call in each program's window constructor: adds the monitor to the
// form and opens the --line-log file of CommandLine(); a file that cannot be
// written is said on standard error and in the Line window. The program hands
// over its protocol tables; without them the traffic is named by what the
// link does.
LineMonitor* AttachLineMonitor(TForm& form, io6::TComLink& link, linemon::Protocol protocol);
LineMonitor* AttachLineMonitor(TForm& form, io6::TComLink& link);

}  // namespace winlib
