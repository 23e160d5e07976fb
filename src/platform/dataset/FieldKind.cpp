/*
 * Maps a column's declared type text to a field kind and a size. The kind comes from the type's
 * first word. That word is looked up in a fixed table, and when it is absent it is matched by the
 * substrings SQLite uses for affinity. The size is the first number inside the parentheses. Input
 * that cannot be read falls back to String and 0.
 */
#include "platform/dataset/FieldKind.h"

#include <QHash>

namespace tarvelo::dataset {

namespace {

// Upper-cases the trimmed text and stops at the first character that is not a letter, digit or
// underscore: "nvarchar(255)" gives NVARCHAR and "double precision" gives DOUBLE.
QString firstWord(const QString &declaredType)
{
    const QString trimmed = declaredType.trimmed().toUpper();
    qsizetype end = 0;
    while (end < trimmed.size() && (trimmed.at(end).isLetterOrNumber() || trimmed.at(end) == u'_'))
        ++end;
    return trimmed.left(end);
}

const QHash<QString, FieldKind> &knownWords()
{
    // This is a function-local static, built once on first use; C++ makes that first
    // initialisation thread-safe.
    static const QHash<QString, FieldKind> words = {
        {QStringLiteral("NVARCHAR"), FieldKind::String},
        {QStringLiteral("VARCHAR"), FieldKind::String},
        {QStringLiteral("NCHAR"), FieldKind::String},
        {QStringLiteral("CHAR"), FieldKind::String},
        {QStringLiteral("CHARACTER"), FieldKind::String},
        {QStringLiteral("STRING"), FieldKind::String},
        {QStringLiteral("MEMO"), FieldKind::Memo},
        {QStringLiteral("TEXT"), FieldKind::Memo},
        {QStringLiteral("NTEXT"), FieldKind::Memo},
        {QStringLiteral("CLOB"), FieldKind::Memo},
        {QStringLiteral("FLOAT"), FieldKind::Float},
        {QStringLiteral("REAL"), FieldKind::Float},
        {QStringLiteral("DOUBLE"), FieldKind::Float},
        {QStringLiteral("NUMERIC"), FieldKind::Float},
        {QStringLiteral("DECIMAL"), FieldKind::Float},
        {QStringLiteral("MONEY"), FieldKind::Float},
        {QStringLiteral("CURRENCY"), FieldKind::Float},
        {QStringLiteral("BIT"), FieldKind::Boolean},
        {QStringLiteral("BOOL"), FieldKind::Boolean},
        {QStringLiteral("BOOLEAN"), FieldKind::Boolean},
        {QStringLiteral("LOGICAL"), FieldKind::Boolean},
        {QStringLiteral("DATE"), FieldKind::Date},
        {QStringLiteral("TIME"), FieldKind::Time},
        {QStringLiteral("DATETIME"), FieldKind::DateTime},
        {QStringLiteral("TIMESTAMP"), FieldKind::DateTime},
        {QStringLiteral("BLOB"), FieldKind::Blob},
        {QStringLiteral("BINARY"), FieldKind::Blob},
        {QStringLiteral("VARBINARY"), FieldKind::Blob},
        {QStringLiteral("IMAGE"), FieldKind::Blob},
        {QStringLiteral("GRAPHIC"), FieldKind::Blob},
        {QStringLiteral("INTEGER"), FieldKind::Integer},
        {QStringLiteral("INT"), FieldKind::Integer},
        {QStringLiteral("SMALLINT"), FieldKind::Integer},
        {QStringLiteral("TINYINT"), FieldKind::Integer},
        {QStringLiteral("MEDIUMINT"), FieldKind::Integer},
        {QStringLiteral("BIGINT"), FieldKind::LargeInt},
        {QStringLiteral("INT64"), FieldKind::LargeInt},
        {QStringLiteral("INT8"), FieldKind::LargeInt},
    };
    return words;
}

} // namespace

FieldKind fieldKindFromDeclaredType(const QString &declaredType)
{
    const QString word = firstWord(declaredType);
    // A type with no leading word, such as "" or "(10)", reads as String.
    if (word.isEmpty())
        return FieldKind::String;
    const auto known = knownWords().constFind(word);
    if (known != knownWords().cend())
        return *known;
    // Same order as SQLite's affinity rules, so an unknown word reads as the database stores it.
    if (word.contains(QLatin1String("INT")))
        return FieldKind::Integer;
    if (word.contains(QLatin1String("CHAR")) || word.contains(QLatin1String("CLOB"))
        || word.contains(QLatin1String("TEXT")))
        return FieldKind::String;
    if (word.contains(QLatin1String("BLOB")))
        return FieldKind::Blob;
    if (word.contains(QLatin1String("REAL")) || word.contains(QLatin1String("FLOA"))
        || word.contains(QLatin1String("DOUB")))
        return FieldKind::Float;
    // A word that matches none of the substrings, such as MYTYPE, falls back to String.
    return FieldKind::String;
}

int sizeFromDeclaredType(const QString &declaredType)
{
    const qsizetype open = declaredType.indexOf(u'(');
    if (open < 0)
        return 0;
    // The number ends at a comma or at the closing parenthesis, whichever comes first:
    // "NUMERIC(10,2)" gives 10.
    const qsizetype close = declaredType.indexOf(u')', open);
    const qsizetype comma = declaredType.indexOf(u',', open);
    // A comma after the closing parenthesis is ignored: in "CHAR(5) CHECK(a,b)" the close comes
    // first, giving 5.
    const qsizetype end = (comma >= 0 && (close < 0 || comma < close)) ? comma : close;
    // An opening parenthesis with neither a comma nor a close after it, as in "CHAR(5", gives 0.
    if (end < 0)
        return 0;
    bool ok = false;
    const int size = declaredType.mid(open + 1, end - open - 1).trimmed().toInt(&ok);
    // Text that is not a whole number, or is not positive, gives 0: "NVARCHAR(MAX)", "CHAR(0)" and
    // "CHAR(-1)" all give 0. Spaces around the number are allowed.
    return ok && size > 0 ? size : 0;
}

bool isTextKind(FieldKind kind)
{
    return kind == FieldKind::String || kind == FieldKind::Memo;
}

} // namespace tarvelo::dataset
