/*
 * Builds the province record form from its designed UI. The country combo writes ID_PAISES of the
 * master record and lists the rows of the data module's countries bind source, matched on
 * ID_PAISES and shown by Nombre. The code and name edits bind to ID_PROVINCIAS and Nombre. Aceptar
 * and Cancelar give modal results 1 and 2.
 */
#include "TKelDBFormProvincias.h"
#include "ui_TKelDBFormProvincias.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Ownership.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/CustomEdit.h"
#include "platform/widgets/LookupComboEdit.h"

TKelDBFormProvincias::TKelDBFormProvincias(QObject *owner)
    : TKelDBForm(owner), ui(std::make_unique<Ui::TKelDBFormProvincias>())
{
    ui->setupUi(this);
    LabelHeader = ui->LabelHeader;
    TabControl = ui->TabControl;
    ComboEditPais = ui->ComboEditPais;
    DBEditCodigo = ui->DBEditCodigo;
    DBEditNombre = ui->DBEditNombre;
    ButtonAceptar = ui->ButtonAceptar;
    ButtonCancelar = ui->ButtonCancelar;

    tarvelo::dataset::DataSource *source = BindSourceDBMaster->dataSource();
    ComboEditPais->setDataSource(source);
    ComboEditPais->setDataField(QStringLiteral("ID_PAISES"));
    // The lookup is read through DataModuleMain without a null check, so the data module must
    // exist before this form is built.
    ComboEditPais->setLookupSource(DataModuleMain->BindSourceDBPaises);
    ComboEditPais->setLookupField(QStringLiteral("ID_PAISES"));
    ComboEditPais->addDisplayColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"), 255);
    DBEditCodigo->setDataSource(source);
    DBEditCodigo->setDataField(QStringLiteral("ID_PROVINCIAS"));
    DBEditNombre->setDataSource(source);
    DBEditNombre->setDataField(QStringLiteral("Nombre"));
    setButtonModalResult(ButtonAceptar, 1);
    setButtonModalResult(ButtonCancelar, 2);

    // Unlike the countries form, there is no show handler, so a new province starts with no
    // defaults set here.
    tarvelo::component::ownDesignedChildren(this);
    FormCreate(this);
}

TKelDBFormProvincias::~TKelDBFormProvincias() = default;
