#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace tarvelo::dataset {
class Database;
class DataSet;
}

// A mail-merge query text that cannot be used: the message is for the user, in Spanish.
class MailMergeError : public std::runtime_error {
public:
    explicit MailMergeError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The query behind a mail-merge preview, from what the user typed as the recipient: a bare
// table name (matched against the local tables without regard to case) gives "SELECT * FROM"
// that table, quoted; any other text is given back as typed, unchecked. Throws MailMergeError
// for an empty text or an unknown table. The result is SQL a user wrote: it reaches the database
// only through a UserSqlGuard (mailMergeFieldNames, or a query given the data module's guard),
// which allows one statement that only reads and calls only the allowed functions.
QString mailMergeQuery(tarvelo::dataset::Database &database, const QString &recipientText);

// The column names of `sql`, prepared (not run) through a UserSqlGuard; throws MailMergeError
// when the guard refuses it or it does not compile.
QStringList mailMergeFieldNames(tarvelo::dataset::Database &database, const QString &sql);

// `text` with every "[name]" of a field of `row` (name compared exactly) replaced by the text of
// that field in the current row, HTML-escaped when `html`; other bracketed words stay as they
// are. Replaced values are not searched again.
QString fillMergeFields(const QString &text, const tarvelo::dataset::DataSet &row, bool html);
