// The record form base on a contacts list of a fresh account: the read-only view of a delete,
// closing by button, by Esc and the save step behind both, the first tab, centring on the main
// window, the decimal key and Enter, and nested tables kept as data packets in a memo field.

#include "support/AccountFixture.h"
#include "support/CloudTestEnv.h"
#include "support/FakeDialogs.h"

#include "data/TDataModuleMain.h"
#include "forms/FormActionList.h"
#include "forms/TKelDBForm.h"
#include "forms/TKelDBFormList.h"
#include "forms/TKelFormHelpers.h"
#include "platform/widgets/SpeedButton.h"
#include "platform/component/ClassKind.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/component/Timer.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/CustomEdit.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridCell.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/FieldDataLink.h"
#include "platform/widgets/TabControl.h"
#include "platform/ui/ImageList.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tarvelo;
using namespace tarvelo::test;
using tarvelo::dataset::DataSet;

namespace {

// A contact record form: designed edits, a label, the three buttons, two tabs and a nested
// table of lines kept in Observaciones.
class FormContactosPrueba : public TKelDBForm {
public:
    explicit FormContactosPrueba(QObject *owner) : TKelDBForm(owner)
    {
        setObjectName(QStringLiteral("FormContactosPrueba"));
        // Builds a DataEdit bound to the master bind source's data source and places it at x 0 and
        // the given y, so the three edits stack 30 pixels apart at 0, 30 and 60, and EditLibre
        // continues the column at 90.
        auto edit = [this](const char *name, const QString &field, int y) {
            auto *e = new widgets::DataEdit(this);
            e->setObjectName(QString::fromLatin1(name));
            e->setDataSource(BindSourceDBMaster->dataSource());
            e->setDataField(field);
            e->move(0, y);
            return e;
        };
        EditNombre = edit("EditNombre", QStringLiteral("Nombre"), 0);
        EditValor = edit("EditValor", QStringLiteral("Valor"), 30);
        // With a display format set, decimalKeyAndEnter expects a typed "." to become ",";
        // EditNombre has no format and keeps ".".
        EditValor->setDisplayFormat(QStringLiteral("#,##0.00"));
        EditCiudad = edit("EditCiudad", QStringLiteral("Ciudad"), 60);
        // A generated field whose definition disables it.
        EditCiudad->setProperty("Deshabilitado", true);
        // A plain line edit with no field; readOnlyViewOfADelete still expects it to be disabled
        // on a delete, so the switching covers controls that are not bound to data.
        EditLibre = new QLineEdit(this);
        EditLibre->setObjectName(QStringLiteral("EditLibre"));
        EditLibre->move(0, 90);
        LabelNombre = new QLabel(QStringLiteral("Nombre"), this);
        LabelNombre->setObjectName(QStringLiteral("LabelNombre"));
        LabelNombre->move(200, 0);
        // Every button sits on the row at y 120. A result of 0 skips setButtonModalResult, so
        // ButtonGuardar has no modal result, while ButtonAceptar gets 1 and ButtonCancelar gets 2;
        // on a delete only those two stay enabled.
        auto button = [this](const char *name, const QString &caption, int result, int x) {
            auto *b = new QPushButton(caption, this);
            b->setObjectName(QString::fromLatin1(name));
            b->move(x, 120);
            if (result)
                setButtonModalResult(b, result);
            return b;
        };
        ButtonGuardar = button("ButtonGuardar", QStringLiteral("Guardar"), 0, 0);
        ButtonAceptar = button("ButtonAceptar", QStringLiteral("Aceptar"), 1, 100);
        ButtonCancelar = button("ButtonCancelar", QStringLiteral("Cancelar"), 2, 200);

        // The tab control lies below the buttons. Tab 0 is an empty "General" page and tab 1 holds
        // the lines grid, so firstTabAndCentred can tell when a showing has moved back to tab 0.
        TabControl = new widgets::TabControl(this);
        TabControl->setObjectName(QStringLiteral("TabControl"));
        TabControl->setGeometry(0, 160, 700, 300);
        TabControl->addTab(new QWidget, QStringLiteral("General"));
        auto *page = new QWidget;
        TabControl->addTab(page, QStringLiteral("Líneas"));
        GridLineas = new widgets::DataGrid(page);
        GridLineas->setObjectName(QStringLiteral("GridLineas"));
        // The keyword names the memo field where the lines are kept; the tests read Observaciones
        // to find the stored packet.
        GridLineas->setProperty("HelpKeyword", QStringLiteral("Observaciones"));

        // GridLineasCDS is created after this call and is registered by hand through addComponent,
        // the same way the lookup helper registers its queries on the form.
        component::ownDesignedChildren(this);
        GridLineasCDS = new dataset::ClientDataSet(this);
        GridLineasCDS->setObjectName(QStringLiteral("GridLineasCDS"));
        component::addComponent(this, GridLineasCDS);
        LineasSource = new dataset::DataSource(this);
        LineasSource->setDataSet(GridLineasCDS);
        GridLineas->setDataSource(LineasSource);
        GridLineas->addColumn(QStringLiteral("Concepto"), QStringLiteral("Concepto"));

        // The empty template: the table's fields and no rows.
        dataset::ClientDataSet model;
        model.addFieldDefinition(QStringLiteral("Concepto"), dataset::FieldKind::String, 40);
        model.addFieldDefinition(QStringLiteral("Importe"), dataset::FieldKind::Float);
        // The model is local, so only its XMLData text outlives the constructor. nestedTable
        // expects an empty Observaciones to load this template: an active data set with Concepto
        // and Importe and zero rows.
        model.CreateDataSet();
        GridLineas->setProperty("Hint", model.XMLData());
        // FormCreate runs last, once every control, the lines data set, its data source and the
        // grid's Hint are in place.
        FormCreate(this);
    }

    widgets::DataEdit *EditNombre, *EditValor, *EditCiudad;
    QLineEdit *EditLibre;
    QLabel *LabelNombre;
    QPushButton *ButtonGuardar, *ButtonAceptar, *ButtonCancelar;
    widgets::TabControl *TabControl;
    widgets::DataGrid *GridLineas;
    // These are the nested lines shown in GridLineas. The list sets their master source after its
    // own FormCreate.
    dataset::ClientDataSet *GridLineasCDS;
    dataset::DataSource *LineasSource;
};

// Stands for the main window that record forms centre on.
class MainWindowStandIn : public QWidget {
    Q_OBJECT
};

} // namespace

// The list form over the CONTACTOS table with key ID_CONTACTOS. Its record form is
// FormContactosPrueba, and its edit buffer ClientDataSetMaster is what the record form's
// BindSourceDBMaster edits.
class TKelDBFormListContactosPrueba : public TKelDBFormList {
    Q_OBJECT
public:
    // The table, key, SQL, data set to update and edit form are all set before SetDataSources and
    // FormCreate. The list's grid column is added between those two calls, and the lines' master
    // source only after FormCreate.
    explicit TKelDBFormListContactosPrueba(QObject *owner = nullptr) : TKelDBFormList(owner)
    {
        setWindowTitle(QStringLiteral("Contactos"));
        sTabla = QStringLiteral("CONTACTOS");
        sClave = QStringLiteral("ID_CONTACTOS");
        sSQL = QStringLiteral("SELECT * FROM Contactos ORDER BY Nombre");
        pDataSetToUpdate = DataModuleMain->Contactos;
        sFirstID = QStringLiteral("000001");
        record = new FormContactosPrueba(this);
        // The record form's tag string carries its own object name.
        component::setTagString(record, QStringLiteral("FormContactosPrueba"));
        pFormEdit = record;
        SetDataSources();
        wwDataGrid->addColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"));
        FormCreate(this);
        // The lines follow the record of the edit buffer.
        record->GridLineasCDS->setMasterSource(DataSourceMaster);
    }
    // The record form is parented to the list, so deleting the list also deletes the record form;
    // it is also the list's pFormEdit.
    FormContactosPrueba *record = nullptr;
};

// The tests share one data module and one new account, both set up in initTestCase. Each test
// opens its own list through openList, and the unique_ptr deletes that list when the test ends.
class TestRecordForm : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    // The data module is reached globally through DataModuleMain while the tests run, and is
    // released in cleanupTestCase.
    DataModulePtr m_dm;
    QString m_user;
    // Points into the FakeDialogs now held by ui::setDialogs. It stays valid until cleanupTestCase
    // swaps the real dialogs back in.
    FakeDialogs *m_dialogs = nullptr;
    // Holds the dialogs that setDialogs returned, so they can be put back at the end.
    std::unique_ptr<ui::Dialogs> m_realDialogs;

    // A query on the local database, owned by `form`.
    dataset::Query *lookup(QObject *form, const QString &name, const QString &sql)
    {
        // The query runs on the local connection and is owned by the form. It is registered there
        // under its name and opened at once, so RecordCount and Fields can be read right away.
        auto *q = new dataset::Query(m_dm->FDConnectionLocal, form);
        q->setObjectName(name);
        component::addComponent(form, q);
        q->setSQL(sql);
        q->Open();
        return q;
    }

    std::unique_ptr<TKelDBFormListContactosPrueba> openList()
    {
        auto list = std::make_unique<TKelDBFormListContactosPrueba>();
        // The wait is up to 5 seconds for TimerAfterCreate to stop. On a timeout openList returns
        // null, the caller's QVERIFY(list) fails, and the list that was built is deleted.
        if (!QTest::qWaitFor([&] { return !list->TimerAfterCreate->isEnabled(); }, 5000))
            return nullptr;
        return list;
    }

    // A click that sets a modal result hides the form only on a later poll of TimerModalResult,
    // every 100 ms, so press waits up to 2 seconds and returns false if the form is still visible.
    static bool press(TKelDBForm *form, QPushButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        return QTest::qWaitFor([&] { return !form->isVisible(); }, 2000);
    }

    // Reads the edit buffer, not QueryMaster, so it shows the value the form left before anything
    // reaches the table.
    static QString observaciones(const TKelDBFormList &list)
    {
        return list.ClientDataSetMaster->FieldByName(QStringLiteral("Observaciones"))->AsString();
    }

private slots:
    // DataModuleMain must be set before any list is built, because the list constructor reads
    // DataModuleMain->Contactos. MainWindowStandIn is registered under "TMainForm", and the fake
    // dialogs answer every question the tests provoke.
    void initTestCase()
    {
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_dm = createDataModule(m_folder.path());
        DataModuleMain = m_dm.get();
        m_user = uniqueUserName(QStringLiteral("ficha"));
        QVERIFY(loginToNewAccount(*m_dm, m_user));
        component::registerClassName(&MainWindowStandIn::staticMetaObject, QStringLiteral("TMainForm"));
        auto fake = std::make_unique<FakeDialogs>();
        m_dialogs = fake.get();
        m_realDialogs = ui::setDialogs(std::move(fake));
    }

    // Teardown runs in reverse order. The global is cleared before the module is destroyed, so it
    // never points at a freed module.
    void cleanupTestCase()
    {
        ui::setDialogs(std::move(m_realDialogs));
        DataModuleMain = nullptr;
        m_dm.reset();
    }

    // The base components are there under their names, and the form is made hidden.
    void creation()
    {
        auto list = openList();
        QVERIFY(list);
        FormContactosPrueba *form = list->record;
        QVERIFY(!form->isVisible());
        QCOMPARE(form->parentWidget(), list.get());
        QVERIFY(form->isWindow());
        // On a failure, QVERIFY2 reports the missing component's name.
        for (const char *name : {"ActionListGeneral", "ActionLayout", "ActionClose", "BindSourceDBMaster",
                                 "BindingsList", "TimerModalResult", "TimerAfterShow"})
            QVERIFY2(component::findComponent(form, QString::fromLatin1(name)), name);
        QVERIFY(!form->TimerModalResult->isEnabled());
        // TimerModalResult polls every 100 ms, and TimerAfterShow fires 10 ms after a showing.
        QCOMPARE(form->TimerModalResult->interval(), 100);
        QCOMPARE(form->TimerAfterShow->interval(), 10);
        QCOMPARE(form->ActionClose->shortcut(), QKeySequence(Qt::Key_Escape));
        QCOMPARE(form->ActionLayout->shortcut(), QKeySequence(Qt::Key_F2));
        // The record form's bind source edits the list's buffer.
        QCOMPARE(form->BindSourceDBMaster->dataSet(), list->ClientDataSetMaster);
    }

    // A delete shows the row read-only but for the buttons with a modal result; the next insert
    // enables everything again except a field its definition disables.
    void readOnlyViewOfADelete()
    {
        auto list = openList();
        QVERIFY(list);
        FormContactosPrueba *form = list->record;
        // An insert opens the record form, and Aceptar writes the typed name through to the table,
        // which QueryMaster then shows.
        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->EditNombre->setFocus();
        QTest::keyClicks(form->EditNombre, QStringLiteral("Borrable"));
        form->ButtonAceptar->setFocus(); // leaving the edit writes it
        QVERIFY(press(form, form->ButtonAceptar));
        QCOMPARE(list->QueryMaster->FieldByName(QStringLiteral("Nombre"))->AsString(), QStringLiteral("Borrable"));

        // A delete shows the current row read-only. switched lists every control that must follow
        // the data state; only the buttons with a modal result stay usable.
        list->DataSetDelete1->Execute();
        QWidget *switched[] = {form->EditNombre, form->EditValor, form->EditLibre, form->LabelNombre,
                               form->ButtonGuardar, form->GridLineas};
        for (QWidget *control : switched)
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        QVERIFY(form->ButtonAceptar->isEnabled());
        QVERIFY(form->ButtonCancelar->isEnabled());
        QVERIFY(press(form, form->ButtonCancelar));
        // Cancelar on a delete keeps the row, so the table of the new account still holds the
        // single row inserted above.
        QCOMPARE(list->QueryMaster->RecordCount(), 1);

        // The next insert enables the switched controls again, but EditCiudad stays disabled
        // because of its Deshabilitado property.
        list->DataSetInsert1->Execute();
        for (QWidget *control : switched)
            QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
        QVERIFY(!form->EditCiudad->isEnabled());
        QVERIFY(press(form, form->ButtonCancelar));
    }

    // "Cancelar" closes within the poll, saves the grid layout, stores the nested table and runs
    // the save step, which saves nothing; Esc closes at once with no modal result, the same way,
    // asking "¿Descartar los cambios?" first when the record was changed.
    void closingByButtonAndEsc()
    {
        // Removing the file first shows that this closing is what writes it.
        QFile::remove(m_dm->sPath + QStringLiteral("layout.ini"));
        auto list = openList();
        QVERIFY(list);
        FormContactosPrueba *form = list->record;
        // rows is the baseline: none of the closings below may add a row.
        const int rows = list->QueryMaster->RecordCount();

        list->DataSetInsert1->Execute();
        // While the form is shown, TimerModalResult is running and no modal result has been set
        // yet.
        QVERIFY(form->TimerModalResult->isEnabled());
        QCOMPARE(form->ModalResult(), 0);
        form->GridLineasCDS->Append();
        form->GridLineasCDS->FieldByName(QStringLiteral("Concepto"))->setAsString(QStringLiteral("sin guardar"));
        form->GridLineasCDS->Post();
        // The click sets ModalResult 2 at once, but the form stays visible until the timer's next
        // poll, expected within 500 ms.
        QTest::mouseClick(form->ButtonCancelar, Qt::LeftButton);
        QCOMPARE(form->ModalResult(), 2);
        QVERIFY(form->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 500);
        QVERIFY(!form->TimerModalResult->isEnabled());
        // Even on Cancelar the pending line is written into the buffer's Observaciones, while the
        // unchanged row count shows that nothing was saved to the table.
        QVERIFY(observaciones(*list).contains(QStringLiteral("sin guardar")));
        QCOMPARE(component::tag(list.get()), 0);
        QCOMPARE(list->QueryMaster->RecordCount(), rows);
        QFile layout(m_dm->sPath + QStringLiteral("layout.ini"));
        QVERIFY(layout.open(QIODevice::ReadOnly));
        const QByteArray bytes = layout.readAll();
        // The file is decoded as UTF-16, two bytes per character, so 200 bytes give a
        // 100-character string.
        const QString saved = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
        // The layout key joins the form's object name and the grid's object name.
        QVERIFY2(saved.contains(QStringLiteral("FormContactosPrueba.GridLineas")), qPrintable(saved));

        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        // Esc hides the form at once, with no poll. ModalResult stays 0, both tags are back to 0
        // and the list's PanelContainer is enabled again.
        QTest::keyClick(form, Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        QCOMPARE(form->ModalResult(), 0);
        QCOMPARE(component::tag(list.get()), 0);
        QCOMPARE(component::tag(form), 0);
        QVERIFY(list->PanelContainer->isEnabled());
        QCOMPARE(list->QueryMaster->RecordCount(), rows);

        // Typed text is not thrown away by one key: Esc asks first, and "No" keeps the form.
        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        // Typing waits until TimerAfterShow has fired and stopped, so the keys arrive after the
        // form's after-show step.
        QTRY_VERIFY(!form->TimerAfterShow->isEnabled());
        form->EditNombre->setFocus();
        QTRY_VERIFY(form->EditNombre->hasFocus());
        QTest::keyClicks(form->EditNombre, QStringLiteral("Ana"));
        // asked counts the dialogs shown so far. Each answer is queued before the Esc that raises
        // the question.
        const int asked = m_dialogs->shown().size();
        m_dialogs->answer(ui::ModalResult::No);
        // With "No" queued, Esc asks, the form stays open, and the text and focus are kept.
        QTest::keyClick(form->EditNombre, Qt::Key_Escape);
        QCOMPARE(m_dialogs->shown().size(), asked + 1);
        QCOMPARE(m_dialogs->shown().last().text, QStringLiteral("¿Descartar los cambios?"));
        QVERIFY(form->isVisible());
        QCOMPARE(form->EditNombre->text(), QStringLiteral("Ana"));
        QVERIFY(form->EditNombre->hasFocus());
        // With "Yes" queued, a second question closes the form without saving, so two questions
        // have been asked in all.
        m_dialogs->answer(ui::ModalResult::Yes);
        QTest::keyClick(form->EditNombre, Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        QCOMPARE(m_dialogs->shown().size(), asked + 2);
        QCOMPARE(list->QueryMaster->RecordCount(), rows);

        // Escape in a nested-table row being edited cancels that row and keeps the form.
        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        // The grid is made editable only for this step and reset at the end; its tab is selected
        // so that it can take focus.
        form->GridLineas->setEditable(true);
        form->TabControl->setCurrentIndex(1);
        form->GridLineas->setFocus();
        QTRY_VERIFY(form->GridLineas->hasFocus());
        const int lines = form->GridLineasCDS->RecordCount();
        // Append puts the lines into Insert. The first Esc only cancels that row, back to Browse
        // with the same count, and the second Esc, with no row being edited, closes the form.
        form->GridLineasCDS->Append();
        QTest::keyClick(form->GridLineas, Qt::Key_Escape);
        QVERIFY(form->isVisible());
        QCOMPARE(form->GridLineasCDS->State(), dataset::DataSet::DataSetState::Browse);
        QCOMPARE(form->GridLineasCDS->RecordCount(), lines);
        QTest::keyClick(form->GridLineas, Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        form->GridLineas->setEditable(false);
    }

    // Each showing selects the first tab and centres the form on the main window.
    void firstTabAndCentred()
    {
        // The odd offsets keep the main window's centre away from common screen positions.
        MainWindowStandIn main;
        main.setGeometry(37, 61, 1000, 700);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto list = openList();
        QVERIFY(list);
        FormContactosPrueba *form = list->record;
        // Small enough to lie on the screen where it is centred.
        form->resize(400, 300);
        // Before each of the two rounds the test selects tab 1 and moves the form to (0, 0), so
        // only the showing itself can restore tab 0 and the centred position.
        for (int round = 0; round < 2; ++round) {
            form->TabControl->setCurrentIndex(1);
            form->move(0, 0);
            list->DataSetInsert1->Execute();
            QCOMPARE(form->TabControl->currentIndex(), 0);
            const QRect outer = form->frameGeometry();
            const QRect area = main.frameGeometry();
            // Both divisions truncate. For example, with the main frame at (37, 61), 1000 by 700,
            // and a form frame 410 by 330, the expected left is 37 + 500 − 205 = 332 and the
            // expected top is 61 + 350 − 165 = 246.
            QCOMPARE(outer.left(), area.left() + area.width() / 2 - outer.width() / 2);
            QCOMPARE(outer.top(), area.top() + area.height() / 2 - outer.height() / 2);
            QVERIFY(press(form, form->ButtonCancelar));
        }
    }

    // A main window at the right edge of the screen, or partly beyond its bottom right corner,
    // would put the form centred on it partly off the screen: the form is kept on the screen, at
    // each showing.
    void keptOnScreenBesideAnEdgeWindow()
    {
        // The available geometry leaves out the parts of the screen taken by panels.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        MainWindowStandIn main;
        auto list = openList();
        QVERIFY(list);
        FormContactosPrueba *form = list->record;
        // QRect right equals left + width − 1. The first place therefore ends exactly on
        // screen.right(). The second starts 200 pixels before the right edge and 150 before the
        // bottom, so 500 pixels of it lie past the right edge and 350 below the bottom.
        const QRect mainPlaces[] = {
            QRect(screen.right() - 699, screen.top() + 50, 700, 500),
            QRect(screen.right() - 199, screen.bottom() - 149, 700, 500),
        };
        for (const QRect &place : mainPlaces) {
            main.setGeometry(place);
            main.show();
            QVERIFY(QTest::qWaitForWindowExposed(&main));
            // Centred on this main window, the form would reach past the screen's right edge.
            QVERIFY(place.center().x() + form->frameGeometry().width() / 2 > screen.right());
            for (int round = 0; round < 2; ++round) {
                list->DataSetInsert1->Execute();
                QVERIFY(QTest::qWaitForWindowExposed(form));
                const QRect frame = form->frameGeometry();
                // The frame equals its intersection with the screen only when it lies wholly
                // inside the screen.
                QCOMPARE(frame.intersected(screen), frame);
                QVERIFY(press(form, form->ButtonCancelar));
            }
        }
    }

    // "." gives "," in an edit with a display format and stays "." elsewhere; Enter moves on.
    void decimalKeyAndEnter()
    {
        auto list = openList();
        QVERIFY(list);
        FormContactosPrueba *form = list->record;
        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));

        form->EditValor->setFocus();
        QTest::keyClicks(form->EditValor, QStringLiteral("3"));
        QTest::keyClick(form->EditValor, '.');
        QCOMPARE(form->EditValor->text(), QStringLiteral("3,"));
        form->EditNombre->setFocus();
        QTest::keyClicks(form->EditNombre, QStringLiteral("S.A"));
        QCOMPARE(form->EditNombre->text(), QStringLiteral("S.A"));

        // Return moves focus to EditValor and writes "S.A" into the buffer field.
        QTest::keyClick(form->EditNombre, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), form->EditValor);
        QCOMPARE(list->ClientDataSetMaster->FieldByName(QStringLiteral("Nombre"))->AsString(), QStringLiteral("S.A"));
        QVERIFY(press(form, form->ButtonCancelar));
    }

    // A nested table: an empty field loads the template; rows are stored as a packet, travel
    // with the record and come back; with every row deleted it is stored as empty text.
    void nestedTable()
    {
        auto list = openList();
        QVERIFY(list);
        FormContactosPrueba *form = list->record;
        dataset::ClientDataSet *lines = form->GridLineasCDS;

        // An insert with an empty Observaciones loads the Hint template: active, no rows, but with
        // the Importe field.
        list->DataSetInsert1->Execute();
        QVERIFY(lines->Active());
        QCOMPARE(lines->RecordCount(), 0);
        QVERIFY(lines->FindField(QStringLiteral("Importe")));
        for (const QString &concepto : {QStringLiteral("Cuota"), QStringLiteral("Alta")}) {
            lines->Append();
            lines->FieldByName(QStringLiteral("Concepto"))->setAsString(concepto);
            lines->FieldByName(QStringLiteral("Importe"))->setAsFloat(12.5);
            lines->Post();
        }
        QVERIFY(press(form, form->ButtonAceptar));
        // RowKey is kept so the row can be found again after the list reloads.
        const QString rowKey = list->QueryMaster->FieldByName(QStringLiteral("RowKey"))->AsString();
        const QString stored = list->QueryMaster->FieldByName(QStringLiteral("Observaciones"))->AsString();
        QVERIFY2(stored.contains(QStringLiteral("<DATAPACKET")) && stored.contains(QStringLiteral("Cuota")), qPrintable(stored));

        QVERIFY(list->QueryMaster->Locate(QStringLiteral("RowKey"), rowKey));
        list->DataSetEdit1->Execute();
        // Both rows come back from the packet, and ChangeCount 0 shows they were loaded as saved
        // data rather than as pending inserts.
        QCOMPARE(lines->RecordCount(), 2);
        QCOMPARE(lines->ChangeCount(), 0);
        lines->First();
        // Each Delete removes the current row, so the loop runs until the data set is empty.
        while (!lines->IsEmpty())
            lines->Delete();
        QVERIFY(press(form, form->ButtonAceptar));
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("RowKey"), rowKey));
        // With no rows left, the field is stored as an empty string rather than as an empty
        // packet.
        QCOMPARE(list->QueryMaster->FieldByName(QStringLiteral("Observaciones"))->AsString(), QString());

        // Editing that empty field loads the template again.
        list->DataSetEdit1->Execute();
        QVERIFY(lines->Active());
        QCOMPARE(lines->RecordCount(), 0);
        QVERIFY(lines->FindField(QStringLiteral("Concepto")));
        QVERIFY(press(form, form->ButtonCancelar));
    }

    // Lookup columns show the text of their key; an XML lookup's list is reloaded from its query.
    void lookups()
    {
        auto list = openList();
        QVERIFY(list);
        FormContactosPrueba *form = list->record;
        // The test expects the new account's PAISES table to hold at least one row.
        dataset::Query *paises = lookup(form, QStringLiteral("QueryPaises"),
                                        QStringLiteral("SELECT ID_PAISES, Nombre FROM PAISES ORDER BY Nombre"));
        QVERIFY(paises->RecordCount() > 0);
        const QString key = paises->Fields(0)->AsString();
        const QString name = paises->Fields(1)->AsString();
        widgets::DataGridColumn *column = form->GridLineas->addColumn(QStringLiteral("Importe"));
        // Tagging the column with the query makes it a lookup whose key is the cell value.
        component::setTagObject(column, paises);

        auto drawn = [&](widgets::CellType type, const QString &value) {
            widgets::CellAttributes cell;
            cell.type = type;
            cell.column = column;
            cell.value = value;
            // The text is preset so the test can tell whether GridCustomDrawCell changed it.
            cell.text = QStringLiteral("sin cambiar");
            form->GridCustomDrawCell(form->GridLineas, cell);
            return cell.text;
        };
        // A known key draws as its name, an unknown key as empty text, and title cells are left as
        // they are.
        QCOMPARE(drawn(widgets::CellType::Data, key), name);
        QCOMPARE(drawn(widgets::CellType::Data, QStringLiteral("no existe")), QString());
        QCOMPARE(drawn(widgets::CellType::Title, key), QStringLiteral("sin cambiar"));

        dataset::Field *field = list->ClientDataSetMaster->FieldByName(QStringLiteral("Pais"));
        component::setTagObject(field, paises);
        list->DataSetInsert1->Execute();
        field->setAsString(key);
        QString text;
        // A field tagged with the query also shows the name for its key.
        form->DataSetFieldGetText(field, text, true);
        QCOMPARE(text, name);
        QVERIFY(press(form, form->ButtonCancelar));

        // An XML lookup: the query's first column holds the list as a packet.
        dataset::ClientDataSet model;
        model.addFieldDefinition(QStringLiteral("Codigo"), dataset::FieldKind::String, 10);
        model.CreateDataSet();
        model.Append();
        model.FieldByName(QStringLiteral("Codigo"))->setAsString(QStringLiteral("A1"));
        model.Post();
        QString packet = model.XMLData();
        dataset::Query *xml = lookup(form, QStringLiteral("QueryXML"),
                                     QStringLiteral("SELECT '%1' AS XML").arg(packet.replace(QLatin1Char('\''), QStringLiteral("''"))));
        // The test expects kelLookupInitPopup to fill this data set; its name is the query's name
        // with CDS appended.
        auto *xmlList = new dataset::ClientDataSet(form);
        xmlList->setObjectName(QStringLiteral("QueryXMLCDS"));
        component::addComponent(form, xmlList);
        QLineEdit combo;
        component::setTagObject(&combo, xml);
        form->kelLookupInitPopup(&combo);
        QCOMPARE(xmlList->RecordCount(), 1);
        QCOMPARE(xmlList->FieldByName(QStringLiteral("Codigo"))->AsString(), QStringLiteral("A1"));
        // The grid leaves XML lookups to their list.
        component::setTagObject(column, xml);
        QCOMPARE(drawn(widgets::CellType::Data, QStringLiteral("A1")), QStringLiteral("sin cambiar"));

        // An empty packet still leaves the list active, with zero rows.
        xml->setSQL(QStringLiteral("SELECT '' AS XML"));
        form->kelLookupInitPopup(&combo);
        QVERIFY(xmlList->Active());
        QCOMPARE(xmlList->RecordCount(), 0);
    }

    // The "..." of an image field writes the chosen file as an address; cancel changes nothing.
    // The signature controls follow their field.
    void imageFile()
    {
        auto list = openList();
        QVERIFY(list);
        FormContactosPrueba *form = list->record;
        widgets::FieldDataLink link;
        link.setDataSource(form->BindSourceDBMaster->dataSource());
        link.setFieldName(QStringLiteral("Web"));
        QPushButton button(QStringLiteral("..."));
        // The button's tag leads to the link, and through it to the buffer's Web field.
        component::setTagObject(&button, &link);
        list->DataSetInsert1->Execute();
        dataset::Field *web = list->ClientDataSetMaster->FieldByName(QStringLiteral("Web"));

        m_dialogs->answerFile(QStringLiteral("/tmp/fotos/cara.png"));
        form->ButtonImageChange(&button);
        QCOMPARE(web->AsString(), QStringLiteral("file:///tmp/fotos/cara.png"));
        m_dialogs->answerFile(QStringLiteral("https://ejemplo.es/cara.png"));
        form->ButtonImageChange(&button);
        QCOMPARE(web->AsString(), QStringLiteral("https://ejemplo.es/cara.png"));
        m_dialogs->answerFile(QString());
        form->ButtonImageChange(&button);
        QCOMPARE(web->AsString(), QStringLiteral("https://ejemplo.es/cara.png"));

        // A signature kept in that field: its picture shows; "Eliminar" clears it and the
        // capture shows again.
        QWidget capture(form), picture(form);
        QPushButton clear(QStringLiteral("Eliminar"), form);
        // The tags chain picture and clear to capture, and capture to the link.
        component::setTagObject(&capture, &link);
        component::setTagObject(&picture, &capture);
        component::setTagObject(&clear, &capture);
        // Web holds a value, so the picture shows and the capture is hidden; once the field is
        // cleared, the capture shows again.
        form->SignatureChange(&picture);
        QVERIFY(!capture.isVisibleTo(form));
        QVERIFY(picture.isVisibleTo(form));
        form->ButtonImageClear(&clear);
        QVERIFY(web->IsNull());
        form->SignatureChange(&picture);
        QVERIFY(capture.isVisibleTo(form));
        QVERIFY(!picture.isVisibleTo(form));
        QVERIFY(press(form, form->ButtonCancelar));
    }

    // The borrowed navigator: "Crear" appends at the end, "Aceptar" and "Cancelar" only while a
    // row is edited, "Eliminar" without asking.
    void navigatorToolBar()
    {
        QWidget owner;
        // The helpers form is owned by owner and stays hidden; the test reads its toolbar only for
        // sizes and captions.
        auto *helpers = new TKelFormHelpers(&owner);
        QCOMPARE(component::ownerOf(helpers), &owner);
        QVERIFY(!helpers->isVisible());
        QCOMPARE(helpers->ToolBarNav->height(), 25);
        QCOMPARE(helpers->SpeedButton6->text(), QStringLiteral("Crear"));
        QCOMPARE(helpers->SpeedButton10->text(), QStringLiteral("Cancelar"));
        QCOMPARE(helpers->SpeedButton7->width(), 90);

        dataset::ClientDataSet lines;
        lines.addFieldDefinition(QStringLiteral("Concepto"), dataset::FieldKind::String, 20);
        lines.CreateDataSet();
        for (const QString &concepto : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            lines.Append();
            lines.FieldByName(QStringLiteral("Concepto"))->setAsString(concepto);
            lines.Post();
        }
        helpers->BindSourceDBNav->setDataSet(&lines);
        lines.First();
        // Right after binding the data set is in Browse, so post and SpeedButton9 are disabled.
        helpers->ActionListHelpers->UpdateActions();
        QVERIFY(!helpers->LiveBindingsBindNavigatePost1->isEnabled());
        QVERIFY(!helpers->SpeedButton9->isEnabled());

        QVERIFY(helpers->LiveBindingsBindNavigateInsert1->Execute());
        QCOMPARE(lines.State(), DataSet::DataSetState::Insert);
        lines.FieldByName(QStringLiteral("Concepto"))->setAsString(QStringLiteral("d"));
        QVERIFY(helpers->LiveBindingsBindNavigatePost1->Execute());
        QCOMPARE(lines.RecordCount(), 4);
        // The insert was made with the first row current, yet "d" is the last row, so insert
        // appends at the end.
        lines.Last();
        QCOMPARE(lines.FieldByName(QStringLiteral("Concepto"))->AsString(), QStringLiteral("d"));

        lines.First();
        QVERIFY(helpers->LiveBindingsBindNavigateEdit1->Execute());
        lines.FieldByName(QStringLiteral("Concepto"))->setAsString(QStringLiteral("z"));
        QVERIFY(helpers->LiveBindingsBindNavigateCancel1->Execute());
        QCOMPARE(lines.FieldByName(QStringLiteral("Concepto"))->AsString(), QStringLiteral("a"));
        // Delete runs without a queued dialog answer and removes one of the four rows.
        QVERIFY(helpers->LiveBindingsBindNavigateDelete1->Execute());
        QCOMPARE(lines.RecordCount(), 3);
        // lines is declared after owner and is destroyed first, so the bind source is detached
        // here to stop it from pointing at a destroyed data set.
        helpers->BindSourceDBNav->setDataSet(nullptr);
    }
};

// QTEST_MAIN builds the QApplication and runs the private slots in the order they are declared.
QTEST_MAIN(TestRecordForm)
#include "tst_recordform.moc"
