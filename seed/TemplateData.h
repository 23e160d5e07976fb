#pragma once

#include "platform/cloud/CloudRow.h"

#include <QList>
#include <QString>
#include <QStringList>

class PlaceholderExpander;

// The template partition as read from the data folder: one JSON file per cloud table, named
// after the table exactly ("PAISES.json", "systemsettings.json"), each an array of entities.
// An entity is an object of properties, PartitionKey and RowKey included:
//
//   "Nombre": "España"                 untyped string (placeholders expanded)
//   "Imagen": 3                        Edm.Double (every JSON number; written as "3.0")
//   "Mostrar": true                    Edm.Boolean
//   "Clave": null                      no property
//   "Puerto": {"type": "Edm.Double", "value": "${TARVELO_SMTP_PORT:-2525}"}
//   "Cumple": {"type": "Edm.DateTime", "value": "2000-01-01T00:00:00.000Z"}
//   "Logo": {"type": "Edm.Binary", "file": "images/logo.png"}   (or "value": Base64 text)
//   "Informe": {"type": "Edm.String", "file": "informes/1.html"}  (a UTF-8 text file, as it stands)
//
// Every entity's PartitionKey is the template partition `vask`; reading puts the target partition
// in its place, and in any RowKey that is the partition name too (the guest's users row).
struct TemplateTable {
    QString name;
    tarvelo::cloud::CloudRowList rows;
};

class TemplateData {
public:
    static const QString &templatePartition(); // "vask"

    // The cloud tables the template may fill, in the order they are written: the users table,
    // the schema, the system settings and the ten data tables.
    static const QStringList &tableNames();

    // Reads and checks every "*.json" of `folder` before anything is written, so that a bad file
    // leaves the cloud untouched. Throws SeedError (Kind::Data) naming the file, the entity and
    // the property at fault.
    static TemplateData read(const QString &folder, const QString &partition, PlaceholderExpander &expander);

    // Empty when `key` may be a partition or row key; else what is wrong with it (Spanish).
    static QString keyProblem(const QString &key);

    const QList<TemplateTable> &tables() const { return m_tables; }
    qsizetype entityCount() const;

private:
    QList<TemplateTable> m_tables;
};
