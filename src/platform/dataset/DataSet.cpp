/*
 * Implements an in-memory, cursor-based data set. load() supplies field definitions and rows, and
 * Open and Refresh replace the row list wholesale through replaceRows; changing the filter or the
 * ordering ends in Refresh when the set is open. Field objects are reused across reloads when name
 * and kind still match, and are otherwise retired rather than deleted. Edits go to a separate edit
 * row: Edit copies the current row, Insert and Append create a new one, and Post passes it to the
 * write hooks before committing it to the rows. A single-field locate keeps a hash of first
 * occurrences that posting either updates or drops, and notifications are held back while controls
 * are disabled.
 */
#include "platform/component/ClassKind.h"
#include "platform/dataset/DataSet.h"

#include "platform/dataset/ClassNames.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/ScriptCall.h"
#include "platform/dataset/ValueConversion.h"

#include <QThreadPool>

#include <utility>

namespace tarvelo::dataset {

namespace {

// Error messages name the object by its objectName, or by its component class name when the object
// has none.
QString nameOf(const QObject *object)
{
    return object->objectName().isEmpty() ? component::componentClassName(object) : object->objectName();
}

} // namespace

DataSet::DataSet(QObject *owner) : DataSetScripting(owner) {}

DataSet::~DataSet() = default;

QString DataSet::className() const
{
    return component::componentClassName(this);
}

// The default field class for each kind; a kind outside the listed cases falls back to the string
// field class.
QString DataSet::fieldClassName(FieldKind kind) const
{
    switch (kind) {
    case FieldKind::String:
        return QString::fromLatin1(classnames::StringField);
    case FieldKind::Memo:
        return QString::fromLatin1(classnames::MemoField);
    case FieldKind::Float:
        return QString::fromLatin1(classnames::FloatField);
    case FieldKind::Boolean:
        return QString::fromLatin1(classnames::BooleanField);
    case FieldKind::Date:
        return QString::fromLatin1(classnames::DateField);
    case FieldKind::Time:
        return QString::fromLatin1(classnames::TimeField);
    case FieldKind::DateTime:
        return QString::fromLatin1(classnames::DateTimeField);
    case FieldKind::Blob:
        return QString::fromLatin1(classnames::BlobField);
    case FieldKind::Integer:
        return QString::fromLatin1(classnames::IntegerField);
    case FieldKind::LargeInt:
        return QString::fromLatin1(classnames::LargeintField);
    case FieldKind::AutoInc:
        return QString::fromLatin1(classnames::AutoIncField);
    }
    return QString::fromLatin1(classnames::StringField);
}

// In this class the write hooks do nothing, so Post and Delete change only the in-memory rows.
void DataSet::writeInsert(Row &) {}
void DataSet::writeUpdate(const Row &, Row &) {}
void DataSet::writeDelete(const Row &) {}

// An empty key list makes Refresh keep the cursor by position rather than by key.
QStringList DataSet::keyFieldNames() const
{
    return {};
}

// A closed set only stores the new filter or order; it takes effect at the next Open through
// load().
void DataSet::filterOrOrderChanged()
{
    if (Active())
        Refresh();
}

// ---------------------------------------------------------------------------------------------
// Opening

void DataSet::requireActive(const char *operation) const
{
    if (!Active())
        throw DataSetError(QStringLiteral("%1: Cannot perform this operation on a closed dataset (%2)")
                               .arg(nameOf(this), QLatin1String(operation)));
}

// Before the cursor moves, any pending edit is posted if modified and cancelled otherwise.
void DataSet::requireBrowse(const char *operation)
{
    requireActive(operation);
    CheckBrowseMode();
}

void DataSet::setActive(bool active)
{
    if (active)
        Open();
    else
        Close();
}

void DataSet::Open()
{
    if (Active())
        return;
    emit beforeOpen(this);
    Loaded loaded = load();
    replaceRows(std::move(loaded));
    // After opening, the cursor is on the first row or at -1, with bof set; eof is set only when
    // no rows were loaded.
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    setState(DataSetState::Browse);
    notifyDataSetChanged();
    emit afterOpen(this);
    if (!m_rows.isEmpty())
        emit afterScroll(this);
}

void DataSet::Close()
{
    if (!Active())
        return;
    emit beforeClose(this);
    m_editRow.clear();
    m_modified = false;
    m_rows.clear();
    m_current = -1;
    m_bof = m_eof = true;
    invalidateLocateIndex();
    // Fields are moved to the retired list with index -1, not deleted, so pointers held elsewhere
    // still point to live objects.
    retireFields();
    setState(DataSetState::Inactive);
    notifyDataSetChanged();
    emit afterClose(this);
}

// Reloads the rows and tries to put the cursor back on the same record. The key values of the
// current row are remembered before load() and searched for afterwards. When that fails, the old
// position is clamped: with the cursor on 7 and only 5 rows after the reload, it lands on 4.
void DataSet::Refresh()
{
    requireBrowse("Refresh");
    const QStringList keys = keyFieldNames();
    QList<int> keyIndexes;
    QVariantList keyValues;
    if (m_current >= 0) {
        for (const QString &key : keys) {
            const int index = fieldIndex(key);
            // If any key field is unknown, no key values are kept, and the refresh falls back to
            // the old position.
            if (index < 0) {
                keyIndexes.clear();
                break;
            }
            keyIndexes.append(index);
            keyValues.append(m_rows.at(m_current).at(index));
        }
    }
    const int oldCurrent = m_current;
    Loaded loaded = load();
    replaceRows(std::move(loaded));
    int target = -1;
    if (!keyIndexes.isEmpty() && keys.size() == keyIndexes.size()) {
        // Field positions may have changed with the new definitions.
        QList<int> newIndexes;
        for (const QString &key : keys)
            newIndexes.append(fieldIndex(key));
        if (!newIndexes.contains(-1))
            target = scanForRow(newIndexes, keyValues, {});
    }
    if (target < 0 && !m_rows.isEmpty())
        target = qBound(0, oldCurrent, int(m_rows.size()) - 1);
    m_current = target;
    m_bof = m_current <= 0;
    m_eof = m_rows.isEmpty();
    notifyDataSetChanged();
    emit afterRefresh(this);
}

void DataSet::replaceRows(Loaded loaded)
{
    // Definitions are applied before the rows change, so field indexes match the new rows. The old
    // rows are handed to releaseElsewhere.
    applyDefs(loaded.defs);
    m_hiddenValues = loaded.hiddenValues;
    QList<Row> previous = std::exchange(m_rows, std::move(loaded.rows));
    invalidateLocateIndex();
    releaseElsewhere(std::move(previous));
}

// Freeing a large set of rows (one allocation per text value) takes longer than reading them
// again; the values are plain data with thread-safe reference counts, so a pool thread frees them
// and a refresh, a filter or a sort returns as soon as the new rows are there.
void DataSet::releaseElsewhere(QList<Row> rows)
{
    // Fewer than 1000 rows are simply released here when the parameter goes out of scope.
    if (rows.size() < 1000) // not worth a thread hop
        return;
    QThreadPool::globalInstance()->start([rows = std::move(rows)]() mutable { rows = {}; });
}

// Matches each new definition to an existing Field of the same kind whose name is equal ignoring
// case. Retired fields can be matched too, so a field comes back after Close and Open. A String
// field "Name" is reused for a String "NAME", but not for a Memo "Name". A reused field gets the
// new definition but keeps its own required flag. Fields left unmatched are retired with index -1.
void DataSet::applyDefs(const FieldDefs &defs)
{
    QList<Field *> previous = m_fields + m_retiredFields;
    m_fields.clear();
    m_retiredFields.clear();
    for (int i = 0; i < defs.size(); ++i) {
        const FieldDef &def = defs.at(i);
        Field *field = nullptr;
        for (qsizetype p = 0; p < previous.size(); ++p) {
            Field *candidate = previous.at(p);
            if (candidate->m_def.kind == def.kind
                && candidate->m_def.name.compare(def.name, Qt::CaseInsensitive) == 0) {
                field = candidate;
                previous.removeAt(p);
                break;
            }
        }
        if (field) {
            field->m_def = def;
        } else {
            field = new Field(this, def);
            field->m_required = def.required;
        }
        field->m_index = i;
        m_fields.append(field);
    }
    for (Field *field : previous) {
        field->m_index = -1;
        m_retiredFields.append(field);
    }
}

void DataSet::retireFields()
{
    for (Field *field : std::as_const(m_fields)) {
        field->m_index = -1;
        m_retiredFields.append(field);
    }
    m_fields.clear();
}

FieldDefs DataSet::fieldDefs() const
{
    FieldDefs defs;
    for (const Field *field : m_fields)
        defs.append(field->def());
    return defs;
}

// ---------------------------------------------------------------------------------------------
// Fields

Field *DataSet::Fields(int index) const
{
    return index >= 0 && index < m_fields.size() ? m_fields.at(index) : nullptr;
}

int DataSet::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i)->m_def.name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Field *DataSet::FindField(const QString &name) const
{
    const int index = fieldIndex(name.trimmed());
    return index >= 0 ? m_fields.at(index) : nullptr;
}

Field *DataSet::FieldByName(const QString &name) const
{
    Field *field = FindField(name);
    if (!field)
        throw DataSetError(QStringLiteral("%1: Field '%2' not found").arg(nameOf(this), name));
    return field;
}

// In Edit or Insert state the value comes from the edit row, whose value() gives null for a
// position out of range; otherwise it comes from the current row.
QVariant DataSet::canonicalValue(int fieldIndex) const
{
    if (fieldIndex < 0)
        return {};
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return m_editRow.value(fieldIndex);
    if (m_current < 0 || m_current >= m_rows.size())
        return {};
    return m_rows.at(m_current).value(fieldIndex);
}

void DataSet::setFieldValue(Field *field, const QVariant &canonical)
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw DataSetError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(nameOf(this)));
    // During the newRecord handler, read-only fields can still be set, so defaults can be filled
    // in.
    if (field->m_readOnly && !m_inNewRecord)
        throw DataSetError(QStringLiteral("Field '%1' cannot be modified").arg(field->FieldName()));
    QVariant &slot = m_editRow[field->m_index];
    slot = canonical;
    m_modified = true;
    emit field->changed(field);
    notifyRecordChanged(field);
}

// ---------------------------------------------------------------------------------------------
// Cursor

void DataSet::moveTo(int row, bool bof, bool eof)
{
    emit beforeScroll(this);
    const int old = m_current;
    m_current = row;
    m_bof = bof;
    m_eof = eof;
    if (m_current != old)
        notifyScrolled();
    emit afterScroll(this);
}

void DataSet::First()
{
    requireBrowse("First");
    moveTo(m_rows.isEmpty() ? -1 : 0, true, m_rows.isEmpty());
}

void DataSet::Last()
{
    requireBrowse("Last");
    moveTo(int(m_rows.size()) - 1, m_rows.isEmpty(), true);
}

void DataSet::Next()
{
    MoveBy(1);
}

void DataSet::Prior()
{
    MoveBy(-1);
}

// Clamps the target to the row range and returns the distance actually moved. With 5 rows and the
// cursor on 3, MoveBy(4) goes to 4, returns 1 and sets eof because it moved less than asked. Once
// eof is set, further forward moves return 0 without scrolling, and bof works the same way
// backwards.
int DataSet::MoveBy(int distance)
{
    requireBrowse("MoveBy");
    if (distance == 0 || m_rows.isEmpty()) {
        if (m_rows.isEmpty())
            m_bof = m_eof = true;
        return 0;
    }
    if ((distance > 0 && m_eof) || (distance < 0 && m_bof))
        return 0;
    const int last = int(m_rows.size()) - 1;
    const int target = qBound(0, m_current + distance, last);
    const int moved = target - m_current;
    moveTo(target, distance < 0 && moved != distance, distance > 0 && moved != distance);
    return moved;
}

// RecNo counts from 1 and is clamped, so 0 goes to the first row and 99 in a 5-row set goes to the
// last.
void DataSet::setRecNo(int recNo)
{
    requireBrowse("RecNo");
    if (m_rows.isEmpty())
        return;
    moveTo(qBound(1, recNo, int(m_rows.size())) - 1, false, false);
}

// ---------------------------------------------------------------------------------------------
// Locate

QList<int> DataSet::fieldIndexes(const QString &names) const
{
    QList<int> indexes;
    for (const QString &name : names.split(u';', Qt::SkipEmptyParts)) {
        const Field *field = FieldByName(name.trimmed());
        indexes.append(field->m_index);
    }
    if (indexes.isEmpty())
        throw DataSetError(QStringLiteral("%1: no key fields given").arg(nameOf(this)));
    return indexes;
}

// A single key takes the value as given, while several keys expect a list of the same length. Each
// value is normalised to its field kind so that it compares equal to stored canonical values.
QVariantList DataSet::searchValues(const QList<int> &indexes, const QVariant &values) const
{
    QVariantList given;
    if (indexes.size() == 1)
        given = {values};
    else
        given = values.toList();
    if (given.size() != indexes.size())
        throw DataSetError(QStringLiteral("%1: %2 key values for %3 key fields")
                               .arg(nameOf(this))
                               .arg(given.size())
                               .arg(indexes.size()));
    QVariantList canonical;
    for (int i = 0; i < indexes.size(); ++i)
        canonical.append(values::normalise(m_fields.at(indexes.at(i))->kind(), given.at(i)));
    return canonical;
}

// The 'n' and 'v' prefixes keep a null apart from an empty or any other value. Blobs are
// hex-encoded, and other kinds use their storage form as text.
QString DataSet::locateKey(int fieldIndex, const QVariant &canonical, bool folded) const
{
    if (!canonical.isValid())
        return QStringLiteral("n");
    const FieldKind kind = m_fields.at(fieldIndex)->kind();
    if (isTextKind(kind))
        return u'v' + (folded ? canonical.toString().toCaseFolded() : canonical.toString());
    if (kind == FieldKind::Blob)
        return u'v' + QString::fromLatin1(canonical.toByteArray().toHex());
    return u'v' + values::toStorage(kind, canonical).toString();
}

// A null searched value matches only a null, and a non-null one never matches a null. Text kinds
// honour the case and partial-key options; any other kind needs an exact canonical match.
bool DataSet::rowMatches(const Row &row, const QList<int> &indexes, const QVariantList &values,
                         LocateOptions options) const
{
    for (int i = 0; i < indexes.size(); ++i) {
        const int index = indexes.at(i);
        const QVariant &have = row.at(index);
        const QVariant &want = values.at(i);
        if (!want.isValid()) {
            if (have.isValid())
                return false;
            continue;
        }
        if (!have.isValid())
            return false;
        if (isTextKind(m_fields.at(index)->kind())) {
            const QString haveText = have.toString();
            const QString wantText = want.toString();
            const Qt::CaseSensitivity cs = options.testFlag(CaseInsensitive) ? Qt::CaseInsensitive
                                                                              : Qt::CaseSensitive;
            const bool ok = options.testFlag(PartialKey) ? haveText.startsWith(wantText, cs)
                                                          : haveText.compare(wantText, cs) == 0;
            if (!ok)
                return false;
        } else if (have != want) {
            return false;
        }
    }
    return true;
}

int DataSet::findRow(const QList<int> &indexes, const QVariantList &values, LocateOptions options)
{
    // One exact field: a hash of first occurrences, kept while rows are only appended or edited
    // elsewhere, so that applying many rows by key (a pull) stays linear.
    if (indexes.size() == 1 && !options.testFlag(PartialKey)) {
        const int index = indexes.first();
        const bool folded = options.testFlag(CaseInsensitive) && isTextKind(m_fields.at(index)->kind());
        // The hash is rebuilt whenever the field or the case folding differs from the one it was
        // built for.
        if (!m_locateIndex.valid || m_locateIndex.field != index || m_locateIndex.folded != folded) {
            m_locateIndex = {};
            m_locateIndex.field = index;
            m_locateIndex.folded = folded;
            m_locateIndex.first.reserve(m_rows.size());
            // Walking backwards leaves the first occurrence of a duplicate in the hash.
            for (int r = int(m_rows.size()) - 1; r >= 0; --r)
                m_locateIndex.first.insert(locateKey(index, m_rows.at(r).at(index), folded), r);
            m_locateIndex.valid = true;
        }
        // The same key form is used for the search value, so a key not in the hash gives -1.
        return m_locateIndex.first.value(locateKey(index, values.first(), folded), -1);
    }
    return scanForRow(indexes, values, options);
}

// One search over fresh rows (finding the current row again after a refresh): walking them once
// costs less than building the hash that repeated searches share.
int DataSet::scanForRow(const QList<int> &indexes, const QVariantList &values, LocateOptions options) const
{
    for (int r = 0; r < m_rows.size(); ++r)
        if (rowMatches(m_rows.at(r), indexes, values, options))
            return r;
    return -1;
}

// The cursor moves only when a row is found; otherwise it stays put and false is returned.
bool DataSet::Locate(const QString &keyFields, const QVariant &values, LocateOptions options)
{
    requireBrowse("Locate");
    const QList<int> indexes = fieldIndexes(keyFields);
    const QVariantList wanted = searchValues(indexes, values);
    const int row = findRow(indexes, wanted, options);
    if (row < 0)
        return false;
    moveTo(row, false, false);
    return true;
}

// Scans the rows without moving the cursor or using the hash. It matches exactly and
// case-sensitively, and stops at the first match. A single result field gives its value, several
// give a list, and no match gives null.
QVariant DataSet::Lookup(const QString &keyFields, const QVariant &values,
                         const QString &resultFields) const
{
    requireActive("Lookup");
    const QList<int> indexes = fieldIndexes(keyFields);
    const QVariantList wanted = searchValues(indexes, values);
    const QList<int> results = fieldIndexes(resultFields);
    for (const Row &row : m_rows) {
        if (!rowMatches(row, indexes, wanted, {}))
            continue;
        if (results.size() == 1)
            return row.at(results.first());
        QVariantList out;
        for (int index : results)
            out.append(row.at(index));
        return out;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Editing

void DataSet::setState(DataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    notifyStateChanged();
}

void DataSet::Edit()
{
    requireActive("Edit");
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    // Edit on an empty set starts an insert instead.
    if (m_rows.isEmpty()) {
        Insert();
        return;
    }
    emit beforeEdit(this);
    m_editRow = m_rows.at(m_current);
    m_modified = false;
    setState(DataSetState::Edit);
    notifyRecordChanged(nullptr);
    emit afterEdit(this);
}

void DataSet::Insert()
{
    startNewRow(false);
}

void DataSet::Append()
{
    startNewRow(true);
}

void DataSet::startNewRow(bool append)
{
    requireBrowse(append ? "Append" : "Insert");
    emit beforeInsert(this);
    m_cursorBeforeInsert = m_current;
    // Insert puts the new row before the current one: with the cursor on 2 the new row lands at 2
    // and the old row 2 moves to 3. Append, or a set with no current row, puts it at the end.
    m_insertAt = append || m_current < 0 ? int(m_rows.size()) : m_current;
    m_editRow = Row(m_fields.size() + m_hiddenValues);
    setState(DataSetState::Insert);
    m_inNewRecord = true;
    // If a newRecord handler throws, the new row is discarded and the state returns to Browse
    // before the exception is rethrown.
    try {
        emit newRecord(this);
    } catch (...) {
        m_inNewRecord = false;
        m_editRow.clear();
        setState(DataSetState::Browse);
        throw;
    }
    m_inNewRecord = false;
    // Values set by a newRecord handler are not counted as a modification, so CheckBrowseMode
    // cancels an untouched new row rather than posting it.
    m_modified = false;
    notifyDataSetChanged();
    emit afterInsert(this);
    emit afterScroll(this);
}

void DataSet::Post()
{
    requireActive("Post");
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw DataSetError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(nameOf(this)));
    emit beforePost(this);
    for (const Field *field : std::as_const(m_fields)) {
        // AutoInc fields are exempt from the required check.
        if (field->m_required && !m_editRow.at(field->m_index).isValid()
            && field->kind() != FieldKind::AutoInc)
            throw DataSetError(QStringLiteral("Field '%1' must have a value").arg(field->FieldName()));
    }
    // The hooks work on a copy, so a throwing hook leaves the edit row and the state as they were,
    // ready for another Post or a Cancel.
    Row row = m_editRow;
    if (m_state == DataSetState::Insert)
        writeInsert(row);
    else
        writeUpdate(m_rows.at(m_current), row);
    commitPosted(std::move(row));
    emit afterPost(this);
}

void DataSet::commitPosted(Row row)
{
    if (m_state == DataSetState::Insert) {
        const int at = qBound(0, m_insertAt, int(m_rows.size()));
        // Appending keeps the hash: the key is added only when absent, so an earlier duplicate
        // remains the first occurrence. Inserting in the middle shifts later positions, so the
        // hash is dropped.
        if (m_locateIndex.valid && at == m_rows.size()) {
            const QString key = locateKey(m_locateIndex.field, row.at(m_locateIndex.field),
                                          m_locateIndex.folded);
            if (!m_locateIndex.first.contains(key))
                m_locateIndex.first.insert(key, at);
        } else {
            invalidateLocateIndex();
        }
        m_rows.insert(at, std::move(row));
        m_current = at;
    } else {
        Row &target = m_rows[m_current];
        // An edit changes no positions, so the hash goes stale only when the indexed field's value
        // changed.
        if (m_locateIndex.valid && target.at(m_locateIndex.field) != row.at(m_locateIndex.field))
            invalidateLocateIndex();
        target = std::move(row);
    }
    m_editRow.clear();
    m_modified = false;
    m_bof = m_eof = false;
    setState(DataSetState::Browse);
    notifyDataSetChanged();
}

void DataSet::Cancel()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    emit beforeCancel(this);
    const bool wasInsert = m_state == DataSetState::Insert;
    m_editRow.clear();
    m_modified = false;
    if (wasInsert)
        m_current = m_rows.isEmpty() ? -1 : qBound(0, m_cursorBeforeInsert, int(m_rows.size()) - 1);
    setState(DataSetState::Browse);
    if (wasInsert)
        notifyDataSetChanged();
    else
        notifyRecordChanged(nullptr);
    emit afterCancel(this);
}

void DataSet::Delete()
{
    requireActive("Delete");
    // Deleting during an insert only discards the unposted row.
    if (m_state == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (m_rows.isEmpty())
        throw DataSetError(QStringLiteral("%1: Cannot perform this operation on an empty dataset")
                               .arg(nameOf(this)));
    emit beforeDelete(this);
    emit beforeScroll(this);
    writeDelete(m_rows.at(m_current));
    m_rows.removeAt(m_current);
    invalidateLocateIndex();
    m_editRow.clear();
    m_modified = false;
    // Deleting the last row moves the cursor to the new last row, or -1 when none remain.
    // Otherwise the same index now holds the following row.
    if (m_current >= m_rows.size())
        m_current = int(m_rows.size()) - 1;
    m_bof = m_current <= 0;
    m_eof = m_rows.isEmpty();
    setState(DataSetState::Browse);
    notifyDataSetChanged();
    emit afterDelete(this);
    emit afterScroll(this);
}

void DataSet::CheckBrowseMode()
{
    requireActive("CheckBrowseMode");
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    // A modified edit row is posted, and an unmodified one is cancelled.
    if (m_modified)
        Post();
    else
        Cancel();
}

// ---------------------------------------------------------------------------------------------
// Filter and ordering

void DataSet::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    // A new filter text reloads only while filtering is on.
    if (m_filtered)
        filterOrOrderChanged();
}

void DataSet::setFiltered(bool filtered)
{
    if (filtered == m_filtered)
        return;
    m_filtered = filtered;
    // Switching filtering on or off reloads only when there is filter text.
    if (!m_filter.trimmed().isEmpty())
        filterOrOrderChanged();
}

void DataSet::setIndexFieldNames(const QString &names)
{
    if (names == m_indexFieldNames)
        return;
    m_indexFieldNames = names;
    filterOrOrderChanged();
}

// ---------------------------------------------------------------------------------------------
// Row access

QVariant DataSet::valueAt(int row, int fieldIndex) const
{
    if (fieldIndex < 0 || fieldIndex >= m_fields.size() || row < 0 || row >= m_rows.size())
        return {};
    // The current row shows the edit buffer only in Edit state. A new row in Insert state is not
    // yet in the rows, so row indexes never reach it.
    const QVariant &value = (row == m_current && m_state == DataSetState::Edit)
        ? m_editRow.at(fieldIndex)
        : m_rows.at(row).at(fieldIndex);
    return value;
}

QString DataSet::textAt(int row, int fieldIndex) const
{
    if (fieldIndex < 0 || fieldIndex >= m_fields.size() || row < 0 || row >= m_rows.size())
        return {};
    const QVariant &value = (row == m_current && m_state == DataSetState::Edit)
        ? m_editRow.at(fieldIndex)
        : m_rows.at(row).at(fieldIndex);
    // Same lookup as valueAt, formatted as display text for the field's kind.
    return values::toText(m_fields.at(fieldIndex)->kind(), value);
}

// ---------------------------------------------------------------------------------------------
// Notifications

void DataSet::DisableControls()
{
    // Calls nest; only the first records the state, so EnableControls can tell whether it changed
    // in between.
    if (m_disableCount++ == 0)
        m_stateAtDisable = m_state;
}

void DataSet::EnableControls()
{
    // An unmatched EnableControls is ignored. When the count returns to zero, one stateChanged is
    // emitted if the state differs, and an active set sends a full data change in place of
    // everything that was suppressed.
    if (m_disableCount == 0)
        return;
    if (--m_disableCount > 0)
        return;
    if (m_stateAtDisable != m_state)
        emit stateChanged();
    if (Active()) {
        emit dataSetChanged();
        emit dataChanged(nullptr);
    }
}

void DataSet::notifyRecordChanged(Field *field)
{
    // Every notify helper is silent while controls are disabled; EnableControls makes up for it
    // with one full notification.
    if (m_disableCount > 0)
        return;
    emit recordChanged(field);
    emit dataChanged(field);
}

void DataSet::notifyDataSetChanged()
{
    if (m_disableCount > 0)
        return;
    emit dataSetChanged();
    emit dataChanged(nullptr);
}

void DataSet::notifyScrolled()
{
    if (m_disableCount > 0)
        return;
    emit scrolled();
    emit dataChanged(nullptr);
}

void DataSet::notifyStateChanged()
{
    if (m_disableCount > 0)
        return;
    emit stateChanged();
}

// ---------------------------------------------------------------------------------------------
// Script-facing property writers

void DataSet::scriptSetActive(bool active)
{
    // Each script-facing writer runs its plain setter inside script::call.
    script::call(this, [&] { setActive(active); });
}

void DataSet::scriptSetRecNo(int recNo)
{
    script::call(this, [&] { setRecNo(recNo); });
}

void DataSet::scriptSetFilter(const QString &filter)
{
    script::call(this, [&] { setFilter(filter); });
}

void DataSet::scriptSetFiltered(bool filtered)
{
    script::call(this, [&] { setFiltered(filtered); });
}

void DataSet::scriptSetIndexFieldNames(const QString &names)
{
    script::call(this, [&] { setIndexFieldNames(names); });
}

} // namespace tarvelo::dataset
