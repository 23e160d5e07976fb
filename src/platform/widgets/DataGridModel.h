#pragma once

#include "DataGridColumn.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

namespace tarvelo::dataset {
class DataSet;
class DataSource;
class Field;
}

namespace tarvelo::widgets {

// The rows of a data set as a table of the grid's columns. It reads the rows the data set holds
// in memory (no statement per cell) and follows the data set through its data source: new rows,
// fields or record set reset the model; a changed record repaints its row; a moved cursor is
// reported as currentRowChanged. While the data set inserts a row, that row is shown last.
//
// The model owns the column list; the grid changes columns only through it, so that views see
// every change between the matching begin/end calls.
class DataGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        ValueRole = Qt::UserRole + 1, // the field's value (a lookup column: the key)
    };

    explicit DataGridModel(QObject *parent = nullptr);

    tarvelo::dataset::DataSource *dataSource() const { return m_source; }
    void setDataSource(tarvelo::dataset::DataSource *source);
    tarvelo::dataset::DataSet *dataSet() const;

    // --- columns
    const QList<DataGridColumn *> &columns() const { return m_columns; }
    void insertColumn(int at, DataGridColumn *column);
    void moveColumn(int from, int to);
    // Removes and frees the column.
    void removeColumn(int at);
    // Batches column changes into one reset (nests).
    void beginColumnsUpdate();
    void endColumnsUpdate();
    // A column's setting changed (the grid relays its columns' signals).
    void columnChanged(DataGridColumn *column, DataGridColumn::Change change);

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }

    // --- cells
    // The field a column shows, null when the data set is closed or has no such field.
    tarvelo::dataset::Field *fieldOf(int column) const;
    QVariant cellValue(int row, int column) const;
    // The text a cell shows (display format, lookup, time format); empty for check boxes; for a
    // blob "(Imagen)" when its bytes are a picture, else "(Binario)", empty when it has none.
    QString cellText(int row, int column) const;
    // Whether a column shows its field as a number (a text column over a number field).
    bool showsNumber(int column) const;
    // How a column's text is aligned: its own alignment, else numbers right, check boxes centred
    // and the rest left (vertically centred).
    Qt::Alignment columnAlignment(int column) const;
    // The model row of the data set's current record; -1 when there is none.
    int currentRow() const;
    // The row of a record being inserted, -1 when none.
    int insertRow() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // The data set's cursor moved to `row` (-1: no row).
    void currentRowChanged(int row);

private:
    void connectSource();
    void resetFromDataSet();
    void resolveFields();
    void recordChanged(tarvelo::dataset::Field *field);
    void stateChanged();
    QVariant rawValue(int row, int column) const;
    QString titleOf(int column) const;
    bool moveCursorTo(int row);

    QPointer<tarvelo::dataset::DataSource> m_source;
    QList<QMetaObject::Connection> m_connections;
    QList<DataGridColumn *> m_columns;
    QList<int> m_fieldIndexes; // per column: the field's index in the data set, -1 when none
    int m_rowCount = 0;
    bool m_inserting = false;
    bool m_editable = false;
    int m_columnsUpdateDepth = 0;
};

} // namespace tarvelo::widgets
