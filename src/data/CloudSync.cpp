// The cloud table client and entity mapping: row keys, the incremental pull of one table, the
// save of one record, the copy of a table between partitions and small helpers.

#include "TDataModuleMain.h"

#include "EntityMapping.h"
#include "PullWatermarks.h"

#include "platform/cloud/SharedKey.h"
#include "platform/cloud/QueryPager.h"
#include "platform/cloud/TableClient.h"
#include "platform/component/Deferred.h"
#include "platform/component/Ownership.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Savepoint.h"
#include "platform/dataset/TableObject.h"
#include "platform/ui/Dialogs.h"
#include "platform/util/WallClock.h"

#include <QDateTime>
#include <QHash>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QUuid>

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

using tarvelo::cloud::CloudColumn;
using tarvelo::cloud::CloudRow;
using tarvelo::cloud::CloudRowList;
using tarvelo::cloud::QueryPage;
using tarvelo::cloud::QueryPager;
using tarvelo::cloud::TableClient;
using tarvelo::cloud::quoteODataValue;
using tarvelo::dataset::Database;
using tarvelo::dataset::DataSet;
using tarvelo::dataset::Field;
using tarvelo::dataset::Savepoint;
using tarvelo::dataset::TableObject;
namespace entitymapping = tarvelo::data::entitymapping;

namespace {

Q_LOGGING_CATEGORY(syncLog, "tarvelo.sync")

constexpr int kPageSize = 1000;

bool isEditing(const DataSet &dataSet)
{
    return dataSet.State() == DataSet::DataSetState::Edit || dataSet.State() == DataSet::DataSetState::Insert;
}

QString partitionFilter(const QString &partitionKey)
{
    return QStringLiteral("PartitionKey eq '") + quoteODataValue(partitionKey) + u'\'';
}

// The partition's entities from the watermark `since` on (all of them when it is empty).
QString pullFilter(const QString &partitionKey, const QString &since)
{
    QString filter = partitionFilter(partitionKey);
    // Entities at the watermark itself come again; applying one twice leaves it as it is.
    if (!since.isEmpty())
        filter += QStringLiteral(" and Timestamp ge datetime'") + quoteODataValue(since) + u'\'';
    return filter;
}

// The local fields by name without regard to case, looked up once per pull instead of once per
// property.
class FieldsByName {
public:
    explicit FieldsByName(const DataSet &dataSet)
    {
        for (Field *field : dataSet.fields()) {
            const QString key = field->FieldName().toCaseFolded();
            if (!m_folded.contains(key))
                m_folded.insert(key, field);
        }
        // A name written as the column is spelled is the usual case; it needs no case folding.
        for (auto it = m_folded.cbegin(); it != m_folded.cend(); ++it)
            m_exact.insert(it.value()->FieldName(), it.value());
    }
    Field *find(const QString &name) const
    {
        if (Field *field = m_exact.value(name))
            return field;
        return m_folded.value(name.toCaseFolded());
    }

private:
    QHash<QString, Field *> m_exact;
    QHash<QString, Field *> m_folded;
};

// The problem is logged once, when the entity arrives: a later pull brings it again only when it
// has changed.
void logUnreadableValue(const TableObject &table, const CloudRow &entity, const CloudColumn &column,
                        const QString &reason)
{
    qCWarning(syncLog).noquote() << QStringLiteral("Tabla %1, entidad %2/%3: el valor de %4 (%5) no cabe en la "
                                                   "columna local y se guarda vacío: %6")
                                        .arg(table.TableName(), entity.columns().value(0).value,
                                             entity.columns().value(1).value, column.name,
                                             column.type.isEmpty() ? QStringLiteral("texto") : column.type, reason);
}

// Puts one property into its field. A value the local column cannot hold (text in a number or
// date column, a Boolean in a date column, a number that is no finite number) leaves the column
// empty rather than keep the entity, and every entity after it, from ever arriving.
void applyProperty(const TableObject &table, Field &field, const CloudRow &entity, const CloudColumn &column)
{
    try {
        if (column.name == QLatin1String("Timestamp"))
            field.setAsString(entitymapping::lengthenTimestamp(column.value));
        else
            entitymapping::applyColumn(field, column);
    } catch (const tarvelo::dataset::DataSetError &error) {
        field.Clear();
        logUnreadableValue(table, entity, column, error.message());
    }
}

// Applies one pulled entity to `table` as one step of the local database: inside a savepoint,
// so that a failure half way leaves nothing of it. Throws what the data set threw.
void applyEntity(Database &db, TableObject &table, const FieldsByName &fields, const CloudRow &entity)
{
    const QString rowKey = entity.columns().value(1).value;
    const QString rowKeyField = QStringLiteral("RowKey");
    Savepoint savepoint(db);
    try {
        if (table.Locate(rowKeyField, rowKey))
            table.Edit();
        else
            table.Append();
        for (const CloudColumn &column : entity.columns()) {
            if (column.name == QLatin1String("Deleted")) {
                if (column.value != QLatin1String("true"))
                    continue;
                // Cancel first: locating with a modified buffer would post it.
                table.Cancel();
                if (table.Locate(rowKeyField, rowKey))
                    table.Delete();
                savepoint.release();
                return;
            }
            if (Field *field = fields.find(column.name))
                applyProperty(table, *field, entity, column);
        }
        if (isEditing(table))
            table.Post();
        savepoint.release();
    } catch (...) {
        table.Cancel();
        throw;
    }
}

// Applies the entities of one page in order, each one atomic on its own (see applyEntity).
// They share one transaction: SQLite then journals only the pages the first entities touch and
// commits once, where a transaction per entity would copy and commit pages for every one. The
// entities applied before one that fails are kept: its own savepoint undoes it alone, and the
// page's is released before the failure goes on. The page holds the database (and so every
// other thread's statement) for as long as it is applied, never while the service answers.
void applyPage(Database &db, TableObject &table, const FieldsByName &fields, const CloudRowList &rows,
               std::atomic<int> &applied)
{
    Savepoint page(db);
    try {
        for (int i = 0; i < rows.size(); ++i) {
            table.setTag(i);
            ++applied;
            applyEntity(db, table, fields, rows.at(i));
        }
    } catch (...) {
        page.release();
        throw;
    }
    page.release();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Row keys

QString TDataModuleMain::GenRowOrderedDesc() const
{
    return GenRowOrderedDesc(tarvelo::util::wallClockNow());
}

QString TDataModuleMain::GenRowOrderedDesc(const QDateTime &now)
{
    return entitymapping::rowKeyFor(now, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

// ---------------------------------------------------------------------------------------------
// The incremental pull

struct TDataModuleMain::PullOutcome {
    bool complete = false;
    QDateTime serviceStart; // the service's clock when it answered the first page
    int refusedStatus = 0;  // the status of a page the service refused
};

void TDataModuleMain::setPullPageObserver(PullPageObserver observer)
{
    m_pullPageObserver = std::move(observer);
}

void TDataModuleMain::QueryEntities(const QString &TableName, TableObject *TableList)
{
    using tarvelo::component::isMainThread;
    using tarvelo::component::runOnMainThreadAndWait;
    namespace watermarks = tarvelo::data::pullwatermarks;

    TableObject *target = TableList ? TableList : tarvelo::component::findComponent<TableObject>(this, TableName);
    if (!target)
        throw tarvelo::dataset::DataSetError(QStringLiteral("No hay tabla local %1").arg(TableName));

    const QString since = watermarks::startOf(*FDConnectionLocal, TableName);
    sTableSync = TableName;
    nRowsSync = 0;

    // A worker never touches the rows of a main-thread table object: it writes through a copy of
    // its own and the main thread reads the table again at the end. A filtered table object goes
    // the same way, since it cannot find the rows its filter hides and would insert them again.
    const bool onWorker = !isMainThread();
    const bool throughCopy = onWorker || (target->Filtered() && !target->Filter().trimmed().isEmpty());
    PullOutcome outcome;
    tarvelo::ui::FailureText failure;
    try {
        if (throughCopy) {
            std::unique_ptr<TableObject> copy = target->cloneForWorker();
            copy->Open();
            outcome = pullPages(TableName, since, copy.get());
        } else {
            // The local table may hold rows this object has not read (a list's query writes its
            // saves there): the entity of such a row is written by key, not refused as a
            // duplicate that would end the pull.
            const bool upsert = target->upsertPosts();
            target->setUpsertPosts(true);
            const auto restore = qScopeGuard([target, upsert] { target->setUpsertPosts(upsert); });
            outcome = pullPages(TableName, since, target);
        }
        // Only a complete pull moves the watermark: after one that stopped half way, the next
        // starts where this one did and brings what it missed.
        if (outcome.complete)
            watermarks::recordCompletePull(*FDConnectionLocal, TableName, outcome.serviceStart,
                                           m_pullOverlapSeconds);
    } catch (const std::exception &error) {
        // An unreachable service, an unreadable answer or a local write that failed ends the
        // pull of this table; the user learns of it at the end of the login, or from the list
        // whose "Refrescar" it was.
        outcome.complete = false;
        failure = tarvelo::ui::failureText(error);
    } catch (...) {
        outcome.complete = false;
    }
    if (!outcome.complete && failure.text.isEmpty())
        failure.text = outcome.refusedStatus
            ? QStringLiteral("El servicio en la nube rechazó la consulta (respondió %1).").arg(outcome.refusedStatus)
            : QStringLiteral("La nube no entregó todos los datos.");
    notePullOutcome(TableName, outcome.complete, failure);

    const bool refresh = throughCopy || !outcome.complete;
    try {
        runOnMainThreadAndWait([target, refresh] {
            target->setTag(-1);
            if (refresh && target->State() == DataSet::DataSetState::Browse)
                target->Refresh();
        });
    } catch (...) {
        // The rows are in the local database; the table object shows them at its next refresh.
    }
}

// Pages through the account's entities of TableName from the watermark `since` on and applies
// each to `table`, in order, while the next page is already being fetched. Incomplete when the
// service refused a page; throws on any other failure, after the pages before it have been
// applied.
TDataModuleMain::PullOutcome TDataModuleMain::pullPages(const QString &TableName, const QString &since,
                                                        TableObject *table)
{
    PullOutcome outcome;
    Database &db = *table->database();
    const FieldsByName fields(*table);
    // Without the service's clock, this machine's stands in; the watermark's margin covers a
    // small difference between the two.
    const QDateTime localStart = QDateTime::currentDateTimeUtc();

    // Controls showing the table are told once at the end, not once per entity.
    table->DisableControls();
    struct ControlsGuard {
        TableObject *table;
        ~ControlsGuard() { table->EnableControls(); }
    } controlsGuard{table};

    QueryPager pages(pageFetcher(TableName, pullFilter(sPartitionKey, since)));
    std::optional<QueryPage> page = pages.next();
    if (page && page->status == 200) {
        outcome.serviceStart = page->serviceTime.isValid() ? page->serviceTime : localStart;
        // A watermark ahead of the service's clock (a backup from a machine whose clock ran
        // ahead, or one written by hand) would keep every entity out for good: it is dropped
        // and the table comes whole.
        if (!since.isEmpty() && tarvelo::data::pullwatermarks::isAhead(since, outcome.serviceStart)) {
            tarvelo::data::pullwatermarks::forget(*FDConnectionLocal, TableName);
            pages = QueryPager(pageFetcher(TableName, pullFilter(sPartitionKey, {})));
            page = pages.next();
        }
    }
    for (; page; page = pages.next()) {
        if (page->status != 200) {
            outcome.refusedStatus = page->status;
            return outcome;
        }
        applyPage(db, *table, fields, page->rows, nRowsSync);
        if (m_pullPageObserver)
            m_pullPageObserver(TableName, int(page->rows.size()));
    }
    outcome.complete = true;
    return outcome;
}

// The fetch of one page of TableName with the account settings of the moment the pull or copy
// began.
QueryPager::FetchPage TDataModuleMain::pageFetcher(const QString &TableName, const QString &filter) const
{
    return [account = AzureConnectionInfo->account, TableName, filter](const QString &nextPartitionKey,
                                                                       const QString &nextRowKey) {
        return TableClient(account).queryEntities(TableName, filter, nextPartitionKey, nextRowKey, kPageSize);
    };
}

void TDataModuleMain::notePullOutcome(const QString &TableName, bool complete,
                                      const tarvelo::ui::FailureText &failure)
{
    const std::scoped_lock lock(m_incompleteMutex);
    m_incompletePulls.removeAll(TableName);
    m_pullFailures.remove(TableName);
    if (!complete) {
        m_incompletePulls << TableName;
        m_pullFailures.insert(TableName, failure);
    }
}

void TDataModuleMain::forgetIncompletePulls()
{
    const std::scoped_lock lock(m_incompleteMutex);
    m_incompletePulls.clear();
    m_pullFailures.clear();
}

tarvelo::ui::FailureText TDataModuleMain::pullFailure(const QString &TableName) const
{
    const std::scoped_lock lock(m_incompleteMutex);
    return m_pullFailures.value(TableName);
}

QStringList TDataModuleMain::incompletePulls() const
{
    const std::scoped_lock lock(m_incompleteMutex);
    return m_incompletePulls;
}

void TDataModuleMain::setPullOverlapSeconds(int seconds)
{
    m_pullOverlapSeconds = seconds;
}

// ---------------------------------------------------------------------------------------------
// Copying a table between partitions

void TDataModuleMain::CopyDataFromPartitions(const QString &TableName, const QString &sFromPartition,
                                             const QString &sToPartition)
{
    tarvelo::component::runOnMainThreadAndWait([&] {
        nRowsSync = 0;
        sTableSync = TableName;
    });
    try {
        TableClient client(AzureConnectionInfo->account);
        QueryPager pages(pageFetcher(TableName, partitionFilter(sFromPartition)));
        while (std::optional<QueryPage> page = pages.next()) {
            for (CloudRow &row : page->rows) {
                const CloudColumn *partition = row.column(QStringLiteral("PartitionKey"));
                row.setColumn(QStringLiteral("PartitionKey"), sToPartition, partition ? partition->type : QString());
                client.insertEntity(TableName, row); // an entity already there is left as it is
                ++nRowsSync;
            }
        }
    } catch (const std::exception &) {
        // The copy ends silently; the account keeps what was copied so far.
    }
}

// ---------------------------------------------------------------------------------------------
// Helpers

QString TDataModuleMain::ListFieldByName(const CloudRowList &RowList, const QString &sFieldName)
{
    if (RowList.isEmpty())
        throw std::out_of_range("List index out of bounds (0)");
    QString result;
    const QString wanted = sFieldName.toUpper();
    for (const CloudColumn &column : RowList.first().columns())
        if (column.name.toUpper() == wanted)
            result = column.value;
    return result;
}

QString TDataModuleMain::GetBase64_HMAC_SHA256(const QString &AKey, const QString &AStr)
{
    if (!EVP_get_digestbyname("SHA256")) {
        tarvelo::ui::dialogs().showMessage(QStringLiteral("Unable to encode"));
        return QString();
    }
    return QString::fromLatin1(tarvelo::cloud::sharedKeySignature(AKey, AStr.toUtf8()));
}
