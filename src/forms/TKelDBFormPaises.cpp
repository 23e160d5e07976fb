/*
 * Builds the country record form from its designed UI and binds the code and name edits to
 * ID_PAISES and Nombre of the master bind source. Aceptar and Cancelar map to modal results 1 and
 * 2. On each show that the program asks for, it runs the base show. When the form's tag is the
 * insert mode, it then sets ID_IDIOMAS to "ES".
 */
#include "TKelDBFormPaises.h"
#include "EditMode.h"
#include "ui_TKelDBFormPaises.h"

#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/CustomEdit.h"

#include <QShowEvent>

namespace {
using tarvelo::forms::kModeInsert;
}

TKelDBFormPaises::TKelDBFormPaises(QObject *owner) : TKelDBForm(owner), ui(std::make_unique<Ui::TKelDBFormPaises>())
{
    ui->setupUi(this);
    LabelHeader = ui->LabelHeader;
    TabControl = ui->TabControl;
    DBEditCodigo = ui->DBEditCodigo;
    DBEditNombre = ui->DBEditNombre;
    ButtonAceptar = ui->ButtonAceptar;
    ButtonCancelar = ui->ButtonCancelar;

    tarvelo::dataset::DataSource *source = BindSourceDBMaster->dataSource();
    DBEditCodigo->setDataSource(source);
    DBEditCodigo->setDataField(QStringLiteral("ID_PAISES"));
    DBEditNombre->setDataSource(source);
    DBEditNombre->setDataField(QStringLiteral("Nombre"));
    setButtonModalResult(ButtonAceptar, 1);
    setButtonModalResult(ButtonCancelar, 2);

    tarvelo::component::ownDesignedChildren(this);
    FormCreate(this);
}

TKelDBFormPaises::~TKelDBFormPaises() = default;

void TKelDBFormPaises::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored, so FormShow runs only for shows the program requests.
    if (!event->spontaneous())
        FormShow(this);
}

void TKelDBFormPaises::FormShow(QObject *Sender)
{
    TKelDBForm::FormShow(Sender);
    if (tarvelo::component::tag(this) != kModeInsert)
        return;
    tarvelo::dataset::DataSet *buffer = BindSourceDBMaster->dataSet();
    tarvelo::dataset::Field *idioma = buffer ? buffer->FindField(QStringLiteral("ID_IDIOMAS")) : nullptr;
    // With no data set, or one without an ID_IDIOMAS field, the record is left as loaded.
    if (!idioma)
        return;
    // A data set still in Browse is put into Edit before the field is written; one already in
    // Insert or Edit is written as it is.
    if (buffer->State() == tarvelo::dataset::DataSet::DataSetState::Browse)
        buffer->Edit();
    idioma->setAsString(QStringLiteral("ES"));
}
