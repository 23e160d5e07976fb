#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/dataset/UserSqlGuard.h"

#include <stdexcept>

namespace tarvelo::dataset {
class Database;
class DataSet;
}

// A template that cannot be parsed or rendered, or SQL in it that the database refuses.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The report document of the viewer: turns a template text into HTML.
//
// Templates are Mustache (kainjow): "{{name}}" shows a value with HTML escaped, "{{{name}}}"
// shows it as it is, "{{#name}}...{{/name}}" repeats for each row of a list or shows its content
// when a value is true.
//
// Data sets registered by name are lists of their rows (each row's fields by name), and the
// fields of each one's current row are also reachable by their bare name (the first data set
// registered wins), so a report reads its parameters as "{{Desde}}" or "{{DesdeLABEL}}".
// Yes/no fields and null values are true or false for sections and show no text themselves (the
// LABEL companion of a parameter has its text).
//
// Numbers in the account's display formats: "{{#kelMoney}}{{Valor}}{{/kelMoney}}" shows the
// number its content renders to with the money format, kelMoneyTotal with the money-total format
// and kelPercent2d with the percent format (the formats given to setDisplayFormats; a content that
// is not a number shows as it is).
//
// SQL: each block <sql name="Lista">SELECT ...</sql> is taken out of the text, run on the local
// database and its rows registered as the list "Lista" before rendering. A NULL column is false
// in sections and shows nothing, as a null field does; a BLOB column shows as Base64, so that an
// image can be placed with a "data:" address. ":Name" in the SQL is
// bound to the value of the field Name of the registered data sets (NULL when none has it), so
// what a user typed as a parameter never becomes SQL text. Templates are account data, so their
// SQL runs through a UserSqlGuard (one copy of the database per rendering): one statement per
// block, only reading and only the allowed functions, each within the time limit and with a
// cancel button after a moment; a block of more than 100,000 rows stops the rendering.
//
// The rendering itself is bounded too: it stops with ReportError once it has run for the time
// limit, once its HTML would pass 64 MB, or when sections (or templates taken from values with
// "{{>name}}") nest too deep.
class ReportDocument {
public:
    // `limits` gives the time limit (the data module's userSqlLimits()); `window` is where the
    // cancel box of a slow query belongs.
    explicit ReportDocument(tarvelo::dataset::Database *database, tarvelo::dataset::UserSqlLimits limits = {},
                            QWidget *window = nullptr);

    // Registers `dataSet` under `name`, replacing one of the same name.
    void registerDataSet(const QString &name, tarvelo::dataset::DataSet *dataSet);
    QStringList dataSetNames() const;

    // The HTML of `templateText`. Throws ReportError (also for a rendering past its bounds),
    // UserSqlError (refused, stopped or cancelled SQL) or the database's DatabaseError.
    QString render(const QString &templateText) const;

    // The number formats behind kelMoney, kelMoneyTotal and kelPercent2d (empty: plain numbers).
    struct DisplayFormats {
        QString money;
        QString moneyTotal;
        QString percent;
    };
    void setDisplayFormats(const DisplayFormats &formats) { m_formats = formats; }

private:
    QPointer<tarvelo::dataset::Database> m_database;
    tarvelo::dataset::UserSqlLimits m_limits;
    QPointer<QWidget> m_window;
    QList<QPair<QString, QPointer<tarvelo::dataset::DataSet>>> m_dataSets;
    DisplayFormats m_formats;
};
