#pragma once

#include <QWidget>

namespace tarvelo::widgets {

class DataGrid;

// The footer row of a data grid: one cell under each visible column showing its footer value,
// drawn between the grid's cell hooks.
class DataGridFooter : public QWidget {
    Q_OBJECT

public:
    explicit DataGridFooter(DataGrid *grid);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DataGrid *m_grid;
};

} // namespace tarvelo::widgets
