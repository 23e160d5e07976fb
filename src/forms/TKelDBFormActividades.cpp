/*
 * Record form of an activity, bound in its constructor to the list's edit buffer through
 * BindSourceDBMaster: colour combo on the key `ID_ACTIVIDADES`, name edit and show check box, plus
 * a FieldDataLink on `Imagen` that keeps the icon list's selection in step with the field.
 * FormCreate fills the icon list, then each programmatic show runs FormShow, which gives a new or
 * copied record the white colour key. Clicking an icon writes its row index back through the same
 * link.
 */
#include "TKelDBFormActividades.h"
#include "EditMode.h"
#include "ui_TKelDBFormActividades.h"

#include "TColorComboBox.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "platform/ui/ImageList.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/CustomEdit.h"
#include "platform/widgets/DataCheckBox.h"
#include "platform/widgets/FieldDataLink.h"

#include <QListWidget>
#include <QShowEvent>

namespace {
using tarvelo::forms::kModeInsert;
}

TKelDBFormActividades::TKelDBFormActividades(QObject *owner)
    : TKelDBForm(owner), ui(std::make_unique<Ui::TKelDBFormActividades>())
{
    ui->setupUi(this);
    LabelHeader = ui->LabelHeader;
    TabControl = ui->TabControl;
    ColorComboBox = ui->ColorComboBox;
    EditNombre = ui->EditNombre;
    ListViewIcono = ui->ListViewIcono;
    CheckBoxMostrar = ui->CheckBoxMostrar;
    ButtonAceptar = ui->ButtonAceptar;
    ButtonCancelar = ui->ButtonCancelar;

    // The base constructor has already built BindSourceDBMaster, so every control binds to the
    // buffer through its data source.
    tarvelo::dataset::DataSource *source = BindSourceDBMaster->dataSource();
    ColorComboBox->setDataSource(source);
    ColorComboBox->setDataField(QStringLiteral("ID_ACTIVIDADES"));
    EditNombre->setDataSource(source);
    EditNombre->setDataField(QStringLiteral("Nombre"));
    CheckBoxMostrar->setDataSource(source);
    CheckBoxMostrar->setDataField(QStringLiteral("Mostrar"));
    m_iconLink = new tarvelo::widgets::FieldDataLink(this);
    m_iconLink->setDataSource(source);
    m_iconLink->setFieldName(QStringLiteral("Imagen"));
    // Each change of the field, including loading another record, reselects the matching icon.
    connect(m_iconLink, &tarvelo::widgets::FieldDataLink::changed, this, [this] { showIconOfField(); });
    connect(ListViewIcono, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { ListViewIconoItemClick(ListViewIcono, item); });
    setButtonModalResult(ButtonAceptar, 1);
    setButtonModalResult(ButtonCancelar, 2);

    // Ownership first and FormCreate last, as the base form requires.
    tarvelo::component::ownDesignedChildren(this);
    FormCreate(this);
}

TKelDBFormActividades::~TKelDBFormActividades() = default;

void TKelDBFormActividades::FormCreate(QObject *Sender)
{
    TKelDBForm::FormCreate(Sender);
    TDataModuleMain *dm = DataModuleMain;
    ListViewIcono->setUpdatesEnabled(false);
    ListViewIcono->clear();
    // A screen scale of 1 or less takes ImageListActividades32, anything larger
    // ImageListActividades64; item n shows icon n.
    tarvelo::ui::ImageList *images = dm->GetScreenScale() <= 1 ? dm->ImageListActividades32 : dm->ImageListActividades64;
    if (images) {
        for (int index = 0; index < images->count(); ++index) {
            auto *item = new QListWidgetItem(images->icon(index), QString(), ListViewIcono);
            item->setToolTip(QString::number(index));
        }
    }
    ListViewIcono->setUpdatesEnabled(true);
}

void TKelDBFormActividades::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimized window,
    // so FormShow runs only for show() calls.
    if (!event->spontaneous())
        FormShow(this);
}

void TKelDBFormActividades::FormShow(QObject *Sender)
{
    TKelDBForm::FormShow(Sender);
    // The insert mode covers copies too, so a copy also gets the white key.
    if (tarvelo::component::tag(this) != kModeInsert)
        return;
    tarvelo::dataset::DataSet *buffer = BindSourceDBMaster->dataSet();
    tarvelo::dataset::Field *key = buffer ? buffer->FindField(QStringLiteral("ID_ACTIVIDADES")) : nullptr;
    if (!key)
        return;
    // A browsing buffer is put into edit first so that setValue is accepted.
    if (buffer->State() == tarvelo::dataset::DataSet::DataSetState::Browse)
        buffer->Edit();
    key->setValue(QVariant::fromValue(kNewActivityColor));
}

void TKelDBFormActividades::ListViewIconoItemClick(QObject *, QListWidgetItem *AItem)
{
    if (!AItem || !m_iconLink->field())
        return;
    // The stored value is the row, so clicking the fifth icon writes 4.
    m_iconLink->writeValue(ListViewIcono->row(AItem));
}

void TKelDBFormActividades::showIconOfField()
{
    const tarvelo::dataset::Field *field = m_iconLink->field();
    // A missing or null field gives -1, which clears the selection.
    const int index = field && !field->IsNull() ? field->AsInteger() : -1;
    // Blocking stops the programmatic selection from emitting list signals; the earlier blocking
    // state is restored afterwards.
    const bool blocked = ListViewIcono->blockSignals(true);
    if (index >= 0 && index < ListViewIcono->count()) {
        ListViewIcono->setCurrentRow(index);
        ListViewIcono->scrollToItem(ListViewIcono->item(index));
    } else {
        ListViewIcono->clearSelection();
    }
    ListViewIcono->blockSignals(blocked);
}
