#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

namespace tarvelo::dataset {

// A statement the local database rejected, or a file it could not open, read or write.
// Carries SQLite's primary and extended result codes and the statement text when there was one.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const QString &message, int code = 0, int extendedCode = 0, QString sql = {});

    QString message() const { return QString::fromUtf8(what()); }
    int code() const { return m_code; }
    int extendedCode() const { return m_extendedCode; }
    const QString &sql() const { return m_sql; }

private:
    int m_code;
    int m_extendedCode;
    QString m_sql;
};

// What a statement that made or read a text or blob longer than `maxBytes` is told: "La consulta se
// ha detenido: un valor supera el tamaño máximo de 16 MB."
QString valueTooBigMessage(qint64 maxBytes);

// A data set used the wrong way: a field that does not exist, a write outside edit mode, a value
// that does not convert to the field's kind, a post that found no row to update.
class DataSetError : public std::runtime_error {
public:
    explicit DataSetError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Silent cancellation, as the system's Abort: a handler of a before-event (beforeOpen,
// beforePost, beforeDelete, beforeEdit, beforeInsert) throws it to stop the operation. The
// operation leaves the data set as it was and lets the exception through to its caller.
class Abort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

} // namespace tarvelo::dataset
