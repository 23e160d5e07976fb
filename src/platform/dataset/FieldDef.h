#pragma once

#include "platform/dataset/FieldKind.h"

#include <QList>
#include <QString>

namespace tarvelo::dataset {

// The definition of one field of a data set: what a field is before any row is read. A data set
// over the local database fills it from the statement's column metadata; an in-memory data set
// is given its definitions (for instance another data set's fieldDefs()).
struct FieldDef {
    QString name;
    FieldKind kind = FieldKind::String;
    int size = 0;            // the n of NVARCHAR(n); 0 when none
    QString declaredType;    // the column's declared type, when it has one
    QString originTable;     // the table column the field reads, when it is a plain column
    QString originColumn;
    bool required = false;   // a NOT NULL column
    QString className;       // overrides the class name the data set gives this kind (optional)
};

using FieldDefs = QList<FieldDef>;

} // namespace tarvelo::dataset
