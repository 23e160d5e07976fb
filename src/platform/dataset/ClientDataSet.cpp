/*
 * Holds the client data set's rows as records in storage order, each with an id, its values and a
 * change state that together make up the change log. The DataSet base calls load to get rows and
 * writeInsert, writeUpdate and writeDelete to post edits. Every row handed out carries its record
 * id as an extra last value, which idOf reads back to find the record. A filter or ordering copies
 * the live records into a scratch SQLite table and reads back storage positions. Packets are
 * turned into records and back, with RowState flags mapped to change states.
 */
#include "platform/dataset/ClientDataSet.h"

#include "platform/dataset/ClassNames.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/ScriptCall.h"
#include "platform/dataset/Statement.h"
#include "platform/dataset/UnicodeCollation.h"
#include "platform/dataset/ValueConversion.h"
#include "platform/util/WholeFile.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>

namespace tarvelo::dataset {

namespace {

using namespace Qt::StringLiterals;

// The scratch table's own column; a field of this name cannot be filtered on.
const QString kPositionColumn = u"tarvelo$position"_s;

// SQLite derives each scratch column's affinity from these declared type names; the three integer
// kinds share one.
QString declaredTypeFor(FieldKind kind)
{
    switch (kind) {
    case FieldKind::String:
        return u"NVARCHAR"_s;
    case FieldKind::Memo:
        return u"MEMO"_s;
    case FieldKind::Float:
        return u"FLOAT"_s;
    case FieldKind::Boolean:
        return u"BIT"_s;
    case FieldKind::Date:
        return u"DATE"_s;
    case FieldKind::Time:
        return u"TIME"_s;
    case FieldKind::DateTime:
        return u"DATETIME"_s;
    case FieldKind::Blob:
        return u"BLOB"_s;
    case FieldKind::Integer:
    case FieldKind::LargeInt:
    case FieldKind::AutoInc:
        return u"INTEGER"_s;
    }
    // Reached only for a value outside the enumeration, which gives a column with no declared
    // type.
    return {};
}

} // namespace

ClientDataSet::ClientDataSet(QObject *owner) : DataSet(owner)
{
    // Connected before anyone else, so that handlers of these events see the data set's own
    // bookkeeping done.
    connect(this, &DataSet::afterClose, this, [this] { dropData(); });
    connect(this, &DataSet::afterPost, this, [this] { placeInserted(); });
}

ClientDataSet::~ClientDataSet() = default;

// ---------------------------------------------------------------------------------------------
// Definitions

void ClientDataSet::requireClosed(const char *operation) const
{
    if (Active())
        throw DataSetError(u"%1: Cannot perform this operation on an open dataset (%2)"_s.arg(
            objectName(), QLatin1String(operation)));
}

void ClientDataSet::checkDefinitions(const FieldDefs &defs) const
{
    // Names are compared case-folded, so "Name" and "NAME" count as a duplicate, and a name of
    // only spaces counts as none.
    if (defs.isEmpty())
        throw DataSetError(u"%1: Field definitions required"_s.arg(objectName()));
    QSet<QString> names;
    for (const FieldDef &def : defs) {
        if (def.name.trimmed().isEmpty())
            throw DataSetError(u"%1: a field definition has no name"_s.arg(objectName()));
        const QString folded = def.name.toCaseFolded();
        if (names.contains(folded))
            throw DataSetError(u"%1: Duplicate field name '%2'"_s.arg(objectName(), def.name));
        names.insert(folded);
    }
}

void ClientDataSet::setFieldDefinitions(const FieldDefs &defs)
{
    requireClosed("FieldDefs");
    // m_packetFields is rebuilt from the new definitions so that it stays aligned with m_defs
    // index by index; any field params loaded from a packet are lost.
    m_defs = defs;
    m_packetFields.clear();
    for (const FieldDef &def : defs)
        m_packetFields.append(packetFieldFor(def));
}

void ClientDataSet::addFieldDefinition(const QString &name, FieldKind kind, int size, bool required)
{
    requireClosed("FieldDefs");
    FieldDef def;
    def.name = name;
    def.kind = kind;
    def.size = size;
    def.required = required;
    m_defs.append(def);
    m_packetFields.append(packetFieldFor(def));
}

void ClientDataSet::copyFieldDefinitions(const DataSet &source)
{
    if (source.fields().isEmpty())
        throw DataSetError(u"%1: %2 has no fields to copy"_s.arg(objectName(), source.objectName()));
    FieldDefs defs;
    for (const Field *field : source.fields()) {
        FieldDef def = field->def();
        def.required = field->Required();
        QString className = field->className();
        // Example: a source field reporting TFDAutoIncField becomes TAutoIncField, and when that
        // is what fieldClassName gives the AutoInc kind, the definition keeps an empty class name.
        if (className == QLatin1String(classnames::FDAutoIncField))
            className = QString::fromLatin1(classnames::AutoIncField);
        // A class name this data set gives the kind anyway is left to it.
        def.className = className == fieldClassName(def.kind) ? QString() : className;
        defs.append(def);
    }
    setFieldDefinitions(defs);
}

void ClientDataSet::CreateDataSet()
{
    // Checked before closing, so bad definitions throw while an open data set is still untouched.
    checkDefinitions(m_defs);
    if (Active())
        Close();
    m_records.clear();
    // Set before Open because load throws while there is no data.
    m_hasData = true;
    Open();
}

void ClientDataSet::EmptyDataSet()
{
    if (!Active())
        throw DataSetError(u"%1: Cannot perform this operation on a closed dataset (EmptyDataSet)"_s
                               .arg(objectName()));
    // The pending edit is cancelled before the rows go, so it is never posted against records that
    // no longer exist; Refresh then reloads the empty set.
    Cancel();
    m_records.clear();
    Refresh();
}

void ClientDataSet::dropData()
{
    m_records.clear();
    m_hasData = false;
    // A pending placement from an earlier post must not move a record into the next data.
    m_insertedId = 0;
}

// ---------------------------------------------------------------------------------------------
// Reading rows

ClientDataSet::Loaded ClientDataSet::load()
{
    if (!m_hasData)
        throw DataSetError(u"%1: Missing data provider or data packet"_s.arg(objectName()));
    Loaded loaded;
    loaded.defs = m_defs;
    // The one hidden value is the record id appended after the field values.
    loaded.hiddenValues = 1;
    const bool viewed = filtering() || !IndexFieldNames().trimmed().isEmpty();
    auto append = [&](const Record &record) {
        Row row = record.values;
        row.append(record.id);
        loaded.rows.append(std::move(row));
    };
    if (viewed) {
        const QList<int> order = filteredOrder();
        for (int position : order)
            append(m_records.at(position));
    } else {
        for (const Record &record : std::as_const(m_records))
            if (record.change != Change::Deleted)
                append(record);
    }
    // placeInserted moves a posted insert only when the rows on screen matched storage one to one.
    m_rowsFollowStorage = !viewed;
    return loaded;
}

Database &ClientDataSet::scratchDatabase()
{
    if (!m_scratch)
        m_scratch = std::make_unique<Database>();
    return *m_scratch;
}

// The storage positions of the live records that pass the filter, in the order asked for. The
// rows are copied into a scratch table so that the filter and the ordering are SQL, as they are
// for the local tables.
QList<int> ClientDataSet::filteredOrder()
{
    // The scratch database is made on first use and kept, but its table is dropped and rebuilt
    // each time so its columns match the current definitions.
    Database &db = scratchDatabase();
    db.exec(u"DROP TABLE IF EXISTS cds"_s);
    QStringList columns{Database::quoteIdentifier(kPositionColumn) + u" INTEGER"_s};
    QStringList marks{u"?"_s};
    for (const FieldDef &def : std::as_const(m_defs)) {
        columns.append(Database::quoteIdentifier(def.name) + u' ' + declaredTypeFor(def.kind));
        marks.append(u"?"_s);
    }
    db.exec(u"CREATE TABLE cds (%1)"_s.arg(columns.join(u", "_s)));
    // All inserts go in one transaction; on any exception it is rolled back and the error passed
    // on.
    db.exec(u"BEGIN"_s);
    try {
        Statement insert(db, u"INSERT INTO cds VALUES (%1)"_s.arg(marks.join(u", "_s)));
        for (int position = 0; position < m_records.size(); ++position) {
            const Record &record = m_records.at(position);
            if (record.change == Change::Deleted)
                continue;
            // The position is the index into m_records, deleted records included, so the value
            // read back indexes m_records directly: with records A, deleted B and C, the table
            // holds positions 0 and 2.
            QVariantList values{position};
            for (int i = 0; i < m_defs.size(); ++i)
                values.append(values::toStorage(m_defs.at(i).kind, record.values.value(i)));
            insert.bindAll(values);
            insert.execute();
            insert.reset();
        }
        db.exec(u"COMMIT"_s);
    } catch (...) {
        db.exec(u"ROLLBACK"_s);
        throw;
    }

    QString sql = u"SELECT "_s + Database::quoteIdentifier(kPositionColumn) + u" FROM cds"_s;
    if (filtering())
        sql += u" WHERE (\n"_s + Filter() + u"\n)"_s;
    QStringList terms;
    // Example: "Nombre:D;Edad" orders by "Nombre" with the Unicode collation DESC, then "Edad"
    // ASC, then the position; an N among the options asks for the case-blind collation.
    for (const QString &item : IndexFieldNames().split(u';', Qt::SkipEmptyParts)) {
        const QString name = item.section(u':', 0, 0).trimmed();
        const QString options = item.section(u':', 1).trimmed().toUpper();
        const FieldDef *def = nullptr;
        // Names match without regard to case; should several match, the last one is used.
        for (const FieldDef &candidate : std::as_const(m_defs))
            if (candidate.name.compare(name, Qt::CaseInsensitive) == 0)
                def = &candidate;
        if (!def)
            throw DataSetError(u"%1: Field '%2' not found"_s.arg(objectName(), name));
        const bool noCase = options.contains(u'N');
        QString term = Database::quoteIdentifier(def->name);
        if (isTextKind(def->kind))
            term += u" COLLATE "_s + (noCase ? unicodeNoCaseCollation() : unicodeCollation());
        else if (noCase)
            term += u" COLLATE NOCASE"_s;
        terms.append(term + (options.contains(u'D') ? u" DESC"_s : u" ASC"_s));
    }
    // Equal keys keep the storage order.
    terms.append(Database::quoteIdentifier(kPositionColumn));
    sql += u" ORDER BY "_s + terms.join(u", "_s);

    Statement select(db, sql);
    // A tail holding another statement means the filter text ended one statement and began a
    // second.
    if (db.holdsStatement(select.tail()))
        throw DataSetError(u"%1: the filter holds more than one statement"_s.arg(objectName()));
    if (!select.isReadOnly())
        throw DataSetError(u"%1: a filter must not write"_s.arg(objectName()));
    QList<int> order;
    while (select.step())
        order.append(select.value(0).toInt());
    return order;
}

// ---------------------------------------------------------------------------------------------
// Writing rows

qint64 ClientDataSet::idOf(const Row &row)
{
    // Relies on the row carrying the record id as its last value, as load and writeInsert put it.
    return row.constLast().toLongLong();
}

qsizetype ClientDataSet::recordIndex(qint64 id) const
{
    for (qsizetype i = 0; i < m_records.size(); ++i)
        if (m_records.at(i).id == id)
            return i;
    // A missing id throws rather than returning an index.
    throw DataSetError(u"Record not found"_s);
}

void ClientDataSet::writeInsert(Row &row)
{
    Record record;
    // Ids only grow over the data set's life, so an id is never given to two records, even after a
    // close or a new packet.
    record.id = m_nextId++;
    record.values = row.mid(0, m_defs.size());
    for (int i = 0; i < m_defs.size(); ++i) {
        if (m_defs.at(i).kind != FieldKind::AutoInc || record.values.at(i).isValid())
            continue;
        // An empty AutoInc value gets one more than the largest in any record, deleted ones
        // included, and at least 1: values 3 and 7 give 8. It goes into the row too, so the cursor
        // shows it.
        qlonglong next = 1;
        for (const Record &other : std::as_const(m_records))
            next = qMax(next, other.values.at(i).toLongLong() + 1);
        record.values[i] = next;
        row[i] = next;
    }
    record.change = m_logChanges ? Change::Inserted : Change::None;
    // The row must already have the slot after the field values for the hidden id.
    row[m_defs.size()] = record.id;
    m_records.append(std::move(record));
    // Kept for placeInserted, which afterPost runs once the post is done.
    m_insertedId = m_records.constLast().id;
}

void ClientDataSet::writeUpdate(const Row &, Row &after)
{
    Record &record = m_records[recordIndex(idOf(after))];
    // The original is kept only at the first change, so later edits still compare against the
    // values before any of them; an inserted record stays Inserted.
    if (m_logChanges && record.change == Change::None) {
        record.original = record.values;
        record.change = Change::Modified;
    }
    record.values = after.mid(0, m_defs.size());
}

void ClientDataSet::writeDelete(const Row &row)
{
    const qsizetype index = recordIndex(idOf(row));
    Record &record = m_records[index];
    // An inserted record, or any record while not logging, leaves no trace; a modified one keeps
    // the original saved at its first change.
    if (!m_logChanges || record.change == Change::Inserted) {
        m_records.removeAt(index);
        return;
    }
    if (record.change == Change::None)
        record.original = record.values;
    record.change = Change::Deleted;
}

// A posted insert goes where the cursor shows it (before the row that follows it on screen), so
// that the packet keeps the order the user sees.
void ClientDataSet::placeInserted()
{
    // Reset at once, so each insert is placed at most once.
    const qint64 id = std::exchange(m_insertedId, 0);
    // A filtered or ordered view shows rows that do not map to storage positions, so the record
    // stays at the end.
    if (!id || !m_rowsFollowStorage)
        return;
    // The record is taken out before the neighbour is looked up, so the index found afterwards is
    // valid for the insert; with no visible row after the current one, it goes to the end.
    Record record = m_records.takeAt(recordIndex(id));
    const int next = currentRow() + 1;
    if (next > 0 && next < rowCount())
        m_records.insert(recordIndex(idOf(rowAt(next))), std::move(record));
    else
        m_records.append(std::move(record));
}

// ---------------------------------------------------------------------------------------------
// Change log

int ClientDataSet::ChangeCount() const
{
    int count = 0;
    // Counts records, not edits: a record changed many times counts once, and deleted records
    // count too.
    for (const Record &record : m_records)
        count += record.change != Change::None ? 1 : 0;
    return count;
}

void ClientDataSet::MergeChangeLog()
{
    if (Active())
        CheckBrowseMode();
    // Deleted records are removed for good and the rest become plain data.
    m_records.removeIf([](const Record &record) { return record.change == Change::Deleted; });
    for (Record &record : m_records) {
        record.change = Change::None;
        record.original.clear();
    }
}

void ClientDataSet::CancelUpdates()
{
    if (Active())
        Cancel();
    // Inserted records go; modified and deleted ones get back the values they had before their
    // first change.
    m_records.removeIf([](const Record &record) { return record.change == Change::Inserted; });
    for (Record &record : m_records) {
        if (record.change == Change::Modified || record.change == Change::Deleted)
            record.values = record.original;
        record.change = Change::None;
        record.original.clear();
    }
    if (Active())
        Refresh();
}

// ---------------------------------------------------------------------------------------------
// Packets

void ClientDataSet::setXMLData(const QString &text)
{
    // Everything is built into locals first, so a packet that fails to read or check throws before
    // any member changes.
    DataPacket packet = datapacket::read(text);
    FieldDefs defs;
    for (const PacketField &field : std::as_const(packet.fields))
        defs.append(field.def);
    checkDefinitions(defs);

    QList<Record> records;
    for (qsizetype i = 0; i < packet.rows.size(); ++i) {
        const PacketRow &row = packet.rows.at(i);
        Record record;
        record.id = m_nextId++;
        record.values = row.values;
        // The flags are tested in this order: a row marked deleted is Deleted whatever else it is
        // marked, and inserted comes before modified.
        if (row.rowState & datapacket::RowDeleted) {
            record.original = row.values;
            record.change = Change::Deleted;
        } else if (row.rowState & datapacket::RowInserted) {
            record.change = Change::Inserted;
        } else if (row.rowState == datapacket::RowOriginal && i + 1 < packet.rows.size()
                   && (packet.rows.at(i + 1).rowState & datapacket::RowModified)) {
            record.original = row.values;
            record.values = packet.rows.at(++i).values;
            record.change = Change::Modified;
        } else if (row.rowState & datapacket::RowModified) {
            record.original = row.values;
            record.change = Change::Modified;
        }
        records.append(std::move(record));
    }

    if (Active())
        Close();
    m_defs = defs;
    m_packetFields = std::move(packet.fields);
    m_params = std::move(packet.params);
    m_records = std::move(records);
    m_hasData = true;
    Open();
}

DataPacket ClientDataSet::packet() const
{
    DataPacket packet;
    packet.fields = m_packetFields;
    packet.params = m_params;
    for (const Record &record : m_records) {
        switch (record.change) {
        case Change::None:
            // Each unchanged, inserted or deleted record gives one row; a modified record gives
            // two.
            packet.rows.append({record.values, 0});
            break;
        case Change::Inserted:
            packet.rows.append({record.values, datapacket::RowInserted});
            break;
        case Change::Deleted:
            packet.rows.append({record.original, datapacket::RowDeleted});
            break;
        case Change::Modified: {
            // The modified row carries the fields that changed; a field cleared to null cannot be
            // told from an unchanged one that way, so such a change goes as delete and insert.
            QVariantList changed(record.values.size());
            bool cleared = false;
            for (int i = 0; i < record.values.size(); ++i) {
                // Example: original ["a", 1] and values ["b", 1] give an original row and a
                // modified row holding only "b"; values ["a", null] clear a field and give a
                // deleted and an inserted row.
                if (record.values.at(i) == record.original.value(i))
                    continue;
                changed[i] = record.values.at(i);
                cleared = cleared || !record.values.at(i).isValid();
            }
            if (cleared) {
                packet.rows.append({record.original, datapacket::RowDeleted});
                packet.rows.append({record.values, datapacket::RowInserted});
            } else {
                packet.rows.append({record.original, datapacket::RowOriginal});
                packet.rows.append({changed, datapacket::RowModified});
            }
            break;
        }
        }
    }
    return packet;
}

QString ClientDataSet::XMLData() const
{
    // No packet is built while the data set has no data.
    return m_hasData ? datapacket::write(packet()) : QString();
}

void ClientDataSet::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw DataSetError(u"Cannot open file %1: %2"_s.arg(fileName, file.errorString()));
    setXMLData(QString::fromUtf8(file.readAll()));
}

void ClientDataSet::SaveToFile(const QString &fileName) const
{
    // QSaveFile writes to a temporary file, so the existing file is replaced only when the whole
    // write is committed.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw DataSetError(u"Cannot create file %1: %2"_s.arg(fileName, file.errorString()));
    const QByteArray bytes = XMLData().toUtf8();
    if (file.write(bytes) != bytes.size() || !util::commitWhole(file))
        throw DataSetError(u"Cannot write file %1: %2"_s.arg(fileName, file.errorString()));
}

// ---------------------------------------------------------------------------------------------
// Parameters and master source

QString ClientDataSet::GetOptionalParam(const QString &name) const
{
    // Packet parameters are searched first, then each field's PARAM tags in field order; the first
    // match wins.
    for (const PacketParam &param : m_params)
        if (param.name.compare(name, Qt::CaseInsensitive) == 0)
            return param.value;
    for (const PacketField &field : m_packetFields)
        for (const PacketParam &param : field.params)
            if (param.name.compare(name, Qt::CaseInsensitive) == 0)
                return param.value;
    return {};
}

void ClientDataSet::SetOptionalParam(const QString &name, const QString &value)
{
    // Only packet-level parameters are set here; PARAM tags under a FIELD are never changed.
    for (PacketParam &param : m_params) {
        if (param.name.compare(name, Qt::CaseInsensitive) == 0) {
            param.value = value;
            return;
        }
    }
    m_params.append({name, value, {}, true});
}

QList<PacketParam> ClientDataSet::fieldParams(const QString &fieldName) const
{
    for (const PacketField &field : m_packetFields)
        if (field.def.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return field.params;
    return {};
}

Field *ClientDataSet::masterField(const QString &name) const
{
    // The QPointer reads as null once the data source is destroyed.
    if (!m_masterSource || !m_masterSource->dataSet())
        return nullptr;
    return m_masterSource->dataSet()->FindField(name);
}

QObject *ClientDataSet::masterSourceObject() const
{
    return m_masterSource;
}

void ClientDataSet::scriptSetXMLData(const QString &packet)
{
    script::call(this, [&] { setXMLData(packet); });
}

} // namespace tarvelo::dataset
