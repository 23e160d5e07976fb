// The event record form on a fresh account against the cloud emulator, under a small events list
// with a planner: a new event's start and end from the planner's selected cells, the date and
// time edits that write start and end, the activity and contact combos with the colour swatch,
// "Guardar" that saves and keeps the form open in update mode, and the documents tab that is
// refused for an unsaved event and filtered to a saved one.

#include "support/AccountFixture.h"
#include "support/CaretClicks.h"
#include "support/CloudTestEnv.h"
#include "support/EmbeddedGrids.h"
#include "support/FakeDialogs.h"

#include "data/TComboBoxObjectStrings.h"
#include "data/TDataModuleMain.h"
#include "forms/FormActionList.h"
#include "forms/TKelDBFormEventos.h"
#include "forms/TKelDBFormList.h"
#include "forms/TKelDBFormListBinarios.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/component/Timer.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/util/WallClock.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/ComboEdit.h"
#include "platform/ui/ImageList.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/EditButton.h"
#include "platform/widgets/Planner.h"
#include "platform/widgets/Rectangle.h"
#include "platform/widgets/TabControl.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tarvelo;
using namespace tarvelo::test;
using tarvelo::dataset::DataSet;

// A small events list: the events of the account, a planner whose selected cells give a new
// event its start and end, and the event record form.
class TKelDBFormListEventosPrueba : public TKelDBFormList {
    Q_OBJECT
public:
    TKelDBFormListEventosPrueba() : TKelDBFormList(nullptr)
    {
        setWindowTitle(QStringLiteral("Calendario"));
        sTabla = QStringLiteral("EVENTOS");
        sClave = QStringLiteral("ID_EVENTOS");
        sSQL = QStringLiteral("SELECT * FROM Eventos ORDER BY Comienzo DESC");
        pDataSetToUpdate = DataModuleMain->Eventos;
        sFirstID = QStringLiteral("00001");
        planner = new widgets::Planner(this);
        planner->setObjectName(QStringLiteral("TMSFNCPlanner"));
        component::addComponent(this, planner);
        record = new TKelDBFormEventos(this);
        component::setTagString(record, QStringLiteral("FormEventos"));
        pFormEdit = record;
        SetDataSources();
        wwDataGrid->addColumn(QStringLiteral("Asunto"), QStringLiteral("Asunto"));
        FormCreate(this);
    }
    widgets::Planner *planner = nullptr;
    TKelDBFormEventos *record = nullptr;
};

class TestEventForm : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    DataModulePtr m_dm;
    cloud::StorageAccount m_account;
    QString m_user;
    FakeDialogs *m_dialogs = nullptr;
    std::unique_ptr<ui::Dialogs> m_realDialogs;
    const QDate m_day{2026, 3, 3};

    std::unique_ptr<TKelDBFormListEventosPrueba> openList()
    {
        auto list = std::make_unique<TKelDBFormListEventosPrueba>();
        if (!QTest::qWaitFor([&] { return !list->TimerAfterCreate->isEnabled(); }, 5000))
            return nullptr;
        return list;
    }

    // Runs the action and waits until the record form is the active window.
    static TKelDBFormEventos *start(TKelDBFormListEventosPrueba *list, forms::FormAction *action)
    {
        action->Execute();
        if (!QTest::qWaitForWindowActive(list->record))
            return nullptr;
        return list->record;
    }

    // "Crear" on the planner's cells from 10:00 to 10:30 of m_day.
    TKelDBFormEventos *startNewEventAtTen(TKelDBFormListEventosPrueba *list) const
    {
        list->planner->selectCells(tarvelo::util::wallClock(m_day, QTime(10, 0)), tarvelo::util::wallClock(m_day, QTime(10, 30)));
        return start(list, list->DataSetInsert1);
    }

    static bool press(TKelDBFormEventos *form, QPushButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        return QTest::qWaitFor([&] { return !form->isVisible(); }, 5000);
    }

    static QString text(const DataSet *set, const char *field)
    {
        return set->FieldByName(QString::fromLatin1(field))->AsString();
    }

    static QDateTime dateTime(const DataSet *set, const char *field)
    {
        return set->FieldByName(QString::fromLatin1(field))->AsDateTime();
    }

    // Opens the combo's list (as the user does) and chooses the item showing `shown`.
    static bool choose(widgets::ComboEdit *combo, const QString &shown)
    {
        combo->setFocus();
        combo->dropDown();
        for (int i = 0; i < combo->itemCount(); ++i) {
            if (combo->itemText(i) == shown) {
                combo->setItemIndex(i);
                combo->closeUp();
                return true;
            }
        }
        combo->closeUp();
        return false;
    }

    cloud::CloudRow cloudRow(const QString &rowKey) const
    {
        for (const cloud::CloudRow &row : allEntities(m_account, QStringLiteral("EVENTOS"), m_user))
            if (row.value(QStringLiteral("RowKey")) == rowKey)
                return row;
        return {};
    }

    // A local row of `table` (only the local copy; the forms read it from there).
    void addLocalRow(dataset::TableObject *table, const QList<std::pair<QString, QString>> &values)
    {
        table->Append();
        table->FieldByName(QStringLiteral("PartitionKey"))->setAsString(m_dm->sPartitionKey);
        table->FieldByName(QStringLiteral("RowKey"))->setAsString(m_dm->GenRowOrderedDesc());
        for (const auto &[field, value] : values)
            table->FieldByName(field)->setAsString(value);
        table->Post();
    }

private slots:
    void initTestCase()
    {
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_account = account;
        m_dm = createDataModule(m_folder.path());
        DataModuleMain = m_dm.get();
        m_user = uniqueUserName(QStringLiteral("evento"));
        QVERIFY(loginToNewAccount(*m_dm, m_user));
        addLocalRow(m_dm->Contactos, {{QStringLiteral("ID_CONTACTOS"), QStringLiteral("000042")},
                                      {QStringLiteral("Nombre"), QStringLiteral("Ana Prueba")}});
        auto fake = std::make_unique<FakeDialogs>();
        m_dialogs = fake.get();
        m_realDialogs = ui::setDialogs(std::move(fake));
    }

    void cleanupTestCase()
    {
        ui::setDialogs(std::move(m_realDialogs));
        DataModuleMain = nullptr;
        m_dm.reset();
    }

    // The designed components under their names; the combos carry their lookup texts and the
    // search button its script request.
    void design()
    {
        auto list = openList();
        QVERIFY(list);
        TKelDBFormEventos *form = list->record;
        QCOMPARE(component::ownerOf(form), list.get());
        for (const char *name : {"TabControl", "TabItem1", "TabItemDocumentos", "wwComboEditContacto",
                                 "SearchEditButton2", "SearchEditButton4", "wwColorComboEditActividad",
                                 "RectangleActividad", "CheckBoxRealizado", "DateEditInicio", "TimeEditInicio",
                                 "DateEditFin", "TimeEditFin", "wwEditAsunto", "MemoTexto", "ButtonGuardar",
                                 "ButtonAceptar", "ButtonCancel"})
            QVERIFY2(component::findComponent(form, QString::fromLatin1(name)), name);
        QCOMPARE(component::tagString(form->wwComboEditContacto), QStringLiteral("Table=Contactos,KeyFrom=Nombre"));
        QCOMPARE(component::tagString(form->wwColorComboEditActividad),
                 QStringLiteral("Table=Actividades,KeyFrom=Nombre"));
        QCOMPARE(form->SearchEditButton2->text(), QStringLiteral("Function=SeleccionarContacto,Field=ID_CONTACTOS"));
        QVERIFY(form->SearchEditButton4->text().isEmpty());
        QCOMPARE(form->TabControl->tabText(0), QStringLiteral("General"));
        QCOMPARE(form->TabControl->tabText(1), QStringLiteral("Documentos"));
        QCOMPARE(form->ButtonAceptar->text(), QStringLiteral("Guardar y cerrar"));
        QVERIFY(!form->pFormListBinarios);
        QCOMPARE(TKelDBFormEventos::activityColor(4281239262ll).rgba(), QRgb(4281239262u));
        QCOMPARE(TKelDBFormEventos::activityColor(0).alpha(), 0);
    }

    // "Crear" with 10:00 to 10:30 of a day selected in the planner: the event starts and ends
    // there, with Recurso "0", a transparent swatch and the focus in the contact combo.
    void newEventFromPlannerSelection()
    {
        auto list = openList();
        QVERIFY(list);
        TKelDBFormEventos *form = startNewEventAtTen(list.get());
        QVERIFY(form);
        const DataSet *buffer = list->ClientDataSetMaster;
        QCOMPARE(dateTime(buffer, "Comienzo"), tarvelo::util::wallClock(m_day, QTime(10, 0)));
        QCOMPARE(dateTime(buffer, "Fin"), tarvelo::util::wallClock(m_day, QTime(10, 30)));
        QCOMPARE(text(buffer, "Recurso"), QStringLiteral("0"));
        QCOMPARE(form->DateEditInicio->date(), m_day);
        QCOMPARE(form->TimeEditInicio->time(), QTime(10, 0));
        QCOMPARE(form->TimeEditFin->time(), QTime(10, 30));
        QCOMPARE(form->RectangleActividad->fillColor().alpha(), 0);
        QCOMPARE(QApplication::focusWidget(), form->wwComboEditContacto);
        QVERIFY(press(form, form->ButtonCancel));
        QCOMPARE(list->QueryMaster->RecordCount(), 0);
    }

    // A new date keeps the time of day, a new time keeps the date; with the buffer not being
    // edited, or the form idle, a change writes no field and moves no other edit.
    void startAndEndEdits()
    {
        auto list = openList();
        QVERIFY(list);
        TKelDBFormEventos *form = startNewEventAtTen(list.get());
        QVERIFY(form);
        DataSet *buffer = list->ClientDataSetMaster;
        const QDate fifth = m_day.addDays(2);
        form->DateEditInicio->setDate(fifth);
        QCOMPARE(dateTime(buffer, "Comienzo"), tarvelo::util::wallClock(fifth, QTime(10, 0)));
        QCOMPARE(form->TimeEditInicio->dateTime().date(), fifth);
        form->TimeEditInicio->setTime(QTime(11, 15));
        QCOMPARE(dateTime(buffer, "Comienzo"), tarvelo::util::wallClock(fifth, QTime(11, 15)));
        form->DateEditFin->setDate(fifth);
        form->TimeEditFin->setTime(QTime(12, 0));
        QCOMPARE(dateTime(buffer, "Fin"), tarvelo::util::wallClock(fifth, QTime(12, 0)));

        // Not being edited: nothing is written.
        buffer->Post();
        form->DateEditInicio->setDate(fifth.addDays(1));
        form->TimeEditFin->setTime(QTime(13, 0));
        QCOMPARE(buffer->State(), DataSet::DataSetState::Browse);
        QCOMPARE(dateTime(buffer, "Comienzo"), tarvelo::util::wallClock(fifth, QTime(11, 15)));
        QCOMPARE(dateTime(buffer, "Fin"), tarvelo::util::wallClock(fifth, QTime(12, 0)));
        QCOMPARE(form->TimeEditInicio->dateTime().date(), fifth);

        // Idle form, buffer in edit: nothing either.
        buffer->Edit();
        component::setTag(form, 0);
        form->TimeEditInicio->setTime(QTime(9, 0));
        QCOMPARE(dateTime(buffer, "Comienzo"), tarvelo::util::wallClock(fifth, QTime(11, 15)));
        component::setTag(form, 1);
        QVERIFY(press(form, form->ButtonCancel));
    }

    // Choosing an activity colours the swatch and sets the key; leaving with no choice clears
    // the swatch and keeps the key. Choosing a contact sets its key; no choice keeps it.
    void combosSetTheKeys()
    {
        auto list = openList();
        QVERIFY(list);
        TKelDBFormEventos *form = start(list.get(), list->DataSetInsert1);
        QVERIFY(form);
        const DataSet *buffer = list->ClientDataSetMaster;

        QVERIFY(choose(form->wwColorComboEditActividad, QStringLiteral("Llamada")));
        QCOMPARE(text(buffer, "Actividad"), QStringLiteral("Llamada"));
        form->wwEditAsunto->setFocus();
        QCOMPARE(buffer->FieldByName(QStringLiteral("ID_ACTIVIDADES"))->AsLargeInt(), 4281239262ll);
        QCOMPARE(form->RectangleActividad->fillColor().rgba(), QRgb(4281239262u));

        form->wwColorComboEditActividad->setFocus();
        form->wwColorComboEditActividad->setItemIndex(-1);
        form->wwEditAsunto->setFocus();
        QCOMPARE(form->RectangleActividad->fillColor().alpha(), 0);
        QCOMPARE(buffer->FieldByName(QStringLiteral("ID_ACTIVIDADES"))->AsLargeInt(), 4281239262ll);

        QVERIFY(choose(form->wwComboEditContacto, QStringLiteral("Ana Prueba")));
        form->wwEditAsunto->setFocus();
        QCOMPARE(text(buffer, "ID_CONTACTOS"), QStringLiteral("000042"));
        QCOMPARE(text(buffer, "Nombre"), QStringLiteral("Ana Prueba"));
        form->wwComboEditContacto->setFocus();
        form->wwComboEditContacto->setItemIndex(-1);
        form->wwEditAsunto->setFocus();
        QCOMPARE(text(buffer, "ID_CONTACTOS"), QStringLiteral("000042"));
        QVERIFY(choose(form->wwComboEditContacto, QStringLiteral("Ana Prueba")));
        QVERIFY(press(form, form->ButtonCancel));

        // The next new event does not inherit the last choice when the combo is merely left.
        form = start(list.get(), list->DataSetInsert1);
        QVERIFY(form);
        form->wwComboEditContacto->setFocus();
        form->wwEditAsunto->setFocus();
        QVERIFY(text(buffer, "ID_CONTACTOS").isEmpty());
        QVERIFY(press(form, form->ButtonCancel));
    }

    // "Guardar" saves a new event and keeps the form open in update mode; the documents tab,
    // refused before, then shows the event's documents; a second "Guardar" is an update. Shown
    // again, the event's activity and contact are in the combos; read-only for a delete.
    void saveAndStayWithDocuments()
    {
        auto list = openList();
        QVERIFY(list);
        TKelDBFormEventos *form = startNewEventAtTen(list.get());
        QVERIFY(form);
        DataSet *buffer = list->ClientDataSetMaster;

        const int shown = m_dialogs->texts().size();
        m_dialogs->answer(ui::ModalResult::Ok);
        form->TabControl->setCurrentWidget(form->TabItemDocumentos);
        QCOMPARE(form->TabControl->currentIndex(), 0);
        QCOMPARE(m_dialogs->texts().size(), shown + 1);
        QCOMPARE(m_dialogs->texts().last(), QStringLiteral("Debe guardar para poder acceder a documentos"));
        QVERIFY(!form->pFormListBinarios);

        QVERIFY(choose(form->wwColorComboEditActividad, QStringLiteral("Llamada")));
        QVERIFY(choose(form->wwComboEditContacto, QStringLiteral("Ana Prueba")));
        form->wwEditAsunto->setFocus();
        QTest::keyClicks(form->wwEditAsunto, QStringLiteral("Revisar"));
        QTest::mouseClick(form->ButtonGuardar, Qt::LeftButton);
        QTest::qWait(250); // the modal-result poll must not close the form
        QVERIFY(form->isVisible());
        QCOMPARE(component::tag(form), 2);
        QCOMPARE(component::tag(list.get()), 2);
        QCOMPARE(buffer->State(), DataSet::DataSetState::Edit);
        QVERIFY(!list->PanelContainer->isEnabled());
        const QString id = text(buffer, "ID_EVENTOS");
        const QString rowKey = text(buffer, "RowKey");
        QCOMPARE(id, QStringLiteral("00001"));
        QCOMPARE(list->QueryMaster->RecordCount(), 1);
        QCOMPARE(cloudRow(rowKey).value(QStringLiteral("Asunto")), QStringLiteral("Revisar"));

        // Documents of this event, of another event and of a contact.
        addLocalRow(m_dm->Binarios, {{QStringLiteral("ID_BINARIOS"), QStringLiteral("000001")},
                                     {QStringLiteral("Nombre"), QStringLiteral("suyo.txt")},
                                     {QStringLiteral("ID_TABLA"), QStringLiteral("EVENTOS")},
                                     {QStringLiteral("ID_CLAVE"), id}});
        addLocalRow(m_dm->Binarios, {{QStringLiteral("ID_BINARIOS"), QStringLiteral("000002")},
                                     {QStringLiteral("ID_TABLA"), QStringLiteral("EVENTOS")},
                                     {QStringLiteral("ID_CLAVE"), QStringLiteral("00999")}});
        addLocalRow(m_dm->Binarios, {{QStringLiteral("ID_BINARIOS"), QStringLiteral("000003")},
                                     {QStringLiteral("ID_TABLA"), QStringLiteral("CONTACTOS")},
                                     {QStringLiteral("ID_CLAVE"), id}});
        clickTab(form->TabControl, form->TabItemDocumentos);
        TKelDBFormListBinarios *docs = form->pFormListBinarios;
        QVERIFY(docs);
        QCOMPARE(component::ownerOf(docs), form);
        QVERIFY(form->TabItemDocumentos->isAncestorOf(docs->PanelContainer));
        QCOMPARE(docs->FormStyle(), TKelDBFormList::FormStyleKind::Normal);
        // The grid fills the tab with a margin of 10 around it; the search box is inset by 10.
        const auto *gridLayout = docs->PanelContainer->findChild<QBoxLayout *>(QStringLiteral("LayoutGrid"));
        QVERIFY(gridLayout && gridLayout->indexOf(docs->wwDataGrid) >= 0);
        QCOMPARE(gridLayout->contentsMargins(), QMargins(10, 10, 10, 10));
        QTRY_COMPARE(docs->wwSearchBox->mapTo(docs->PanelContainer, QPoint()).x(), 10);
        QCOMPARE(docs->QueryMaster->RecordCount(), 1);
        QCOMPARE(text(docs->QueryMaster, "Nombre"), QStringLiteral("suyo.txt"));
        QCOMPARE(docs->sTablaRef, QStringLiteral("EVENTOS"));
        QCOMPARE(docs->sClaveRef, id);
        // At the form's own size the list shows several rows below its tool bar and search box;
        // it leaves out its header.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); // the form's size once laid out
        QCOMPARE(form->size(), QSize(550, 422));
        QVERIFY(!docs->UniPanelLogo->isVisible());
        QVERIFY(docs->ToolBarNav->isVisible());
        QTRY_VERIFY(wholeRowsShown(docs->wwDataGrid) >= 4);

        // Filtered anew at each visit; a quote in the key stays inside the literal.
        form->TabControl->setCurrentIndex(0);
        const QString odd = QStringLiteral("x'1");
        buffer->FieldByName(QStringLiteral("ID_EVENTOS"))->setAsString(odd);
        form->TabControl->setCurrentWidget(form->TabItemDocumentos);
        QCOMPARE(form->pFormListBinarios, docs);
        QVERIFY(docs->QueryMaster->Active());
        QCOMPARE(docs->QueryMaster->RecordCount(), 0);
        QCOMPARE(docs->sClaveRef, odd);
        buffer->FieldByName(QStringLiteral("ID_EVENTOS"))->setAsString(id);
        form->TabControl->setCurrentIndex(0);

        // A second "Guardar" updates the same event.
        form->wwEditAsunto->setFocus();
        form->wwEditAsunto->selectAll();
        QTest::keyClicks(form->wwEditAsunto, QStringLiteral("Revisada"));
        QTest::mouseClick(form->ButtonGuardar, Qt::LeftButton);
        QVERIFY(form->isVisible());
        QCOMPARE(list->QueryMaster->RecordCount(), 1);
        QCOMPARE(text(list->QueryMaster, "Asunto"), QStringLiteral("Revisada"));
        QCOMPARE(cloudRow(rowKey).value(QStringLiteral("Asunto")), QStringLiteral("Revisada"));
        QVERIFY(press(form, form->ButtonAceptar));

        // Shown again: the names of its activity and contact, the swatch in the activity colour.
        form->wwColorComboEditActividad->setText(QString());
        form = start(list.get(), list->DataSetEdit1);
        QVERIFY(form);
        QCOMPARE(form->wwColorComboEditActividad->text(), QStringLiteral("Llamada"));
        QCOMPARE(form->wwComboEditContacto->text(), QStringLiteral("Ana Prueba"));
        QCOMPARE(form->RectangleActividad->fillColor().rgba(), QRgb(4281239262u));
        QVERIFY(press(form, form->ButtonCancel));

        // The read-only view of a delete: no "Guardar", no editing, no focus in the combo.
        form = start(list.get(), list->DataSetDelete1);
        QVERIFY(form);
        QVERIFY(!form->ButtonGuardar->isEnabled());
        QVERIFY(!form->wwComboEditContacto->isEnabled());
        QVERIFY(!form->DateEditInicio->isEnabled());
        QVERIFY(!form->TimeEditFin->isEnabled());
        QVERIFY(form->ButtonCancel->isEnabled());
        QVERIFY(QApplication::focusWidget() != form->wwComboEditContacto);
        QVERIFY(press(form, form->ButtonCancel));
        QCOMPARE(list->QueryMaster->RecordCount(), 1);
    }

    // An event whose activity key names no activity: the swatch stays transparent and the
    // combo shows the name stored in the event.
    void unknownActivity()
    {
        auto list = openList();
        QVERIFY(list);
        TKelDBFormEventos *form = start(list.get(), list->DataSetInsert1);
        QVERIFY(form);
        DataSet *buffer = list->ClientDataSetMaster;
        buffer->FieldByName(QStringLiteral("ID_ACTIVIDADES"))->setAsString(QStringLiteral("123"));
        buffer->FieldByName(QStringLiteral("Actividad"))->setAsString(QStringLiteral("Antigua"));
        buffer->FieldByName(QStringLiteral("Asunto"))->setAsString(QStringLiteral("Sin actividad"));
        QVERIFY(press(form, form->ButtonAceptar));
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("Asunto"), QStringLiteral("Sin actividad")));

        form = start(list.get(), list->DataSetEdit1);
        QVERIFY(form);
        QCOMPARE(form->RectangleActividad->fillColor().alpha(), 0);
        QCOMPARE(form->wwColorComboEditActividad->text(), QStringLiteral("Antigua"));
        QVERIFY(press(form, form->ButtonCancel));
    }

    // As a new user does: a click on the day digits of the start date, then on the minutes of the
    // start time; what is typed there reaches the event when Tab leaves the edit.
    void clickedStartDateAndTime()
    {
        auto list = openList();
        QVERIFY(list);
        TKelDBFormEventos *form = startNewEventAtTen(list.get());
        QVERIFY(form);
        DataSet *buffer = list->ClientDataSetMaster;

        QVERIFY(test::clickAtCaret(form->DateEditInicio->findChild<QLineEdit *>(), 1));
        QTest::keyClicks(form->DateEditInicio, QStringLiteral("14"));
        QTest::keyClick(form->DateEditInicio, Qt::Key_Tab);
        QVERIFY(!form->DateEditInicio->hasFocus());
        QCOMPARE(dateTime(buffer, "Comienzo"), tarvelo::util::wallClock(m_day.addDays(11), QTime(10, 0)));

        QVERIFY(test::clickAtCaret(form->TimeEditInicio->findChild<QLineEdit *>(), 4));
        QTest::keyClicks(form->TimeEditInicio, QStringLiteral("45"));
        QTest::keyClick(form->TimeEditInicio, Qt::Key_Tab);
        QVERIFY(!form->TimeEditInicio->hasFocus());
        QCOMPARE(dateTime(buffer, "Comienzo"), tarvelo::util::wallClock(m_day.addDays(11), QTime(10, 45)));
        QVERIFY(press(form, form->ButtonCancel));
    }

    // Dates and times typed key by key are the event's figures in every time zone: in winter, in
    // summer, and on the two nights the clocks change (02:30 does not exist in Spain on the first
    // and comes twice on the second). Only the edit typed into changes; "Guardar y cerrar" sends
    // the same figures to the cloud, and the event opens again showing them.
    void typedFiguresAreStored_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("from");
        QTest::addColumn<QTime>("to");
        QTest::newRow("winter, dates only") << QDate(2026, 1, 20) << QTime(10, 0) << QTime(10, 30);
        QTest::newRow("summer, dates only") << QDate(2026, 7, 15) << QTime(10, 0) << QTime(10, 30);
        QTest::newRow("summer time starts") << QDate(2027, 3, 28) << QTime(2, 30) << QTime(3, 15);
        QTest::newRow("summer time ends") << QDate(2026, 10, 25) << QTime(2, 30) << QTime(2, 45);
        QTest::newRow("late evening") << QDate(2026, 12, 31) << QTime(23, 30) << QTime(23, 59);
    }

    void typedFiguresAreStored()
    {
        QFETCH(QDate, day);
        QFETCH(QTime, from);
        QFETCH(QTime, to);
        auto list = openList();
        QVERIFY(list);
        TKelDBFormEventos *form = startNewEventAtTen(list.get());
        QVERIFY(form);
        DataSet *buffer = list->ClientDataSetMaster;
        const auto typeInto = [](QDateTimeEdit *edit, const QString &keys) {
            QVERIFY(test::clickAtCaret(edit->findChild<QLineEdit *>(), 1));
            QTest::keyClicks(edit, keys);
            QTest::keyClick(edit, Qt::Key_Tab);
        };
        const QString dateKeys = day.toString(QStringLiteral("ddMMyyyy"));

        typeInto(form->DateEditInicio, dateKeys);
        QCOMPARE(dateTime(buffer, "Comienzo"), tarvelo::util::wallClock(day, QTime(10, 0)));
        QCOMPARE(dateTime(buffer, "Fin"), tarvelo::util::wallClock(m_day, QTime(10, 30)));
        typeInto(form->DateEditFin, dateKeys);
        QCOMPARE(dateTime(buffer, "Comienzo"), tarvelo::util::wallClock(day, QTime(10, 0)));
        QCOMPARE(dateTime(buffer, "Fin"), tarvelo::util::wallClock(day, QTime(10, 30)));
        typeInto(form->TimeEditInicio, from.toString(QStringLiteral("HHmm")));
        QCOMPARE(dateTime(buffer, "Comienzo"), tarvelo::util::wallClock(day, from));
        QCOMPARE(dateTime(buffer, "Fin"), tarvelo::util::wallClock(day, QTime(10, 30)));
        typeInto(form->TimeEditFin, to.toString(QStringLiteral("HHmm")));
        QCOMPARE(dateTime(buffer, "Comienzo"), tarvelo::util::wallClock(day, from));
        QCOMPARE(dateTime(buffer, "Fin"), tarvelo::util::wallClock(day, to));
        QCOMPARE(form->TimeEditInicio->findChild<QLineEdit *>()->text(), from.toString(QStringLiteral("HH:mm")));
        QCOMPARE(form->DateEditFin->date(), day);

        const QString subject = QStringLiteral("Cita ") + QString::fromLatin1(QTest::currentDataTag());
        form->wwEditAsunto->setFocus();
        QTest::keyClicks(form->wwEditAsunto, subject);
        QVERIFY(press(form, form->ButtonAceptar));
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("Asunto"), subject));
        QCOMPARE(dateTime(list->QueryMaster, "Comienzo"), tarvelo::util::wallClock(day, from));
        const cloud::CloudRow saved = cloudRow(text(list->QueryMaster, "RowKey"));
        const QString isoDay = day.toString(Qt::ISODate);
        QCOMPARE(saved.value(QStringLiteral("Comienzo")), isoDay + from.toString(QStringLiteral("'T'HH:mm:ss.zzz'Z'")));
        QCOMPARE(saved.value(QStringLiteral("Fin")), isoDay + to.toString(QStringLiteral("'T'HH:mm:ss.zzz'Z'")));

        form = start(list.get(), list->DataSetEdit1);
        QVERIFY(form);
        QCOMPARE(form->DateEditInicio->date(), day);
        QCOMPARE(form->TimeEditInicio->time(), from);
        QCOMPARE(form->TimeEditFin->time(), to);
        QVERIFY(press(form, form->ButtonCancel));
    }

    // Start and end typed key by key reach the event when the edit is left or Enter is pressed;
    // an end before the start is refused with a message and the form stays open.
    void typedStartAndEnd()
    {
        auto list = openList();
        QVERIFY(list);
        const int rows = list->QueryMaster->RecordCount();
        list->planner->selectCells(tarvelo::util::wallClock(m_day, QTime(20, 30)), tarvelo::util::wallClock(m_day, QTime(21, 0)));
        TKelDBFormEventos *form = start(list.get(), list->DataSetInsert1);
        QVERIFY(form);
        DataSet *buffer = list->ClientDataSetMaster;

        form->TimeEditInicio->setFocus();
        QTRY_VERIFY(form->TimeEditInicio->hasFocus());
        QTest::keyClicks(form->TimeEditInicio, QStringLiteral("10"));
        QCOMPARE(form->TimeEditInicio->time(), QTime(10, 30));
        QCOMPARE(dateTime(buffer, "Comienzo"), tarvelo::util::wallClock(m_day, QTime(20, 30)));
        QTest::keyClick(form->TimeEditInicio, Qt::Key_Return);
        QCOMPARE(dateTime(buffer, "Comienzo"), tarvelo::util::wallClock(m_day, QTime(10, 30)));
        QCOMPARE(form->TimeEditInicio->time(), QTime(10, 30));

        form->DateEditInicio->setFocus();
        QTRY_VERIFY(form->DateEditInicio->hasFocus());
        QTest::keyClicks(form->DateEditInicio, QStringLiteral("14"));
        form->wwEditAsunto->setFocus();
        QTRY_VERIFY(form->wwEditAsunto->hasFocus());
        QCOMPARE(dateTime(buffer, "Comienzo"), tarvelo::util::wallClock(m_day.addDays(11), QTime(10, 30)));
        QCOMPARE(form->DateEditInicio->date(), m_day.addDays(11));

        const int shown = m_dialogs->shown().size();
        m_dialogs->answer(ui::ModalResult::Ok);
        QTest::mouseClick(form->ButtonAceptar, Qt::LeftButton);
        QCOMPARE(m_dialogs->shown().size(), shown + 1);
        QCOMPARE(m_dialogs->shown().last().text, QStringLiteral("El fin del evento no puede ser anterior a su comienzo."));
        QTest::qWait(250);
        QVERIFY(form->isVisible());
        QCOMPARE(form->ModalResult(), 0);

        form->DateEditFin->setFocus();
        QTRY_VERIFY(form->DateEditFin->hasFocus());
        QTest::keyClicks(form->DateEditFin, QStringLiteral("14"));
        QVERIFY(press(form, form->ButtonAceptar));
        QCOMPARE(list->QueryMaster->RecordCount(), rows + 1);
        QCOMPARE(dateTime(list->QueryMaster, "Fin"), tarvelo::util::wallClock(m_day.addDays(11), QTime(21, 0)));
    }
};

QTEST_MAIN(TestEventForm)
#include "tst_eventform.moc"
