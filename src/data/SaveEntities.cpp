// The save of one record to the cloud. An insert creates the entity; an update or a soft delete
// works on the version of the entity that is stored now, never on a copy another machine may
// have replaced since: one account is used from several machines, and a whole stale row sent
// back would undo their edits without a word.

#include "TDataModuleMain.h"

#include "EntityMapping.h"
#include "SaveRefusal.h"

#include "platform/cloud/TableClient.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/net/NetworkWait.h"
#include "platform/ui/Dialogs.h"

#include <QHash>

using tarvelo::cloud::CloudColumn;
using tarvelo::cloud::CloudRow;
using tarvelo::cloud::TableClient;
using tarvelo::dataset::DataSet;
using tarvelo::dataset::Field;
namespace entitymapping = tarvelo::data::entitymapping;

namespace {

const QString kTimestamp = QStringLiteral("Timestamp");
const QString kPartitionKey = QStringLiteral("PartitionKey");
const QString kRowKey = QStringLiteral("RowKey");
const QString kConflictTitle = QStringLiteral("Cambios en otro equipo");
// Longer values are cut in the questions: the user needs to recognise them, not read them whole.
constexpr qsizetype kShownValueCharacters = 80;

bool isEditing(const DataSet &dataSet)
{
    return dataSet.State() == DataSet::DataSetState::Edit || dataSet.State() == DataSet::DataSetState::Insert;
}

bool isKey(const QString &name)
{
    return name == kPartitionKey || name == kRowKey;
}

// The entity as read, ready to be written back: the service sets Timestamp itself.
CloudRow withoutTimestamp(CloudRow row)
{
    row.deleteColumn(kTimestamp);
    return row;
}

// The cloud entity as this record's fields hold it after a pull, so that its values compare
// with the record's own by the same text a save writes (a pulled "3.0" and a local 3 are one
// value; a Boolean true and the field's "True" too).
class CloudAsLocal {
public:
    CloudAsLocal(const DataSet &record, const CloudRow &entity)
    {
        m_fields.copyFieldDefinitions(record);
        m_fields.CreateDataSet();
        m_fields.Append();
        for (const CloudColumn &column : entity.columns()) {
            Field *field = m_fields.FindField(column.name);
            if (!field || column.name == kTimestamp)
                continue;
            m_propertyOf.insert(field->FieldName(), column.name);
            const bool readOnly = field->ReadOnly();
            field->setReadOnly(false);
            try {
                entitymapping::applyColumn(*field, column);
            } catch (const std::exception &) {
                field->Clear(); // as the pull leaves a value the column cannot hold
            }
            field->setReadOnly(readOnly);
        }
    }
    ~CloudAsLocal() { m_fields.Cancel(); }

    // The entity's property for the record's field `name`; empty when it has none.
    QString propertyOf(const QString &name) const { return m_propertyOf.value(name); }
    const Field &field(const QString &name) const { return *m_fields.FindField(name); }
    QString text(const QString &name) const { return entitymapping::columnFromField(field(name)).value; }

private:
    tarvelo::dataset::ClientDataSet m_fields;
    QHash<QString, QString> m_propertyOf;
};

QString shownValue(const Field &field)
{
    if (field.IsNull() || field.AsString().isEmpty())
        return QStringLiteral("(vacío)");
    if (field.kind() == tarvelo::dataset::FieldKind::Blob)
        return QStringLiteral("(%1 bytes)").arg(field.AsBytes().size());
    QString text = field.AsString().simplified();
    if (text.size() > kShownValueCharacters)
        text = text.left(kShownValueCharacters - 1) + QStringLiteral("…");
    return text;
}

struct Conflict {
    QString field;  // the record's field name
    CloudColumn mine;
    QString theirs; // the cloud's value, as the field holds it
};

// Asks which side wins the fields changed here and in the cloud to different values: true to
// keep the user's, false to take the cloud's, nullopt when the question was closed.
std::optional<bool> askKeepMine(const DataSet &record, const CloudAsLocal &cloud, const QList<Conflict> &conflicts)
{
    QStringList lines;
    for (const Conflict &conflict : conflicts) {
        const Field &field = *record.FindField(conflict.field);
        lines << QStringLiteral("%1: su valor «%2» / el otro equipo «%3»")
                     .arg(field.DisplayLabel(), shownValue(field), shownValue(cloud.field(conflict.field)));
    }
    const QString text = QStringLiteral("Otro equipo ha guardado cambios en este registro mientras usted lo "
                                        "editaba, y estos campos tienen ahora otro valor:\n\n%1\n\n"
                                        "¿Qué valores desea guardar? Los demás cambios de los dos equipos se "
                                        "conservan.")
                             .arg(lines.join(u'\n'));
    const int chosen = tarvelo::ui::dialogs().choose(
        tarvelo::ui::MessageKind::Warning, kConflictTitle, text,
        {QStringLiteral("Conservar los míos"), QStringLiteral("Tomar los del otro equipo")});
    if (chosen < 0)
        return std::nullopt;
    return chosen == 0;
}

// The record is as the user saw it: nothing of it is edited for a delete.
bool confirmDeleteChanged(const DataSet &record, const CloudAsLocal &cloud, const QStringList &changed)
{
    QStringList lines;
    for (const QString &name : changed) {
        const Field &field = *record.FindField(name);
        lines << QStringLiteral("%1: antes «%2» / ahora «%3»")
                     .arg(field.DisplayLabel(), shownValue(field), shownValue(cloud.field(name)));
    }
    const QString text = QStringLiteral("Otro equipo ha cambiado este registro desde que se mostró:\n\n%1\n\n"
                                        "¿Desea eliminarlo de todos modos?")
                             .arg(lines.join(u'\n'));
    return tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Confirmation, text,
                                          tarvelo::ui::Buttons(tarvelo::ui::Button::Yes) | tarvelo::ui::Button::No,
                                          kConflictTitle)
           == tarvelo::ui::ModalResult::Yes;
}

// Puts the named fields' cloud values into the record, so that it shows what was saved.
void takeFromCloud(DataSet &record, const CloudAsLocal &cloud, const QStringList &names)
{
    if (names.isEmpty())
        return;
    const bool posted = !isEditing(record);
    record.DisableControls();
    try {
        if (posted)
            record.Edit();
        for (const QString &name : names) {
            Field *field = record.FindField(name);
            const bool readOnly = field->ReadOnly();
            field->setReadOnly(false);
            field->setValue(cloud.field(name).Value());
            field->setReadOnly(readOnly);
        }
        if (posted)
            record.Post();
    } catch (...) {
        record.EnableControls();
        throw;
    }
    record.EnableControls();
}

bool isFlaggedDeleted(const CloudRow &entity)
{
    return entity.value(QStringLiteral("Deleted")) == QLatin1String("true");
}

const QString kDeletedElsewhere = QStringLiteral("otro equipo ha eliminado el registro");
const QString kStillChanging = QStringLiteral("otro equipo cambió el registro varias veces mientras se guardaba; "
                                              "inténtelo de nuevo");
const QString kDeclined = QStringLiteral("el registro cambió en otro equipo y no se guardó");

} // namespace

CloudRow TDataModuleMain::saveBaseOf(const DataSet &D)
{
    CloudRow row;
    for (const Field *field : D.fields()) {
        if (field->FieldName() == kTimestamp)
            continue;
        const CloudColumn column = entitymapping::columnFromField(*field);
        row.setColumn(column.name, column.value, column.type);
    }
    return row;
}

bool TDataModuleMain::SaveEntities(DataSet *D, const QString &sTable, const QString &sOperation,
                                   const std::optional<CloudRow> &base)
{
    m_lastSaveDeclined = false;
    m_lastSaveRefusal.clear();
    if (m_readOnlyAccount)
        return false;
    const tarvelo::net::BusyStep step(QStringLiteral("Guardando en la nube…"));
    for (Field *field : D->fields()) {
        if (field->FieldName() == kPartitionKey && field->AsString().isEmpty())
            field->setAsString(sPartitionKey);
        else if (field->FieldName() == kRowKey && field->AsString().isEmpty())
            field->setAsString(GenRowOrderedDesc());
    }
    const CloudRow mine = saveBaseOf(*D);

    TableClient client(AzureConnectionInfo->account);
    const QString operation = sOperation.toUpper();
    bool saved = false;
    if (operation == QLatin1String("INSERT")) {
        saved = client.insertEntity(sTable, mine);
        if (!saved)
            m_lastSaveRefusal = tarvelo::data::describeSaveRefusal(client.lastError(), mine);
    } else if (operation == QLatin1String("UPDATE")) {
        const std::optional<CloudRow> started = base ? base : isEditing(*D) ? storedRowOf(sTable, *D) : std::nullopt;
        saved = updateMerged(client, *D, sTable, mine, started);
    } else if (operation == QLatin1String("DELETE")) {
        // Nothing of a record is edited for its delete: the stored row is what the user saw.
        saved = deleteCurrent(client, *D, sTable, mine, base ? base : storedRowOf(sTable, *D));
    }
    return saved;
}

QString TDataModuleMain::lastSaveRefusal() const
{
    return m_lastSaveRefusal;
}

void TDataModuleMain::tellLastSaveRefusal(const QString &failed) const
{
    if (m_lastSaveDeclined)
        return; // the user has just answered the question about the other machine's changes
    const QString text = m_lastSaveRefusal.isEmpty()
        ? QStringLiteral("No se pudo %1 en la nube.").arg(failed)
        : QStringLiteral("No se pudo %1: %2.").arg(failed, m_lastSaveRefusal);
    tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Error, text, tarvelo::ui::Button::Ok);
}

// The row the local table sTable holds under D's row key; nullopt when there is none.
std::optional<CloudRow> TDataModuleMain::storedRowOf(const QString &sTable, const DataSet &D) const
{
    const Field *rowKey = D.FindField(kRowKey);
    if (!rowKey || rowKey->AsString().isEmpty())
        return std::nullopt;
    try {
        tarvelo::dataset::Query stored(FDConnectionLocal);
        stored.setSQL(QStringLiteral("SELECT * FROM ") + tarvelo::dataset::Database::quoteIdentifier(sTable)
                      + QStringLiteral(" WHERE RowKey = :RowKey"));
        stored.setParam(kRowKey, rowKey->AsString());
        stored.Open();
        if (stored.IsEmpty())
            return std::nullopt;
        return saveBaseOf(stored);
    } catch (const std::exception &) {
        return std::nullopt; // no such local table: the record is all the user's
    }
}

// Three ways, field by field: a field the user left as it was (mine = base) takes the cloud's
// value; one they changed takes theirs, unless the cloud changed it too to something else.
// Properties the record does not know (a field another machine added) stay as stored.
bool TDataModuleMain::updateMerged(TableClient &client, DataSet &D, const QString &sTable, const CloudRow &mine,
                                   const std::optional<CloudRow> &base)
{
    // The user's answer for a field holds while the cloud keeps the value it was given for.
    struct Answer {
        QString theirs;
        bool keepMine;
    };
    QHash<QString, Answer> answers;
    for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
        const auto current = client.readEntity(sTable, mine.value(kPartitionKey), mine.value(kRowKey));
        if (!current) {
            m_lastSaveRefusal = tarvelo::data::describeSaveRefusal(client.lastError(), mine);
            return false;
        }
        if (isFlaggedDeleted(current->row)) {
            // Written back, the edit would bring the record back to life without anyone asking.
            m_lastSaveRefusal = kDeletedElsewhere;
            return false;
        }
        const CloudAsLocal cloud(D, current->row);
        CloudRow merged = withoutTimestamp(current->row);
        QStringList fromCloud;
        QList<Conflict> conflicts;
        for (const CloudColumn &column : mine.columns()) {
            const QString property = cloud.propertyOf(column.name);
            if (isKey(column.name))
                continue;
            if (property.isEmpty()) {
                merged.setColumn(column.name, column.value, column.type);
                continue;
            }
            const QString theirs = cloud.text(column.name);
            const CloudColumn *started = base ? base->column(column.name) : nullptr;
            const QString before = started ? started->value : theirs;
            if (column.value == before) {
                if (theirs != column.value)
                    fromCloud << column.name;
            } else if (theirs == before || theirs == column.value) {
                merged.setColumn(property, column.value, column.type);
            } else {
                conflicts.append({column.name, column, theirs});
            }
        }

        bool asked = false;
        for (const Conflict &conflict : conflicts) {
            const auto answer = answers.constFind(conflict.field);
            if (answer == answers.cend() || answer->theirs != conflict.theirs)
                asked = true;
        }
        if (asked) {
            const std::optional<bool> keepMine = askKeepMine(D, cloud, conflicts);
            if (!keepMine) {
                m_lastSaveDeclined = true;
                m_lastSaveRefusal = kDeclined;
                return false;
            }
            for (const Conflict &conflict : conflicts)
                answers.insert(conflict.field, {conflict.theirs, *keepMine});
        }
        for (const Conflict &conflict : conflicts) {
            if (answers.value(conflict.field).keepMine)
                merged.setColumn(cloud.propertyOf(conflict.field), conflict.mine.value, conflict.mine.type);
            else
                fromCloud << conflict.field;
        }

        switch (client.updateEntity(sTable, merged, current->etag)) {
        case TableClient::WriteOutcome::Written:
            takeFromCloud(D, cloud, fromCloud);
            return true;
        case TableClient::WriteOutcome::Stale:
            continue; // written elsewhere since it was read: merge with that version
        case TableClient::WriteOutcome::Failed:
            m_lastSaveRefusal = tarvelo::data::describeSaveRefusal(client.lastError(), merged);
            return false;
        }
    }
    m_lastSaveRefusal = kStillChanging;
    return false;
}

// A soft delete flags the version stored now, with its values; when they differ from those
// the user saw, the user is asked first.
bool TDataModuleMain::deleteCurrent(TableClient &client, const DataSet &D, const QString &sTable, const CloudRow &mine,
                                    const std::optional<CloudRow> &base)
{
    QStringList confirmedTexts;
    for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
        const auto current = client.readEntity(sTable, mine.value(kPartitionKey), mine.value(kRowKey));
        if (!current) {
            m_lastSaveRefusal = tarvelo::data::describeSaveRefusal(client.lastError(), mine);
            return false;
        }
        const CloudAsLocal cloud(D, current->row);
        QStringList changed;
        QStringList texts;
        if (base) {
            for (const CloudColumn &column : base->columns()) {
                if (isKey(column.name) || cloud.propertyOf(column.name).isEmpty())
                    continue;
                const QString theirs = cloud.text(column.name);
                if (theirs != column.value) {
                    changed << column.name;
                    texts << column.name + u'=' + theirs;
                }
            }
        }
        if (!changed.isEmpty() && texts != confirmedTexts) {
            if (!confirmDeleteChanged(D, cloud, changed)) {
                m_lastSaveDeclined = true;
                m_lastSaveRefusal = kDeclined;
                return false;
            }
            confirmedTexts = texts;
        }

        CloudRow flagged = withoutTimestamp(current->row);
        flagged.setColumn(QStringLiteral("Deleted"), QStringLiteral("true"),
                          QString::fromLatin1(entitymapping::kBooleanType));
        switch (client.updateEntity(sTable, flagged, current->etag)) {
        case TableClient::WriteOutcome::Written:
            return true;
        case TableClient::WriteOutcome::Stale:
            continue;
        case TableClient::WriteOutcome::Failed:
            m_lastSaveRefusal = tarvelo::data::describeSaveRefusal(client.lastError(), flagged);
            return false;
        }
    }
    m_lastSaveRefusal = kStillChanging;
    return false;
}
