#pragma once

#include <QStyledItemDelegate>

namespace tarvelo::widgets {

class DataGrid;

// Draws and edits the data cells of a data grid: runs the grid's cell hooks around drawing, draws
// check boxes for check-box columns, and edits by the column's control (text, pick list, date,
// time, lookup list; check boxes toggle with a click or Space). Enter in an editor moves to the
// next cell.
class DataGridDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit DataGridDelegate(DataGrid *grid);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool eventFilter(QObject *editor, QEvent *event) override;

private:
    DataGrid *m_grid;
};

} // namespace tarvelo::widgets
