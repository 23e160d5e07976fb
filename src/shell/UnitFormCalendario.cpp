/*
 * Builds a month calendar window: it loads the designed layout, adds two shortcut actions with no
 * handlers, gives itself to its owner when one is given, centres itself and selects today. ShowNew
 * creates and shows a calendar without waiting, and WA_DeleteOnClose frees each one when it is
 * closed.
 */
#include "UnitFormCalendario.h"
#include "ui_UnitFormCalendario.h"

#include "SmallWindows.h"

#include "platform/component/Ownership.h"

#include <QAction>
#include <QActionGroup>
#include <QCalendarWidget>
#include <QDate>

// The parent is null so the calendar is a top-level window; the owner only frees it, through
// addComponent.
TFormCalendario::TFormCalendario(QObject *owner) : QWidget(nullptr), ui(std::make_unique<Ui::FormCalendario>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FormCalendario"));
    setAttribute(Qt::WA_DeleteOnClose);
    Calendar1 = ui->Calendar1;

    // The window's two shortcuts are kept, without handlers, so that F2 and Esc do nothing here.
    ActionListGeneral = new QActionGroup(this);
    ActionListGeneral->setObjectName(QStringLiteral("ActionListGeneral"));
    ActionListGeneral->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    ActionLayout = new QAction(ActionListGeneral);
    ActionLayout->setObjectName(QStringLiteral("ActionLayout"));
    ActionLayout->setShortcut(QKeySequence(Qt::Key_F2));
    ActionClose = new QAction(ActionListGeneral);
    ActionClose->setObjectName(QStringLiteral("ActionClose"));
    ActionClose->setShortcut(QKeySequence(Qt::Key_Escape));
    // The actions must be added to the window itself, or their shortcuts would not reach it.
    addActions(ActionListGeneral->actions());

    tarvelo::component::ownDesignedChildren(this);
    tarvelo::component::addComponent(this, ActionListGeneral);
    tarvelo::component::addComponent(this, ActionLayout);
    tarvelo::component::addComponent(this, ActionClose);
    // With no owner the calendar is freed only when closed.
    if (owner)
        tarvelo::component::addComponent(owner, this);

    resize(394, 291);
    smallwindows::centreOnScreen(this);
    FormCreate();
}

TFormCalendario::~TFormCalendario() = default;

TFormCalendario *TFormCalendario::ShowNew(QObject *owner)
{
    auto *form = new TFormCalendario(owner);
    form->show();
    return form;
}

// The designed date is whatever the form was saved with; the window always opens on today.
void TFormCalendario::FormCreate()
{
    const QDate today = QDate::currentDate();
    Calendar1->setSelectedDate(today);
    // Moves the shown month to today's month as well.
    Calendar1->setCurrentPage(today.year(), today.month());
}
