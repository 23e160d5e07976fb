#pragma once

#include "platform/dataset/DataSetScripting.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/FieldDef.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tarvelo::dataset {

// The data set: typed fields over rows held in memory, a cursor, edit states and the events the
// system hooks, under the system's own names (First, Next, Eof, FieldByName, Edit, Post, …).
// Called from C++ they throw DataSetError / DatabaseError (and whatever a handler throws, such as
// Abort). Scripts reach the same names as Q_INVOKABLE methods and properties, which turn errors
// into script errors instead (DataSetScripting, ScriptCall.h).
//
// Rows: Open (and Refresh) reads all rows into memory; the cursor moves over them. RecNo is
// 1-based (0 when empty); Eof and Bof follow the system: First sets Bof, Next past the last row
// sets Eof and stays on it, Prior before the first sets Bof.
//
// States: Inactive, Browse, Edit, Insert. Edit copies the current row into an edit buffer; Insert
// and Append start a new row (before the current row, or at the end) and emit newRecord so that
// handlers can fill defaults (read-only fields included; the row stays unmodified); Post writes
// the buffer (subclasses write it through to their storage first, see the write hooks) and
// Cancel discards it. Edit on an empty data set inserts. Moving the cursor, Refresh and Locate in
// edit or insert state post a modified buffer or cancel an untouched one first; Close cancels
// it. A posted row stays where it is until the next Refresh, even when the ordering or filter
// would place it elsewhere.
//
// Filter, Filtered and IndexFieldNames are kept here and applied by the subclass when it reads
// rows (the SQL data sets have the database evaluate them); changing them on an open data set
// reads the rows again.
//
// Events (signals, always emitted): beforeOpen, afterOpen, beforeClose, afterClose, beforeEdit,
// afterEdit, beforeInsert, afterInsert, newRecord, beforePost, afterPost, beforeCancel,
// afterCancel, beforeDelete, afterDelete, beforeScroll, afterScroll, afterRefresh. A handler of
// a before-event connected directly may throw Abort (or any exception) to stop the operation,
// which then leaves the data set as it was.
//
// Notifications for data-aware controls (signals suppressed between DisableControls and
// EnableControls): recordChanged(field) when a field of the current record changed (nullptr for
// the whole record), dataSetChanged() when rows, fields or the record set changed, scrolled()
// when the cursor moved, stateChanged(), and dataChanged(field-or-nullptr), which accompanies each
// of recordChanged, dataSetChanged and scrolled as the system's OnDataChange does.
// DisableControls nests; the last EnableControls sends stateChanged when the state differs from
// the one at the first DisableControls, then one dataSetChanged when the data set is open.
//
// Threads: a data set is used by one thread at a time. Two threads that need the same table use
// two data sets over the same Database (see TableObject::cloneForWorker); the Database serializes
// their statements. Signals are emitted on the thread that made the change.
class DataSet : public DataSetScripting {
    Q_OBJECT
    Q_PROPERTY(QString Name READ objectName WRITE setObjectName)
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(QString TagString READ TagString WRITE setTagString)
    Q_PROPERTY(QObject *TagObject READ TagObject WRITE setTagObject)
    Q_PROPERTY(bool Active READ Active WRITE scriptSetActive)
    Q_PROPERTY(tarvelo::dataset::DataSet::DataSetState State READ State)
    Q_PROPERTY(bool Eof READ Eof)
    Q_PROPERTY(bool Bof READ Bof)
    Q_PROPERTY(int RecNo READ RecNo WRITE scriptSetRecNo)
    Q_PROPERTY(int RecordCount READ RecordCount)
    Q_PROPERTY(int FieldCount READ FieldCount)
    Q_PROPERTY(bool Modified READ Modified)
    Q_PROPERTY(QString Filter READ Filter WRITE scriptSetFilter)
    Q_PROPERTY(bool Filtered READ Filtered WRITE scriptSetFiltered)
    Q_PROPERTY(QString IndexFieldNames READ IndexFieldNames WRITE scriptSetIndexFieldNames)
    Q_PROPERTY(bool ControlsDisabled READ ControlsDisabled)

public:
    enum class DataSetState { Inactive, Browse, Edit, Insert };
    Q_ENUM(DataSetState)

    enum LocateOption { CaseInsensitive = 0x1, PartialKey = 0x2 };
    Q_DECLARE_FLAGS(LocateOptions, LocateOption)
    Q_FLAG(LocateOptions)

    explicit DataSet(QObject *owner = nullptr);
    ~DataSet() override;

    // The system's class name of this data set (exact class; see ClassNames.h).
    QString className() const;
    QString ClassName() const { return className(); }

    // --- opening
    void Open();
    void Close();
    bool Active() const { return m_state != DataSetState::Inactive; }
    void setActive(bool active);
    // Reads the rows again and keeps the cursor on the same row (by key) when it still exists,
    // else at the same position.
    void Refresh();

    // --- fields
    const QList<Field *> &fields() const { return m_fields; }
    int FieldCount() const { return int(m_fields.size()); }
    Field *Fields(int index) const; // nullptr when out of range
    Field *FindField(const QString &name) const; // without regard to case; nullptr when absent
    Field *FieldByName(const QString &name) const; // throws DataSetError when absent
    FieldDefs fieldDefs() const;
    // A field's class name for a kind in this data set; subclasses follow their driver.
    virtual QString fieldClassName(FieldKind kind) const;

    // --- cursor
    void First();
    void Next();
    void Prior();
    void Last();
    int MoveBy(int distance); // returns the distance moved
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    int RecNo() const { return m_current + 1; }
    void setRecNo(int recNo);
    int RecordCount() const { return int(m_rows.size()); }
    bool IsEmpty() const { return m_rows.isEmpty() && m_state != DataSetState::Insert; }

    // Moves to the first row whose fields (names separated by ";") hold `values` (one value, or a
    // list with one value per field). CaseInsensitive and PartialKey (prefix) apply to text
    // fields. A null value matches a null field. Returns false and stays put when none matches.
    bool Locate(const QString &keyFields, const QVariant &values, LocateOptions options = {});
    // The value of `resultFields` (one value, or a list for several names) in the first row that
    // matches exactly, without moving the cursor; null when none matches.
    QVariant Lookup(const QString &keyFields, const QVariant &values,
                    const QString &resultFields) const;

    // --- editing
    DataSetState State() const { return m_state; }
    bool Modified() const { return m_modified; }
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Posts a modified buffer, cancels an untouched one.
    void CheckBrowseMode();

    // --- filter and ordering
    QString Filter() const { return m_filter; }
    void setFilter(const QString &filter);
    bool Filtered() const { return m_filtered; }
    // Whether reading applies the filter: Filtered, with a filter text that is not blank.
    bool filtering() const { return m_filtered && !m_filter.trimmed().isEmpty(); }
    void setFiltered(bool filtered);
    // "Nombre", "Nombre:A;Fecha:D": fields in order, each ascending (A, the default) or
    // descending (D); N ignores case. Names are checked against the fields when rows are read.
    QString IndexFieldNames() const { return m_indexFieldNames; }
    void setIndexFieldNames(const QString &names);

    // --- controls
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // --- row access for models and widgets (no cursor move; row is 0-based)
    int rowCount() const { return int(m_rows.size()); }
    int currentRow() const { return m_current; }
    // The value as Field::Value gives it; the current row in edit state reads the edit buffer.
    QVariant valueAt(int row, int fieldIndex) const;
    QString textAt(int row, int fieldIndex) const;

    // --- component properties
    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    QString TagString() const { return m_tagString; }
    void setTagString(const QString &text) { m_tagString = text; }
    QObject *TagObject() const { return m_tagObject; }
    void setTagObject(QObject *object) { m_tagObject = object; }

signals:
    void beforeOpen(tarvelo::dataset::DataSet *dataSet);
    void afterOpen(tarvelo::dataset::DataSet *dataSet);
    void beforeClose(tarvelo::dataset::DataSet *dataSet);
    void afterClose(tarvelo::dataset::DataSet *dataSet);
    void beforeEdit(tarvelo::dataset::DataSet *dataSet);
    void afterEdit(tarvelo::dataset::DataSet *dataSet);
    void beforeInsert(tarvelo::dataset::DataSet *dataSet);
    void afterInsert(tarvelo::dataset::DataSet *dataSet);
    void newRecord(tarvelo::dataset::DataSet *dataSet);
    void beforePost(tarvelo::dataset::DataSet *dataSet);
    void afterPost(tarvelo::dataset::DataSet *dataSet);
    void beforeCancel(tarvelo::dataset::DataSet *dataSet);
    void afterCancel(tarvelo::dataset::DataSet *dataSet);
    void beforeDelete(tarvelo::dataset::DataSet *dataSet);
    void afterDelete(tarvelo::dataset::DataSet *dataSet);
    void beforeScroll(tarvelo::dataset::DataSet *dataSet);
    void afterScroll(tarvelo::dataset::DataSet *dataSet);
    void afterRefresh(tarvelo::dataset::DataSet *dataSet);

    void recordChanged(tarvelo::dataset::Field *field);
    void dataSetChanged();
    void scrolled();
    void stateChanged();
    void dataChanged(tarvelo::dataset::Field *field);

protected:
    using Row = QVariantList;

    // What a subclass reads: the field definitions and every row (filtered and ordered as
    // Filter/Filtered/IndexFieldNames say). A row holds one value per definition, in the
    // canonical form of its kind, followed by `hiddenValues` values of the subclass's own (a row
    // id, say) that fields do not show and the base keeps with the row.
    struct Loaded {
        FieldDefs defs;
        QList<Row> rows;
        int hiddenValues = 0;
    };
    // Reads the rows. Throws on failure; the data set then stays as it was.
    virtual Loaded load() = 0;
    // Write hooks, called by Post and Delete before the buffer changes; throwing leaves the data
    // set in its state with its buffer. `row` may be completed (an auto-increment value, a
    // hidden row id). The defaults write nothing: an in-memory data set.
    virtual void writeInsert(Row &row);
    virtual void writeUpdate(const Row &before, Row &after);
    virtual void writeDelete(const Row &row);
    // Fields that identify a row, for Refresh to find the current row again (empty: by position).
    virtual QStringList keyFieldNames() const;
    // Called when Filter, Filtered or IndexFieldNames changed; the default reads the rows again
    // when the data set is open.
    virtual void filterOrOrderChanged();

    // For subclasses: the position of the field named `name` (without regard to case), -1 when
    // there is none.
    int fieldIndex(const QString &name) const;
    const QList<Row> &rows() const { return m_rows; }
    int hiddenValues() const { return m_hiddenValues; }
    const Row &rowAt(int row) const { return m_rows.at(row); }

private:
    friend class Field;

    void scriptSetActive(bool active);
    void scriptSetRecNo(int recNo);
    void scriptSetFilter(const QString &filter);
    void scriptSetFiltered(bool filtered);
    void scriptSetIndexFieldNames(const QString &names);

    struct LocateIndex {
        int field = -1;
        bool folded = false;
        bool valid = false;
        QHash<QString, int> first;
    };

    void requireActive(const char *operation) const;
    void requireBrowse(const char *operation);
    void applyDefs(const FieldDefs &defs);
    void retireFields();
    void replaceRows(Loaded loaded);
    static void releaseElsewhere(QList<Row> rows);
    void setState(DataSetState state);
    void moveTo(int row, bool bof, bool eof);
    void startNewRow(bool append);
    void commitPosted(Row row);

    QVariant canonicalValue(int fieldIndex) const;
    void setFieldValue(Field *field, const QVariant &canonical);

    QList<int> fieldIndexes(const QString &names) const;
    QVariantList searchValues(const QList<int> &indexes, const QVariant &values) const;
    int findRow(const QList<int> &indexes, const QVariantList &values, LocateOptions options);
    int scanForRow(const QList<int> &indexes, const QVariantList &values, LocateOptions options) const;
    bool rowMatches(const Row &row, const QList<int> &indexes, const QVariantList &values,
                    LocateOptions options) const;
    QString locateKey(int fieldIndex, const QVariant &canonical, bool folded) const;
    void invalidateLocateIndex() { m_locateIndex.valid = false; }

    void notifyRecordChanged(Field *field);
    void notifyDataSetChanged();
    void notifyScrolled();
    void notifyStateChanged();

    QList<Field *> m_fields;
    QList<Field *> m_retiredFields;
    QList<Row> m_rows;
    int m_hiddenValues = 0;
    int m_current = -1;
    bool m_bof = true;
    bool m_eof = true;
    DataSetState m_state = DataSetState::Inactive;
    Row m_editRow;
    int m_insertAt = -1;      // where a posted insert goes
    int m_cursorBeforeInsert = -1;
    bool m_modified = false;
    bool m_inNewRecord = false;

    QString m_filter;
    bool m_filtered = false;
    QString m_indexFieldNames;

    int m_disableCount = 0;
    DataSetState m_stateAtDisable = DataSetState::Inactive;

    LocateIndex m_locateIndex;

    int m_tag = 0;
    QString m_tagString;
    QPointer<QObject> m_tagObject;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DataSet::LocateOptions)

} // namespace tarvelo::dataset
