// The events list (planner above, grid below) and the tasks list (grid alone) on a fresh account:
// their set-up, the planner's views and slot lengths, the done filter, the shortcut entry
// CrearActividad, the edit round trip that reaches the cloud and rebuilds the planner, the
// enabling of "Modificar" and "Eliminar" and the colour column.

#include "support/ListForms.h"
#include "support/AccountFixture.h"
#include "support/CloudTestEnv.h"
#include "support/FakeDialogs.h"
#include "support/GridTitles.h"

#include "data/TDataModuleMain.h"
#include "forms/FormActionList.h"
#include "forms/FormClasses.h"
#include "forms/TKelDBForm.h"
#include "forms/TKelDBFormListEventos.h"
#include "forms/TKelDBFormListTareas.h"
#include "platform/cloud/TableClient.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/component/Timer.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/util/WallClock.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/DataChangeHandler.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/Planner.h"
#include "platform/widgets/PlannerDatabaseAdapter.h"
#include "platform/widgets/Rectangle.h"
#include "platform/ui/ImageList.h"
#include "platform/widgets/SpeedButton.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tarvelo;
using namespace tarvelo::test;
using tarvelo::dataset::DataSet;
using tarvelo::widgets::Planner;

namespace {

// Stands in for the event record form: the activity swatch and the buttons' modal result.
class FormEventosPrueba : public TKelDBForm {
public:
    explicit FormEventosPrueba(QObject *owner) : TKelDBForm(owner)
    {
        setObjectName(QStringLiteral("FormEventos"));
        RectangleActividad = new widgets::Rectangle(this);
        RectangleActividad->setObjectName(QStringLiteral("RectangleActividad"));
        component::ownDesignedChildren(this);
        FormCreate(this);
    }
    widgets::Rectangle *RectangleActividad;
};

QWidget *makeRecordForm(TKelDBFormList *owner)
{
    return new FormEventosPrueba(owner);
}

} // namespace

class TestEventsList : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    DataModulePtr m_dm;
    cloud::StorageAccount m_account;
    QString m_user;
    std::unique_ptr<ui::Dialogs> m_realDialogs;

    // Setting the record form's modal result is expected to hide it; the wait lasts at most two
    // seconds and returns false if the form still shows. Across the file, 1 is passed to save with
    // OK and 2 to cancel.
    static bool closeWith(TKelDBFormList *list, int result)
    {
        auto *form = static_cast<TKelDBForm *>(list->pFormEdit);
        form->setModalResult(result);
        return QTest::qWaitFor([&] { return !form->isVisible(); }, 2000);
    }

    // Scans every entity of the table that belongs to this user and matches on RowKey. When no row
    // matches it returns an empty row, so a later value() comparison fails with an empty string
    // instead of crashing.
    cloud::CloudRow cloudRow(const QString &table, const QString &rowKey) const
    {
        for (const cloud::CloudRow &row : allEntities(m_account, table, m_user))
            if (row.value(QStringLiteral("RowKey")) == rowKey)
                return row;
        return {};
    }

    // Writes the slot length into the first Configuracion row with First, Edit and Post. A list
    // reads this value when it is opened, so callers set it before openList and reset it
    // afterwards.
    void setInterval(const QString &value)
    {
        dataset::TableObject *config = DataModuleMain->Configuracion;
        config->First();
        config->Edit();
        config->FieldByName(QStringLiteral("CalendarioIntervalo"))->setAsString(value);
        config->Post();
    }

    // A new event through the shortcut entry, saved with OK; its row key.
    QString createEvent(TKelDBFormListEventos *list, const QString &activity, const QString &subject,
                        const QDateTime &start)
    {
        // The contact name is empty, so only the activity is looked up. The subject must be unique
        // in the list, because the row key returned is found by Locate on Asunto after the save.
        list->CrearActividad(QString(), activity);
        DataSet *buffer = list->ClientDataSetMaster;
        buffer->FieldByName(QStringLiteral("Asunto"))->setAsString(subject);
        buffer->FieldByName(QStringLiteral("Comienzo"))->setValue(start);
        buffer->FieldByName(QStringLiteral("Fin"))->setValue(start.addSecs(3600));
        const QString rowKey = buffer->FieldByName(QStringLiteral("RowKey"))->AsString();
        // A form that does not close gives an empty key, and callers test for that with isEmpty.
        if (!closeWith(list, 1))
            return {};
        // Locate runs on QueryMaster, so a row hidden by the current filter is not found and the
        // result is empty, even though the event was saved.
        return list->QueryMaster->Locate(QStringLiteral("Asunto"), subject)
                   ? list->QueryMaster->FieldByName(QStringLiteral("RowKey"))->AsString()
                   : QString();
    }

    // A linear search by title that returns the first match, or -1 when the planner holds no item
    // with that title.
    static int itemIndex(const Planner *planner, const QString &title)
    {
        for (int i = 0; i < planner->items().size(); ++i)
            if (planner->items().at(i).title == title)
                return i;
        return -1;
    }

    // The list in a window of its own, its planner on today's day view from 05:00.
    static bool showDayView(TKelDBFormListEventos *list)
    {
        // The Normal style shows the list as its own window, and the window must be active for
        // focus and key presses to reach the planner. Clicking the day button puts the view back
        // on today from 05:00, as viewsAndSlotMenu checks.
        list->setFormStyle(TKelDBFormList::FormStyleKind::Normal);
        list->resize(900, 700);
        list->show();
        if (!QTest::qWaitForWindowActive(list))
            return false;
        list->Splitter->setSizes({400, 250});
        QTest::mouseClick(list->SpeedButtonDia, Qt::LeftButton);
        return true;
    }

    // The events the grid lists and those the planner holds, by key.
    static QStringList gridKeys(widgets::DataGrid *grid)
    {
        // Reads the ID_EVENTOS column from the grid's model, so only the rows the grid shows after
        // a search or filter are counted. Sorting lets the result be compared with plannerKeys
        // whatever order each side uses.
        const int column = grid->columnIndex(grid->findColumn(QStringLiteral("ID_EVENTOS")));
        QStringList keys;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            keys << grid->model()->index(row, column).data().toString();
        keys.sort();
        return keys;
    }

    // Converts each item's key to a string and sorts the list, so it matches gridKeys on the same
    // set of events.
    static QStringList plannerKeys(const Planner *planner)
    {
        QStringList keys;
        for (const widgets::PlannerItem &item : planner->items())
            keys << item.key.toString();
        keys.sort();
        return keys;
    }

    // This moves the Actividades cursor to its first record as a side effect.
    static QString firstActivity()
    {
        dataset::TableObject *activities = DataModuleMain->Actividades;
        activities->First();
        return activities->FieldByName(QStringLiteral("Nombre"))->AsString();
    }

    // Sorted, so a comparison with a list such as {"Primera", "Segunda"} does not depend on the
    // order the planner keeps its items in.
    static QStringList plannerTitles(const Planner *planner)
    {
        QStringList titles;
        for (const widgets::PlannerItem &item : planner->items())
            titles << item.title;
        titles.sort();
        return titles;
    }

private slots:
    // The global DataModuleMain is set before the login, because the list forms reach the data
    // through it. Each run logs into a newly made account under a unique user name, so it starts
    // with no events. More than one activity must exist, because several tests use the first one.
    void initTestCase()
    {
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_account = account;
        m_dm = createDataModule(m_folder.path());
        DataModuleMain = m_dm.get();
        m_user = uniqueUserName(QStringLiteral("eventos"));
        QVERIFY(loginToNewAccount(*m_dm, m_user));
        // Later tests build their events from Actividades->First(), so they need this table to
        // hold activities.
        QVERIFY(localRowCount(*m_dm, QStringLiteral("ACTIVIDADES")) > 1);
        // openList opens the lists by class name, so their classes must be registered first.
        forms::registerFormClasses();
        setEventRecordFormFactory(&makeRecordForm);
        m_realDialogs = ui::setDialogs(std::make_unique<FakeDialogs>());
    }

    // Undoes initTestCase in reverse order. The global is cleared before the data module is
    // destroyed, so no code can reach the freed module through DataModuleMain.
    void cleanupTestCase()
    {
        setEventRecordFormFactory(nullptr);
        ui::setDialogs(std::move(m_realDialogs));
        DataModuleMain = nullptr;
        m_dm.reset();
    }

    // Where the time line starts: two hours before now, on the hour, never before today.
    void viewStart_data()
    {
        // Worked cases. At 09:40, two hours earlier is 07:40, cut to the hour gives 07:00. At
        // 01:15 the rule would give 23:00 on the previous day, so the start stays at today's
        // 00:00. At 23:59 the start is 21:00.
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QTime>("expected");
        QTest::newRow("09:40") << QTime(9, 40) << QTime(7, 0);
        QTest::newRow("01:15") << QTime(1, 15) << QTime(0, 0);
        QTest::newRow("00:00") << QTime(0, 0) << QTime(0, 0);
        QTest::newRow("23:59") << QTime(23, 59) << QTime(21, 0);
    }

    void viewStart()
    {
        QFETCH(QTime, now);
        QFETCH(QTime, expected);
        // A fixed date keeps the expected values independent of the day the test runs.
        const QDate day(2026, 3, 1);
        QCOMPARE(TKelDBFormListEventos::initialViewStart(tarvelo::util::wallClock(day, now)), tarvelo::util::wallClock(day, expected));
    }

    // The planner on its own: headers, batches, navigation, clicks on cells and items.
    void planner()
    {
        // The widget is built on its own, with no list or adapter around it, so only the planner's
        // own defaults and behaviour are checked.
        Planner planner;
        planner.resize(700, 500);
        const QDate day(2026, 3, 4); // a Wednesday
        planner.setModeStart(tarvelo::util::wallClock(day, QTime(10, 0)));
        QCOMPARE(planner.mode(), Planner::Mode::MultiDay);
        // With the default 30-minute unit a day has 48 slots, numbered 0 to 47. The active range,
        // slots 16 to 40, falls at 16 × 30 min = 08:00 and 40 × 30 min = 20:00.
        QCOMPARE(planner.timeLineUnit(), 30);
        QCOMPARE(planner.displayEnd(), 47);
        QCOMPARE(planner.activeStart(), 16);
        QCOMPARE(planner.activeEnd(), 40);
        QCOMPARE(planner.positionText(0), QLocale().toString(day, QStringLiteral("d dddd, yyyy")));
        // formatDate turns the planner's own patterns into Qt's. Its "mmmm" is the month name,
        // which Qt writes as "MMMM", while "dddd d" means the same in both.
        QCOMPARE(Planner::formatDate(day, QStringLiteral("mmmm yyyy")), QLocale().toString(day, QStringLiteral("MMMM yyyy")));
        QCOMPARE(Planner::formatDate(day, QStringLiteral("dddd d")), QLocale().toString(day, QStringLiteral("dddd d")));

        // Several settings in one batch are laid out once.
        const int before = planner.layoutCount();
        // The three setters sit between beginUpdate and endUpdate, and the check that layoutCount
        // rises by exactly one shows they share a single layout pass.
        planner.beginUpdate();
        planner.setPositionsCount(7);
        planner.setPositionsFormat(QStringLiteral("dddd d"));
        planner.setTimeLineUnit(15);
        planner.endUpdate();
        QCOMPARE(planner.layoutCount(), before + 1);
        // Seven positions starting on the Wednesday end six days later, on the following Tuesday.
        QCOMPARE(planner.positionDates().size(), 7);
        QCOMPARE(planner.positionDates().last(), day.addDays(6));
        // A display end past the day stops at the day's last slot.
        planner.setDisplayEnd(10000);
        // With the 15-minute unit set in the batch above, a day has 24 × 4 = 96 slots, so a
        // display end of 10000 shows 96 slots.
        QCOMPARE(planner.visibleSlots(), 96);

        // The header buttons page by the number of positions.
        QSignalSpy navigated(&planner, &Planner::afterNavigateToDateTime);
        QTest::mouseClick(&planner, Qt::LeftButton, {}, planner.nextButtonRect().center());
        QCOMPARE(navigated.size(), 1);
        QCOMPARE(planner.modeStart().date(), day.addDays(7));
        QTest::mouseClick(&planner, Qt::LeftButton, {}, planner.previousButtonRect().center());
        QCOMPARE(planner.modeStart().date(), day);
        QCOMPARE(navigated.last().at(0).value<Planner::Direction>(), Planner::Direction::Previous);

        // A click on an empty cell selects it; on an item makes it the active one.
        planner.setViewStart(tarvelo::util::wallClock(day, QTime(8, 0)));
        widgets::PlannerItem item;
        item.title = QStringLiteral("Visita");
        item.start = tarvelo::util::wallClock(day, QTime(9, 0));
        item.end = tarvelo::util::wallClock(day, QTime(10, 0));
        item.key = QStringLiteral("00001");
        item.color = QColor::fromRgba(0xFF112233);
        planner.setItems({item});
        const QRect itemRect = planner.itemRect(0);
        QVERIFY(!itemRect.isEmpty());
        QTest::mouseClick(&planner, Qt::LeftButton, {}, itemRect.center());
        QCOMPARE(planner.activeItemIndex(), 0);
        // Three slot heights below the item's bottom edge there is no item, so the click clears
        // the active item. The selection starts at that cell and is one 15-minute unit long.
        const QPoint empty(itemRect.center().x(), itemRect.bottom() + 3 * planner.slotHeight());
        QTest::mouseClick(&planner, Qt::LeftButton, {}, empty);
        QCOMPARE(planner.activeItemIndex(), -1);
        QCOMPARE(planner.selectedStart(), planner.cellAt(empty));
        QCOMPARE(planner.selectedEnd(), planner.selectedStart().addSecs(15 * 60));
        // The selection is also exposed as the "SelectedStart" Qt property; it is compared after
        // the wallClockOf conversion.
        QCOMPARE(tarvelo::util::wallClockOf(planner.property("SelectedStart").toDateTime()), planner.selectedStart());
        // The item is drawn in its own colour, as given.
        planner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&planner));
        const QImage shot = planner.grab().toImage();
        QCOMPARE(QColor(shot.pixel(itemRect.center().x(), itemRect.bottom() - 3)), QColor(0x11, 0x22, 0x33));
    }

    // Both lists by class name: settings, tool bar, planner, script row and data sources.
    void listsByClassName()
    {
        // openList opens a list by its registered class name and returns null if that fails.
        auto events = openList<TKelDBFormListEventos>("TKelDBFormListEventos");
        QVERIFY(events);
        QCOMPARE(events->windowTitle(), QStringLiteral("Calendario"));
        QCOMPARE(events->sTabla, QStringLiteral("EVENTOS"));
        QCOMPARE(events->sClave, QStringLiteral("ID_EVENTOS"));
        QCOMPARE(events->sSQL, QStringLiteral("SELECT * FROM Eventos\r\nORDER BY Comienzo DESC"));
        QCOMPARE(events->sFirstID, QStringLiteral("00001"));
        QCOMPARE(events->pDataSetToUpdate, DataModuleMain->Eventos);
        QCOMPARE(component::tagString(events->pFormEdit), QStringLiteral("FormEventos"));
        QCOMPARE(events->sClassName, QStringLiteral("TKelDBFormListEventos"));
        // Field changes of the buffer reach no handler; script requests still have one.
        QVERIFY(!events->DataSourceMaster->dataSet());
        QVERIFY(widgets::dataChangeHandler(events->DataSourceMaster));
        QVERIFY(!widgets::dataChangeHandler(events->BindSourceDBMaster->dataSource()));
        // The bind source sits on ClientDataSetMaster, the buffer that the record form edits.
        QCOMPARE(events->BindSourceDBMaster->dataSet(), events->ClientDataSetMaster);

        // Each column is written as "field|title|width", with "-" in place of the width for a
        // hidden column. Only the first 13 entries are compared, so columns after them can change
        // without breaking this check. Comienzo appears twice: once as "Fecha" and once as
        // "Inicio".
        QStringList columns;
        for (widgets::DataGridColumn *column : events->wwDataGrid->columns())
            columns << column->fieldName() + QLatin1Char('|') + column->title() + QLatin1Char('|')
                           + (column->isVisible() ? QString::number(column->width()) : QStringLiteral("-"));
        QCOMPARE(columns.mid(0, 13),
                 (QStringList{"ID_EVENTOS|Evento|70", "ID_ACTIVIDADES|Color|100", "Actividad|Actividad|120",
                              "Comienzo|Fecha|90", "Comienzo|Inicio|50", "Fin|Fin|50", "Asunto|Asunto|200",
                              "ID_CONTACTOS|Id.|50", "Nombre|Nombre|200", "Mensaje|Mensaje|-",
                              "Recurrencia|Recurrencia|-", "Recurso|Recurso|-", "Realizado|Realizado|63"}));

        // QVERIFY2 prints the button's name as the message, so a failure shows which button is
        // visible.
        for (const char *hidden : {"SpeedButton6", "SpeedButton9", "Image1", "SpeedButtonExportar",
                                   "SpeedButtonFiltrar", "SpeedButtonConfigurar"})
            QVERIFY2(events->ToolBarNav->findChild<QWidget *>(QString::fromLatin1(hidden))->isHidden(), hidden);
        QVERIFY(!events->SpeedButtonDia->isHidden());
        QVERIFY(events->SpeedButtonDia->isChecked());
        QCOMPARE(events->ComboBoxFiltrar->currentText(), QStringLiteral("Ver todos"));

        // A fresh events list opens on the day view: one position, today's date, and the view
        // start that initialViewStart gives for the current time.
        Planner *planner = events->TMSFNCPlanner;
        QCOMPARE(planner->mode(), Planner::Mode::MultiDay);
        QCOMPARE(planner->positionsCount(), 1);
        QCOMPARE(planner->positionsFormat(), QStringLiteral("d dddd, yyyy"));
        QVERIFY(planner->resources().isEmpty());
        QVERIFY(planner->showPreviousButton() && planner->showNextButton());
        QCOMPARE(planner->modeStart().date(), QDate::currentDate());
        QCOMPARE(planner->viewStart(), TKelDBFormListEventos::initialViewStart(QDateTime::currentDateTime()));
        QVERIFY(events->TMSFNCPlannerDatabaseAdapter->isActive());
        // Each of these widgets must be among the list's components, so it is freed together with
        // the list.
        const QList<QObject *> owned = component::components(events.get());
        for (QObject *component : std::initializer_list<QObject *>{planner, events->Splitter, events->ComboBoxFiltrar,
                                                                   events->SpeedButtonDia, events->PopupMenuPlanner})
            QVERIFY2(owned.contains(component), qPrintable(component->objectName()));

        // The tasks list works on the same EVENTOS table. It hides the planner, the splitter and
        // the view buttons, and its grid is placed outside the splitter so that the grid still
        // shows while the splitter is hidden.
        auto tasks = openList<TKelDBFormListTareas>("TKelDBFormListTareas");
        QVERIFY(tasks);
        QCOMPARE(tasks->windowTitle(), QStringLiteral("Tareas y eventos"));
        QCOMPARE(tasks->sTabla, QStringLiteral("EVENTOS"));
        // The tasks list runs the events list's script row.
        QCOMPARE(tasks->sClassName, QStringLiteral("TKelDBFormListEventos"));
        for (QWidget *hidden : std::initializer_list<QWidget *>{tasks->TMSFNCPlanner, tasks->Splitter, tasks->SpeedButtonDia,
                                                                tasks->SpeedButtonSemana, tasks->SpeedButtonMes, tasks->Image3})
            QVERIFY(hidden->isHidden());
        QVERIFY(!tasks->wwDataGrid->isHidden());
        QVERIFY(tasks->wwDataGrid->parentWidget() != tasks->Splitter);
        QVERIFY(!tasks->ComboBoxFiltrar->isHidden());
    }

    // The slot length from CONFIGURACION: above 0 it sets the unit and a display end of 10000.
    void slotLengthFromSettings_data()
    {
        // Worked cases. "15" gives a unit of 15 and a display end of 10000; planner() shows that
        // the view then stops at the day's 96th slot. "0", an empty value and "-5" all keep the
        // defaults of 30 and 47.
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("displayEnd");
        QTest::newRow("15") << "15" << 15 << 10000;
        QTest::newRow("0") << "0" << 30 << 47;
        QTest::newRow("empty") << "" << 30 << 47;
        QTest::newRow("negative") << "-5" << 30 << 47;
    }

    void slotLengthFromSettings()
    {
        QFETCH(QString, value);
        QFETCH(int, unit);
        QFETCH(int, displayEnd);
        // The setting is put back to empty right after the list opens, before any check that could
        // stop the test. That way a failing row does not leave a slot length behind for the tests
        // that follow.
        setInterval(value);
        auto list = openList<TKelDBFormListEventos>("TKelDBFormListEventos");
        setInterval(QString());
        QVERIFY(list);
        QCOMPARE(list->TMSFNCPlanner->timeLineUnit(), unit);
        QCOMPARE(list->TMSFNCPlanner->displayEnd(), displayEnd);
    }

    // The view buttons and the slot menu, which the month view ignores.
    void viewsAndSlotMenu()
    {
        // The list opens on the day view. Each view button is checked against the planner's mode,
        // number of positions, date format and view start.
        auto list = openList<TKelDBFormListEventos>("TKelDBFormListEventos");
        QVERIFY(list);
        Planner *planner = list->TMSFNCPlanner;
        const QDateTime fiveToday = tarvelo::util::wallClock(QDate::currentDate(), QTime(5, 0));

        // One click on the week button leads to a single layout, so its settings are applied in
        // one batch.
        int layouts = planner->layoutCount();
        QTest::mouseClick(list->SpeedButtonSemana, Qt::LeftButton);
        QCOMPARE(planner->layoutCount(), layouts + 1);
        QCOMPARE(planner->mode(), Planner::Mode::MultiDay);
        QCOMPARE(planner->positionsCount(), 7);
        QCOMPARE(planner->positionsFormat(), QStringLiteral("dddd d"));
        QCOMPARE(planner->viewStart(), fiveToday);
        QVERIFY(list->SpeedButtonSemana->isChecked() && !list->SpeedButtonDia->isChecked());

        // The menu entry with the text "15 minutos" sets the same unit and display end that a
        // setting of 15 does in slotLengthFromSettings.
        QAction *quarter = list->PopupMenuPlanner->findChild<QAction *>(QStringLiteral("MenuItem4"));
        QVERIFY(quarter);
        QCOMPARE(quarter->text(), QStringLiteral("15 minutos"));
        quarter->trigger();
        QCOMPARE(planner->timeLineUnit(), 15);
        QCOMPARE(planner->displayEnd(), 10000);

        // Setting an 11:00 view start before switching to the month view shows that the month view
        // leaves the view start alone. In that view MenuItem7 also leaves the unit at 15.
        planner->setViewStart(tarvelo::util::wallClock(QDate::currentDate(), QTime(11, 0)));
        QTest::mouseClick(list->SpeedButtonMes, Qt::LeftButton);
        QCOMPARE(planner->mode(), Planner::Mode::MultiMonth);
        QCOMPARE(planner->positionsCount(), 1);
        QCOMPARE(planner->positionsFormat(), QStringLiteral("mmmm yyyy"));
        QCOMPARE(planner->viewStart(), tarvelo::util::wallClock(QDate::currentDate(), QTime(11, 0)));
        list->PopupMenuPlanner->findChild<QAction *>(QStringLiteral("MenuItem7"))->trigger();
        QCOMPARE(planner->timeLineUnit(), 15);

        // Back on the day view, the view start is reset to 05:00, and the same MenuItem7 now sets
        // a 60-minute unit.
        QTest::mouseClick(list->SpeedButtonDia, Qt::LeftButton);
        QCOMPARE(planner->positionsCount(), 1);
        QCOMPARE(planner->positionsFormat(), QStringLiteral("d dddd, yyyy"));
        QCOMPARE(planner->viewStart(), fiveToday);
        list->PopupMenuPlanner->findChild<QAction *>(QStringLiteral("MenuItem7"))->trigger();
        QCOMPARE(planner->timeLineUnit(), 60);
    }

    // A shortcut's event, saved, modified, filtered and deleted: each step reaches the cloud,
    // then the list, and the planner follows.
    void roundTripFilterAndActions()
    {
        // This test counts on the account holding no events yet, as the RecordCount of 0 below
        // shows. Tests that create events must therefore come after it.
        auto list = openList<TKelDBFormListEventos>("TKelDBFormListEventos");
        QVERIFY(list);
        TDataModuleMain *dm = DataModuleMain;
        // An activity and a contact to find.
        dataset::TableObject *activities = dm->Actividades;
        activities->First();
        const QString activity = activities->FieldByName(QStringLiteral("Nombre"))->AsString();
        const double activityKey = activities->FieldByName(QStringLiteral("ID_ACTIVIDADES"))->AsFloat();
        QVERIFY(!activity.isEmpty());
        dataset::TableObject *contacts = dm->Contactos;
        // The contact gets the account's partition key, an ordered row key and the id 00042, so
        // CrearActividad can find it by name.
        contacts->Append();
        contacts->FieldByName(QStringLiteral("PartitionKey"))->setAsString(dm->sPartitionKey);
        contacts->FieldByName(QStringLiteral("RowKey"))->setAsString(dm->GenRowOrderedDesc());
        contacts->FieldByName(QStringLiteral("ID_CONTACTOS"))->setAsString(QStringLiteral("00042"));
        contacts->FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("Ana Ruiz"));
        contacts->Post();

        // Letter case does not matter; the stored names are used.
        list->CrearActividad(QStringLiteral("ana ruiz"), activity.toUpper());
        auto *form = static_cast<FormEventosPrueba *>(list->pFormEdit);
        QVERIFY(form->isVisible());
        DataSet *buffer = list->ClientDataSetMaster;
        QCOMPARE(buffer->FieldByName(QStringLiteral("ID_ACTIVIDADES"))->AsFloat(), activityKey);
        QCOMPARE(buffer->FieldByName(QStringLiteral("Actividad"))->AsString(), activity);
        QCOMPARE(buffer->FieldByName(QStringLiteral("ID_CONTACTOS"))->AsString(), QStringLiteral("00042"));
        QCOMPARE(buffer->FieldByName(QStringLiteral("Nombre"))->AsString(), QStringLiteral("Ana Ruiz"));
        // The swatch colour is the activity key cast to a 64-bit integer and cut to its low 32
        // bits, which are read as an ARGB value.
        QCOMPARE(form->RectangleActividad->fillColor().rgba(), QRgb(quint32(qint64(activityKey) & 0xFFFFFFFF)));
        QVERIFY(closeWith(list.get(), 2));

        // Unknown names leave the fields as the insert left them.
        list->CrearActividad(QStringLiteral("Nadie"), QStringLiteral("Ninguna"));
        QVERIFY(buffer->FieldByName(QStringLiteral("Actividad"))->AsString().isEmpty());
        QVERIFY(buffer->FieldByName(QStringLiteral("ID_CONTACTOS"))->AsString().isEmpty());
        QVERIFY(closeWith(list.get(), 2));
        QCOMPARE(list->QueryMaster->RecordCount(), 0);

        const QDateTime today = tarvelo::util::wallClock(QDate::currentDate(), QTime(9, 0));
        const QString first = createEvent(list.get(), activity, QStringLiteral("Primera"), today);
        QVERIFY(!first.isEmpty());
        // The second event starts 7200 s, that is two hours, after the first: at 11:00 against
        // 09:00.
        const QString second = createEvent(list.get(), activity, QStringLiteral("Segunda"), today.addSecs(7200));
        QVERIFY(!second.isEmpty());
        QCOMPARE(cloudRow(QStringLiteral("EVENTOS"), first).value(QStringLiteral("Asunto")), QStringLiteral("Primera"));
        QCOMPARE(list->QueryMaster->FieldByName(QStringLiteral("ID_EVENTOS"))->AsString().isEmpty(), false);
        Planner *planner = list->TMSFNCPlanner;
        QCOMPARE(plannerTitles(planner), (QStringList{"Primera", "Segunda"}));
        // The planner item uses the same colour, derived from the activity key, as the swatch on
        // the record form.
        QCOMPARE(planner->items().first().color.rgba(), QRgb(quint32(qint64(activityKey) & 0xFFFFFFFF)));

        // The first one done, through "Modificar" on the planner's item.
        planner->setActiveItem(itemIndex(planner, QStringLiteral("Primera")));
        QCOMPARE(list->QueryMaster->FieldByName(QStringLiteral("RowKey"))->AsString(), first);
        list->DataSetEdit1->Execute();
        // The list's tag tells which form mode is open. Across these tests 1 is used for a new
        // record, 2 for editing, 3 for deleting and 0 when no form is open.
        QCOMPARE(component::tag(list.get()), 2);
        buffer->FieldByName(QStringLiteral("Realizado"))->setAsBoolean(true);
        QVERIFY(closeWith(list.get(), 1));
        // The cloud keeps Realizado as the string "true". Once reloaded, the planner marks with
        // userFlag only the item that is done.
        QCOMPARE(cloudRow(QStringLiteral("EVENTOS"), first).value(QStringLiteral("Realizado")), QStringLiteral("true"));
        for (const widgets::PlannerItem &item : planner->items())
            QCOMPARE(item.userFlag, item.title == QLatin1String("Primera"));

        // The done filter: grid and planner alike; "Ver todos" drops a filter-panel filter too.
        list->ComboBoxFiltrar->setCurrentIndex(1);
        list->ComboBoxFiltrarClosePopup(list->ComboBoxFiltrar);
        QCOMPARE(list->QueryMaster->RecordCount(), 1);
        QCOMPARE(list->QueryMaster->FieldByName(QStringLiteral("Asunto"))->AsString(), QStringLiteral("Segunda"));
        QCOMPARE(plannerTitles(planner), QStringList{"Segunda"});
        list->ComboBoxFiltrar->setCurrentIndex(2);
        list->ComboBoxFiltrarClosePopup(list->ComboBoxFiltrar);
        QCOMPARE(plannerTitles(planner), QStringList{"Primera"});
        list->QueryMaster->setFilter(QStringLiteral("Asunto = 'Nada'"));
        list->QueryMaster->setFiltered(true);
        list->ComboBoxFiltrar->setCurrentIndex(0);
        list->ComboBoxFiltrarClosePopup(list->ComboBoxFiltrar);
        QVERIFY(!list->QueryMaster->Filtered());
        QCOMPARE(list->QueryMaster->RecordCount(), 2);
        QCOMPARE(plannerTitles(planner), (QStringList{"Primera", "Segunda"}));

        // Out of the grid, "Modificar" and "Eliminar" follow the planner's active item; the
        // active item also moves the list's current row.
        list->TMSFNCPlanner->setFocus();
        // With the focus on the planner and no active item, both actions turn off. Making Segunda
        // active moves the current row to it and turns them back on.
        planner->setActiveItem(-1);
        list->ActionList1->UpdateActions();
        QVERIFY(!list->DataSetEdit1->isEnabled());
        QVERIFY(!list->DataSetDelete1->isEnabled());
        planner->setActiveItem(itemIndex(planner, QStringLiteral("Segunda")));
        QCOMPARE(list->QueryMaster->FieldByName(QStringLiteral("RowKey"))->AsString(), second);
        list->ActionList1->UpdateActions();
        QVERIFY(list->DataSetEdit1->isEnabled());
        QVERIFY(list->DataSetDelete1->isEnabled());

        // A double click on the item edits it; on an empty cell it starts a new event.
        list->TMSFNCPlannerDblClick(planner);
        QCOMPARE(component::tag(list.get()), 2);
        QCOMPARE(buffer->FieldByName(QStringLiteral("RowKey"))->AsString(), second);
        QVERIFY(closeWith(list.get(), 2));
        planner->setActiveItem(-1);
        list->TMSFNCPlannerDblClick(planner);
        QCOMPARE(component::tag(list.get()), 1);
        QVERIFY(closeWith(list.get(), 2));

        // The colour column: a bar in the activity colour, no number.
        list->setFormStyle(TKelDBFormList::FormStyleKind::Normal);
        list->resize(900, 600);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        list->Splitter->setSizes({200, 300});
        // The short wait gives the splitter and the grid time to lay out and paint before the
        // cell's rectangle is read.
        QTest::qWait(50);
        widgets::DataGrid *grid = list->wwDataGrid;
        // With the focus in the grid they follow the rows, whatever the planner says.
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        // The grid only takes the focus once the window is active, which is why the wait for an
        // active window comes first.
        grid->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return grid->hasFocus(); }, 2000));
        planner->setActiveItem(-1);
        list->ActionList1->UpdateActions();
        QVERIFY(list->DataSetEdit1->isEnabled());
        QVERIFY(list->DataSetDelete1->isEnabled());
        // With bEnabledActions false the actions stay off even though the grid has the focus. The
        // flag is set back to true straight away so the delete step below can run.
        list->bEnabledActions = false;
        list->ActionList1->UpdateActions();
        QVERIFY(!list->DataSetEdit1->isEnabled());
        list->bEnabledActions = true;
        // Column 1 is the "Color" column, as listed in listsByClassName.
        const QModelIndex cell = grid->model()->index(0, 1);
        const QRect rect = grid->visualRect(cell);
        const QImage shot = grid->viewport()->grab().toImage();
        // The pixel at the centre of the cell must be the activity colour, computed as for the
        // swatch, with the top byte set to 0xFF because the grabbed viewport image is opaque.
        QCOMPARE(shot.pixel(rect.center()), QRgb(quint32(qint64(activityKey) & 0xFFFFFFFF)) | 0xFF000000u);
        list->hide();

        // "Eliminar": soft-deleted in the cloud, gone from the list and the planner.
        planner->setActiveItem(itemIndex(planner, QStringLiteral("Segunda")));
        // Delete opens the record form in mode 3. Confirming it with OK keeps the row in the cloud
        // but sets its Deleted field to "true".
        list->DataSetDelete1->Execute();
        QCOMPARE(component::tag(list.get()), 3);
        QVERIFY(closeWith(list.get(), 1));
        QCOMPARE(cloudRow(QStringLiteral("EVENTOS"), second).value(QStringLiteral("Deleted")), QStringLiteral("true"));
        QCOMPARE(plannerTitles(planner), QStringList{"Primera"});

        // A new list pulls the events the cloud now holds.
        auto tasks = openList<TKelDBFormListTareas>("TKelDBFormListTareas");
        QVERIFY(tasks);
        QCOMPARE(tasks->QueryMaster->RecordCount(), 1);
        // Its hidden planner has no active item: without the grid's focus nothing is editable.
        tasks->ActionList1->UpdateActions();
        QVERIFY(!tasks->DataSetEdit1->isEnabled());
        QVERIFY(!tasks->DataSetDelete1->isEnabled());
    }

    // "Realizados" never lists a task that is not done, a new one saved while it is selected
    // included; a task never ticked (Realizado NULL) shows an unticked box, not an empty cell.
    void tasksDoneFilter()
    {
        // The tasks list is opened through the events list's type, so this test needs it to be
        // usable as a TKelDBFormListEventos. If it is not, openList returns null and the test
        // stops here.
        auto list = openList<TKelDBFormListEventos>("TKelDBFormListTareas");
        QVERIFY(list);
        dataset::TableObject *activities = DataModuleMain->Actividades;
        activities->First();
        const QString activity = activities->FieldByName(QStringLiteral("Nombre"))->AsString();
        // Index 2 is "Realizados", the done filter.
        list->ComboBoxFiltrar->setCurrentIndex(2);
        list->ComboBoxFiltrarClosePopup(list->ComboBoxFiltrar);
        // Saved while "Realizados" is selected: it is not done, so it is not listed.
        createEvent(list.get(), activity, QStringLiteral("Tarea nueva"), tarvelo::util::wallClock(QDate::currentDate(), QTime(16, 0)));
        DataSet *rows = list->QueryMaster;
        for (rows->First(); !rows->Eof(); rows->Next())
            QVERIFY2(rows->FieldByName(QStringLiteral("Realizado"))->AsBoolean(),
                     qPrintable(rows->FieldByName(QStringLiteral("Asunto"))->AsString()));

        list->ComboBoxFiltrar->setCurrentIndex(0);
        list->ComboBoxFiltrarClosePopup(list->ComboBoxFiltrar);
        QVERIFY(rows->Locate(QStringLiteral("Asunto"), QStringLiteral("Tarea nueva")));
        QVERIFY(rows->FieldByName(QStringLiteral("Realizado"))->IsNull());
        widgets::DataGrid *grid = list->wwDataGrid;
        // The grid is made large enough, and the cell scrolled into view, so that visualRect gives
        // a real area to grab.
        grid->resize(900, 400);
        const int column = grid->columnIndex(grid->findColumn(QStringLiteral("Realizado")));
        QVERIFY(column >= 0);
        const QModelIndex cell = grid->model()->index(rows->currentRow(), column);
        QWidget *viewport = grid->viewport();
        grid->scrollTo(cell);
        const QRect rect = grid->visualRect(cell);
        QVERIFY(!rect.isEmpty());
        const QImage shot = viewport->grab(rect).toImage();
        // The pixel at (1, 1) is taken as the cell's background. More than ten pixels of another
        // colour count as a drawn box, while an empty cell would be almost all background.
        const QRgb corner = shot.pixel(1, 1);
        int drawn = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                drawn += shot.pixel(x, y) != corner ? 1 : 0;
        QVERIFY2(drawn > 10, "the cell shows a box");
    }

    // The planner's active item and the list's current row are always the same event, with the
    // planner and the grid used in turn: "Modificar", a double click and "Eliminar" act on the
    // event shown active. Two events at the same time sit side by side, each clickable.
    void activeItemIsCurrentRow()
    {
        auto list = openList<TKelDBFormListEventos>("TKelDBFormListEventos");
        QVERIFY(list);
        dataset::TableObject *activities = DataModuleMain->Actividades;
        activities->First();
        const QString activity = activities->FieldByName(QStringLiteral("Nombre"))->AsString();
        const QDateTime nine = tarvelo::util::wallClock(QDate::currentDate(), QTime(9, 0));
        // Both events start at 09:00, so the planner has to place them side by side, and the check
        // below requires their rectangles not to overlap.
        const QString keyA = createEvent(list.get(), activity, QStringLiteral("Evento A"), nine);
        const QString keyB = createEvent(list.get(), activity, QStringLiteral("Evento B"), nine);
        QVERIFY(!keyA.isEmpty() && !keyB.isEmpty());

        QVERIFY(showDayView(list.get()));
        Planner *planner = list->TMSFNCPlanner;
        DataSet *query = list->QueryMaster;
        DataSet *buffer = list->ClientDataSetMaster;
        const auto rowKey = [&] { return query->FieldByName(QStringLiteral("RowKey"))->AsString(); };
        const auto rectOf = [&](const QString &title) { return planner->itemRect(itemIndex(planner, title)); };
        const QRect a = rectOf(QStringLiteral("Evento A"));
        const QRect b = rectOf(QStringLiteral("Evento B"));
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        QVERIFY(!a.intersects(b));
        // Looks up the row whose RowKey matches by reading the query's rows, then clicks column 0
        // of the same row in the grid. This relies on grid row n showing query row n; if the key
        // is missing, the test fails.
        const auto clickRow = [&](const QString &key) {
            const int keyField = query->FindField(QStringLiteral("RowKey"))->Index();
            for (int row = 0; row < query->rowCount(); ++row) {
                if (query->valueAt(row, keyField).toString() == key) {
                    widgets::DataGrid *grid = list->wwDataGrid;
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 0)).center());
                    return;
                }
            }
            QFAIL("row not in the grid");
        };

        // A click on A's rectangle makes A the current row. Clicking B's row in the grid then
        // makes B the planner's active item as well.
        QTest::mouseClick(planner, Qt::LeftButton, {}, a.center());
        QCOMPARE(rowKey(), keyA);
        clickRow(keyB);
        QCOMPARE(rowKey(), keyB);
        // The grid moved the row: the planner's active item went with it.
        QCOMPARE(planner->activeItemIndex(), itemIndex(planner, QStringLiteral("Evento B")));
        // A click on A (active or not) brings the row back to A; "Modificar" opens A.
        QTest::mouseClick(planner, Qt::LeftButton, {}, a.center());
        QCOMPARE(rowKey(), keyA);
        // Execute returns true when the action runs. The buffer's RowKey shows that the form
        // opened on A and not on B.
        QVERIFY(list->DataSetEdit1->Execute());
        QCOMPARE(buffer->FieldByName(QStringLiteral("RowKey"))->AsString(), keyA);
        QVERIFY(closeWith(list.get(), 2));

        // Made active by code, A brings the row along too; a double click opens it.
        clickRow(keyB);
        planner->setActiveItem(itemIndex(planner, QStringLiteral("Evento A")));
        QCOMPARE(rowKey(), keyA);
        clickRow(keyB);
        QTest::mouseClick(planner, Qt::LeftButton, {}, a.center());
        QCOMPARE(rowKey(), keyA);
        // A double click on A opens A for editing even though the row was on B just before the
        // single click.
        QTest::mouseDClick(planner, Qt::LeftButton, {}, a.center());
        QCOMPARE(component::tag(list.get()), 2);
        QCOMPARE(buffer->FieldByName(QStringLiteral("RowKey"))->AsString(), keyA);
        QVERIFY(closeWith(list.get(), 2));

        // "Eliminar" shows A for deletion (cancelled here).
        clickRow(keyB);
        QTest::mouseClick(planner, Qt::LeftButton, {}, a.center());
        // Deletion works on the event shown as active. The form opens in mode 3 on A and is
        // cancelled here, so A stays.
        QVERIFY(list->DataSetDelete1->Execute());
        QCOMPARE(component::tag(list.get()), 3);
        QCOMPARE(buffer->FieldByName(QStringLiteral("RowKey"))->AsString(), keyA);
        QVERIFY(closeWith(list.get(), 2));

        // The keyboard: moving onto an event's slot makes it active and moves the row to it.
        planner->setFocus();
        // The selection is the half hour before nine, from 08:30 to 09:00. The grid click moves
        // the focus away, so the planner gets the focus again before the key press.
        planner->selectCells(nine.addSecs(-1800), nine);
        clickRow(keyB);
        planner->setFocus();
        // The Down key moves the selection onto the 09:00 slot, where both events sit. The
        // planner's active item must then have the same ID_EVENTOS as the list's current row.
        QTest::keyClick(planner, Qt::Key_Down);
        QVERIFY(planner->activeItem());
        QCOMPARE(planner->activeItem()->key.toString(), query->FieldByName(QStringLiteral("ID_EVENTOS"))->AsString());
        list->hide();
    }

    // A new event from a drag over the planner's cells takes the range as its start and end.
    void newEventFromDraggedCells()
    {
        setEventRecordFormFactory(nullptr);
        auto list = openList<TKelDBFormListEventos>("TKelDBFormListEventos");
        setEventRecordFormFactory(&makeRecordForm);
        QVERIFY(list);
        QVERIFY(list->pFormEdit && qstrcmp(list->pFormEdit->metaObject()->className(), "TKelDBFormEventos") == 0);
        QVERIFY(showDayView(list.get()));
        Planner *planner = list->TMSFNCPlanner;
        const QRect area = planner->timeAreaRect();
        // The day view starts at 05:00 with 30-minute slots, two per hour, and 5 pixels keep the
        // point inside a slot. For example, y(6) is the top of the area plus 2 × slotHeight plus
        // 5.
        const auto y = [&](int hour) { return area.top() + (hour - 5) * 2 * planner->slotHeight() + 5; };
        const int x = area.right() - 10;
        QTest::mousePress(planner, Qt::LeftButton, {}, QPoint(x, y(6)));
        // The move event is built and sent by hand with the left button held, so the planner
        // treats it as a drag from the 06:00 slot to the 07:00 slot.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y(7)), planner->mapToGlobal(QPointF(x, y(7))), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(planner, &move);
        QTest::mouseRelease(planner, Qt::LeftButton, {}, QPoint(x, y(7)));
        const QDate today = QDate::currentDate();
        QCOMPARE(planner->selectedStart(), tarvelo::util::wallClock(today, QTime(6, 0)));
        // The selection ends at 07:30, the end of the half-hour slot where the mouse was released,
        // not at 07:00.
        QCOMPARE(planner->selectedEnd(), tarvelo::util::wallClock(today, QTime(7, 30)));
        // A new record takes the selected range as its Comienzo and Fin.
        QVERIFY(list->DataSetInsert1->Execute());
        DataSet *buffer = list->ClientDataSetMaster;
        QCOMPARE(buffer->FieldByName(QStringLiteral("Comienzo"))->AsDateTime(), tarvelo::util::wallClock(today, QTime(6, 0)));
        QCOMPARE(buffer->FieldByName(QStringLiteral("Fin"))->AsDateTime(), tarvelo::util::wallClock(today, QTime(7, 30)));
        QVERIFY(closeWith(list.get(), 2));
        list->hide();
    }

    // An event is shown at its hour on its day, in the planner and in the grid, whatever the
    // computer's zone: in winter, in summer and at 02:30 on the nights the clocks change in Spain.
    void eventAtItsHourOnItsDay_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("time");
        QTest::newRow("winter") << QDate(2026, 1, 20) << QTime(10, 0);
        QTest::newRow("summer") << QDate(2026, 7, 15) << QTime(10, 0);
        QTest::newRow("summer time starts") << QDate(2027, 3, 28) << QTime(2, 30);
        QTest::newRow("summer time ends") << QDate(2026, 10, 25) << QTime(2, 30);
    }

    void eventAtItsHourOnItsDay()
    {
        QFETCH(QDate, day);
        QFETCH(QTime, time);
        auto list = openList<TKelDBFormListEventos>("TKelDBFormListEventos");
        QVERIFY(list);
        dataset::TableObject *activities = DataModuleMain->Actividades;
        activities->First();
        const QString activity = activities->FieldByName(QStringLiteral("Nombre"))->AsString();
        // The data tag makes the subject unique. Events from earlier rows stay in the account, and
        // createEvent finds its row by subject.
        const QString subject = QStringLiteral("A su hora ") + QString::fromLatin1(QTest::currentDataTag());
        const QDateTime start = tarvelo::util::wallClock(day, time);
        const QString rowKey = createEvent(list.get(), activity, subject, start);
        QVERIFY(!rowKey.isEmpty());
        // The cloud keeps the wall-clock time written as ISO with a trailing Z. For example, 10:00
        // on 2026-01-20 is stored as "2026-01-20T10:00:00.000Z", with no zone shift.
        QCOMPARE(cloudRow(QStringLiteral("EVENTOS"), rowKey).value(QStringLiteral("Comienzo")),
                 day.toString(Qt::ISODate) + time.toString(QStringLiteral("'T'HH:mm:ss.zzz'Z'")));

        QVERIFY(showDayView(list.get()));
        Planner *planner = list->TMSFNCPlanner;
        // The planner is moved to the event's day, with the view starting an hour before the event
        // (at 00:00 for events before 01:00). load() then has the adapter read the events for that
        // range again.
        planner->setModeStart(tarvelo::util::wallClock(day, QTime(12, 0)));
        planner->setViewStart(tarvelo::util::wallClock(day, QTime(time.hour() > 0 ? time.hour() - 1 : 0, 0)));
        list->TMSFNCPlannerDatabaseAdapter->load();
        const int item = itemIndex(planner, subject);
        QVERIFY(item >= 0);
        QList<widgets::PlannerPlacement> shown;
        // The event must have exactly one placement, on its own day, starting at its own time. The
        // cell two pixels inside that placement's top-left corner must give the same start time.
        for (const widgets::PlannerPlacement &p : planner->placements())
            if (p.item == item)
                shown << p;
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().day, day);
        QCOMPARE(shown.first().start, start);
        QCOMPARE(planner->cellAt(shown.first().rect.topLeft() + QPoint(2, 2)), start);

        // The grid's "Fecha" and "Inicio" of that row.
        DataSet *rows = list->QueryMaster;
        QVERIFY(rows->Locate(QStringLiteral("Asunto"), subject));
        widgets::DataGrid *grid = list->wwDataGrid;
        // Finds the column by its header title and reads the cell in the current row. It returns
        // an empty string when no column has that title.
        const auto cellText = [&](const QString &title) {
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                if (grid->model()->headerData(c, Qt::Horizontal).toString() == title)
                    return grid->model()->index(rows->currentRow(), c).data().toString();
            return QString();
        };
        static const QRegularExpression notDigits(QStringLiteral("\\D"));
        // Only the digits of "Fecha" are compared, so the locale's separators do not matter. For
        // example, 20/01/2026 becomes "20012026", which matches "ddMMyyyy".
        QCOMPARE(cellText(QStringLiteral("Fecha")).remove(notDigits), day.toString(QStringLiteral("ddMMyyyy")));
        QCOMPARE(cellText(QStringLiteral("Inicio")), time.toString(QStringLiteral("HH:mm")));
        QCOMPARE(cellText(QStringLiteral("Fin")), time.addSecs(3600).toString(QStringLiteral("HH:mm")));
        // An export of the list writes the same figures.
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("eventos.txt"));
        grid->exportText(file);
        QFile exported(file);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QStringList cells;
        // The export is split into lines at CRLF and into cells at tabs. The cells kept are those
        // of the last line that holds the subject.
        for (const QString &line : QString::fromUtf8(exported.readAll()).split(QStringLiteral("\r\n")))
            if (line.contains(subject))
                cells = line.split(u'\t');
        QVERIFY(cells.contains(cellText(QStringLiteral("Fecha"))));
        QVERIFY(cells.contains(time.toString(QStringLiteral("HH:mm"))));
        list->hide();
    }

    // A whole day chosen in the month view gives an event from that day's 00:00 to the next
    // day's 00:00, kept as such in the cloud and shown on that day alone, on the night summer
    // time starts too.
    void wholeDayFromTheMonthView()
    {
        // As in newEventFromDraggedCells, the real record form is used for this one list.
        setEventRecordFormFactory(nullptr);
        auto list = openList<TKelDBFormListEventos>("TKelDBFormListEventos");
        setEventRecordFormFactory(&makeRecordForm);
        QVERIFY(list);
        QVERIFY(showDayView(list.get()));
        Planner *planner = list->TMSFNCPlanner;
        // On 2027-03-28 summer time starts in Spain, as eventAtItsHourOnItsDay_data notes, so the
        // day's midnights must stay as they are across the change.
        const QDate day(2027, 3, 28);
        planner->setModeStart(tarvelo::util::wallClock(day, QTime(9, 0)));
        QTest::mouseClick(list->SpeedButtonMes, Qt::LeftButton);
        // The day's cell, as the user finds it in the month.
        QPoint cell;
        const QRect area = planner->timeAreaRect();
        // The time area is scanned in 10-pixel steps, leaving out its top 25 pixels. The first
        // point whose cell is the day's 00:00 and which holds no item is used.
        for (int y = area.top() + 25; y < area.bottom() && cell.isNull(); y += 10)
            for (int x = area.left() + 5; x < area.right() && cell.isNull(); x += 10)
                if (planner->cellAt(QPoint(x, y)) == tarvelo::util::wallClock(day) && planner->itemAt(QPoint(x, y)) < 0)
                    cell = QPoint(x, y);
        QVERIFY(!cell.isNull());
        QTest::mouseClick(planner, Qt::LeftButton, {}, cell);
        QCOMPARE(planner->selectedStart(), tarvelo::util::wallClock(day));
        QCOMPARE(planner->selectedEnd(), tarvelo::util::wallClock(day.addDays(1)));
        QVERIFY(list->DataSetInsert1->Execute());
        DataSet *buffer = list->ClientDataSetMaster;
        QCOMPARE(buffer->FieldByName(QStringLiteral("Comienzo"))->AsDateTime(), tarvelo::util::wallClock(day));
        QCOMPARE(buffer->FieldByName(QStringLiteral("Fin"))->AsDateTime(), tarvelo::util::wallClock(day.addDays(1)));
        buffer->FieldByName(QStringLiteral("Asunto"))->setAsString(QStringLiteral("Todo el día"));
        QVERIFY(closeWith(list.get(), 1));
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("Asunto"), QStringLiteral("Todo el día")));
        const cloud::CloudRow saved =
            cloudRow(QStringLiteral("EVENTOS"), list->QueryMaster->FieldByName(QStringLiteral("RowKey"))->AsString());
        // Both ends are kept as midnight with a trailing Z, and the end is the next day's 00:00.
        QCOMPARE(saved.value(QStringLiteral("Comienzo")), QStringLiteral("2027-03-28T00:00:00.000Z"));
        QCOMPARE(saved.value(QStringLiteral("Fin")), QStringLiteral("2027-03-29T00:00:00.000Z"));
        const int item = itemIndex(planner, QStringLiteral("Todo el día"));
        QVERIFY(item >= 0);
        QList<QDate> days;
        for (const widgets::PlannerPlacement &p : planner->placements())
            if (p.item == item)
                days << p.day;
        // An event that ends at the next day's 00:00 is placed on its own day alone, not on the
        // next day as well.
        QCOMPARE(days, QList<QDate>{day});
        list->hide();
    }

    // The view buttons carry the navigator images 18, 20 and 21.
    void viewButtonImages()
    {
        auto list = openList<TKelDBFormListEventos>("TKelDBFormListEventos");
        QVERIFY(list);
        ui::ImageList *nav = DataModuleMain->cxImageListNav32x32;
        // The list must have more than 21 images, so that index 21 exists for the month button.
        QVERIFY(nav->count() > 21);
        const QList<std::pair<widgets::SpeedButton *, int>> buttons{
            {list->SpeedButtonDia, 18}, {list->SpeedButtonSemana, 20}, {list->SpeedButtonMes, 21}};
        for (const auto &[button, image] : buttons) {
            QCOMPARE(button->imageIndex(), image);
            QVERIFY(!button->icon().isNull());
        }
    }

    // Closing the list keeps its columns' places and widths, the two over Comienzo ("Fecha" and
    // "Inicio") included: as designed, and as the user dragged and widened them in the titles.
    void columnLayoutComesBack()
    {
        // The saved layout file is deleted at the start and at the end. The first open then shows
        // the designed columns, and later tests do not inherit the changes made here.
        const QString layout = DataModuleMain->sPath + QStringLiteral("layout.ini");
        QFile::remove(layout);
        // Opens the list and shows it on the day view. It returns null if either step fails.
        auto open = [] {
            auto list = openList<TKelDBFormListEventos>("TKelDBFormListEventos");
            if (list && !showDayView(list.get()))
                list.reset();
            return list;
        };

        auto list = open();
        QVERIFY(list);
        const QStringList designed = titlesAndWidths(list->wwDataGrid);
        QCOMPARE(designed.mid(3, 2), (QStringList{QStringLiteral("Fecha 90"), QStringLiteral("Inicio 50")}));
        // Closing and reopening the list with nothing changed must give back the designed titles
        // and widths.
        QVERIFY(closeList(std::move(list)));
        list = open();
        QVERIFY(list);
        QCOMPARE(titlesAndWidths(list->wwDataGrid), designed);

        // Dragging title 4 before title 3 swaps "Fecha" and "Inicio". Dragging the edge of column
        // 3, which is now Inicio, by 60 widens it from 50 to 110.
        dragTitleBefore(list->wwDataGrid, 4, 3);
        dragTitleEdge(list->wwDataGrid, 3, 60);
        QStringList changed = designed;
        changed.replace(3, QStringLiteral("Inicio 110"));
        changed.replace(4, QStringLiteral("Fecha 90"));
        QCOMPARE(titlesAndWidths(list->wwDataGrid), changed);
        QVERIFY(closeList(std::move(list)));
        list = open();
        QVERIFY(list);
        QCOMPARE(titlesAndWidths(list->wwDataGrid), changed);
        // After the reopen, the width is also checked on the header section itself, not only in
        // the list of titles and widths.
        QCOMPARE(list->wwDataGrid->horizontalHeader()->sectionSize(3), 110);
        QVERIFY(closeList(std::move(list)));
        QFile::remove(layout);
    }

    // Two quick clicks on the planner's "<" or ">" turn two pages and open no form, in the day,
    // week and month views, also while an event is selected on a page no longer shown. On an
    // event or an empty cell they still open "Modificar" or "Crear".
    void arrowsOnlyTurnPages()
    {
        auto list = openList<TKelDBFormListEventos>("TKelDBFormListEventos");
        QVERIFY(list);
        const QDate today = QDate::currentDate();
        QVERIFY(!createEvent(list.get(), firstActivity(), QStringLiteral("Evento flechas"), tarvelo::util::wallClock(today, QTime(10, 0)))
                     .isEmpty());
        QVERIFY(showDayView(list.get()));
        Planner *planner = list->TMSFNCPlanner;
        QWidget *form = list->pFormEdit;
        // Through the window, as the window system delivers them: press, release, double click, release.
        const auto doubleClick = [&](const QPoint &pos) {
            // The double click is sent to the window handle, at the planner's point mapped into
            // the list. It then goes through the window system as press, release, double click and
            // release.
            QTest::mouseDClick(list->windowHandle(), Qt::LeftButton, {}, planner->mapTo(list.get(), pos));
        };

        // 05:00 is the first row of the day view and holds no event.
        const QPoint emptyCell(planner->timeAreaRect().center().x(), planner->timeAreaRect().top() + 5);
        doubleClick(emptyCell);
        QCOMPARE(component::tag(list.get()), 1);
        // A double click on an empty cell starts a new event (tag 1), and the selection is that
        // cell's 05:00.
        QCOMPARE(planner->selectedStart(), tarvelo::util::wallClock(today, QTime(5, 0)));
        QVERIFY(closeWith(list.get(), 2));
        const QPoint event = planner->itemRect(itemIndex(planner, QStringLiteral("Evento flechas"))).center();
        doubleClick(event);
        QCOMPARE(component::tag(list.get()), 2);
        QCOMPARE(list->ClientDataSetMaster->FieldByName(QStringLiteral("Asunto"))->AsString(), QStringLiteral("Evento flechas"));
        QVERIFY(closeWith(list.get(), 2));
        // After the edit is cancelled, the event is still the planner's active item. The loop
        // below checks that the arrows leave it active while the page turns away from it.
        QVERIFY(planner->activeItem());

        for (widgets::SpeedButton *view : {list->SpeedButtonDia, list->SpeedButtonSemana, list->SpeedButtonMes}) {
            QTest::mouseClick(view, Qt::LeftButton);
            const bool month = view == list->SpeedButtonMes;
            const QDate shown = planner->firstVisibleDay();
            // Two pages is two months in the month view, and two times the number of positions
            // otherwise. For example, the week view moves 14 days and the day view 2 days.
            const auto turned = [&](int pages) {
                return month ? shown.addMonths(pages) : shown.addDays(qint64(pages) * planner->positionsCount());
            };
            doubleClick(planner->nextButtonRect().center());
            QCOMPARE(planner->firstVisibleDay(), turned(2));
            QVERIFY(planner->activeItem());
            doubleClick(planner->previousButtonRect().center());
            QCOMPARE(planner->firstVisibleDay(), shown);
            QVERIFY2(!form->isVisible(), qPrintable(view->text()));
            // Tag 0 means no record form was opened by either double click on an arrow.
            QCOMPARE(component::tag(list.get()), 0);
        }
        list->hide();
    }

    // The planner holds the events the grid lists: after a search typed in "Buscar", a page
    // turn, the search cleared, a list reopened with its saved filter, and the filter panel
    // applied and removed.
    void plannerShowsTheRowsOfTheGrid()
    {
        // The layout file is deleted first, so a filter saved by an earlier run does not change
        // the row counts. It is deleted again at the end.
        const QString layout = DataModuleMain->sPath + QStringLiteral("layout.ini");
        QFile::remove(layout);
        auto list = openList<TKelDBFormListEventos>("TKelDBFormListEventos");
        QVERIFY(list);
        const QString activity = firstActivity();
        const QDate today = QDate::currentDate();
        QVERIFY(!createEvent(list.get(), activity, QStringLiteral("Visita alfa"), tarvelo::util::wallClock(today, QTime(10, 0))).isEmpty());
        QVERIFY(!createEvent(list.get(), activity, QStringLiteral("Visita beta"), tarvelo::util::wallClock(today, QTime(11, 0))).isEmpty());
        QVERIFY(!createEvent(list.get(), activity, QStringLiteral("Llamada gamma"), tarvelo::util::wallClock(today, QTime(12, 0))).isEmpty());
        QVERIFY(showDayView(list.get()));
        widgets::DataGrid *grid = list->wwDataGrid;
        const int all = grid->model()->rowCount();
        QVERIFY(all >= 3);
        QCOMPARE(plannerKeys(list->TMSFNCPlanner), gridKeys(grid));

        // The search runs once typing pauses.
        QTest::keyClicks(list->wwSearchBox, QStringLiteral("visita"));
        QTRY_COMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(plannerKeys(list->TMSFNCPlanner), gridKeys(grid));
        QTest::mouseClick(list->TMSFNCPlanner, Qt::LeftButton, {}, list->TMSFNCPlanner->nextButtonRect().center());
        QCOMPARE(plannerKeys(list->TMSFNCPlanner), gridKeys(grid));
        // Ctrl+A followed by Backspace clears the search box, and all rows come back.
        QTest::keyClick(list->wwSearchBox, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(list->wwSearchBox, Qt::Key_Backspace);
        QTRY_COMPARE(grid->model()->rowCount(), all);
        QCOMPARE(plannerKeys(list->TMSFNCPlanner), gridKeys(grid));
        QTest::mouseClick(list->TMSFNCPlanner, Qt::LeftButton, {}, list->TMSFNCPlanner->previousButtonRect().center());
        QCOMPARE(plannerKeys(list->TMSFNCPlanner), gridKeys(grid));

        // Closed with "Pendientes", the list comes back with that filter in the filter panel.
        list->ComboBoxFiltrar->setFocus();
        QTest::keyClick(list->ComboBoxFiltrar, Qt::Key_Down);
        QCOMPARE(list->ComboBoxFiltrar->currentText(), QStringLiteral("Pendientes"));
        QVERIFY(grid->model()->rowCount() < all);
        QCOMPARE(plannerKeys(list->TMSFNCPlanner), gridKeys(grid));
        QVERIFY(closeList(std::move(list)));
        list = openList<TKelDBFormListEventos>("TKelDBFormListEventos");
        QVERIFY(list);
        QVERIFY(showDayView(list.get()));
        grid = list->wwDataGrid;
        // The reopened list shows the saved filter in the filter panel, which is visible and still
        // keeps fewer rows than all.
        QVERIFY(list->PanelFiltrar->isVisible());
        QVERIFY(grid->model()->rowCount() < all);
        QCOMPARE(plannerKeys(list->TMSFNCPlanner), gridKeys(grid));

        // The panel's own filter, then "Quitar".
        list->ComboBoxField->setCurrentIndex(list->ComboBoxField->findText(QStringLiteral("Asunto")));
        list->ComboBoxFilterSymbolText->setCurrentIndex(list->ComboBoxFilterSymbolText->findText(QStringLiteral("contiene")));
        QTest::keyClick(list->EditValue, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(list->EditValue, QStringLiteral("gamma"));
        QTest::mouseClick(list->ButtonFilterOk, Qt::LeftButton);
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(plannerKeys(list->TMSFNCPlanner), gridKeys(grid));
        QTest::mouseClick(list->ButtonFilterCancel, Qt::LeftButton);
        QCOMPARE(grid->model()->rowCount(), all);
        QCOMPARE(plannerKeys(list->TMSFNCPlanner), gridKeys(grid));
        QVERIFY(closeList(std::move(list)));
        QFile::remove(layout);
    }
};

QTEST_MAIN(TestEventsList)
#include "tst_eventslist.moc"
