/*
 * Turns what a user typed as mail-merge recipients into SQL, lists the columns that SQL would
 * return, and fills bracketed field tags in a message from one data-set row. The usual order is
 * mailMergeQuery, then mailMergeFieldNames on its result, then fillMergeFields once per row. The
 * first two report every refusal as MailMergeError.
 */
#include "MailMerge.h"


#include "platform/dataset/DataSet.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Statement.h"
#include "platform/dataset/UserSqlGuard.h"

#include <QRegularExpression>

using tarvelo::dataset::Database;
using tarvelo::dataset::DatabaseError;
using tarvelo::dataset::DataSet;
using tarvelo::dataset::Field;
using tarvelo::dataset::Statement;
using tarvelo::dataset::UserSqlError;
using tarvelo::dataset::UserSqlGuard;

namespace {

// A single word of letters, digits and underscores: what a table name looks like; anything else
// is taken as SQL.
bool looksLikeTableName(const QString &text)
{
    // With Unicode properties, \w also takes accented letters, so "Año" counts as a name. The
    // anchors demand the whole text, so "SELECT *" goes on as SQL.
    static const QRegularExpression word(QStringLiteral("^\\w+$"), QRegularExpression::UseUnicodePropertiesOption);
    return word.match(text).hasMatch();
}

QString localTableNamed(Database &database, const QString &name)
{
    // Gives back the stored spelling, so "CLIENTES" finds "Clientes" and the quoted name is the
    // real one; an empty result means no table matched.
    for (const QString &table : database.tableNames())
        if (table.compare(name, Qt::CaseInsensitive) == 0)
            return table;
    return {};
}

} // namespace

QString mailMergeQuery(Database &database, const QString &recipientText)
{
    const QString text = recipientText.trimmed();
    if (text.isEmpty())
        throw MailMergeError(QStringLiteral("Escriba en \"Para:\" una tabla o una consulta SELECT."));
    if (looksLikeTableName(text)) {
        const QString table = localTableNamed(database, text);
        if (table.isEmpty())
            throw MailMergeError(QStringLiteral("No existe la tabla %1.").arg(text));
        return QStringLiteral("SELECT * FROM ") + Database::quoteIdentifier(table);
    }
    // Checked where it is prepared: each check takes its own copy of the database.
    return text;
}

QStringList mailMergeFieldNames(Database &database, const QString &sql)
{
    try {
        UserSqlGuard guard(database);
        // The statement is prepared but never stepped, so the column list comes without reading
        // any rows.
        const Statement statement = guard.prepare(sql);
        QStringList names;
        for (int column = 0; column < statement.columnCount(); ++column)
            names << statement.columnName(column);
        return names;
    } catch (const UserSqlError &error) {
        throw MailMergeError(error.message());
    } catch (const DatabaseError &error) {
        throw MailMergeError(QStringLiteral("La consulta no es válida: %1").arg(error.message()));
    }
}

QString fillMergeFields(const QString &text, const DataSet &row, bool html)
{
    // A tag holds no bracket inside it: in "[[Nombre]]" only the inner "[Nombre]" matches, and the
    // outer brackets stay.
    static const QRegularExpression tag(QStringLiteral("\\[([^\\[\\]]+)\\]"));
    QString result;
    qsizetype done = 0;
    for (QRegularExpressionMatchIterator it = tag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const Field *field = nullptr;
        for (const Field *candidate : row.fields())
            if (candidate->FieldName() == match.captured(1)) {
                field = candidate;
                break;
            }
        // An unknown name leaves done where it was, so its tag is copied untouched along with the
        // next span.
        if (!field)
            continue;
        result += QStringView(text).mid(done, match.capturedStart() - done);
        const QString value = field->AsString();
        result += html ? value.toHtmlEscaped() : value;
        done = match.capturedEnd();
    }
    // The rest of the text after the last replacement, or the whole text when nothing matched.
    result += QStringView(text).mid(done);
    return result;
}
