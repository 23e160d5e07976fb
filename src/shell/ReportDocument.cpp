#include "ReportDocument.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Statement.h"
#include "platform/widgets/DisplayFormat.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <kainjow/mustache.hpp>
#include <sqlite3.h>

#include <mutex>

using tarvelo::dataset::Database;
using tarvelo::dataset::DataSet;
using tarvelo::dataset::Field;
using tarvelo::dataset::FieldKind;
using tarvelo::dataset::Statement;
namespace mstch = kainjow::mustache;

namespace {

// What a report's SQL may do while it is prepared: read tables and call functions.
int readOnlyAuthorizer(void *, int action, const char *, const char *, const char *, const char *)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

// Holds the connection with the authorizer in place, and takes it away however the query ends.
class ReadOnlyGuard {
public:
    explicit ReadOnlyGuard(Database &database) : m_lock(database.mutex()), m_handle(database.handle())
    {
        sqlite3_set_authorizer(m_handle, readOnlyAuthorizer, nullptr);
    }
    ~ReadOnlyGuard() { sqlite3_set_authorizer(m_handle, nullptr, nullptr); }
    ReadOnlyGuard(const ReadOnlyGuard &) = delete;
    ReadOnlyGuard &operator=(const ReadOnlyGuard &) = delete;

private:
    std::scoped_lock<std::recursive_mutex> m_lock;
    sqlite3 *m_handle;
};

mstch::data textData(const QString &text)
{
    return mstch::data(text.toStdString());
}

// Null values and false are false in sections and show nothing.
mstch::data valueData(FieldKind kind, const QVariant &value, const QString &text)
{
    if (!value.isValid())
        return mstch::data(mstch::data::type::bool_false);
    if (kind == FieldKind::Boolean)
        return mstch::data(value.toBool() ? mstch::data::type::bool_true : mstch::data::type::bool_false);
    return textData(text);
}

mstch::data rowsOf(const DataSet &set)
{
    mstch::data rows(mstch::data::type::list);
    for (int row = 0; row < set.rowCount(); ++row) {
        mstch::data item(mstch::data::type::object);
        for (int i = 0; i < set.FieldCount(); ++i) {
            const Field *field = set.Fields(i);
            item.set(field->FieldName().toStdString(),
                     valueData(field->kind(), set.valueAt(row, i), set.textAt(row, i)));
        }
        rows.push_back(item);
    }
    return rows;
}

mstch::data columnData(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return mstch::data(mstch::data::type::bool_false);
    switch (value.metaType().id()) {
    case QMetaType::Double:
        return textData(QString::number(value.toDouble(), 'g', 15));
    case QMetaType::QByteArray:
        return textData(QString::fromLatin1(value.toByteArray().toBase64()));
    default:
        return textData(value.toString());
    }
}

// A section that shows the number its content renders to through `format`.
mstch::data numberFormat(const QString &format)
{
    return mstch::data(mstch::lambda2([format](const std::string &text, const mstch::renderer &render) {
        const std::string inner = render(text);
        bool ok = false;
        const double value = QString::fromStdString(inner).trimmed().toDouble(&ok);
        if (!ok)
            return inner;
        return tarvelo::widgets::displayformat::formatFloat(format, value).toHtmlEscaped().toStdString();
    }));
}

void checkStatement(Database &database, const Statement &statement, const QString &queryName)
{
    const QString name = queryName.isEmpty() ? QString() : QLatin1Char(' ') + queryName;
    if (!statement.isValid())
        throw ReportError(QStringLiteral("La consulta%1 está vacía.").arg(name));
    if (database.holdsStatement(statement.tail()))
        throw ReportError(QStringLiteral("La consulta%1 sólo puede tener una sentencia.").arg(name));
    if (!statement.isReadOnly())
        throw ReportError(QStringLiteral("La consulta%1 sólo puede leer datos.").arg(name));
}

} // namespace

void ReportDocument::requireReadOnly(Database &database, const QString &sql)
{
    ReadOnlyGuard guard(database);
    Statement statement(database, sql);
    checkStatement(database, statement, QString());
}

ReportDocument::ReportDocument(Database *database) : m_database(database) {}

void ReportDocument::registerDataSet(const QString &name, DataSet *dataSet)
{
    for (auto &entry : m_dataSets)
        if (entry.first == name) {
            entry.second = dataSet;
            return;
        }
    m_dataSets.append({name, dataSet});
}

QStringList ReportDocument::dataSetNames() const
{
    QStringList names;
    for (const auto &entry : m_dataSets)
        names << entry.first;
    return names;
}

QString ReportDocument::render(const QString &templateText) const
{
    mstch::data context(mstch::data::type::object);
    QStringList topLevel;
    auto findParameter = [this](const QString &name) -> QVariant {
        for (const auto &entry : m_dataSets)
            if (entry.second && entry.second->Active())
                if (const Field *field = entry.second->FindField(name))
                    return field->Value();
        return {};
    };

    // Registered data sets: their rows, and the current row's fields by bare name.
    for (const auto &entry : m_dataSets) {
        const DataSet *set = entry.second;
        if (!set || !set->Active())
            continue;
        context.set(entry.first.toStdString(), rowsOf(*set));
        for (const Field *field : set->fields()) {
            if (topLevel.contains(field->FieldName(), Qt::CaseInsensitive))
                continue;
            topLevel << field->FieldName();
            context.set(field->FieldName().toStdString(),
                        valueData(field->kind(), field->Value(), field->IsNull() ? QString() : field->AsString()));
        }
    }

    context.set("kelMoney", numberFormat(m_formats.money));
    context.set("kelMoneyTotal", numberFormat(m_formats.moneyTotal));
    context.set("kelPercent2d", numberFormat(m_formats.percent));

    // SQL blocks.
    static const QRegularExpression sqlBlock(
        QStringLiteral(R"re(<sql\s+name\s*=\s*"([A-Za-z_][A-Za-z0-9_]*)"\s*>(.*?)</sql\s*>)re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString body;
    qsizetype last = 0;
    auto it = sqlBlock.globalMatch(templateText);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        body += templateText.mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        if (!m_database)
            throw ReportError(QStringLiteral("No hay base de datos para la consulta %1.").arg(match.captured(1)));
        const QString sql = match.captured(2);
        mstch::data rows(mstch::data::type::list);
        {
            ReadOnlyGuard guard(*m_database);
            Statement statement(*m_database, sql);
            checkStatement(*m_database, statement, match.captured(1));
            for (int i = 1; i <= statement.parameterCount(); ++i) {
                const QString name = statement.parameterName(i).mid(1);
                if (!name.isEmpty())
                    statement.bind(i, findParameter(name));
            }
            while (statement.step()) {
                mstch::data item(mstch::data::type::object);
                for (int c = 0; c < statement.columnCount(); ++c)
                    item.set(statement.columnName(c).toStdString(), columnData(statement.value(c)));
                rows.push_back(item);
            }
        }
        context.set(match.captured(1).toStdString(), rows);
    }
    body += templateText.mid(last);

    mstch::mustache document(body.toStdString());
    if (!document.is_valid())
        throw ReportError(QStringLiteral("Error en la plantilla: %1").arg(QString::fromStdString(document.error_message())));
    const std::string html = document.render(context);
    if (!document.is_valid())
        throw ReportError(QStringLiteral("Error en la plantilla: %1").arg(QString::fromStdString(document.error_message())));
    return QString::fromStdString(html);
}
