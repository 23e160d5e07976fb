/*
 * Builds a grid-only variant of the events list and registers it with the script runtime. It runs
 * the events set-up, then hides the planner, its image and the day, week and month buttons.
 * Finally it moves the grid out of the splitter into the panel's own layout, where it fills the
 * space.
 */
#include "TKelDBFormListTareas.h"

#include "platform/script/RuntimeClasses.h"
#include "platform/ui/ImageList.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/Planner.h"
#include "platform/widgets/SpeedButton.h"

#include <QBoxLayout>
#include <QSplitter>

// The static object registers the class through its meta-object when the program starts, so
// scripts can create it by name.
static const tarvelo::script::RuntimeClass registration(&TKelDBFormListTareas::staticMetaObject);

TKelDBFormListTareas::TKelDBFormListTareas(QObject *owner) : TKelDBFormListEventos(owner, false)
{
    setWindowTitle(QStringLiteral("Tareas y eventos"));
    // The same script as the events list.
    sClassName = QStringLiteral("TKelDBFormListEventos");
    EventsFormCreate(this);
    Image3->setVisible(false);
    TMSFNCPlanner->setVisible(false);
    for (tarvelo::widgets::SpeedButton *view : {SpeedButtonDia, SpeedButtonSemana, SpeedButtonMes})
        view->setVisible(false);
    // The grid leaves the splitter and fills the panel.
    if (auto *gridLayout = findChild<QBoxLayout *>(QStringLiteral("LayoutGrid"))) {
        const int at = gridLayout->indexOf(Splitter);
        // Giving the grid the splitter's parent takes it out of the splitter before it is
        // inserted; stretch factor 1 lets it take the free space.
        wwDataGrid->setParent(Splitter->parentWidget());
        // When the splitter is not in LayoutGrid, indexOf gives -1 and the grid goes in first.
        gridLayout->insertWidget(at < 0 ? 0 : at, wwDataGrid, 1);
        wwDataGrid->setVisible(true);
    }
    Splitter->setVisible(false);
}
