/*
 * Sets up the countries list. The constructor gives the base list table PAISES, its key, a query
 * sorted by name, the Paises data set and a first code of "1". It then makes the country record
 * form the edit form, binds the data sources, adds two columns and runs the base creation.
 */
#include "TKelDBFormListPaises.h"

#include "TKelDBFormPaises.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Tags.h"
#include "platform/widgets/DataGrid.h"

TKelDBFormListPaises::TKelDBFormListPaises(QObject *owner) : TKelDBFormList(owner)
{
    setWindowTitle(QStringLiteral("Países"));
    sTabla = QStringLiteral("PAISES");
    sClave = QStringLiteral("ID_PAISES");
    sSQL = QStringLiteral("SELECT * FROM Paises\r\nORDER BY Nombre");
    pDataSetToUpdate = DataModuleMain->Paises;
    sFirstID = QStringLiteral("1");
    FormPaises = new TKelDBFormPaises(this);
    tarvelo::component::setTagString(FormPaises, QStringLiteral("FormPaises"));
    pFormEdit = FormPaises;
    SetDataSources();
    wwDataGrid->addColumn(QStringLiteral("ID_PAISES"), QStringLiteral("Código"), 70);
    wwDataGrid->addColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"), 338);
    FormCreate(this);
}
