// The Line window's table as data: the rows it holds and shows, what an
// error row's fault is, and a meaning in the user's language.
#pragma once

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "line_decode.h"

class QStyledItemDelegate;

namespace winlib {

// The rows the window holds, oldest first, bounded like the record, and the
// ones the direction and errors-only filters let through, which are the rows
// a view sees. Filtering here rather than in a proxy keeps a view of a
// ring that drops at the front and adds at the back cheap and its memory flat.
class LineModel : public QAbstractTableModel {
    Q_DECLARE_TR_FUNCTIONS(LineWindow)

public:
    enum Column { Time, Delta, Direction, Hex, Text, Meaning, ColumnCount };
    enum Directions { All, Out, In };
    // What the cells' painter asks beside the text: the row's io6::LineDir,
    // the entry's byte count, and how many characters of the shown meaning
    // are its fault.
    enum Role { DirRole = Qt::UserRole + 1, ByteCountRole, FaultLengthRole };
    // Bytes of an entry the table cells hold at most; the rest is in the
    // tooltip, the details and the saved file.
    static constexpr int CellBytes = 24;
    // The painter the table draws its cells with.
    static QStyledItemDelegate* NewCellPainter(QObject* parent);
    // What a Hex (or Text) cell width pixels wide shows of an entry of count
    // bytes whose cell text is text: all of it where it fits, else the
    // bytes that fit and "… N bytes".
    static QString CellBytesShown(const QString& text, int count, bool hex, const QFontMetrics& fm, int width);

    LineModel(const linemon::LineClock& clock, size_t maxRows, size_t maxBytes, QObject* parent = nullptr);

    // The rows shown.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    const linemon::LineRow& ShownRow(int i) const { return rows_[size_t(shown_[size_t(i)] - base_)]; }

    // Adds a batch at the end, then drops the oldest rows beyond the bounds;
    // returns how many of the rows shown went with them (from the top).
    int Append(std::vector<linemon::LineRow>&& rows);
    void Clear();
    void SetDirection(Directions d);
    void SetErrorsOnly(bool on);

    // Every row held, whatever the filters.
    const std::deque<linemon::LineRow>& Rows() const { return rows_; }
    int HeldRows() const { return int(rows_.size()); }
    size_t HeldBytes() const { return bytes_; }
    // Rows dropped to keep within the bounds.
    uint64_t Dropped() const { return dropped_; }

    static size_t Cost(const linemon::LineRow& row);

private:
    bool Shows(const linemon::LineRow& r) const;
    void Refilter();

    linemon::LineClock clock_;
    size_t maxRows_;
    size_t maxBytes_;
    std::deque<linemon::LineRow> rows_;
    uint64_t base_ = 0;             // the number of rows_[0] over the model's life
    std::deque<uint64_t> shown_;    // numbers of the rows shown, ascending
    size_t bytes_ = 0;
    uint64_t dropped_ = 0;
    Directions direction_ = All;
    bool errorsOnly_ = false;
    QFont fixed_;
};

// What an error row's meaning says is wrong: the fault (the parts of the
// meaning that made the row an error, such as "CRC bad: came … expected …"
// or the address of a reply from the wrong device) and the rest of the
// meaning without them. Shown puts the fault first, so that it is read
// before a long meaning is cut. A row that is no error, or whose meaning is
// its fault from the start ("no reply"), has no Fault and its whole meaning
// as Rest.
struct LineFault {
    QString Fault;
    QString Rest;
    QString Shown() const;
};
LineFault FindFault(const linemon::LineRow& row);

// A meaning (its parts joined by " · ") in the user's language, as the
// table, its tooltips and the details say it: each part found among the
// decoder's phrases (linemon::Phrases()) and the names of the programs'
// tables and maps, with the numbers, bytes, devices and the system's words
// in their places as they are. A part found nowhere stays as it is, and goes
// to unsaid when given (the tests ask). The files stay English.
QString MeaningInLanguage(const QString& english, QStringList* unsaid = nullptr);
LineFault InLanguage(const LineFault& fault);

}  // namespace winlib
