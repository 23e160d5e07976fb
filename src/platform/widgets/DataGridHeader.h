#pragma once

#include <QHeaderView>

namespace tarvelo::widgets {

class DataGrid;

// The title row of a data grid: draws each title (wrapped over the grid's title lines) between
// the grid's cell hooks.
class DataGridHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit DataGridHeader(DataGrid *grid);

    int titleLines() const { return m_lines; }
    void setTitleLines(int lines);

    QSize sizeHint() const override;

    // The width a section needs to show its whole title on one line (0 with wrapped titles,
    // which use the height instead).
    int titleWidth(int logicalIndex) const;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    DataGrid *m_grid;
    int m_lines = 1;
};

} // namespace tarvelo::widgets
