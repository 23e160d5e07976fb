#include "ReportDocument.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Statement.h"
#include "platform/widgets/DisplayFormat.h"
#include "platform/dataset/UserSqlGuard.h"
#include "QueryProgress.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <QLocale>

#include <kainjow/mustache.hpp>

#include <memory>

using tarvelo::dataset::Database;
using tarvelo::dataset::DataSet;
using tarvelo::dataset::Field;
using tarvelo::dataset::FieldKind;
using tarvelo::dataset::UserSqlGuard;
using tarvelo::dataset::UserSqlLimits;
namespace mstch = kainjow::mustache;

namespace {

// A report lists what it reads; past this many rows its SQL must be narrowed.
constexpr int kMaxReportRows = 100000;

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

} // namespace

ReportDocument::ReportDocument(Database *database, UserSqlLimits limits, QWidget *window)
    : m_database(database), m_limits(limits), m_window(window)
{
    m_limits.maxRows = kMaxReportRows;
}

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
    // One copy of the database for all the report's queries, taken when the first one runs.
    std::unique_ptr<UserSqlGuard> guard;
    auto it = sqlBlock.globalMatch(templateText);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        body += templateText.mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        if (!m_database)
            throw ReportError(QStringLiteral("No hay base de datos para la consulta %1.").arg(match.captured(1)));
        const QString name = match.captured(1);
        if (!guard)
            guard = std::make_unique<UserSqlGuard>(*m_database, m_limits);
        UserSqlGuard::Result result;
        {
            QueryProgress progress(*guard, m_window);
            result = guard->select(match.captured(2), findParameter);
        }
        if (result.truncated)
            throw ReportError(QStringLiteral("La consulta %1 devuelve más de %2 filas; acótela para el informe.")
                                  .arg(name, QLocale().toString(kMaxReportRows)));
        mstch::data rows(mstch::data::type::list);
        for (const QVariantList &row : std::as_const(result.rows)) {
            mstch::data item(mstch::data::type::object);
            for (int c = 0; c < result.columns.size(); ++c)
                item.set(result.columns.at(c).toStdString(), columnData(row.at(c)));
            rows.push_back(item);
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
