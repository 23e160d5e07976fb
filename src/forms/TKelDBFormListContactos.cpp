/*
 * Sets up the contacts list. The constructor gives the base list its table, key, query, target
 * data set and first code, attaches a contact record form as the edit form and binds the data
 * sources. It then adds the grid columns and runs the base creation. formContactos returns the
 * edit form with its own type.
 */
#include "TKelDBFormListContactos.h"

#include "TKelDBFormContactos.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Tags.h"
#include "platform/script/RuntimeClasses.h"
#include "platform/widgets/DataGrid.h"

// Lists the class among the script runtime classes, which can make a form from its class name.
static const tarvelo::script::RuntimeClass registration(&TKelDBFormListContactos::staticMetaObject);

TKelDBFormListContactos::TKelDBFormListContactos(QObject *owner) : TKelDBFormList(owner)
{
    setWindowTitle(QStringLiteral("Contactos"));
    resize(876, height());
    sTabla = QStringLiteral("CONTACTOS");
    sClave = QStringLiteral("ID_CONTACTOS");
    sSQL = QStringLiteral("SELECT * FROM Contactos\r\nORDER BY ID_CONTACTOS DESC");
    pDataSetToUpdate = DataModuleMain->Contactos;
    sFirstID = QStringLiteral("000001");
    auto *record = new TKelDBFormContactos(this);
    tarvelo::component::setTagString(record, QStringLiteral("FormContactos"));
    pFormEdit = record;
    SetDataSources();
    const struct {
        const char *field;
        const char *title;
        int width;
    } columns[] = {
        {"ID_CONTACTOS", "Código", 70},  {"Nombre", "Nombre", 150},       {"Telefono", "Teléfono", 90},
        {"Movil", "Móvil", 90},          {"Fax", "Fax", 90},              {"Email", "Email", 150},
        {"Contacto", "Contacto", 90},    {"Conyuge", "Cónyuge", 90},      {"Web", "Web", 90},
        {"Cargo", "Cargo", 100},         {"Direccion", "Dirección", 150}, {"CodigoPostal", "CP", 84},
        {"Ciudad", "Ciudad", 150},       {"Pais", "Pais", 90},            {"Provincia", "Provincia", 90},
        {"Cumple", "Cumple", 90},        {"NIF", "NIF", 90},              {"NumeroCuenta", "Cuenta", 150},
        {"Observaciones", "Observaciones", 150}, {"Valor", "Valor", 90},
    };
    // Each entry becomes one grid column. Field names are plain ASCII and read as Latin-1, while
    // titles with accents are UTF-8 literals and must be read as such.
    for (const auto &column : columns)
        wwDataGrid->addColumn(QString::fromLatin1(column.field), QString::fromUtf8(column.title), column.width);
    // The base creation runs last, once the edit form and all columns are in place.
    FormCreate(this);
}

TKelDBFormContactos *TKelDBFormListContactos::formContactos() const
{
    return qobject_cast<TKelDBFormContactos *>(pFormEdit);
}
