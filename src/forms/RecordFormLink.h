#pragma once

#include <QString>

namespace tarvelo::dataset { class DataSource; }

// What a list form asks of its record form while the list is being created. The record form base
// implements it; a list form whose record form does not (or that has none) skips the step.
class RecordFormLink {
public:
    virtual ~RecordFormLink() = default;

    // Adds the record form's generated fields of table sTableName, bound to the list form's edit
    // buffer through pDSM (the list form's DataSourceMaster).
    virtual void CreateRelatedComponents(const QString &sTableName, tarvelo::dataset::DataSource *pDSM) = 0;
};
