#pragma once

#include <QList>
#include <QString>

namespace tarvelo::cloud {

// One property of an entity as the system sees it: a name, its value as text and its type name
// ("Edm.DateTime", "Edm.Double", "Edm.Boolean", "Edm.Binary", "Edm.Int32", "Edm.Int64",
// "Edm.Guid"; empty for a string).
struct CloudColumn {
    QString name;
    QString value;
    QString type;
    bool operator==(const CloudColumn &) const = default;
};

// An entity: an ordered list of columns. A row read from the service lists PartitionKey, RowKey
// and Timestamp first, in that order, then the properties in the order the service sent them.
class CloudRow {
public:
    CloudRow() = default;
    // A row of these columns, in this order; their names must be distinct.
    explicit CloudRow(QList<CloudColumn> columns) : m_columns(std::move(columns)) {}

    // Sets a column, replacing one of the same name (exact comparison) in place.
    void setColumn(const QString &name, const QString &value, const QString &type = {});
    void deleteColumn(const QString &name);
    const QList<CloudColumn> &columns() const { return m_columns; }
    const CloudColumn *column(const QString &name) const; // exact name; nullptr when absent
    QString value(const QString &name) const;               // empty when absent
    bool isEmpty() const { return m_columns.isEmpty(); }
    bool operator==(const CloudRow &) const = default;

private:
    QList<CloudColumn> m_columns;
};

using CloudRowList = QList<CloudRow>;

} // namespace tarvelo::cloud
