#pragma once

#include <QObject>
#include <QString>

namespace tarvelo::dataset {
Q_NAMESPACE

// What a field holds. The kind decides the value type a field keeps (see Field), how a value is
// stored in the local database (see ValueConversion) and which class name the field reports.
enum class FieldKind {
    String,    // QString; NVARCHAR(n), VARCHAR, CHAR
    Memo,      // QString; MEMO, TEXT, CLOB
    Float,     // double; FLOAT, REAL, DOUBLE, NUMERIC, DECIMAL
    Boolean,   // bool; BIT, BOOL, BOOLEAN
    Date,      // QDate; DATE
    Time,      // QTime; TIME
    DateTime,  // QDateTime; DATETIME, TIMESTAMP
    Blob,      // QByteArray; BLOB, BINARY, IMAGE
    Integer,   // qint64; INTEGER, INT, SMALLINT, TINYINT
    LargeInt,  // qint64; BIGINT, INT64
    AutoInc,   // qint64; the INTEGER PRIMARY KEY of a table declared AUTOINCREMENT
};
Q_ENUM_NS(FieldKind)

// The kind of a column from its declared type, as the local tables declare them. The type's
// first word decides, without regard to letter case ("NVARCHAR(255)", "nvarchar", "Memo",
// "bit"); words outside the table above follow SQLite's own affinity rules (a word holding INT is
// an integer, CHAR/CLOB/TEXT text, BLOB a blob, REAL/FLOA/DOUB a float); an empty or unknown
// word is String.
FieldKind fieldKindFromDeclaredType(const QString &declaredType);

// The n of "NVARCHAR(n)", or 0 when the declared type gives no size.
int sizeFromDeclaredType(const QString &declaredType);

// Kinds whose values are text (String and Memo).
bool isTextKind(FieldKind kind);

} // namespace tarvelo::dataset
