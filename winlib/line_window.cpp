#include "line_window.h"

#include "safe_file_text.h"
#include "winlib.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace winlib {

namespace {

QString U(const std::string& s)
{
    return QString::fromStdString(s);
}

QFont Fixed()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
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

// Cells drawn as one run of text each, clipped at the cell's edge: no line
// breaking, no eliding, and no more characters shaped than can show. The
// style's own item drawing lays every cell out as a paragraph, which made
// each batch's repaint several times dearer.
class LineCellPainter : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        if (selected)
            painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            return;
        const QVariant f = index.data(Qt::FontRole);
        const QFont font = f.isValid() ? f.value<QFont>() : option.font;
        const QVariant fg = index.data(Qt::ForegroundRole);
        QColor color = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        if (fg.isValid() && !selected)
            color = fg.value<QColor>();
        const QFontMetrics fm(font);
        const QRect r = option.rect.adjusted(3, 0, -2, 0);
        // Enough characters to fill the cell even at the narrowest glyphs.
        const int room = r.width() / std::max(1, fm.horizontalAdvance(QLatin1Char('i'))) + 2;
        const QString shown = text.size() > room ? text.left(room) : text;
        int x = r.left();
        if (index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight)
            x = r.right() - fm.horizontalAdvance(shown);
        painter->save();
        painter->setClipRect(option.rect);
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(QPoint(x, r.top() + (r.height() + fm.ascent() - fm.descent()) / 2), shown);
        painter->restore();
    }
};

}  // namespace

// --- the model ------------------------------------------------------------------------

LineModel::LineModel(const linemon::LineClock& clock, size_t maxRows, size_t maxBytes, QObject* parent)
    : QAbstractTableModel(parent),
      clock_(clock),
      maxRows_(std::max<size_t>(maxRows, 1)),
      maxBytes_(maxBytes),
      fixed_(Fixed())
{
}

size_t LineModel::Cost(const linemon::LineRow& row)
{
    return sizeof(linemon::LineRow) + row.Bytes.capacity() + row.Meaning.capacity() + row.Op.capacity();
}

int LineModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(shown_.size());
}

int LineModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(shown_.size()))
        return {};
    const linemon::LineRow& r = ShownRow(index.row());
    const bool io = r.Dir != io6::LineDir::Open;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Time: return U(linemon::LineTimeText(clock_, r.AtNs, false));
        case Delta: return U(linemon::DeltaText(r));
        case Direction: return QString(linemon::DirText(r.Dir));
        case Hex: return io ? U(linemon::HexText(r.Bytes, CellBytes)) : QString();
        case Text: return io ? U(linemon::PrintableText(r.Bytes, CellBytes)) : QString();
        case Meaning: return U(r.Meaning);
        default: return {};
        }
    case Qt::ToolTipRole:
        switch (index.column()) {
        case Time: {
            QString tip = U(linemon::LineTimeText(clock_, r.AtNs, true));
            if (r.LastNs && r.LastNs != r.AtNs)
                tip += "\nlast byte " + U(linemon::LineTimeText(clock_, r.LastNs, false));
            if (r.EndNs)
                tip += "\nreturned " + U(linemon::LineTimeText(clock_, r.EndNs, false));
            return tip;
        }
        case Hex:
        case Text:
            if (!io || r.Bytes.size() <= size_t(CellBytes))
                return {};
            return U(linemon::HexText(r.Bytes, 256)) + QString("\n%1 bytes in all; the details below show every one")
                                                        .arg(r.Bytes.size());
        case Meaning: return U(r.Meaning);
        default: return {};
        }
    case Qt::FontRole:
        if (index.column() == Hex || index.column() == Text || index.column() == Time || index.column() == Delta)
            return fixed_;
        return {};
    case Qt::ForegroundRole:
        if (r.Error)
            return QColor(176, 0, 0);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == Delta)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant LineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    static const char* const titles[] = {"Time", "Δ ms", "Dir", "Hex", "Text", "Meaning"};
    static const char* const tips[] = {
        "When the first byte went out or came in (a call that moved none: when it began)",
        "How long the line was silent before this entry, in milliseconds",
        "TX: written by the program; RX: read from the device; open: the port was opened",
        "The bytes in hexadecimal (long entries are cut here, not in the details or a saved file)",
        "The bytes as text: printable ASCII as it is, other bytes as '.'",
        "What the bytes mean: the request, the reply checked against it, how a read ended",
    };
    if (section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(titles[section]);
    if (role == Qt::ToolTipRole)
        return QString(tips[section]);
    return {};
}

bool LineModel::Shows(const linemon::LineRow& r) const
{
    if (errorsOnly_ && !r.Error)
        return false;
    // The opens belong to both directions: they say what the port was.
    if (direction_ == Out && r.Dir == io6::LineDir::Rx)
        return false;
    if (direction_ == In && r.Dir == io6::LineDir::Tx)
        return false;
    return true;
}

void LineModel::Append(std::vector<linemon::LineRow>&& rows)
{
    if (rows.empty())
        return;
    size_t showing = 0;
    for (const auto& r : rows)
        showing += Shows(r) ? 1 : 0;
    const int first = int(shown_.size());
    if (showing)
        beginInsertRows(QModelIndex(), first, first + int(showing) - 1);
    for (auto& r : rows) {
        if (Shows(r))
            shown_.push_back(base_ + rows_.size());
        bytes_ += Cost(r);
        rows_.push_back(std::move(r));
    }
    if (showing)
        endInsertRows();
    // The newest row always stays, however large.
    size_t drop = 0;
    size_t bytes = bytes_;
    while (rows_.size() - drop > 1 && (rows_.size() - drop > maxRows_ || bytes > maxBytes_)) {
        bytes -= Cost(rows_[drop]);
        ++drop;
    }
    if (drop == 0)
        return;
    size_t hidden = 0;  // shown rows among those dropped
    while (hidden < shown_.size() && shown_[hidden] < base_ + drop)
        ++hidden;
    if (hidden)
        beginRemoveRows(QModelIndex(), 0, int(hidden) - 1);
    shown_.erase(shown_.begin(), shown_.begin() + std::ptrdiff_t(hidden));
    rows_.erase(rows_.begin(), rows_.begin() + std::ptrdiff_t(drop));
    base_ += drop;
    bytes_ = bytes;
    dropped_ += drop;
    if (hidden)
        endRemoveRows();
}

void LineModel::Clear()
{
    beginResetModel();
    base_ += rows_.size();
    rows_.clear();
    shown_.clear();
    bytes_ = 0;
    endResetModel();
}

void LineModel::SetDirection(Directions d)
{
    direction_ = d;
    Refilter();
}

void LineModel::SetErrorsOnly(bool on)
{
    errorsOnly_ = on;
    Refilter();
}

void LineModel::Refilter()
{
    beginResetModel();
    shown_.clear();
    for (size_t i = 0; i < rows_.size(); ++i)
        if (Shows(rows_[i]))
            shown_.push_back(base_ + i);
    endResetModel();
}

// --- the window ------------------------------------------------------------------------

LineWindow::LineWindow(io6::TComLink& link, const linemon::LineClock& clock, QWidget* owner, size_t maxRows,
                       size_t maxBytes, std::optional<linemon::Protocol> protocol)
    : QWidget(owner, Qt::Window),
      link_(link),
      clock_(clock),
      decoder_(protocol ? std::move(*protocol) : linemon::PlainProtocol(link.Profile()))
{
    setObjectName("LineWindow");
    setWindowTitle(QString::fromUtf8("Line — ") + link.Profile().Program);
    // Closing the program's own window ends the program, whatever this one does.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(900, 480);

    model_ = new LineModel(clock_, maxRows, maxBytes, this);

    pause_ = new QPushButton("Pause", this);
    pause_->setObjectName("LinePause");
    pause_->setCheckable(true);
    pause_->setToolTip("Stop taking new entries into the view; the link records them all the same");
    clear_ = new QPushButton("Clear", this);
    clear_->setObjectName("LineClear");
    clear_->setToolTip("Empty the view (the --line-log file keeps what it has)");
    direction_ = new QComboBox(this);
    direction_->setObjectName("LineDirection");
    direction_->addItems({"All", "TX (out)", "RX (in)"});
    direction_->setToolTip("Show both directions, only what the program wrote, or only what it read");
    errorsOnly_ = new QCheckBox("Errors only", this);
    errorsOnly_->setObjectName("LineErrorsOnly");
    errorsOnly_->setToolTip("Only entries with a fault: no or a bad reply, a CRC error, an exception, a lost port …");
    save_ = new QPushButton(QString::fromUtf8("Save…"), this);
    save_->setObjectName("LineSave");
    save_->setToolTip("Save every entry the view holds to a text file (.txt) or a CSV file (.csv)");

    auto* bar = new QHBoxLayout;
    bar->addWidget(pause_);
    bar->addWidget(clear_);
    bar->addSpacing(12);
    bar->addWidget(new QLabel("Direction:", this));
    bar->addWidget(direction_);
    bar->addWidget(errorsOnly_);
    bar->addStretch(1);
    bar->addWidget(save_);

    table_ = new QTableView(this);
    table_->setObjectName("LineTable");
    table_->setModel(model_);
    table_->setItemDelegate(new LineCellPainter(table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideNone);
    table_->verticalHeader()->hide();
    // Fixed row heights: the view never measures rows, however many it holds.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(QFontMetrics(Fixed()).height() + 4);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int digit = QFontMetrics(Fixed()).horizontalAdvance('0');
    table_->setColumnWidth(LineModel::Time, digit * 13);
    table_->setColumnWidth(LineModel::Delta, digit * 9);
    table_->setColumnWidth(LineModel::Direction, digit * 5);
    table_->setColumnWidth(LineModel::Hex, digit * 25);
    table_->setColumnWidth(LineModel::Text, digit * 10);

    details_ = new QPlainTextEdit(this);
    details_->setObjectName("LineDetails");
    details_->setReadOnly(true);
    details_->setFont(Fixed());
    details_->setLineWrapMode(QPlainTextEdit::NoWrap);
    details_->setPlaceholderText("Pick an entry to see all of its bytes");

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(table_);
    split->addWidget(details_);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);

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
    layout->addWidget(split, 1);
    layout->addWidget(status_);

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
        pause_->setText(on ? "Resume" : "Pause");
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
                UpdateStatus();
            });
    connect(errorsOnly_, &QCheckBox::toggled, this, [this](bool on) {
        model_->SetErrorsOnly(on);
        UpdateStatus();
    });
    connect(save_, &QPushButton::clicked, this, [this] { Guard(this, [this] { SaveClicked(); }); });
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ShowDetails(); });
    UpdateStatus();
}

bool LineWindow::Paused() const
{
    return pause_->isChecked();
}

void LineWindow::SetPaused(bool on)
{
    pause_->setChecked(on);
}

void LineWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    timer_->start();
    if (!Paused())
        Pull();
}

void LineWindow::hideEvent(QHideEvent* e)
{
    // Hidden, the window costs nothing; it catches up from the record when
    // shown again.
    timer_->stop();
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
        const bool follow = bar->value() >= bar->maximum() - 2;
        model_->Append(std::move(rows));
        if (follow)
            table_->scrollToBottom();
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
    QString s = QString("%1 entries in view").arg(model_->HeldRows());
    if (model_->rowCount() != model_->HeldRows())
        s += QString(", %1 shown").arg(model_->rowCount());
    s += QString(" · the record holds %1").arg(rec.Entries().size());
    if (rec.Dropped())
        s += QString(" and dropped %1 older ones").arg(rec.Dropped());
    if (model_->Dropped())
        s += QString(" · the view dropped %1 older rows").arg(model_->Dropped());
    if (Paused()) {
        const uint64_t waiting = rec.LastSeq() > lastSeq_ ? rec.LastSeq() - lastSeq_ : 0;
        s += QString(" · paused, %1 new entries not shown yet").arg(waiting);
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
        text += QString("  %1 of %2 bytes").arg(r.Result).arg(r.Requested);
    text += "\n" + U(r.Meaning) + "\n\n" + HexDump(r.Bytes);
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
    QString path = QFileDialog::getSaveFileName(this, "Save the line", QString("%1-line-%2.txt").arg(link_.Profile().Program, stamp),
                                                "Text (*.txt);;CSV (*.csv)", &filter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += filter.startsWith("CSV") ? ".csv" : ".txt";
    QString why;
    if (!SaveTo(path, &why)) {
        ShowErrorBox(this, QString("Could not save %1: %2").arg(path, why));
        return;
    }
    saveNote_ = QString("saved %1 entries to %2").arg(model_->HeldRows()).arg(path);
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
    std::fprintf(stderr, "%s: --line-log: cannot write %s; going on without the log\n", link_.Profile().Program,
                 error_.c_str());
    if (OnFail)
        OnFail();
}

// --- the monitor ----------------------------------------------------------------------------

LineMonitor::LineMonitor(TForm& form, io6::TComLink& link, linemon::Protocol protocol)
    : QObject(&form), form_(form), link_(link), protocol_(std::move(protocol)), clock_(linemon::LineClock::Now())
{
    setObjectName("LineMonitor");
    action_ = form.AddToolWindow(QString::fromUtf8("Line…"), QKeySequence("Ctrl+L"), [this] { Open(); });
    action_->setObjectName("LineAction");
    form.installEventFilter(this);

    const std::string& path = CommandLine().LineLog;
    if (!path.empty()) {
        log_ = std::make_unique<LineLog>(link_, protocol_, clock_);
        log_->OnFail = [this] { ShowLogNote(); };
        if (!log_->Open(path))
            std::fprintf(stderr, "%s: --line-log: cannot write %s; going on without the log\n",
                         link.Profile().Program, log_->Error().c_str());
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
        window_->SetLogNote("--line-log: appending every entry to " + QString::fromStdString(log_->Path()), false);
    else
        window_->SetLogNote("--line-log: cannot write " + QString::fromStdString(log_->Error()) +
                                "; the program runs without the log",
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
