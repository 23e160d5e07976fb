#pragma once

#include <QString>

namespace tarvelo::dataset {
class DataSet;
class DataSource;
}

// What a list form asks of its record form while the list is being created. The record form base
// implements it; a list form whose record form does not (or that has none) skips the step.
class RecordFormLink {
public:
    virtual ~RecordFormLink() = default;

    // Adds the record form's generated fields of table sTableName, bound to the list form's edit
    // buffer through pDSM (the list form's DataSourceMaster).
    virtual void CreateRelatedComponents(const QString &sTableName, tarvelo::dataset::DataSource *pDSM) = 0;

    // Gives each field of the edit buffer that the form shows under a name of its own (the label
    // of its control, a check box's caption) that name as its display label, so that questions
    // about the record name fields as the user sees them ("Móvil", not "Movil"). None by default.
    virtual void nameFieldsAsShown(tarvelo::dataset::DataSet * /*buffer*/) {}
};
