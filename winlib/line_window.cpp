// The Line window, the --line-log writer and the monitor that attaches both
// to a program. One file of about 630 lines in three sections: the three read
// the same record of the link through the same protocol and clock, and are
// only ever used together.
#include "line_window.h"

#include "safe_file_text.h"
#include "settings.h"
#include "dialogs.h"
#include "form.h"
#include "placement.h"
#include "cmdline.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStyle>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace winlib {

namespace {

const char* const SettingsGroup = "LineWindow";
constexpr int MinColumnWidth = 24;
// Room the Meaning column opens with, in average characters: a reply's
// registers, its CRC and how the read ended, as cardbuf's polling makes them.
constexpr int MeaningChars = 160;
constexpr int MaxSide = 8000;       // no size read back from the settings is larger
constexpr int DumpLineChars = 74;   // "offset  16 bytes in hex  16 as text"
constexpr int DetailsLines = 9;     // what the details pane opens with

QString U(const std::string& s)
{
    return QString::fromStdString(s);
}

// What %n can show: counts beyond it are not met in a view of bounded size.
int Count(uint64_t n)
{
    return int(std::min<uint64_t>(n, INT_MAX));
}

// Said on standard error when the --line-log file cannot be written: the
// program's name, then the file and the reason (those as they are).
std::string CannotLog(const char* program, const std::string& error)
{
    return std::string(program) + ": " +
           QCoreApplication::translate("LineWindow", "--line-log: cannot write %1; going on without the log")
               .arg(QString::fromStdString(error))
               .toStdString();
}

QFont Fixed()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

// The details pane's height for this many lines of text.
int DetailsHeight(QPlainTextEdit* details, int lines)
{
    const int frame = 2 * details->frameWidth() + 2 * int(details->document()->documentMargin()) + 4;
    return QFontMetrics(Fixed()).lineSpacing() * lines + frame;
}

// Offset, 16 bytes in hex, the same as text: the whole of an entry.
QString HexDump(const std::string& bytes)
{
    QString out;
    out.reserve(int(bytes.size() / 16 + 1) * 80);
    for (size_t i = 0; i < bytes.size(); i += 16) {
        const std::string_view line = std::string_view(bytes).substr(i, 16);
        std::string hex = linemon::HexText(line);
        hex.resize(16 * 3 - 1, ' ');
        out += QString::asprintf("%6zu  ", i) + U(hex) + "  " + U(linemon::PrintableText(line)) + "\n";
    }
    return out;
}

}  // namespace

// --- the window ------------------------------------------------------------------------

LineWindow::LineWindow(io6::TComLink& link, const linemon::LineClock& clock, QWidget* owner, size_t maxRows,
                       size_t maxBytes, std::optional<linemon::Protocol> protocol)
    : QWidget(owner, Qt::Window),
      link_(link),
      clock_(clock),
      decoder_(protocol ? std::move(*protocol) : linemon::PlainProtocol(link.Profile()))
{
    setObjectName("LineWindow");
    setWindowTitle(tr("Line — %1").arg(link.Profile().Program));
    // Closing the program's own window ends the program, whatever this one does.
    setAttribute(Qt::WA_QuitOnClose, false);

    model_ = new LineModel(clock_, maxRows, maxBytes, this);

    pause_ = new QPushButton(tr("Pause"), this);
    pause_->setObjectName("LinePause");
    pause_->setCheckable(true);
    pause_->setToolTip(tr("Stop taking new entries into the view; the link records them all the same"));
    clear_ = new QPushButton(tr("Clear"), this);
    clear_->setObjectName("LineClear");
    clear_->setToolTip(tr("Empty the view (the --line-log file keeps what it has)"));
    direction_ = new QComboBox(this);
    direction_->setObjectName("LineDirection");
    direction_->addItems({tr("All"), tr("TX (out)"), tr("RX (in)")});
    direction_->setToolTip(tr("Show both directions, only what the program wrote, or only what it read"));
    errorsOnly_ = new QCheckBox(tr("Errors only"), this);
    errorsOnly_->setObjectName("LineErrorsOnly");
    errorsOnly_->setToolTip(
        tr("Only entries with a fault: no or a bad reply, a CRC error, an exception, a lost port …"));
    save_ = new QPushButton(tr("Save…"), this);
    save_->setObjectName("LineSave");
    save_->setToolTip(tr("Save every entry the view holds to a text file (.txt) or a CSV file (.csv)"));
    follow_ = new QPushButton(tr("Follow newest"), this);
    follow_->setObjectName("LineFollow");
    follow_->setCheckable(true);
    follow_->setChecked(true);
    follow_->setToolTip(tr("Keep the newest entry in view (End does the same); picking a row or scrolling up "
                           "holds the view where it is"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(pause_);
    bar->addWidget(clear_);
    bar->addSpacing(12);
    bar->addWidget(new QLabel(tr("Direction:"), this));
    bar->addWidget(direction_);
    bar->addWidget(errorsOnly_);
    bar->addSpacing(12);
    bar->addWidget(follow_);
    bar->addStretch(1);
    bar->addWidget(save_);

    table_ = new QTableView(this);
    table_->setObjectName("LineTable");
    table_->setModel(model_);
    table_->setItemDelegate(LineModel::NewCellPainter(table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideNone);
    table_->verticalHeader()->hide();
    // By the pixel: at the end, the newest row sits on the bottom edge, and
    // rows added below a held view move nothing; the view moves up by the
    // rows dropped above it to hold still.
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->installEventFilter(this);
    // Fixed row heights: the view never measures rows, however many it holds.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(QFontMetrics(Fixed()).height() + 4);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table_->horizontalHeader()->setMinimumSectionSize(MinColumnWidth);
    // Hex shows a whole request of 8 bytes, a reply cut after 8 with its
    // byte count; Text the same 8 bytes with the count.
    const int digit = QFontMetrics(Fixed()).horizontalAdvance('0');
    table_->setColumnWidth(LineModel::Time, digit * 13);
    table_->setColumnWidth(LineModel::Delta, digit * 9);
    table_->setColumnWidth(LineModel::Direction, digit * 5);
    table_->setColumnWidth(LineModel::Hex, digit * 37);
    table_->setColumnWidth(LineModel::Text, digit * 21);

    details_ = new QPlainTextEdit(this);
    details_->setObjectName("LineDetails");
    details_->setReadOnly(true);
    details_->setFont(Fixed());
    details_->setLineWrapMode(QPlainTextEdit::NoWrap);
    details_->setPlaceholderText(tr("Pick an entry to see all of its bytes"));
    // Two lines at the least (the entry and its meaning), however the
    // splitter is pulled or a short screen squeezes it.
    details_->setMinimumHeight(DetailsHeight(details_, 2));

    split_ = new QSplitter(Qt::Vertical, this);
    split_->setObjectName("LineSplitter");
    split_->addWidget(table_);
    split_->addWidget(details_);
    split_->setChildrenCollapsible(false);
    split_->setStretchFactor(0, 1);
    split_->setStretchFactor(1, 0);
    // The entry's lines, its meaning part by part and a few lines of the dump.
    split_->setSizes({360, DetailsHeight(details_, DetailsLines)});

    status_ = new QLabel(this);
    status_->setObjectName("LineStatus");
    // Its text changes with every batch; its size must not, or every batch
    // would lay the window out again.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    status_->setFixedHeight(status_->fontMetrics().lineSpacing() * 3 + 4);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(split_, 1);
    layout->addWidget(status_);
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    resize(FirstSize(screen ? screen->availableGeometry() : QRect(0, 0, MaxSide, MaxSide)));
    RestoreLayout();

    timer_ = new QTimer(this);
    timer_->setInterval(PullIntervalMs);
    // Paused, the ticks only count what waits in the record.
    connect(timer_, &QTimer::timeout, this, [this] {
        if (Paused())
            UpdateStatus();
        else
            Pull();
    });

    connect(pause_, &QPushButton::toggled, this, [this](bool on) {
        pause_->setText(on ? tr("Resume") : tr("Pause"));
        if (!on && isVisible())
            Pull();
        UpdateStatus();
    });
    connect(clear_, &QPushButton::clicked, this, [this] {
        model_->Clear();
        details_->clear();
        UpdateStatus();
    });
    connect(direction_, &QComboBox::currentIndexChanged, this,
            [this](int i) {
                model_->SetDirection(LineModel::Directions(std::clamp(i, 0, 2)));
                if (Following())
                    table_->scrollToBottom();
                UpdateStatus();
            });
    connect(errorsOnly_, &QCheckBox::toggled, this, [this](bool on) {
        model_->SetErrorsOnly(on);
        if (Following())
            table_->scrollToBottom();
        UpdateStatus();
    });
    connect(follow_, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            table_->scrollToBottom();
    });
    // What the user does to the view decides whether it follows: a row picked
    // or the view scrolled up holds it; scrolled down to the end with no row
    // picked, it follows again. The view's own moves (new rows, dropped
    // rows) decide nothing.
    connect(table_, &QAbstractItemView::pressed, this, [this] { SetFollowing(false); });
    connect(table_->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int) {
        QScrollBar* bar = table_->verticalScrollBar();
        if (bar->sliderPosition() < bar->maximum())
            SetFollowing(false);
        else if (!table_->selectionModel()->hasSelection())
            SetFollowing(true);
    });
    connect(save_, &QPushButton::clicked, this, [this] { Guard(this, [this] { SaveClicked(); }); });
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ShowDetails(); });
    UpdateStatus();
}

LineWindow::~LineWindow()
{
    // Still open when the program ends.
    if (isVisible())
        KeepLayout();
}

void LineWindow::RestoreLayout()
{
    // Whatever the file holds, the window stays usable: sizes are bounded
    // and a list of the wrong length is passed over.
    const auto settings = ToolSettings();
    settings->beginGroup(SettingsGroup);
    QScreen* on = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QSize screen = on ? on->availableSize() : QSize(MaxSide, MaxSide);
    const QSize size = settings->value("size").toSize();
    sizeKept_ = size.isValid();
    if (size.isValid())
        resize(size.boundedTo(screen).expandedTo(minimumSizeHint()));
    const QVariantList widths = settings->value("columns").toList();
    if (widths.size() == LineModel::ColumnCount - 1)
        for (int c = 0; c < widths.size(); ++c)
            table_->setColumnWidth(c, std::clamp(widths[c].toInt(), MinColumnWidth, std::max(MinColumnWidth, screen.width())));
    const QVariantList split = settings->value("splitter").toList();
    if (split.size() == 2 && split[0].toInt() > 0 && split[1].toInt() > 0)
        split_->setSizes({std::min(split[0].toInt(), MaxSide), std::min(split[1].toInt(), MaxSide)});
}

void LineWindow::KeepLayout()
{
    const auto settings = ToolSettings();
    settings->beginGroup(SettingsGroup);
    settings->setValue("size", size());
    QVariantList widths;
    for (int c = 0; c + 1 < LineModel::ColumnCount; ++c)  // the last takes what is left
        widths << table_->columnWidth(c);
    settings->setValue("columns", widths);
    const QList<int> sizes = split_->sizes();
    settings->setValue("splitter", QVariantList{sizes.value(0), sizes.value(1)});
}

bool LineWindow::Paused() const
{
    return pause_->isChecked();
}

bool LineWindow::Following() const
{
    return follow_->isChecked();
}

void LineWindow::SetFollowing(bool on)
{
    follow_->setChecked(on);
}

bool LineWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_End) {
            // The newest entry, and the view follows it from now on.
            SetFollowing(true);
            table_->scrollToBottom();
            return true;
        }
        // Moving the picked row by the keys holds the view like a click.
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
            key == Qt::Key_Home)
            SetFollowing(false);
    }
    return QWidget::eventFilter(watched, event);
}

// Everything of the window's height but the table and the details: the
// bar, the status line, the margins, the spacing and the splitter's handle.
static int Chrome(const QWidget* window, const QLayout* bar, const QWidget* status, const QSplitter* split)
{
    const QMargins m = window->layout()->contentsMargins();
    const int spacing = std::max(0, window->layout()->spacing());
    return m.top() + m.bottom() + bar->sizeHint().height() + status->minimumHeight() + 2 * spacing +
           split->handleWidth();
}

// The table's height for this many rows in a window this wide: with room
// for a horizontal scroll bar only where the columns before Meaning leave it
// none.
static int TableHeight(QTableView* table, int rows, int width)
{
    int columns = MinColumnWidth + table->verticalScrollBar()->sizeHint().width() + 2 * table->frameWidth() + 12;
    for (int c = 0; c < LineModel::Meaning; ++c)
        columns += table->columnWidth(c);
    const int bar = columns > width ? table->horizontalScrollBar()->sizeHint().height() : 0;
    return table->horizontalHeader()->sizeHint().height() + rows * table->verticalHeader()->defaultSectionSize() +
           2 * table->frameWidth() + bar;
}

QSize LineWindow::LeastOpenSize(const QRect& screen) const
{
    // As narrow as it may be made: with room for the scroll bar the columns
    // then need.
    const int width = std::min(minimumSizeHint().width(), screen.width());
    const int height = Chrome(this, layout()->itemAt(0)->layout(), status_, split_) +
                       TableHeight(table_, RowsAtLeast, width) + details_->minimumHeight();
    return QSize(minimumSizeHint().width(), height).boundedTo(screen.size());
}

QSize LineWindow::FirstSize(const QRect& screen)
{
    // Wide enough for the columns, the meaning of a polled reply and a whole
    // line of the dump in the details; tall enough for RowsAtLeast rows and
    // the details' first lines. On a screen too small for that, the details
    // give up lines first, then the table; never larger than the screen.
    int columns = 0;
    for (int c = 0; c < LineModel::Meaning; ++c)
        columns += table_->columnWidth(c);
    const int meaning = table_->fontMetrics().averageCharWidth() * MeaningChars;
    const int width = std::min(
        std::max(columns + meaning + table_->verticalScrollBar()->sizeHint().width() + 2 * table_->frameWidth() + 12,
                 QFontMetrics(Fixed()).horizontalAdvance(QString(DumpLineChars, '0')) + 80),
        screen.width());
    const int chrome = Chrome(this, layout()->itemAt(0)->layout(), status_, split_);
    const int rows = TableHeight(table_, RowsAtLeast, width);
    const int detailsWanted = DetailsHeight(details_, DetailsLines);
    // A title bar is not part of the window's size but takes the screen's room.
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int room = std::max(1, screen.height() - title);
    const int height = std::min(chrome + rows + detailsWanted, room);
    const int details = std::clamp(height - chrome - rows, details_->minimumHeight(), detailsWanted);
    split_->setSizes({std::max(1, height - chrome - details), details});
    return QSize(width, height);
}

void LineWindow::SetPaused(bool on)
{
    pause_->setChecked(on);
}

void LineWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    shownOnce_ = true;
    timer_->start();
    if (!Paused())
        Pull();
}

void LineWindow::hideEvent(QHideEvent* e)
{
    // Hidden, the window costs nothing; it catches up from the record when
    // shown again.
    timer_->stop();
    if (shownOnce_)
        KeepLayout();
    QWidget::hideEvent(e);
}

void LineWindow::Pull()
{
    const io6::LineRecord& rec = link_.Record();
    std::vector<linemon::LineRow> rows;
    const io6::LineEntry* e = rec.After(lastSeq_);
    while (e && int(rows.size()) < PullBudget) {
        rows.push_back(decoder_.Decode(*e));
        lastSeq_ = e->Seq;
        e = rec.After(lastSeq_);
    }
    if (!rows.empty()) {
        QScrollBar* bar = table_->verticalScrollBar();
        const int top = bar->value();
        const int gone = model_->Append(std::move(rows));
        if (Following())
            table_->scrollToBottom();
        else if (gone)
            // The rows on screen stay there: the view moves up by the rows
            // dropped above them (at the top, it stays there).
            bar->setValue(std::max(0, top - gone * table_->verticalHeader()->defaultSectionSize()));
    }
    // Whatever is left goes next, after the program's own events.
    const bool more = e != nullptr;
    if (more && !more_)
        QTimer::singleShot(0, this, [this] {
            more_ = false;
            if (!Paused() && isVisible())
                Pull();
        });
    more_ = more;
    UpdateStatus();
}

void LineWindow::SetLogNote(const QString& note, bool error)
{
    logNote_ = note;
    logError_ = error;
    UpdateStatus();
}

void LineWindow::UpdateStatus()
{
    const io6::LineRecord& rec = link_.Record();
    const int held = model_->HeldRows();
    QString s = held == 1 ? tr("%n entry in view", nullptr, held) : tr("%n entries in view", nullptr, held);
    if (model_->rowCount() != held)
        s += tr(", %1 shown").arg(model_->rowCount());
    s += tr(" · the record holds %1").arg(rec.Entries().size());
    if (rec.Dropped())
        s += tr(" and dropped %1 older ones").arg(rec.Dropped());
    if (model_->Dropped())
        s += tr(" · the view dropped %1 older rows").arg(model_->Dropped());
    if (Paused()) {
        // Only what the record still holds can be shown on Resume; what it
        // dropped meanwhile is gone (the record holds the newest entries, so
        // those after the view's last are its tail).
        const uint64_t since = rec.LastSeq() > lastSeq_ ? rec.LastSeq() - lastSeq_ : 0;
        const uint64_t waiting = std::min<uint64_t>(since, rec.Entries().size());
        s += waiting == 1 ? tr(" · paused, %n new entry not shown yet", nullptr, 1)
                          : tr(" · paused, %n new entries not shown yet", nullptr, Count(waiting));
        if (since > waiting)
            s += tr(" (%1 more came and were dropped before they could be shown)").arg(since - waiting);
    }
    if (!logNote_.isEmpty())
        s += "\n" + logNote_;
    if (!saveNote_.isEmpty())
        s += "\n" + saveNote_;
    // Most ticks change nothing: leave the label (and the layout) alone then.
    if (s != status_->text())
        status_->setText(s);
    if (logError_ != (status_->foregroundRole() == QPalette::BrightText)) {
        QPalette p = status_->palette();
        p.setColor(QPalette::BrightText, QColor(176, 0, 0));
        status_->setPalette(p);
        status_->setForegroundRole(logError_ ? QPalette::BrightText : QPalette::WindowText);
    }
}

void LineWindow::ShowDetails()
{
    const QModelIndex current = table_->selectionModel()->currentIndex();
    if (!current.isValid()) {
        details_->clear();
        return;
    }
    const linemon::LineRow& r = model_->ShownRow(current.row());
    QString text = U(linemon::LineTimeText(clock_, r.AtNs, true)) + "  " + linemon::DirText(r.Dir) + "  " + U(r.Op);
    if (r.Dir != io6::LineDir::Open)
        text += tr("  %1 of %n bytes", nullptr, r.Requested).arg(r.Result);
    // The meaning a part to a line, what is wrong first.
    const LineFault fault = InLanguage(FindFault(r));
    if (!fault.Fault.isEmpty())
        text += "\n" + fault.Fault.split(QString::fromUtf8(" · ")).join("\n");
    if (!fault.Rest.isEmpty())
        text += "\n" + fault.Rest.split(QString::fromUtf8(" · ")).join("\n");
    text += "\n\n" + HexDump(r.Bytes);
    details_->setPlainText(text);
}

bool LineWindow::SaveTo(const QString& path, QString* error)
{
    const bool csv = path.endsWith(".csv", Qt::CaseInsensitive);
    // Beside the target under another name, then renamed over it: a failed
    // save (a full disk, a short write) leaves the earlier file as it was.
    // safe_file.h also keeps the earlier file's owner and mode, and follows
    // no link planted in a shared folder.
    safefile::AtomicFile file;
    safefile::Failure why;
    const auto fail = [&] {
        if (error)
            *error = safefile::ReasonText(why);
        return false;
    };
    if (!file.Open(path.toStdString(), &why))
        return fail();
    std::string out = csv ? linemon::CsvHeader() : linemon::LineTextHeader(link_.Profile().Program, clock_);
    for (const linemon::LineRow& r : model_->Rows()) {
        out += csv ? linemon::CsvRow(r, clock_) : linemon::FormatLineRow(r, clock_) + "\n";
        if (out.size() >= (1u << 20)) {
            if (!file.Write(out))
                break;
            out.clear();
        }
    }
    file.Write(out);
    if (!file.Commit(&why))
        return fail();
    return true;
}

void LineWindow::SaveClicked()
{
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    QString filter;
    const QString text = tr("Text (*.txt)");
    const QString csv = tr("CSV (*.csv)");
    QString path = QFileDialog::getSaveFileName(this, tr("Save the line"),
                                                QString("%1-line-%2.txt").arg(link_.Profile().Program, stamp),
                                                text + ";;" + csv, &filter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += filter == csv ? ".csv" : ".txt";
    QString why;
    if (!SaveTo(path, &why)) {
        ShowErrorBox(this, tr("Could not save %1: %2").arg(path, why));
        return;
    }
    const int saved = model_->HeldRows();
    saveNote_ = (saved == 1 ? tr("saved %n entry to %1", nullptr, saved) : tr("saved %n entries to %1", nullptr, saved))
                    .arg(path);
    UpdateStatus();
}

// --- the log file ------------------------------------------------------------------------

LineLog::LineLog(io6::TComLink& link, const linemon::Protocol& protocol, const linemon::LineClock& clock)
    : link_(link), clock_(clock), decoder_(protocol)
{
}

LineLog::~LineLog()
{
    if (listener_ && !recordAlive_.expired())
        link_.Record().RemoveListener(listener_);
    safefile::Close(fd_);
}

namespace {

// Lines end as the system's text files do.
#ifdef _WIN32
constexpr std::string_view kEol = "\r\n";
#else
constexpr std::string_view kEol = "\n";
#endif

std::string WithEol(std::string text)
{
    if (kEol != "\n") {
        std::string out;
        for (char c : text)
            out += c == '\n' ? std::string(kEol) : std::string(1, c);
        text = std::move(out);
    }
    return text;
}

}  // namespace

bool LineLog::Open(const std::string& path)
{
    path_ = path;
    // safe_file.h: a pipe nobody reads is refused, one whose reader falls
    // behind or goes away fails a write rather than holding or ending the
    // program, and no link planted in a shared folder is followed.
    safefile::Failure why;
    const int fd = safefile::OpenAppend(path, &why);
    if (fd < 0) {
        error_ = path + ": " + why.Text();
        return false;
    }
    // A torn last line (a crash, a full disk) is ended before this run's
    // header, all in one write.
    const std::string header =
        safefile::LineEnd(fd, kEol) + WithEol(linemon::LineTextHeader(link_.Profile().Program, clock_));
    if (!safefile::WriteAll(fd, header, &why)) {
        error_ = path + ": " + why.Text();
        safefile::Close(fd);
        return false;
    }
    fd_ = fd;
    auto alive = std::make_shared<int>(0);
    recordAlive_ = alive;
    listener_ = link_.Record().AddListener([this, alive](const io6::LineEntry& e) { Write(e); });
    return true;
}

void LineLog::Write(const io6::LineEntry& e)
{
    if (fd_ < 0)
        return;
    std::string line = linemon::FormatLineRow(decoder_.Decode(e), clock_);
    line += kEol;
    // One line per entry, with the system before the program's next step: a
    // crash loses at most the entry in flight. One write for the whole line
    // keeps it whole beside another program's lines on the same file, and a
    // file deleted or renamed meanwhile would take the lines to nobody.
    safefile::Failure why;
    if (!safefile::StillThere(fd_, path_, &why) || !safefile::WriteAll(fd_, line, &why))
        Fail(why.Text());
}

void LineLog::Fail(const std::string& why)
{
    // A full disk or a vanished mount: the program goes on, the log stops
    // and says so once.
    error_ = path_ + ": " + why;
    safefile::Close(fd_);
    fd_ = -1;
    std::fprintf(stderr, "%s\n", CannotLog(link_.Profile().Program, error_).c_str());
    if (OnFail)
        OnFail();
}

// --- the monitor ----------------------------------------------------------------------------

LineMonitor::LineMonitor(TForm& form, io6::TComLink& link, linemon::Protocol protocol)
    : QObject(&form), form_(form), link_(link), protocol_(std::move(protocol)), clock_(linemon::LineClock::Now())
{
    setObjectName("LineMonitor");
    action_ = form.AddToolWindow(QCoreApplication::translate("LineWindow", "Line…"), QKeySequence("Ctrl+L"),
                                 [this] { Open(); });
    action_->setObjectName("LineAction");
    form.installEventFilter(this);

    const std::string& path = CommandLine().LineLog;
    if (!path.empty()) {
        log_ = std::make_unique<LineLog>(link_, protocol_, clock_);
        log_->OnFail = [this] { ShowLogNote(); };
        if (!log_->Open(path))
            std::fprintf(stderr, "%s\n", CannotLog(link.Profile().Program, log_->Error()).c_str());
    }
}

LineMonitor::~LineMonitor()
{
    form_.removeEventFilter(this);
}

void LineMonitor::Open()
{
    if (!window_) {
        window_ = new LineWindow(link_, clock_, &form_, io6::LineRecord::DefaultMaxEntries,
                                 io6::LineRecord::DefaultMaxBytes, protocol_);
        ShowLogNote();
        // Beside the program, not over it; where the operator puts it then
        // stays, the window only hides when closed. Opened with the defaults,
        // it shows RowsAtLeast rows, however little room the program leaves.
        // Its frame is taken to be the program's, which is measured.
        QWidget* main = form_.window();
        QScreen* screen = main->screen();
        if (!window_->SizeKept() && screen) {
            const QRect frame = main->frameGeometry(), inner = main->geometry();
            const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                                   frame.right() - inner.right(), frame.bottom() - inner.bottom());
            const QRect free = screen->availableGeometry();
            const QSize least = window_->LeastOpenSize(free.marginsRemoved(margins));
            // Where no side has room for it, it covers part of the program:
            // as narrow as it can be then, so that it covers the least.
            const QRect at = PlaceBeside(frame, window_->size().grownBy(margins), least.grownBy(margins), free);
            if (at.intersects(frame))
                window_->resize(window_->FirstSize(
                    QRect(free.topLeft(), QSize(least.width(), free.height() - margins.top() - margins.bottom()))));
            // Placed at the size it will have.
            window_->resize(window_->size().expandedTo(least));
            OpenBeside(window_, &form_, least);
        } else {
            OpenBeside(window_, &form_);
        }
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void LineMonitor::ShowLogNote()
{
    if (!window_ || !log_)
        return;
    if (log_->Active())
        window_->SetLogNote(QCoreApplication::translate("LineWindow", "--line-log: appending every entry to %1")
                                .arg(QString::fromStdString(log_->Path())),
                            false);
    else
        window_->SetLogNote(
            QCoreApplication::translate("LineWindow", "--line-log: cannot write %1; the program runs without the log")
                .arg(QString::fromStdString(log_->Error())),
            true);
}

bool LineMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // The program's window closed: its line goes with it.
    if (watched == &form_ && event->type() == QEvent::Close && window_)
        window_->hide();
    return false;
}

LineMonitor* AttachLineMonitor(TForm& form, io6::TComLink& link, linemon::Protocol protocol)
{
    return new LineMonitor(form, link, std::move(protocol));
}

LineMonitor* AttachLineMonitor(TForm& form, io6::TComLink& link)
{
    return AttachLineMonitor(form, link, linemon::PlainProtocol(link.Profile()));
}

}  // namespace winlib
