// The navigator tool bar that nested tables borrow: five actions on the data set of
// BindSourceDBNav, enabled as the data set's state allows.

#include "TKelFormHelpers.h"
#include "ui_TKelFormHelpers.h"

#include "FormActionList.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Ownership.h"
#include "platform/dataset/DataSet.h"
#include "platform/ui/ImageList.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/SpeedButton.h"

using tarvelo::dataset::DataSet;
using tarvelo::forms::FormAction;

namespace {

// cxImageListButtons16x16
enum ButtonImage { kCrear = 0, kModificar = 2, kEliminar = 3, kAceptar = 4, kCancelar = 5 };

// True only for a non-null data set in Edit or Insert; a null set counts as not editing.
bool editing(const DataSet *set)
{
    return set && (set->State() == DataSet::DataSetState::Edit || set->State() == DataSet::DataSetState::Insert);
}

} // namespace

// The widget has no Qt parent; a given owner is linked to it only through addComponent further
// down.
TKelFormHelpers::TKelFormHelpers(QObject *owner) : QWidget(nullptr), ui(std::make_unique<Ui::TKelFormHelpers>())
{
    ui->setupUi(this);
    ToolBarNav = ui->ToolBarNav;
    SpeedButton6 = ui->SpeedButton6;
    SpeedButton7 = ui->SpeedButton7;
    SpeedButton8 = ui->SpeedButton8;
    SpeedButton9 = ui->SpeedButton9;
    SpeedButton10 = ui->SpeedButton10;

    // BindSourceDBNav starts without a data set. Because every action checks for one, all five
    // buttons stay disabled until the record form attaches a data set.
    BindSourceDBNav = new tarvelo::widgets::BindSourceDB(this);
    BindSourceDBNav->setObjectName(QStringLiteral("BindSourceDBNav"));
    ActionListHelpers = new tarvelo::forms::FormActionList(this, QStringLiteral("ActionListHelpers"));

    // Each action pairs a run step with an allowed test. Execute does nothing without a data set.
    // Update enables the action only when the data set exists, is active and passes allowed. So
    // run and allowed can assume a non-null set.
    auto action = [this](const char *name, const QString &caption, std::function<void(DataSet *)> run,
                         std::function<bool(const DataSet *)> allowed) {
        auto *a = new FormAction(ActionListHelpers, QString::fromLatin1(name), caption);
        a->setOnExecute([this, run](FormAction *) {
            if (DataSet *set = BindSourceDBNav->dataSet())
                run(set);
        });
        a->setOnUpdate([this, allowed](FormAction *sender) {
            const DataSet *set = BindSourceDBNav->dataSet();
            sender->setEnabled(set && set->Active() && allowed(set));
        });
        return a;
    };
    // Crear goes through the member handler, which appends, so a new row always goes at the end.
    // It is allowed whenever the data set is active.
    LiveBindingsBindNavigateInsert1 = action(
        "LiveBindingsBindNavigateInsert1", QStringLiteral("Crear"),
        [this](DataSet *) { LiveBindingsBindNavigateInsert1Execute(LiveBindingsBindNavigateInsert1); },
        [](const DataSet *) { return true; });
    // Modificar is off while a row is already being edited or inserted, and on an empty data set.
    LiveBindingsBindNavigateEdit1 = action(
        "LiveBindingsBindNavigateEdit1", QStringLiteral("Modificar"), [](DataSet *set) { set->Edit(); },
        [](const DataSet *set) { return !editing(set) && !set->IsEmpty(); });
    // Eliminar only needs at least one row, so it stays enabled during an edit.
    LiveBindingsBindNavigateDelete1 = action(
        "LiveBindingsBindNavigateDelete1", QStringLiteral("Eliminar"), [](DataSet *set) { set->Delete(); },
        [](const DataSet *set) { return !set->IsEmpty(); });
    // Aceptar and Cancelar are enabled together, exactly while the data set is in Edit or Insert.
    LiveBindingsBindNavigatePost1 = action(
        "LiveBindingsBindNavigatePost1", QStringLiteral("Aceptar"), [](DataSet *set) { set->Post(); },
        [](const DataSet *set) { return editing(set); });
    LiveBindingsBindNavigateCancel1 = action(
        "LiveBindingsBindNavigateCancel1", QStringLiteral("Cancelar"), [](DataSet *set) { set->Cancel(); },
        [](const DataSet *set) { return editing(set); });

    // Without the data module the buttons get a null image list; the indexes come from the enum
    // above, which skips 1.
    tarvelo::ui::ImageList *images = DataModuleMain ? DataModuleMain->cxImageListButtons16x16 : nullptr;
    for (auto [button, image, a] : {std::tuple{SpeedButton6, int(kCrear), LiveBindingsBindNavigateInsert1},
                                    std::tuple{SpeedButton7, int(kModificar), LiveBindingsBindNavigateEdit1},
                                    std::tuple{SpeedButton8, int(kEliminar), LiveBindingsBindNavigateDelete1},
                                    std::tuple{SpeedButton9, int(kAceptar), LiveBindingsBindNavigatePost1},
                                    std::tuple{SpeedButton10, int(kCancelar), LiveBindingsBindNavigateCancel1}}) {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setImages(images);
        button->setImageIndex(image);
        // bindButton ties each button to its action, so its state follows the action's update
        // step.
        tarvelo::forms::bindButton(button, a);
    }

    tarvelo::component::ownDesignedChildren(this);
    // Only a non-null owner registers the helper as one of its components.
    if (owner)
        tarvelo::component::addComponent(owner, this);
    FormCreate(this);
}

TKelFormHelpers::~TKelFormHelpers() = default;

// Does nothing when the data module does not exist yet.
void TKelFormHelpers::FormCreate(QObject *)
{
    if (DataModuleMain)
        DataModuleMain->SetMainConfig(this);
}

// The data set is read again at run time, so a helper re-pointed at another table appends there;
// with none it does nothing.
void TKelFormHelpers::LiveBindingsBindNavigateInsert1Execute(QObject *)
{
    if (DataSet *set = BindSourceDBNav->dataSet())
        set->Append();
}
