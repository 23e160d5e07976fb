/*
 * Keeps an entity's columns in a list searched linearly by exact name. setColumn updates a match
 * in place, keeping its position, and appends new names at the end.
 */
#include "CloudRow.h"

namespace tarvelo::cloud {

void CloudRow::setColumn(const QString &name, const QString &value, const QString &type)
{
    for (CloudColumn &column : m_columns) {
        if (column.name == name) {
            column.value = value;
            column.type = type;
            return;
        }
    }
    m_columns.append({name, value, type});
}

void CloudRow::deleteColumn(const QString &name)
{
    // Removes every column with that name; an absent name changes nothing.
    m_columns.removeIf([&name](const CloudColumn &column) { return column.name == name; });
}

const CloudColumn *CloudRow::column(const QString &name) const
{
    for (const CloudColumn &column : m_columns) {
        if (column.name == name)
            return &column;
    }
    return nullptr;
}

QString CloudRow::value(const QString &name) const
{
    const CloudColumn *found = column(name);
    return found ? found->value : QString();
}

} // namespace tarvelo::cloud
