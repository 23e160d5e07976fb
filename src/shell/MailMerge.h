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
// that table, quoted; any other text must be one statement that only reads. Throws
// MailMergeError otherwise; the text never reaches the database as anything but a statement
// that was checked first.
QString mailMergeQuery(tarvelo::dataset::Database &database, const QString &recipientText);

// Throws MailMergeError unless `sql` is one statement that only reads the local database. The
// one check every mail-merge query goes through.
void requireReadOnlyMergeQuery(tarvelo::dataset::Database &database, const QString &sql);

// The column names of `sql`, prepared (not run) with the same check as requireReadOnlyMergeQuery;
// throws MailMergeError when it fails.
QStringList mailMergeFieldNames(tarvelo::dataset::Database &database, const QString &sql);

// `text` with every "[name]" of a field of `row` (name compared exactly) replaced by the text of
// that field in the current row, HTML-escaped when `html`; other bracketed words stay as they
// are. Replaced values are not searched again.
QString fillMergeFields(const QString &text, const tarvelo::dataset::DataSet &row, bool html);
