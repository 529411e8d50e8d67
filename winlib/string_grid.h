// A string grid: cells addressed (column, row) with row 0 the fixed heading
// row, which stays in view while the rows scroll. Cells hold their text
// whatever the number of rows that the grid shows.
#pragma once

#include <QString>
#include <QTableWidget>

#include <vector>

namespace winlib {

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

}  // namespace winlib
