#include "string_grid.h"

#include <QHeaderView>

#include <algorithm>

namespace winlib {

TStringGrid::TStringGrid(QWidget* parent, int colCount, int rowCount, int fixedRows)
    : QTableWidget(parent), colCount_(colCount), rowCount_(rowCount), fixedRows_(fixedRows)
{
    // Row 0 is the heading: it lives in the header so it stays in view.
    setColumnCount(colCount);
    setRowCount(rowCount - fixedRows);
    verticalHeader()->hide();
    if (fixedRows == 0)
        horizontalHeader()->hide();
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    // Narrow classic columns: show what fits rather than an ellipsis.
    setTextElideMode(Qt::ElideNone);
    for (int c = 0; c < colCount; ++c)
        setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
}

QString TStringGrid::Cell(int col, int row) const
{
    if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_)
        return {};
    const QTableWidgetItem* it = row < fixedRows_ ? horizontalHeaderItem(col) : item(row - fixedRows_, col);
    return it ? it->text() : QString();
}

void TStringGrid::SetCell(int col, int row, const QString& text)
{
    if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_)
        return;
    if (row < fixedRows_) {
        horizontalHeaderItem(col)->setText(text);
        return;
    }
    QTableWidgetItem* it = item(row - fixedRows_, col);
    if (!it) {
        if (text.isEmpty())
            return;
        it = new QTableWidgetItem(text);
        setItem(row - fixedRows_, col, it);
        return;
    }
    it->setText(text);
}

void TStringGrid::SetColWidths(const std::vector<int>& widths)
{
    // The designer's widths hold whatever the font: the header's least
    // width follows the font, and a wide one would widen every column.
    for (int w : widths)
        if (w > 0 && w < horizontalHeader()->minimumSectionSize())
            horizontalHeader()->setMinimumSectionSize(w);
    for (int c = 0; c < int(widths.size()) && c < colCount_; ++c)
        setColumnWidth(c, widths[size_t(c)]);
}

void TStringGrid::SetDefaultRowHeight(int height)
{
    verticalHeader()->setMinimumSectionSize(std::min(height, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(height);
    horizontalHeader()->setFixedHeight(height + 2);
}

}  // namespace winlib
