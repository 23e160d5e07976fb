/*
 * Presents the records held by a data set, reached through a data source, as a Qt table with one
 * column per DataGridColumn. While a record is being inserted, one extra row is added at the end.
 * resolveFields caches the row count and each column's field index; every reset, insert, move or
 * remove of a column runs it between the matching begin and end calls. Data-source signals lead to
 * full resets, repaints of the current row, or currentRowChanged. Column edits can be batched into
 * one reset. setData puts the data set into edit state and writes through the field.
 */
#include "DataGridModel.h"

#include "DisplayFormat.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"

#include <QBuffer>
#include <QImageReader>

namespace tarvelo::widgets {

using dataset::DataSet;
using dataset::DataSource;
using dataset::Field;
using dataset::FieldKind;

namespace {

// Used by showsNumber, which decides whether a text column right-aligns its cells.
bool isNumberKind(FieldKind kind)
{
    return kind == FieldKind::Float || kind == FieldKind::Integer || kind == FieldKind::LargeInt
        || kind == FieldKind::AutoInc;
}

// A blob's bytes are no text: its cell says what it holds, a picture (a signature, say) or other
// data, and shows nothing when it is empty.
QString blobText(const QVariant &value)
{
    QByteArray bytes = value.toByteArray();
    if (bytes.isEmpty())
        return {};
    // QImageReader::imageFormat only inspects the buffer's bytes. It returns an empty name when no
    // image format recognises them.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&buffer).isEmpty() ? QStringLiteral("(Binario)") : QStringLiteral("(Imagen)");
}

} // namespace

DataGridModel::DataGridModel(QObject *parent) : QAbstractTableModel(parent) {}

void DataGridModel::setDataSource(DataSource *source)
{
    // Setting the same source again keeps the connections and skips the reset.
    if (source == m_source)
        return;
    // Old connections are dropped first, so a replaced source no longer drives this model.
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_source = source;
    connectSource();
    resetFromDataSet();
}

DataSet *DataGridModel::dataSet() const
{
    // m_source is a QPointer, so a destroyed source reads as null and the model acts as if it had
    // none.
    return m_source ? m_source->dataSet() : nullptr;
}

void DataGridModel::connectSource()
{
    if (!m_source)
        return;
    // scrolled only reports the new current row. It neither resets nor repaints.
    m_connections = {
        connect(m_source, &DataSource::dataSetChanged, this, &DataGridModel::resetFromDataSet),
        connect(m_source, &DataSource::recordChanged, this, &DataGridModel::recordChanged),
        connect(m_source, &DataSource::stateChanged, this, &DataGridModel::stateChanged),
        connect(m_source, &DataSource::scrolled, this, [this] { emit currentRowChanged(currentRow()); }),
    };
}

// Rows, fields and the record set are read again as a whole: the data set says that something
// changed, not what, and a reset costs no more than the rows on screen.
void DataGridModel::resetFromDataSet()
{
    if (m_columnsUpdateDepth > 0) {
        // The reset in progress reads everything at its end.
        return;
    }
    beginResetModel();
    resolveFields();
    endResetModel();
    // Emitted after endResetModel, so listeners already see the new row count.
    emit currentRowChanged(currentRow());
}

void DataGridModel::resolveFields()
{
    const DataSet *set = dataSet();
    const bool open = set && set->Active();
    m_inserting = open && set->State() == DataSet::DataSetState::Insert;
    // While inserting, one extra row is counted for the new record. For example, 10 stored rows
    // become 11, and insertRow() returns 10.
    m_rowCount = open ? set->rowCount() + (m_inserting ? 1 : 0) : 0;
    m_fieldIndexes.clear();
    for (const DataGridColumn *column : std::as_const(m_columns)) {
        // A missing field, or a closed data set, maps to -1. fieldOf and rawValue then give
        // nothing, and flags never marks the cell editable.
        const Field *field = open ? set->FindField(column->fieldName()) : nullptr;
        m_fieldIndexes.append(field ? field->Index() : -1);
    }
}

void DataGridModel::recordChanged(Field *field)
{
    const int row = currentRow();
    // Nothing is repainted when there is no current row or no columns.
    if (row < 0 || m_columns.isEmpty())
        return;
    int first = 0;
    int last = int(m_columns.size()) - 1;
    // A null field stands for the whole record, so every column of the row is repainted.
    if (field) {
        const int changed = int(m_fieldIndexes.indexOf(field->Index()));
        // A field that no column shows needs no repaint.
        if (changed < 0)
            return;
        first = last = changed;
        // A field may appear in more than one column ("Fecha" and "Inicio" of one date-time).
        for (int i = 0; i < m_fieldIndexes.size(); ++i) {
            if (m_fieldIndexes[i] == field->Index()) {
                first = std::min(first, i);
                last = std::max(last, i);
            }
        }
    }
    // For example, if columns 1 and 4 share the field, dataChanged covers columns 1 to 4 of the
    // current row.
    emit dataChanged(index(row, first), index(row, last));
}

void DataGridModel::stateChanged()
{
    const DataSet *set = dataSet();
    const bool inserting = set && set->State() == DataSet::DataSetState::Insert;
    // Entering or leaving insert state adds or drops the trailing row, so the whole model must be
    // reset; any other state change only repaints the current row.
    if (inserting != m_inserting)
        resetFromDataSet();
    else
        recordChanged(nullptr); // the edit buffer now shows, or the stored row again
}

void DataGridModel::insertColumn(int at, DataGridColumn *column)
{
    // Out-of-range positions are clamped, so a negative position inserts at the front and a large
    // one appends.
    at = std::clamp(at, 0, int(m_columns.size()));
    if (m_columnsUpdateDepth > 0) {
        // Inside a batch only the list changes. endColumnsUpdate resolves the fields and ends the
        // single reset.
        m_columns.insert(at, column);
        return;
    }
    beginInsertColumns({}, at, at);
    m_columns.insert(at, column);
    resolveFields();
    endInsertColumns();
}

void DataGridModel::moveColumn(int from, int to)
{
    const int count = int(m_columns.size());
    // Invalid or equal positions are ignored without notice.
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    if (m_columnsUpdateDepth > 0) {
        m_columns.move(from, to);
        return;
    }
    // beginMoveColumns names the place before which the column lands in the old order.
    if (!beginMoveColumns({}, from, from, {}, to > from ? to + 1 : to))
        return;
    // For example, moving 1 to 3 passes 4 to beginMoveColumns, and QList::move(1, 3) then leaves
    // the column at index 3. Moving 3 to 1 passes 1.
    m_columns.move(from, to);
    resolveFields();
    endMoveColumns();
}

void DataGridModel::removeColumn(int at)
{
    if (at < 0 || at >= m_columns.size())
        return;
    DataGridColumn *column = m_columns.at(at);
    if (m_columnsUpdateDepth > 0) {
        m_columns.removeAt(at);
    } else {
        beginRemoveColumns({}, at, at);
        m_columns.removeAt(at);
        resolveFields();
        endRemoveColumns();
    }
    // Freed in both branches, after neither the list nor the field cache refers to it. Callers
    // must not use the pointer afterwards.
    delete column;
}

void DataGridModel::beginColumnsUpdate()
{
    // Only the outermost begin starts the reset; nested calls only count.
    if (m_columnsUpdateDepth++ == 0)
        beginResetModel();
}

void DataGridModel::endColumnsUpdate()
{
    // An end without a matching begin is ignored. Only the end that brings the depth back to zero
    // resolves the fields, ends the reset and reports the current row.
    if (m_columnsUpdateDepth == 0 || --m_columnsUpdateDepth > 0)
        return;
    resolveFields();
    endResetModel();
    emit currentRowChanged(currentRow());
}

void DataGridModel::columnChanged(DataGridColumn *column, DataGridColumn::Change change)
{
    // Inside a batch, the closing reset already covers every change.
    if (m_columnsUpdateDepth > 0)
        return;
    const int at = int(m_columns.indexOf(column));
    if (at < 0)
        return;
    switch (change) {
    case DataGridColumn::Change::Title:
        emit headerDataChanged(Qt::Horizontal, at, at);
        break;
    case DataGridColumn::Change::Content:
        // The column may now name another field, so the field indexes are resolved again and the
        // whole column is repainted.
        resolveFields();
        emit headerDataChanged(Qt::Horizontal, at, at);
        if (m_rowCount > 0)
            emit dataChanged(index(0, at), index(m_rowCount - 1, at));
        break;
    case DataGridColumn::Change::Layout:
        break; // widths and visibility belong to the view
    }
}

Field *DataGridModel::fieldOf(int column) const
{
    DataSet *set = dataSet();
    if (!set || column < 0 || column >= m_fieldIndexes.size() || m_fieldIndexes[column] < 0)
        return nullptr;
    return set->Fields(m_fieldIndexes[column]);
}

int DataGridModel::insertRow() const
{
    // The record being inserted is always the last model row.
    return m_inserting ? m_rowCount - 1 : -1;
}

int DataGridModel::currentRow() const
{
    const DataSet *set = dataSet();
    if (!set || !set->Active())
        return -1;
    // While inserting, the current record is the trailing insert row.
    if (m_inserting)
        return insertRow();
    const int row = set->currentRow();
    // A data-set row outside the cached row count gives -1.
    return row >= 0 && row < m_rowCount ? row : -1;
}

QVariant DataGridModel::rawValue(int row, int column) const
{
    const DataSet *set = dataSet();
    if (!set || column < 0 || column >= m_fieldIndexes.size() || m_fieldIndexes[column] < 0)
        return {};
    // The insert row has no stored record. Its values come from the field's current value instead.
    if (row == insertRow()) {
        const Field *field = fieldOf(column);
        return field ? field->Value() : QVariant();
    }
    // Stored rows are read from the data set's in-memory rows by field index.
    return set->valueAt(row, m_fieldIndexes[column]);
}

QVariant DataGridModel::cellValue(int row, int column) const
{
    if (row < 0 || row >= m_rowCount)
        return {};
    return rawValue(row, column);
}

QString DataGridModel::cellText(int row, int column) const
{
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_columns.size())
        return {};
    const DataGridColumn *col = m_columns.at(column);
    const Field *field = fieldOf(column);
    if (!field)
        return {};
    const QVariant value = rawValue(row, column);
    if (col->controlType() == ColumnControl::CheckBox)
        return {};
    // Blobs are handled before the control type, so a blob shows only "(Imagen)", "(Binario)" or
    // nothing.
    if (field->kind() == FieldKind::Blob)
        return blobText(value);
    switch (col->controlType()) {
    case ColumnControl::CheckBox:
        return {};
    case ColumnControl::LookupCombo: {
        const DataSource *lookup = col->lookupSource();
        const DataSet *rows = lookup ? lookup->dataSet() : nullptr;
        // A closed lookup set, or a cell with no key, shows empty.
        if (!rows || !rows->Active() || !value.isValid())
            return {};
        try {
            // A failed lookup shows an empty cell rather than reaching the view.
            return rows->Lookup(col->lookupKeyField(), value, col->lookupDisplayField()).toString();
        } catch (const dataset::DataSetError &) {
            return {};
        }
    }
    case ColumnControl::Time: {
        // A time column without its own display format uses a fixed default format.
        const QString format = col->displayFormat().isEmpty() ? QStringLiteral("hh:nn") : col->displayFormat();
        return displayformat::formatValue(format, value, field->kind());
    }
    case ColumnControl::Memo: {
        QString text = displayformat::formatValue(QString(), value, field->kind());
        // Memo text is folded onto one line. Line feeds become spaces and carriage returns are
        // dropped, so CR LF becomes one space.
        return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    }
    case ColumnControl::Text:
    case ColumnControl::DateTime:
    case ColumnControl::Combo:
        break;
    }
    // The column's own format takes precedence over the field's display format.
    const QString format = col->displayFormat().isEmpty() ? field->DisplayFormat() : col->displayFormat();
    return displayformat::formatValue(format, value, field->kind());
}

QString DataGridModel::titleOf(int column) const
{
    const DataGridColumn *col = m_columns.at(column);
    // The column's title comes first, then the field's label, then the bare field name when the
    // field is missing.
    if (!col->title().isEmpty())
        return col->title();
    const Field *field = fieldOf(column);
    return field ? field->DisplayLabel() : col->fieldName();
}

Qt::Alignment DataGridModel::columnAlignment(int column) const
{
    const DataGridColumn *col = m_columns.at(column);
    // A non-zero alignment set on the column is used, with vertical centring added.
    if (col->alignment())
        return col->alignment() | Qt::AlignVCenter;
    if (col->controlType() == ColumnControl::CheckBox)
        return Qt::AlignCenter;
    return (showsNumber(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

bool DataGridModel::showsNumber(int column) const
{
    const Field *field = fieldOf(column);
    // Only text columns count. For example, a number field in a combo column stays left-aligned.
    return field && isNumberKind(field->kind()) && m_columns.at(column)->controlType() == ColumnControl::Text;
}

int DataGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int DataGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, column);
    case Qt::EditRole: {
        const Field *field = fieldOf(column);
        if (!field)
            return {};
        const QVariant value = rawValue(row, column);
        // Check-box editors get a bool. Other editors get the value formatted with an empty
        // format, not the column's display format.
        if (m_columns.at(column)->controlType() == ColumnControl::CheckBox)
            return value.isValid() && value.toBool();
        return value.isValid() ? displayformat::formatValue(QString(), value, field->kind()) : QString();
    }
    case ValueRole:
        return rawValue(row, column);
    case Qt::CheckStateRole: {
        if (m_columns.at(column)->controlType() != ColumnControl::CheckBox)
            return {};
        const QVariant value = rawValue(row, column);
        return value.isValid() && value.toBool() ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::TextAlignmentRole:
        // Returned as an int, the type Qt::TextAlignmentRole is read as.
        return int(columnAlignment(column));
    default:
        return {};
    }
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return titleOf(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Field *field = fieldOf(index.column());
    // A blob is not typed into a cell: its text is a name for its bytes, not the bytes.
    if (m_editable && field && !field->ReadOnly() && field->kind() != FieldKind::Blob
        && !m_columns.at(index.column())->isReadOnly()) {
        flags |= Qt::ItemIsEditable;
        // A check box is user-checkable only when it is also editable, so a read-only check box
        // cannot be toggled.
        if (m_columns.at(index.column())->controlType() == ColumnControl::CheckBox)
            flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

bool DataGridModel::moveCursorTo(int row)
{
    DataSet *set = dataSet();
    if (row == insertRow())
        return true;
    if (set->currentRow() != row)
        set->setRecNo(row + 1);
    // The result is read back from the data set rather than assumed.
    return set->currentRow() == row;
}

// Writes into the record of that row: the cursor moves there (posting a pending edit elsewhere),
// the data set goes into edit state and the field takes the value. A value the field refuses
// leaves the record as it was and returns false.
bool DataGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    Field *field = fieldOf(index.column());
    DataSet *set = dataSet();
    try {
        if (!moveCursorTo(index.row()))
            return false;
        if (set->State() == DataSet::DataSetState::Browse)
            set->Edit();
        if (role == Qt::CheckStateRole)
            field->setAsBoolean(value.toInt() == Qt::Checked);
        else if (value.typeId() == QMetaType::QString)
            field->setAsString(value.toString());
        else
            field->setValue(value);
    } catch (const dataset::DataSetError &) {
        return false;
    }
    return true;
}

} // namespace tarvelo::widgets
