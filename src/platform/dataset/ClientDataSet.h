#pragma once

#include "platform/dataset/DataPacket.h"
#include "platform/dataset/DataSet.h"

#include <QPointer>

#include <memory>

namespace tarvelo::dataset {

class Database;
class DataSource;

// The client data set ("TClientDataSet"): rows held in memory only, filled from an XML data packet
// (DataPacket.h) or created empty from field definitions, with a change log. It is a DataSet:
// same states, events, cursor, Locate, filter and ordering, field kinds and scripting names.
//
// Data: a client data set has data once CreateDataSet or a packet load gave it some. Open without
// data throws DataSetError ("Missing data provider or data packet"). Close drops the rows and the
// change log, as the platform does, and keeps the field definitions and parameters; open it
// again with CreateDataSet or a packet.
//
// Definitions: set them while closed (setFieldDefinitions, addFieldDefinition,
// copyFieldDefinitions), then CreateDataSet. A packet load replaces them with the packet's.
//
// Change log (while LogChanges, the default): posts and deletes are recorded per row as inserted,
// modified (with the original values) or deleted; ChangeCount counts the changed rows;
// MergeChangeLog makes the current rows the unchanged data, CancelUpdates goes back to it. The
// packet carries the log in RowState attributes, so a save and load keeps it.
//
// Filter and ordering: as in the SQL data sets, Filtered with a Filter text is one SQL
// expression over the fields and IndexFieldNames orders ("Nombre:D", text as people read it);
// both are evaluated by a private in-memory SQLite database over a copy of the rows, so they
// behave exactly as they do on the local tables. Without them the rows keep the order they were
// loaded, inserted (Insert before the current row, Append at the end) and saved in.
//
// Parameters: the packet's PARAMS (attributes and PARAM tags) and the PARAM tags of each FIELD are
// kept and written back. GetOptionalParam reads them by name.
//
// Master source: a data source whose data set holds the record a nested table is stored in;
// masterField names a field of it. Only kept here: loading and storing are the caller's.
class ClientDataSet : public DataSet {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TClientDataSet")
    Q_PROPERTY(QString XMLData READ XMLData WRITE scriptSetXMLData)
    Q_PROPERTY(int ChangeCount READ ChangeCount)
    Q_PROPERTY(bool LogChanges READ LogChanges WRITE setLogChanges)
    Q_PROPERTY(QObject *MasterSource READ masterSourceObject)

public:
    explicit ClientDataSet(QObject *owner = nullptr);
    ~ClientDataSet() override;

    // --- definitions (DataSetError when the data set is open)
    const FieldDefs &fieldDefinitions() const { return m_defs; }
    void setFieldDefinitions(const FieldDefs &defs);
    void addFieldDefinition(const QString &name, FieldKind kind, int size = 0, bool required = false);
    // The definitions of `source`'s fields, with the class names they report there; the local
    // database's own auto-increment class becomes the plain one (an in-memory data set has no
    // driver of its own). `source` must have fields (be open, for the SQL data sets).
    void copyFieldDefinitions(const DataSet &source);

    // Opens with the definitions and no rows (closing first when open). DataSetError when there
    // are no definitions or two share a name.
    void CreateDataSet();
    // Removes every row and the change log; the data set stays open. Cancels a pending edit.
    void EmptyDataSet();

    // --- the XML data packet
    // Loads packet text: definitions, parameters, rows and change log. A bad packet throws
    // DataPacketError and leaves the data set as it was.
    void setXMLData(const QString &packet);
    void LoadFromXML(const QString &packet) { setXMLData(packet); }
    // The packet of the posted rows (a pending edit is not in it), with the change log; empty
    // text while the data set has no data.
    QString XMLData() const;
    // Files of packet text (UTF-8); SaveToFile writes atomically. DataSetError on failure.
    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName) const;

    // --- change log
    int ChangeCount() const;
    bool LogChanges() const { return m_logChanges; }
    void setLogChanges(bool log) { m_logChanges = log; }
    // Posts or cancels a pending edit first (CheckBrowseMode).
    void MergeChangeLog();
    // Back to the rows as last merged or loaded; a pending edit is cancelled.
    void CancelUpdates();

    // --- parameters
    // The value of the packet parameter `name` (attribute or PARAM tag, without regard to case);
    // failing that, of a PARAM tag of that name under any FIELD. Empty text when there is none.
    QString GetOptionalParam(const QString &name) const;
    // Sets a packet parameter: replaces one of that name, or adds a PARAM tag.
    void SetOptionalParam(const QString &name, const QString &value);
    const QList<PacketParam> &packetParams() const { return m_params; }
    // The PARAM tags of the field named `fieldName` (empty for an unknown field).
    QList<PacketParam> fieldParams(const QString &fieldName) const;

    // --- master source
    DataSource *MasterSource() const { return m_masterSource; }
    void setMasterSource(DataSource *source) { m_masterSource = source; }
    // The field `name` of the master source's data set; nullptr without a master source, without
    // a data set behind it, or when it has no such field.
    Field *masterField(const QString &name) const;

protected:
    Loaded load() override;
    void writeInsert(Row &row) override;
    void writeUpdate(const Row &before, Row &after) override;
    void writeDelete(const Row &row) override;

private:
    enum class Change { None, Inserted, Modified, Deleted };
    struct Record {
        qint64 id = 0;
        QVariantList values;   // one per definition
        QVariantList original; // Modified and Deleted: the values before the change
        Change change = Change::None;
    };

    void requireClosed(const char *operation) const;
    void checkDefinitions(const FieldDefs &defs) const;
    void reopenWith(QList<PacketField> fields, QList<PacketParam> params, QList<Record> records);
    qsizetype recordIndex(qint64 id) const;
    static qint64 idOf(const Row &row);
    QList<int> filteredOrder();
    Database &scratchDatabase();
    void placeInserted();
    void dropData();
    DataPacket packet() const;
    void scriptSetXMLData(const QString &packet);
    QObject *masterSourceObject() const;

    FieldDefs m_defs;
    QList<PacketField> m_packetFields; // aligned with m_defs
    QList<PacketParam> m_params;
    QList<Record> m_records;           // in storage order, deleted ones included
    bool m_hasData = false;
    bool m_logChanges = true;
    bool m_rowsFollowStorage = true;   // the last load showed every live record in storage order
    qint64 m_nextId = 1;
    qint64 m_insertedId = 0;           // the record of the insert being posted
    QPointer<DataSource> m_masterSource;
    std::unique_ptr<Database> m_scratch;
};

} // namespace tarvelo::dataset
