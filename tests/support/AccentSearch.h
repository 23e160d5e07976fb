#pragma once

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

#include <QString>
#include <QStringList>
#include <QTest>

namespace tarvelo::test {

// Names written with accents that every search a user types in finds from plain letters.
inline const QString kJoseGarcia = QStringLiteral("José García");
inline const QString kOscarNunez = QStringLiteral("Óscar Núñez");

// Data columns "typed" (QString) and "expected" (QStringList, the names found), with the rows
// of what a Spanish user types without accents: "jose", "garcia", "osc" and "nunez".
inline void addUnaccentedSearchRows()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("jose") << QStringLiteral("jose") << QStringList{kJoseGarcia};
    QTest::newRow("garcia") << QStringLiteral("garcia") << QStringList{kJoseGarcia};
    QTest::newRow("osc") << QStringLiteral("osc") << QStringList{kOscarNunez};
    QTest::newRow("nunez") << QStringLiteral("nunez") << QStringList{kOscarNunez};
}

// The text of `field` in each row of `set`, in the set's order.
inline QStringList columnTexts(const dataset::DataSet *set, const QString &field)
{
    QStringList texts;
    const int index = set->FieldByName(field)->Index();
    for (int row = 0; row < set->rowCount(); ++row)
        texts << set->textAt(row, index);
    return texts;
}

} // namespace tarvelo::test
