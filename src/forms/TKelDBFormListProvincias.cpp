/*
 * Configures the provinces list: its table, key column, a SELECT sorted by Nombre, the data set
 * refreshed after edits, and a TKelDBFormProvincias as the record form. It then lays out three
 * grid columns: country, code and name.
 */
#include "TKelDBFormListProvincias.h"

#include "TKelDBFormProvincias.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Tags.h"
#include "platform/widgets/DataGrid.h"

TKelDBFormListProvincias::TKelDBFormListProvincias(QObject *owner) : TKelDBFormList(owner)
{
    setWindowTitle(QStringLiteral("Provincias"));
    sTabla = QStringLiteral("PROVINCIAS");
    sClave = QStringLiteral("ID_PROVINCIAS");
    sSQL = QStringLiteral("SELECT * FROM PROVINCIAS\r\nORDER BY Nombre");
    pDataSetToUpdate = DataModuleMain->Provincias;
    sFirstID = QStringLiteral("1");
    // A province's code names it within its country.
    sClaveAmbito = QStringLiteral("ID_PAISES");
    // The record form is owned by the list and tagged before pFormEdit points at it.
    // SetDataSources is called only after the SQL, table, key and edit form are set. FormCreate
    // runs last, after the grid has its columns.
    FormProvincias = new TKelDBFormProvincias(this);
    tarvelo::component::setTagString(FormProvincias, QStringLiteral("FormProvincias"));
    pFormEdit = FormProvincias;
    SetDataSources();
    wwDataGrid->addColumn(QStringLiteral("ID_PAISES"), QStringLiteral("País"), 150);
    wwDataGrid->addColumn(QStringLiteral("ID_PROVINCIAS"), QStringLiteral("Código"), 90);
    wwDataGrid->addColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"), 338);
    FormCreate(this);
}
