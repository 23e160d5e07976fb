// Next business identifiers, and two text helpers: fields into a text, series of a document id.

#include "TDataModuleMain.h"

#include "platform/component/Ownership.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/TableObject.h"

#include <QLocale>
#include <QRegularExpression>

#include <limits>
#include <stdexcept>

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool onlyDigits(const QString &text)
{
    for (const QChar c : text) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

// The digits read as a signed 64-bit number, plus one. Digits that do not fit, or a number that
// has no successor, are refused rather than wrapped to a negative code.
qint64 successor(const QString &digits)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    if (!ok || value == std::numeric_limits<qint64>::max())
        throw std::range_error(QStringLiteral("'%1' no es un valor entero válido").arg(digits).toStdString());
    return value + 1;
}

// The code that follows `code`: only the digits 0-9 count, every other character keeps its
// place. See kelGetNextDataBaseId for the rule.
QString incrementCode(const QString &code)
{
    if (code.isEmpty())
        return QString();
    if (onlyDigits(code)) {
        const QString next = QString::number(successor(code));
        return code.startsWith(QLatin1Char('0')) ? next.rightJustified(code.size(), QLatin1Char('0')) : next;
    }

    QString digits;
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < code.size(); ++i) {
        if (isDigit(code.at(i))) {
            digits += code.at(i);
            positions << i;
        }
    }
    if (digits.isEmpty())
        return QString();

    const QString next = QString::number(successor(digits)).rightJustified(digits.size(), QLatin1Char('0'));
    // All nines (A99, 9-9): the number gains a digit, which goes in front of the first digit
    // position, as a counter grows to the left: A99 gives A100, 9-9 gives 10-0.
    const qsizetype extra = next.size() - digits.size();
    QString result = code;
    for (qsizetype i = positions.size() - 1; i >= 0; --i)
        result[positions.at(i)] = next.at(extra + i);
    if (extra > 0)
        result.insert(positions.first(), next.left(extra));
    return result;
}

// Table and column names cannot be bound as parameters; they go into the statement only when
// they are plain names, so that a name given by a script cannot change what the statement does.
void requirePlainName(const QString &name)
{
    static const QRegularExpression plainName(
        QRegularExpression::anchoredPattern(QStringLiteral("[\\p{L}_][\\p{L}\\p{N}_]*")));
    if (!plainName.match(name).hasMatch())
        throw tarvelo::dataset::DatabaseError(QStringLiteral("Nombre de tabla o campo no válido: '%1'").arg(name));
}

} // namespace

QString TDataModuleMain::kelGetNextDataBaseId(const QString &sTable, const QString &sField,
                                              const QString &sContains)
{
    requirePlainName(sTable);
    requirePlainName(sField);
    pullForIdentifiers(sTable);
    return nextIdInLocalTable(sTable, sField, sContains);
}

bool TDataModuleMain::pullForIdentifiers(const QString &sTable)
{
    auto *table = tarvelo::component::findComponent<tarvelo::dataset::TableObject>(this, sTable);
    if (!table)
        return true;
    QueryEntities(sTable, table);
    return !incompletePulls().contains(sTable);
}

// The longest codes win (10 follows 9, not 90), and among them the greatest by text. The
// pattern is bound as a parameter: it restricts the codes, it never becomes part of the SQL;
// the table and column names must be plain names.
QString TDataModuleMain::nextIdInLocalTable(const QString &sTable, const QString &sField, const QString &sContains)
{
    requirePlainName(sTable);
    requirePlainName(sField);
    const bool restricted = !sContains.isEmpty();
    const QString where = restricted ? QStringLiteral(" WHERE %1 LIKE ?").arg(sField) : QString();
    const QString alsoWhere = restricted ? QStringLiteral(" AND %1 LIKE ?").arg(sField) : QString();
    const QVariantList patternParameter = restricted ? QVariantList{sContains} : QVariantList();

    const QVariant longest = FDConnectionLocal->scalar(
        QStringLiteral("SELECT MAX(Length(%1)) AS L FROM %2%3").arg(sField, sTable, where), patternParameter);
    if (!longest.isValid() || longest.isNull() || longest.toString().isEmpty())
        return QString();

    const QVariant greatest = FDConnectionLocal->scalar(
        QStringLiteral("SELECT MAX(%1) AS Numero FROM %2 WHERE Length(%1)=?%3").arg(sField, sTable, alsoWhere),
        QVariantList{longest} + patternParameter);
    return incrementCode(greatest.isValid() && !greatest.isNull() ? greatest.toString() : QString());
}

bool TDataModuleMain::codeInUse(const QString &sTable, const QString &sField, const QString &code,
                                const QString &scopeField, const QString &scopeValue)
{
    requirePlainName(sTable);
    requirePlainName(sField);
    QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(sTable, sField);
    QVariantList parameters{code};
    if (!scopeField.isEmpty()) {
        requirePlainName(scopeField);
        sql += QStringLiteral(" AND IFNULL(%1, '') = ?").arg(scopeField);
        parameters << scopeValue;
    }
    const QVariant found = FDConnectionLocal->scalar(sql + QStringLiteral(" LIMIT 1"), parameters);
    return found.isValid() && !found.isNull();
}

QString TDataModuleMain::FillVars(tarvelo::dataset::DataSet *pQuery, const QString &sText)
{
    QString text = sText;
    for (const tarvelo::dataset::Field *field : pQuery->fields()) {
        const QString tag = QLatin1Char('[') + field->FieldName() + QLatin1Char(']');
        if (field->kind() == tarvelo::dataset::FieldKind::Float && field->property("Currency").toBool())
            text.replace(tag, QLocale().toCurrencyString(field->AsFloat()), Qt::CaseSensitive);
        text.replace(tag, field->AsString(), Qt::CaseSensitive);
    }
    return text;
}

QString TDataModuleMain::GetSerie(const QString &sIDP)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = Configuracion->FieldByName(QStringLiteral("Series"))->AsString().split(lineBreak);
    QString serie;
    for (const QString &line : lines) {
        if (!line.isEmpty() && sIDP.contains(line, Qt::CaseSensitive))
            serie = line;
    }
    return serie;
}
