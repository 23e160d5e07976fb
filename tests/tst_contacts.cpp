// The contacts list and the contact record form on a fresh account against the cloud emulator:
// the list the main window creates by class name, a new contact's defaults and "Guardar" (its
// code, the form kept open, the documents tab then allowed), modify and delete reaching the
// cloud, the pending and done events lists filtered to the contact, the map browser and the address
// it shows, and the province list filtered to the chosen country.

#include "support/AccountFixture.h"
#include "support/CaretClicks.h"
#include "support/CloudTestEnv.h"
#include "support/DesktopOpener.h"
#include "support/EmbeddedGrids.h"
#include "support/FaultProxy.h"
#include "support/FakeDialogs.h"
#include "support/GridTitles.h"
#include "support/ListForms.h"
#include "support/MailFixtures.h"
#include "support/WaitWatch.h"
#include "support/WebFixtures.h"

#include "data/TDataModuleMain.h"
#include "forms/FormActionList.h"
#include "forms/FormClasses.h"
#include "forms/TKelDBFormContactos.h"
#include "forms/TKelDBFormEventos.h"
#include "forms/TKelDBFormListBinarios.h"
#include "forms/TKelDBFormListContactos.h"
#include "forms/TKelDBFormListEventos.h"
#include "platform/cloud/TableClient.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/component/Timer.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/widgets/CustomEdit.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/LookupComboEdit.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/SpeedButton.h"
#include "platform/ui/ImageList.h"
#include "platform/widgets/TabControl.h"
#include "platform/widgets/WebBrowser.h"

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace tarvelo;
using namespace tarvelo::test;
using tarvelo::dataset::DataSet;

class TestContacts : public QObject {
    Q_OBJECT

public:
    static void initMain() { widgets::WebBrowser::prepareApplication(); }

private:
    QTemporaryDir m_folder;
    DataModulePtr m_dm;
    cloud::StorageAccount m_account;
    QString m_user;
    FakeDialogs *m_dialogs = nullptr;
    std::unique_ptr<ui::Dialogs> m_realDialogs;
    // Stands in for the desktop's opener: nothing here may start an outside program.
    std::unique_ptr<ScopedDesktopOpener> m_desktop;

    std::unique_ptr<TKelDBFormListContactos> openList()
    {
        return test::openList<TKelDBFormListContactos>("TKelDBFormListContactos");
    }

    // Runs the action and waits until the record form is active and its after-show step ran.
    static TKelDBFormContactos *start(TKelDBFormListContactos *list, forms::FormAction *action)
    {
        TKelDBFormContactos *form = list->formContactos();
        action->Execute();
        if (!QTest::qWaitForWindowActive(form))
            return nullptr;
        if (!QTest::qWaitFor([&] { return !form->TimerAfterShow->isEnabled() && !form->TimerForceParent->isEnabled(); },
                             10000))
            return nullptr;
        return form;
    }

    static bool press(QWidget *form, QPushButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        return QTest::qWaitFor([&] { return !form->isVisible(); }, 5000);
    }

    static QString text(const DataSet *set, const char *field)
    {
        return set->FieldByName(QString::fromLatin1(field))->AsString();
    }

    static void type(widgets::CustomEdit *edit, const QString &value)
    {
        edit->setFocus();
        edit->selectAll();
        edit->insert(value);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    cloud::CloudRow cloudRow(const QString &table, const QString &rowKey) const
    {
        for (const cloud::CloudRow &row : allEntities(m_account, table, m_user))
            if (row.value(QStringLiteral("RowKey")) == rowKey)
                return row;
        return {};
    }

    // Another machine saves one field of the contact stored under `rowKey`.
    void otherMachineSets(const QString &rowKey, const QString &field, const QString &value)
    {
        cloud::CloudRow theirs = cloudRow(QStringLiteral("CONTACTOS"), rowKey);
        theirs.deleteColumn(QStringLiteral("Timestamp"));
        theirs.setColumn(field, value);
        QVERIFY(cloud::TableClient(m_account).updateEntity(QStringLiteral("CONTACTOS"), theirs));
    }

    void addLocalRow(dataset::TableObject *table, const QList<std::pair<QString, QVariant>> &values)
    {
        table->Append();
        table->FieldByName(QStringLiteral("PartitionKey"))->setAsString(m_dm->sPartitionKey);
        table->FieldByName(QStringLiteral("RowKey"))->setAsString(m_dm->GenRowOrderedDesc());
        for (const auto &[field, value] : values) {
            if (value.typeId() == QMetaType::Bool)
                table->FieldByName(field)->setAsBoolean(value.toBool());
            else
                table->FieldByName(field)->setAsString(value.toString());
        }
        table->Post();
    }

    // The row in the cloud too, where a later update of it must find it.
    void addRow(dataset::TableObject *table, const QString &cloudTable, const QList<std::pair<QString, QVariant>> &values)
    {
        addLocalRow(table, values);
        QVERIFY(m_dm->SaveEntities(table, cloudTable, QStringLiteral("INSERT")));
    }

    // The toolbar button that shows `caption`.
    static QAbstractButton *toolButton(TKelDBFormList *list, const QString &caption)
    {
        for (auto *button : list->ToolBarNav->findChildren<widgets::SpeedButton *>())
            if (button->text() == caption)
                return button;
        return nullptr;
    }

    // Clicks the grid row of the contact coded `code`, as the user picks it; false when the list
    // has no such contact or the click did not select it.
    static bool clickRow(TKelDBFormListContactos *list, const QString &code)
    {
        if (!list->QueryMaster->Locate(QStringLiteral("ID_CONTACTOS"), code))
            return false;
        const int row = list->QueryMaster->RecNo() - 1;
        list->QueryMaster->First();
        widgets::DataGrid *grid = list->wwDataGrid;
        const QModelIndex cell = grid->model()->index(row, 1);
        grid->scrollTo(cell);
        QTest::qWait(50);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        return text(list->QueryMaster, "ID_CONTACTOS") == code;
    }

    static QStringList column(DataSet *set, const char *field)
    {
        QStringList values;
        for (set->First(); !set->Eof(); set->Next())
            values << text(set, field);
        return values;
    }

private slots:
    void initTestCase()
    {
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_account = account;
        m_dm = createDataModule(m_folder.path());
        DataModuleMain = m_dm.get();
        m_user = uniqueUserName(QStringLiteral("contactos"));
        QVERIFY(loginToNewAccount(*m_dm, m_user));
        forms::registerFormClasses();
        auto fake = std::make_unique<FakeDialogs>();
        m_dialogs = fake.get();
        m_realDialogs = ui::setDialogs(std::move(fake));
        m_desktop = std::make_unique<ScopedDesktopOpener>(m_dm.get());
    }

    void cleanupTestCase()
    {
        m_desktop.reset();
        ui::setDialogs(std::move(m_realDialogs));
        DataModuleMain = nullptr;
        m_dm.reset();
    }

    // The list made by class name: its settings, designed columns and record form.
    void design()
    {
        auto list = openList();
        QVERIFY(list);
        QCOMPARE(list->windowTitle(), QStringLiteral("Contactos"));
        QCOMPARE(list->sTabla, QStringLiteral("CONTACTOS"));
        QCOMPARE(list->sClave, QStringLiteral("ID_CONTACTOS"));
        QCOMPARE(list->sFirstID, QStringLiteral("000001"));
        QCOMPARE(list->pDataSetToUpdate, m_dm->Contactos);
        TKelDBFormContactos *form = list->formContactos();
        QVERIFY(form);
        QCOMPARE(component::ownerOf(form), list.get());
        QCOMPARE(component::tagString(form), QStringLiteral("FormContactos"));
        const QStringList fields{"ID_CONTACTOS", "Nombre", "Telefono", "Movil", "Fax", "Email", "Contacto",
                                 "Conyuge", "Web", "Cargo", "Direccion", "CodigoPostal", "Ciudad", "Pais",
                                 "Provincia", "Cumple", "NIF", "NumeroCuenta", "Observaciones", "Valor"};
        for (int i = 0; i < fields.size(); ++i)
            QCOMPARE(list->wwDataGrid->column(i)->fieldName(), fields.at(i));
        QCOMPARE(list->wwDataGrid->column(0)->title(), QStringLiteral("Código"));
        QCOMPARE(list->wwDataGrid->column(11)->title(), QStringLiteral("CP"));
        for (const char *name : {"wwEditCodigo", "DBEditNombre", "ComboBoxPais", "ComboBoxProvincia", "DateEditFecha",
                                 "MemoObservaciones", "TabControl", "TabItemMapa", "TabItemDocumentos",
                                 "ButtonGuardar", "ButtonAceptar", "ButtonCancel", "TimerForceParent"})
            QVERIFY2(component::findComponent(form, QString::fromLatin1(name)), name);
        QCOMPARE(form->TabControl->count(), 5);
        QCOMPARE(form->TabControl->tabText(0), QStringLiteral("Eventos pendientes"));
        QCOMPARE(form->TabControl->tabText(4), QStringLiteral("Documentos"));
        QVERIFY(!form->pFormListEventosPendientes && !form->pFormListBinarios && !form->WebBrowser);
    }

    // A new contact: country from CONFIGURACION, birthday 1 January 2000, the documents tab
    // refused; "Guardar" gives it the first code and keeps the form open in update mode, and the
    // documents tab then opens for it. Modify and delete reach the cloud and the list.
    void newSaveModifyDelete()
    {
        auto list = openList();
        QVERIFY(list);
        QCOMPARE(list->QueryMaster->RecordCount(), 0);
        TKelDBFormContactos *form = start(list.get(), list->DataSetInsert1);
        QVERIFY(form);
        DataSet *buffer = list->ClientDataSetMaster;
        QCOMPARE(text(buffer, "Pais"), text(m_dm->Configuracion, "Pais"));
        QVERIFY(!text(buffer, "Pais").isEmpty());
        QCOMPARE(buffer->FieldByName(QStringLiteral("Cumple"))->AsDateTime().date(), QDate(2000, 1, 1));
        QCOMPARE(form->DateEditFecha->date(), QDate(2000, 1, 1));
        QCOMPARE(QApplication::focusWidget(), form->wwEditCodigo);

        // The embedded lists: owned by the form, in their tabs, the events lists' record forms
        // hanging from the contact form.
        for (TKelDBFormList *embedded : std::initializer_list<TKelDBFormList *>{
                 form->pFormListEventosPendientes, form->pFormListEventosRealizados, form->pFormListBinarios}) {
            QVERIFY(embedded);
            QCOMPARE(component::ownerOf(embedded), form);
            QCOMPARE(embedded->FormStyle(), TKelDBFormList::FormStyleKind::Normal);
            QVERIFY(form->isAncestorOf(embedded->PanelContainer));
        }
        QVERIFY(form->TabItemEventosPendientes->isAncestorOf(form->pFormListEventosPendientes->wwDataGrid));
        QVERIFY(form->pFormListEventosPendientes->wwDataGrid->isVisibleTo(form->TabItemEventosPendientes));
        QCOMPARE(form->pFormListEventosPendientes->pFormEdit->parentWidget(), form);
        QCOMPARE(form->pFormListEventosRealizados->pFormEdit->parentWidget(), form);

        const int shown = m_dialogs->texts().size();
        m_dialogs->answer(ui::ModalResult::Ok);
        form->TabControl->setCurrentWidget(form->TabItemDocumentos);
        QCOMPARE(form->TabControl->currentIndex(), 0);
        QCOMPARE(m_dialogs->texts().size(), shown + 1);
        QCOMPARE(m_dialogs->texts().last(), QStringLiteral("Debe guardar para poder acceder a documentos"));

        type(form->DBEditNombre, QStringLiteral("Ana Prueba"));
        type(form->DBEditCiudad, QStringLiteral("Lugo"));
        QTest::mouseClick(form->ButtonGuardar, Qt::LeftButton);
        QTest::qWait(250); // the modal-result poll must not close the form
        QVERIFY(form->isVisible());
        QCOMPARE(component::tag(form), 2);
        QCOMPARE(component::tag(list.get()), 2);
        QCOMPARE(buffer->State(), DataSet::DataSetState::Edit);
        QVERIFY(!list->PanelContainer->isEnabled());
        const QString id = text(buffer, "ID_CONTACTOS");
        const QString rowKey = text(buffer, "RowKey");
        QCOMPARE(id, QStringLiteral("000001"));
        QVERIFY(!rowKey.isEmpty());
        QCOMPARE(list->QueryMaster->RecordCount(), 1);
        const cloud::CloudRow saved = cloudRow(QStringLiteral("CONTACTOS"), rowKey);
        QCOMPARE(saved.value(QStringLiteral("Nombre")), QStringLiteral("Ana Prueba"));
        QCOMPARE(saved.value(QStringLiteral("Ciudad")), QStringLiteral("Lugo"));

        // Documents of this contact, of an event with the same key and of another contact.
        addLocalRow(m_dm->Binarios, {{QStringLiteral("ID_BINARIOS"), QStringLiteral("000001")},
                                     {QStringLiteral("Nombre"), QStringLiteral("suyo.txt")},
                                     {QStringLiteral("ID_TABLA"), QStringLiteral("CONTACTOS")},
                                     {QStringLiteral("ID_CLAVE"), id}});
        addLocalRow(m_dm->Binarios, {{QStringLiteral("ID_BINARIOS"), QStringLiteral("000002")},
                                     {QStringLiteral("ID_TABLA"), QStringLiteral("EVENTOS")},
                                     {QStringLiteral("ID_CLAVE"), id}});
        addLocalRow(m_dm->Binarios, {{QStringLiteral("ID_BINARIOS"), QStringLiteral("000003")},
                                     {QStringLiteral("ID_TABLA"), QStringLiteral("CONTACTOS")},
                                     {QStringLiteral("ID_CLAVE"), QStringLiteral("000999")}});
        TKelDBFormListBinarios *docs = form->pFormListBinarios;
        form->TabControl->setCurrentWidget(form->TabItemDocumentos);
        QCOMPARE(form->TabControl->currentWidget(), form->TabItemDocumentos);
        QCOMPARE(form->pFormListBinarios, docs);
        QCOMPARE(column(docs->QueryMaster, "Nombre"), QStringList{QStringLiteral("suyo.txt")});
        QCOMPARE(docs->sTablaRef, QStringLiteral("CONTACTOS"));
        QCOMPARE(docs->sClaveRef, id);
        form->TabControl->setCurrentIndex(0);
        QVERIFY(press(form, form->ButtonAceptar));

        // Modify.
        form = start(list.get(), list->DataSetEdit1);
        QVERIFY(form);
        QCOMPARE(form->DBEditNombre->text(), QStringLiteral("Ana Prueba"));
        type(form->DBEditNombre, QStringLiteral("Ana María"));
        QVERIFY(press(form, form->ButtonAceptar));
        QCOMPARE(text(list->QueryMaster, "Nombre"), QStringLiteral("Ana María"));
        QCOMPARE(cloudRow(QStringLiteral("CONTACTOS"), rowKey).value(QStringLiteral("Nombre")),
                 QStringLiteral("Ana María"));

        // A second new contact gets the next code.
        form = start(list.get(), list->DataSetInsert1);
        QVERIFY(form);
        type(form->DBEditNombre, QStringLiteral("Bruno"));
        QVERIFY(press(form, form->ButtonAceptar));
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("Nombre"), QStringLiteral("Bruno")));
        QCOMPARE(text(list->QueryMaster, "ID_CONTACTOS"), QStringLiteral("000002"));

        // Delete: read-only view without "Guardar"; accepted, the row goes.
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("RowKey"), rowKey));
        form = start(list.get(), list->DataSetDelete1);
        QVERIFY(form);
        QVERIFY(!form->ButtonGuardar->isEnabled());
        QVERIFY(QApplication::focusWidget() != form->wwEditCodigo);
        QVERIFY(press(form, form->ButtonAceptar));
        QVERIFY(!list->QueryMaster->Locate(QStringLiteral("RowKey"), rowKey));
        QCOMPARE(cloudRow(QStringLiteral("CONTACTOS"), rowKey).value(QStringLiteral("Deleted")), QStringLiteral("true"));
        QCOMPARE(list->QueryMaster->RecordCount(), 1);
    }

    // Notes longer than the cloud takes: "Guardar y cerrar" is refused with the reason, and the
    // form stays open with everything typed, in its mode, the list locked behind it. Shortened,
    // the same contact saves and the list is usable again; given up with "Cancelar", the list is
    // usable again and unchanged.
    void refusedSaveKeepsTheContact_data()
    {
        QTest::addColumn<bool>("insert");
        QTest::addColumn<bool>("retry");
        QTest::newRow("new contact, saved once shortened") << true << true;
        QTest::newRow("changed contact, given up") << false << false;
    }

    void refusedSaveKeepsTheContact()
    {
        QFETCH(bool, insert);
        QFETCH(bool, retry);
        auto list = openList();
        QVERIFY(list);
        if (!insert) {
            addRow(m_dm->Contactos, QStringLiteral("CONTACTOS"),
                   {{QStringLiteral("ID_CONTACTOS"), QStringLiteral("000077")},
                    {QStringLiteral("Nombre"), QStringLiteral("Carmen Antes")}});
            list->ActionRefrescar->Execute();
            QVERIFY(list->QueryMaster->Locate(QStringLiteral("ID_CONTACTOS"), QStringLiteral("000077")));
        }
        const QStringList before = column(list->QueryMaster, "Nombre");
        if (!insert)
            QVERIFY(list->QueryMaster->Locate(QStringLiteral("ID_CONTACTOS"), QStringLiteral("000077")));
        const int mode = insert ? 1 : 2;
        TKelDBFormContactos *form = start(list.get(), insert ? list->DataSetInsert1 : list->DataSetEdit1);
        QVERIFY(form);
        type(form->DBEditNombre, QStringLiteral("Carmen Larga"));
        form->TabControl->setCurrentWidget(form->TabItem2);
        QGuiApplication::clipboard()->setText(QString(40000, u'n'));
        QTest::mouseClick(form->MemoObservaciones->viewport(), Qt::LeftButton);
        QTest::keyClick(form->MemoObservaciones, Qt::Key_V, Qt::ControlModifier);
        const int shown = int(m_dialogs->shown().size());
        QTest::mouseClick(form->ButtonAceptar, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return int(m_dialogs->shown().size()) > shown; }, 5000));
        QTest::qWait(300); // the form's poll has run again

        QVERIFY(m_dialogs->texts().last().contains(QStringLiteral("«Observaciones»")));
        QVERIFY(form->isVisible());
        QCOMPARE(component::tag(form), mode);
        QCOMPARE(component::tag(list.get()), mode);
        QCOMPARE(form->DBEditNombre->text(), QStringLiteral("Carmen Larga"));
        QCOMPARE(form->MemoObservaciones->toPlainText().size(), 40000);
        QVERIFY(!list->PanelContainer->isEnabled());
        QCOMPARE(column(list->QueryMaster, "Nombre"), before);

        if (retry) {
            form->MemoObservaciones->setFocus();
            QTest::keyClick(form->MemoObservaciones, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(form->MemoObservaciones, QStringLiteral("Notas breves"));
            QVERIFY(press(form, form->ButtonAceptar));
            QVERIFY(list->QueryMaster->Locate(QStringLiteral("Nombre"), QStringLiteral("Carmen Larga")));
            QCOMPARE(cloudRow(QStringLiteral("CONTACTOS"), text(list->QueryMaster, "RowKey"))
                         .value(QStringLiteral("Observaciones")),
                     QStringLiteral("Notas breves"));
        } else {
            QVERIFY(press(form, form->ButtonCancel));
            QCOMPARE(column(list->QueryMaster, "Nombre"), before);
        }
        QCOMPARE(component::tag(list.get()), 0);
        QVERIFY(list->PanelContainer->isEnabled());
    }

    // Another machine saves the same contact while this form is open, simulated by replacing the
    // entity in the cloud (If-Match: *, as any old writer does). A field changed only there is
    // kept, the fields typed here are saved, and a field changed on both sides is put to the user
    // with both values: each answer does what it says. While the question is shown the other
    // machine writes once more: the save merges with that version too without asking again.
    void anotherMachineSavesTheSameContact_data()
    {
        QTest::addColumn<QString>("theirCargo"); // empty: the other machine leaves Cargo alone
        QTest::addColumn<int>("choice");         // the button pressed; -1: no question
        QTest::addColumn<QString>("savedCargo");
        QTest::newRow("different fields") << QString() << -1 << QStringLiteral("Directora");
        QTest::newRow("same field, keep mine") << QStringLiteral("Gerente") << 0 << QStringLiteral("Directora");
        QTest::newRow("same field, take theirs") << QStringLiteral("Gerente") << 1 << QStringLiteral("Gerente");
    }

    void anotherMachineSavesTheSameContact()
    {
        QFETCH(QString, theirCargo);
        QFETCH(int, choice);
        QFETCH(QString, savedCargo);
        static int serial = 0;
        const QString code = QStringLiteral("0005%1").arg(++serial, 2, 10, QLatin1Char('0'));
        addRow(m_dm->Contactos, QStringLiteral("CONTACTOS"),
               {{QStringLiteral("ID_CONTACTOS"), code},
                {QStringLiteral("Nombre"), QStringLiteral("Olga Dos Equipos")},
                {QStringLiteral("Movil"), QStringLiteral("600000000")},
                {QStringLiteral("Cargo"), QStringLiteral("Técnica")},
                {QStringLiteral("Ciudad"), QStringLiteral("Lugo")}});
        auto list = openList();
        QVERIFY(list);
        QVERIFY(clickRow(list.get(), code));
        const QString rowKey = text(list->QueryMaster, "RowKey");
        TKelDBFormContactos *form = start(list.get(), list->DataSetEdit1);
        QVERIFY(form);

        cloud::CloudRow theirs = cloudRow(QStringLiteral("CONTACTOS"), rowKey);
        theirs.deleteColumn(QStringLiteral("Timestamp"));
        theirs.setColumn(QStringLiteral("Movil"), QStringLiteral("600100100"));
        if (!theirCargo.isEmpty())
            theirs.setColumn(QStringLiteral("Cargo"), theirCargo);
        QVERIFY(cloud::TableClient(m_account).updateEntity(QStringLiteral("CONTACTOS"), theirs));

        type(form->wwEditCargo, QStringLiteral("Directora"));
        type(form->DBEditCiudad, QStringLiteral("Ourense"));
        const int shown = int(m_dialogs->shown().size());
        if (choice >= 0) {
            m_dialogs->answerChoice(choice);
            m_dialogs->whileNextShown([&] {
                theirs.setColumn(QStringLiteral("Telefono"), QStringLiteral("982000000"));
                QVERIFY(cloud::TableClient(m_account).updateEntity(QStringLiteral("CONTACTOS"), theirs));
            });
        }
        QVERIFY(press(form, form->ButtonAceptar));

        const cloud::CloudRow saved = cloudRow(QStringLiteral("CONTACTOS"), rowKey);
        const QString telefono = choice >= 0 ? QStringLiteral("982000000") : QString();
        QCOMPARE(saved.value(QStringLiteral("Movil")), QStringLiteral("600100100"));
        QCOMPARE(saved.value(QStringLiteral("Cargo")), savedCargo);
        QCOMPARE(saved.value(QStringLiteral("Ciudad")), QStringLiteral("Ourense"));
        QCOMPARE(saved.value(QStringLiteral("Telefono")), telefono);
        QCOMPARE(saved.value(QStringLiteral("Nombre")), QStringLiteral("Olga Dos Equipos"));
        // The list and the local table show the record as saved.
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("RowKey"), rowKey));
        for (const char *field : {"Movil", "Cargo", "Ciudad", "Telefono"})
            QCOMPARE(text(list->QueryMaster, field), saved.value(QString::fromLatin1(field)));
        m_dm->Contactos->Refresh();
        QVERIFY(m_dm->Contactos->Locate(QStringLiteral("RowKey"), rowKey));
        QCOMPARE(text(m_dm->Contactos, "Movil"), QStringLiteral("600100100"));
        QCOMPARE(text(m_dm->Contactos, "Cargo"), savedCargo);

        if (choice < 0) {
            QCOMPARE(int(m_dialogs->shown().size()), shown);
            return;
        }
        QCOMPARE(int(m_dialogs->shown().size()), shown + 1);
        const FakeDialogs::Shown &question = m_dialogs->shown().last();
        QCOMPARE(question.what, QStringLiteral("choice:warning"));
        QCOMPARE(question.title, QStringLiteral("Cambios en otro equipo"));
        QVERIFY2(question.text.contains(QStringLiteral("Cargo: su valor «Directora» / el otro equipo «Gerente»")),
                 qPrintable(question.text));
        QVERIFY(!question.text.contains(QStringLiteral("Ciudad")) && !question.text.contains(QStringLiteral("Movil")));
        QCOMPARE(m_dialogs->lastChoices(), (QStringList{QStringLiteral("Conservar los míos"), QStringLiteral("Tomar los del otro equipo")}));
    }

    // The question on the real message box names the fields as the form shows them, and
    // Escape or the title bar's close button closes it choosing nothing: nothing is saved, and the
    // form stays open with the edit. The delete question names them the same way.
    void conflictQuestionClosedWithoutAChoice()
    {
        const QString code = QStringLiteral("000602");
        addRow(m_dm->Contactos, QStringLiteral("CONTACTOS"),
               {{QStringLiteral("ID_CONTACTOS"), code},
                {QStringLiteral("Nombre"), QStringLiteral("Rosa Dos Equipos")},
                {QStringLiteral("Movil"), QStringLiteral("600000000")},
                {QStringLiteral("Telefono"), QStringLiteral("982000000")}});
        auto list = openList();
        QVERIFY(list);
        QVERIFY(clickRow(list.get(), code));
        const QString rowKey = text(list->QueryMaster, "RowKey");
        TKelDBFormContactos *form = start(list.get(), list->DataSetEdit1);
        QVERIFY(form);
        otherMachineSets(rowKey, QStringLiteral("Movil"), QStringLiteral("600100100"));
        type(form->DBEditMovil, QStringLiteral("600200200"));

        std::unique_ptr<ui::Dialogs> fake = ui::setDialogs(nullptr); // Qt's own message boxes
        const auto restore = qScopeGuard([&] { ui::setDialogs(std::move(fake)); });
        // Answers the next message box the way `answer` does, and takes it away should it stay.
        const auto whenAsked = [](const std::function<void(QMessageBox *)> &answer, QString &asked, bool &stayed) {
            auto *poll = new QTimer;
            auto ticks = std::make_shared<int>(0);
            QObject::connect(poll, &QTimer::timeout, poll, [poll, ticks, answer, &asked, &stayed] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box)
                    return;
                if ((*ticks)++ == 0) {
                    asked = box->text();
                    answer(box);
                } else if (*ticks > 50) {
                    stayed = true;
                    box->done(QDialog::Rejected);
                    poll->deleteLater();
                }
            });
            QObject::connect(poll, &QTimer::timeout, poll, [poll, ticks] {
                if (*ticks > 0 && !QApplication::activeModalWidget())
                    poll->deleteLater();
            });
            poll->start(10);
        };
        const std::pair<const char *, std::function<void(QMessageBox *)>> closings[] = {
            {"Escape", [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); }},
            {"close button", [](QMessageBox *box) { box->close(); }},
        };
        for (const auto &[how, answer] : closings) {
            QString asked;
            bool stayed = false;
            whenAsked(answer, asked, stayed);
            QTest::mouseClick(form->ButtonAceptar, Qt::LeftButton);
            QVERIFY2(QTest::qWaitFor([&] { return !asked.isEmpty() && !QApplication::activeModalWidget(); }, 5000), how);
            QTest::qWait(300); // the form's poll has run
            QVERIFY2(!stayed, how);
            QVERIFY2(asked.contains(QStringLiteral("Móvil: su valor «600200200» / el otro equipo «600100100»")),
                     qPrintable(asked));
            QVERIFY(form->isVisible());
            QCOMPARE(form->DBEditMovil->text(), QStringLiteral("600200200"));
            QCOMPARE(cloudRow(QStringLiteral("CONTACTOS"), rowKey).value(QStringLiteral("Movil")), QStringLiteral("600100100"));
            QCOMPARE(text(list->QueryMaster, "Movil"), QStringLiteral("600000000"));
        }
        QVERIFY(press(form, form->ButtonCancel));

        // The delete question, answered with Escape: "No".
        otherMachineSets(rowKey, QStringLiteral("Telefono"), QStringLiteral("982111111"));
        form = start(list.get(), list->DataSetDelete1);
        QVERIFY(form);
        QString asked;
        bool stayed = false;
        whenAsked([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); }, asked, stayed);
        QTest::mouseClick(form->ButtonAceptar, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !asked.isEmpty() && !QApplication::activeModalWidget(); }, 5000));
        QTest::qWait(300);
        QVERIFY(!stayed);
        QVERIFY2(asked.contains(QStringLiteral("Teléfono: antes «982000000» / ahora «982111111»")), qPrintable(asked));
        QVERIFY(form->isVisible());
        QVERIFY(cloudRow(QStringLiteral("CONTACTOS"), rowKey).value(QStringLiteral("Deleted")) != QStringLiteral("true"));
        QVERIFY(press(form, form->ButtonCancel));
    }

    // Until the user chooses, the form stays open with the edit and nothing is written; a delete
    // of a contact changed elsewhere since it was shown is asked first, and flags the version
    // the cloud holds now.
    void conflictUndecidedAndChangedContactDeleted()
    {
        const QString code = QStringLiteral("000601");
        addRow(m_dm->Contactos, QStringLiteral("CONTACTOS"),
               {{QStringLiteral("ID_CONTACTOS"), code},
                {QStringLiteral("Nombre"), QStringLiteral("Pablo Antes")},
                {QStringLiteral("Cargo"), QStringLiteral("Técnico")}});
        auto list = openList();
        QVERIFY(list);
        QVERIFY(clickRow(list.get(), code));
        const QString rowKey = text(list->QueryMaster, "RowKey");

        TKelDBFormContactos *form = start(list.get(), list->DataSetEdit1);
        QVERIFY(form);
        otherMachineSets(rowKey, QStringLiteral("Cargo"), QStringLiteral("Gerente"));
        type(form->wwEditCargo, QStringLiteral("Director"));
        int shown = int(m_dialogs->shown().size());
        m_dialogs->answerChoice(-1); // the question closed without a choice
        QTest::mouseClick(form->ButtonAceptar, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return int(m_dialogs->shown().size()) > shown; }, 5000));
        QTest::qWait(300); // the form's poll has run
        QVERIFY(form->isVisible());
        QCOMPARE(form->wwEditCargo->text(), QStringLiteral("Director"));
        QVERIFY(!list->PanelContainer->isEnabled());
        QCOMPARE(text(list->QueryMaster, "Cargo"), QStringLiteral("Técnico"));
        QCOMPARE(cloudRow(QStringLiteral("CONTACTOS"), rowKey).value(QStringLiteral("Cargo")), QStringLiteral("Gerente"));
        QCOMPARE(int(m_dialogs->shown().size()), shown + 1); // no refusal message on top

        m_dialogs->answerChoice(0);
        QVERIFY(press(form, form->ButtonAceptar));
        QCOMPARE(cloudRow(QStringLiteral("CONTACTOS"), rowKey).value(QStringLiteral("Cargo")), QStringLiteral("Director"));
        QCOMPARE(text(list->QueryMaster, "Cargo"), QStringLiteral("Director"));

        // The delete.
        otherMachineSets(rowKey, QStringLiteral("Nombre"), QStringLiteral("Pablo Después"));
        form = start(list.get(), list->DataSetDelete1);
        QVERIFY(form);
        shown = int(m_dialogs->shown().size());
        m_dialogs->answer(ui::ModalResult::No);
        QTest::mouseClick(form->ButtonAceptar, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return int(m_dialogs->shown().size()) > shown; }, 5000));
        QTest::qWait(300);
        const FakeDialogs::Shown &question = m_dialogs->shown().last();
        QCOMPARE(question.what, QStringLiteral("message:confirmation"));
        QCOMPARE(question.title, QStringLiteral("Cambios en otro equipo"));
        QVERIFY2(question.text.contains(QStringLiteral("Nombre: antes «Pablo Antes» / ahora «Pablo Después»")),
                 qPrintable(question.text));
        QVERIFY(question.text.contains(QStringLiteral("¿Desea eliminarlo de todos modos?")));
        QVERIFY(form->isVisible());
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("RowKey"), rowKey));
        QVERIFY(cloudRow(QStringLiteral("CONTACTOS"), rowKey).value(QStringLiteral("Deleted")) != QStringLiteral("true"));

        m_dialogs->answer(ui::ModalResult::Yes);
        QVERIFY(press(form, form->ButtonAceptar));
        const cloud::CloudRow deleted = cloudRow(QStringLiteral("CONTACTOS"), rowKey);
        QCOMPARE(deleted.value(QStringLiteral("Deleted")), QStringLiteral("true"));
        QCOMPARE(deleted.value(QStringLiteral("Nombre")), QStringLiteral("Pablo Después"));
        QVERIFY(!list->QueryMaster->Locate(QStringLiteral("RowKey"), rowKey));
        QCOMPARE(int(m_dialogs->shown().size()), shown + 2);
    }

    // As a user: the list shown, a click on contact 000900's row, "Copiar" on the toolbar. The
    // code cannot be typed in the form, so the copy shows none (nor the original's events) and
    // saving gives it the next identifier; every other field is the original's, the birthday
    // that of a new contact. After "Refrescar" the two contacts have two codes.
    void copyTakesTheNextCode()
    {
        const QList<std::pair<QString, QVariant>> fields{
            {QStringLiteral("Telefono"), QStringLiteral("982 000 900")}, {QStringLiteral("Email"), QStringLiteral("origen@ejemplo.es")},
            {QStringLiteral("Direccion"), QStringLiteral("Rua Nova 9")},  {QStringLiteral("Ciudad"), QStringLiteral("Lugo")},
            {QStringLiteral("NIF"), QStringLiteral("12345678Z")},         {QStringLiteral("Cargo"), QStringLiteral("Gerente")},
            {QStringLiteral("Observaciones"), QStringLiteral("Cliente de siempre")}};
        addRow(m_dm->Contactos, QStringLiteral("CONTACTOS"),
               QList<std::pair<QString, QVariant>>{{QStringLiteral("ID_CONTACTOS"), QStringLiteral("000900")},
                                                   {QStringLiteral("Nombre"), QStringLiteral("Origen")}}
                   + fields);
        addRow(m_dm->Eventos, QStringLiteral("EVENTOS"),
               {{QStringLiteral("ID_EVENTOS"), QStringLiteral("00900")}, {QStringLiteral("ID_CONTACTOS"), QStringLiteral("000900")},
                {QStringLiteral("Asunto"), QStringLiteral("del original")}, {QStringLiteral("Realizado"), false}});

        auto list = openList();
        QVERIFY(list);
        list->setFormStyle(TKelDBFormList::FormStyleKind::Normal);
        list->resize(900, 600);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        QTest::mouseClick(toolButton(list.get(), QStringLiteral("Refrescar")), Qt::LeftButton);
        QVERIFY(clickRow(list.get(), QStringLiteral("000900")));
        QCOMPARE(text(list->QueryMaster, "Nombre"), QStringLiteral("Origen"));

        TKelDBFormContactos *form = list->formContactos();
        QTest::mouseClick(toolButton(list.get(), QStringLiteral("Copiar")), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(form));
        QVERIFY(QTest::qWaitFor([&] { return !form->TimerAfterShow->isEnabled() && !form->TimerForceParent->isEnabled(); },
                                10000));
        QVERIFY(form->wwEditCodigo->text().isEmpty());
        QCOMPARE(form->DBEditNombre->text(), QStringLiteral("Origen"));
        QVERIFY(!column(form->pFormListEventosPendientes->QueryMaster, "Asunto").contains(QStringLiteral("del original")));
        typeOver(form->DBEditNombre, QStringLiteral("Copia de origen"));
        QVERIFY(press(form, form->ButtonAceptar));

        QTest::mouseClick(toolButton(list.get(), QStringLiteral("Refrescar")), Qt::LeftButton);
        QVERIFY(clickRow(list.get(), QStringLiteral("000901")));
        QCOMPARE(text(list->QueryMaster, "Nombre"), QStringLiteral("Copia de origen"));
        QCOMPARE(list->QueryMaster->FieldByName(QStringLiteral("Cumple"))->AsDateTime().date(), QDate(2000, 1, 1));
        QStringList names;
        for (const cloud::CloudRow &row : allEntities(m_account, QStringLiteral("CONTACTOS"), m_user)) {
            const QString code = row.value(QStringLiteral("ID_CONTACTOS"));
            if (code != QLatin1String("000900") && code != QLatin1String("000901"))
                continue;
            names << code + QLatin1Char(' ') + row.value(QStringLiteral("Nombre"));
            for (const auto &[field, value] : fields)
                QCOMPARE(row.value(field), value.toString());
        }
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("000900 Origen"), QStringLiteral("000901 Copia de origen")}));

        // The copy's own form lists no event of the original.
        QTest::mouseClick(toolButton(list.get(), QStringLiteral("Modificar")), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(form));
        QVERIFY(QTest::qWaitFor([&] { return !form->TimerAfterShow->isEnabled(); }, 10000));
        QCOMPARE(form->wwEditCodigo->text(), QStringLiteral("000901"));
        QCOMPARE(form->pFormListEventosPendientes->QueryMaster->RecordCount(), 0);
        QVERIFY(press(form, form->ButtonCancel));
        list->hide();
    }

    // A new contact's code is the next one after the codes the cloud holds. While the table
    // cannot be read (the service refuses its queries but would still take the row), no code
    // is guessed from the local rows: the save is refused with a message, the form keeps the
    // edit and nothing reaches the cloud. Once the table reads again, the same save goes through.
    void newCodeWaitsForTheTable()
    {
        auto list = openList();
        QVERIFY(list);
        const int shown = int(m_dialogs->shown().size());
        TKelDBFormContactos *form = start(list.get(), list->DataSetInsert1);
        QVERIFY(form);
        typeOver(form->DBEditNombre, QStringLiteral("Sin tabla"));
        {
            FaultProxy proxy(m_account.tableEndpoint);
            proxy.failQueries("CONTACTOS", 1);
            const ScopedTableEndpoint throughProxy(*m_dm, proxy.endpoint());
            QTest::mouseClick(form->ButtonAceptar, Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return int(m_dialogs->shown().size()) > shown; }, 10000));
            QVERIFY(proxy.matchingQueries() > 0);
        }
        QTest::qWait(300); // the form's poll has run again
        QCOMPARE(m_dialogs->texts().last(),
                 QStringLiteral("No se pudo consultar la nube para asignar el código siguiente, así que el registro no "
                                "se ha guardado. Compruebe la conexión y vuelva a intentarlo."));
        QVERIFY(form->isVisible());
        QCOMPARE(component::tag(form), 1);
        QVERIFY(form->wwEditCodigo->text().isEmpty());
        QCOMPARE(form->DBEditNombre->text(), QStringLiteral("Sin tabla"));
        for (const cloud::CloudRow &row : allEntities(m_account, QStringLiteral("CONTACTOS"), m_user))
            QVERIFY(row.value(QStringLiteral("Nombre")) != QLatin1String("Sin tabla"));

        int greatest = 0;
        for (const cloud::CloudRow &row : allEntities(m_account, QStringLiteral("CONTACTOS"), m_user))
            if (const QString code = row.value(QStringLiteral("ID_CONTACTOS")); code.size() == 6)
                greatest = qMax(greatest, code.toInt());
        QVERIFY(press(form, form->ButtonAceptar));
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("Nombre"), QStringLiteral("Sin tabla")));
        QCOMPARE(text(list->QueryMaster, "ID_CONTACTOS"), QStringLiteral("%1").arg(greatest + 1, 6, 10, QLatin1Char('0')));
    }

    // The table service hangs: it takes the connection and never answers. "Guardar y cerrar" ends
    // at the time limit with the reason; meanwhile the form keeps painting under a window that
    // names the step. The form keeps the edit, the list and the cloud keep the contact as it was,
    // and once the service answers again the same edit saves.
    void hungServiceSaveEndsAtTheLimit()
    {
        const ScopedNetworkLimits limits(2);
        auto list = openList();
        QVERIFY(list);
        addRow(m_dm->Contactos, QStringLiteral("CONTACTOS"),
               {{QStringLiteral("ID_CONTACTOS"), QStringLiteral("000078")},
                {QStringLiteral("Nombre"), QStringLiteral("Rosa Antes")}});
        list->ActionRefrescar->Execute();
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("ID_CONTACTOS"), QStringLiteral("000078")));
        const QString rowKey = text(list->QueryMaster, "RowKey");
        TKelDBFormContactos *form = start(list.get(), list->DataSetEdit1);
        QVERIFY(form);
        type(form->DBEditNombre, QStringLiteral("Rosa Después"));
        const int shown = int(m_dialogs->shown().size());
        WaitWatch watch(form);
        QElapsedTimer clock;
        {
            FaultProxy proxy(m_account.tableEndpoint);
            proxy.hangRequests("CONTACTOS");
            const ScopedTableEndpoint throughProxy(*m_dm, proxy.endpoint());
            clock.start();
            QTest::mouseClick(form->ButtonAceptar, Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return int(m_dialogs->shown().size()) > shown; }, 30000));
            QVERIFY(proxy.matchingQueries() > 0);
        }
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed()))); // the program's own: 30 s
        QCOMPARE(m_dialogs->texts().last(), QStringLiteral("No se pudo guardar el registro: la nube no respondió a tiempo."));
        QVERIFY2(watch.paintsWhileWaiting() >= 3, qPrintable(QString::number(watch.paintsWhileWaiting())));
        QCOMPARE(watch.stepsShown(), QStringList{QStringLiteral("Guardando en la nube…")});

        QTest::qWait(300); // the form's poll has run again
        QVERIFY(form->isVisible());
        QCOMPARE(component::tag(form), 2);
        QCOMPARE(form->DBEditNombre->text(), QStringLiteral("Rosa Después"));
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("ID_CONTACTOS"), QStringLiteral("000078")));
        QCOMPARE(text(list->QueryMaster, "Nombre"), QStringLiteral("Rosa Antes"));
        QCOMPARE(cloudRow(QStringLiteral("CONTACTOS"), rowKey).value(QStringLiteral("Nombre")), QStringLiteral("Rosa Antes"));

        QVERIFY(press(form, form->ButtonAceptar));
        QCOMPARE(cloudRow(QStringLiteral("CONTACTOS"), rowKey).value(QStringLiteral("Nombre")),
                 QStringLiteral("Rosa Después"));
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("ID_CONTACTOS"), QStringLiteral("000078")));
        QCOMPARE(text(list->QueryMaster, "Nombre"), QStringLiteral("Rosa Después"));
    }

    // The pending list shows the contact's events not done (false or never set), the done list
    // those done; events of other contacts in neither. Each showing filters anew.
    void eventsOfTheContact()
    {
        addLocalRow(m_dm->Contactos, {{QStringLiteral("ID_CONTACTOS"), QStringLiteral("000050")},
                                      {QStringLiteral("Nombre"), QStringLiteral("Con eventos")}});
        addLocalRow(m_dm->Contactos, {{QStringLiteral("ID_CONTACTOS"), QStringLiteral("000051")},
                                      {QStringLiteral("Nombre"), QStringLiteral("Otro")}});
        const QString c50 = QStringLiteral("000050");
        addLocalRow(m_dm->Eventos, {{QStringLiteral("ID_EVENTOS"), QStringLiteral("00101")},
                                    {QStringLiteral("ID_CONTACTOS"), c50}, {QStringLiteral("Asunto"), QStringLiteral("sin marcar")}});
        addRow(m_dm->Eventos, QStringLiteral("EVENTOS"), {{QStringLiteral("ID_EVENTOS"), QStringLiteral("00102")},
                                    {QStringLiteral("ID_CONTACTOS"), c50}, {QStringLiteral("Asunto"), QStringLiteral("pendiente")},
                                    {QStringLiteral("Realizado"), false}});
        addLocalRow(m_dm->Eventos, {{QStringLiteral("ID_EVENTOS"), QStringLiteral("00103")},
                                    {QStringLiteral("ID_CONTACTOS"), c50}, {QStringLiteral("Asunto"), QStringLiteral("hecho")},
                                    {QStringLiteral("Realizado"), true}});
        addLocalRow(m_dm->Eventos, {{QStringLiteral("ID_EVENTOS"), QStringLiteral("00104")},
                                    {QStringLiteral("ID_CONTACTOS"), QStringLiteral("000051")},
                                    {QStringLiteral("Asunto"), QStringLiteral("ajeno")}});

        auto list = openList();
        QVERIFY(list);
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("ID_CONTACTOS"), c50));
        TKelDBFormContactos *form = start(list.get(), list->DataSetEdit1);
        QVERIFY(form);
        QStringList pending = column(form->pFormListEventosPendientes->QueryMaster, "Asunto");
        pending.sort();
        QCOMPARE(pending, (QStringList{QStringLiteral("pendiente"), QStringLiteral("sin marcar")}));
        QCOMPARE(column(form->pFormListEventosRealizados->QueryMaster, "Asunto"), QStringList{QStringLiteral("hecho")});
        TKelDBFormListEventos *kept = form->pFormListEventosPendientes;

        // A double click on an embedded event opens its record form, hanging from the contact
        // form, for update; saving writes through the embedded list.
        QVERIFY(kept->QueryMaster->Locate(QStringLiteral("Asunto"), QStringLiteral("pendiente")));
        const QString eventKey = text(kept->QueryMaster, "RowKey");
        kept->wwDataGrid->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return kept->wwDataGrid->hasFocus(); }, 2000));
        kept->wwDataGridDblClick(kept->wwDataGrid, 0);
        auto *eventForm = qobject_cast<TKelDBFormEventos *>(kept->pFormEdit);
        QVERIFY(eventForm);
        QVERIFY(QTest::qWaitForWindowActive(eventForm));
        QCOMPARE(eventForm->parentWidget(), form);
        QCOMPARE(component::tag(eventForm), 2);
        QCOMPARE(eventForm->wwEditAsunto->text(), QStringLiteral("pendiente"));
        eventForm->activateWindow();
        eventForm->wwEditAsunto->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return eventForm->wwEditAsunto->hasFocus(); }, 2000));
        type(eventForm->wwEditAsunto, QStringLiteral("revisado"));
        QVERIFY(press(eventForm, eventForm->ButtonAceptar));
        QVERIFY(kept->QueryMaster->Locate(QStringLiteral("RowKey"), eventKey));
        QCOMPARE(text(kept->QueryMaster, "Asunto"), QStringLiteral("revisado"));
        QCOMPARE(cloudRow(QStringLiteral("EVENTOS"), eventKey).value(QStringLiteral("Asunto")), QStringLiteral("revisado"));
        QVERIFY(form->isVisible());
        QVERIFY(press(form, form->ButtonCancel));

        // Another contact: the same lists, filtered to it.
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("ID_CONTACTOS"), QStringLiteral("000051")));
        form = start(list.get(), list->DataSetEdit1);
        QVERIFY(form);
        QCOMPARE(form->pFormListEventosPendientes, kept);
        QCOMPARE(column(form->pFormListEventosPendientes->QueryMaster, "Asunto"), QStringList{QStringLiteral("ajeno")});
        QCOMPARE(form->pFormListEventosRealizados->QueryMaster->RecordCount(), 0);
        QVERIFY(press(form, form->ButtonCancel));
    }

    // At the form's own size (560 high, the room the documents list needs below its tool bar
    // and search box) each tab with a list shows several rows of it; the embedded lists leave
    // out their header.
    void embeddedListsShowSeveralRows()
    {
        addLocalRow(m_dm->Contactos, {{QStringLiteral("ID_CONTACTOS"), QStringLiteral("000070")},
                                      {QStringLiteral("Nombre"), QStringLiteral("Con pestañas")}});
        auto list = openList();
        QVERIFY(list);
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("ID_CONTACTOS"), QStringLiteral("000070")));
        TKelDBFormContactos *form = start(list.get(), list->DataSetEdit1);
        QVERIFY(form);
        QCOMPARE(form->height(), 560);
        const std::pair<QWidget *, TKelDBFormList *> tabs[] = {
            {form->TabItemEventosPendientes, form->pFormListEventosPendientes},
            {form->TabItemEventosRealizados, form->pFormListEventosRealizados},
            {form->TabItemDocumentos, form->pFormListBinarios},
        };
        for (const auto &[tab, embedded] : tabs) {
            clickTab(form->TabControl, tab);
            QCOMPARE(form->TabControl->currentWidget(), tab);
            QVERIFY(!embedded->UniPanelLogo->isVisible());
            QTRY_VERIFY2(wholeRowsShown(embedded->wwDataGrid) >= 4, qPrintable(tab->objectName()));
        }
        QVERIFY(form->pFormListBinarios->ToolBarNav->isVisible());
        QVERIFY(form->pFormListBinarios->wwSearchBox->isVisible());
        QVERIFY(press(form, form->ButtonCancel));
    }

    // The map address: three URL-encoded parts joined by two plain commas; empty parts stay empty.
    void mapAddress_data()
    {
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<QString>("cp");
        QTest::addColumn<QString>("ciudad");
        QTest::addColumn<QString>("query");
        QTest::newRow("plain") << "Rua Nova 3" << "27001" << "Lugo" << "q=Rua%20Nova%203,27001,Lugo";
        QTest::newRow("commas, accents and symbols")
            << "Calle Mayor, 5 & 7" << "28013" << "A Coruña" << "q=Calle%20Mayor%2C%205%20%26%207,28013,A%20Coru%C3%B1a";
        QTest::newRow("empty") << "" << "" << "" << "q=,,";
        QTest::newRow("city only") << "" << "" << "Vigo" << "q=,,Vigo";
    }

    void mapAddress()
    {
        QFETCH(QString, direccion);
        QFETCH(QString, cp);
        QFETCH(QString, ciudad);
        QFETCH(QString, query);
        const QUrl url = TKelDBFormContactos::mapAddress(direccion, cp, ciudad);
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.path(), QStringLiteral("/"));
        QCOMPARE(url.query(QUrl::FullyEncoded), query);
    }

    // The service comes from the setting; a visit of "Mapa" puts a new browser in the tab, on
    // the service's search page for the contact's address, replacing the last one; no outside
    // program is started; the close frees it. An unreachable service shows the engine's error
    // page in the tab.
    void mapTab()
    {
        LocalHttpServer service;
        QVERIFY(service.address().isValid());
        qputenv("TARVELO_MAP_URL", service.address().toEncoded());
        auto list = openList();
        QVERIFY(list);
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("ID_CONTACTOS"), QStringLiteral("000050")));
        TKelDBFormContactos *form = start(list.get(), list->DataSetEdit1);
        QVERIFY(form);
        type(form->DBEditDireccion, QStringLiteral("Rúa do Príncipe, 1"));
        type(form->DBEditCodigoPostal, QStringLiteral("36202"));
        type(form->DBEditCiudad, QStringLiteral("Vigo"));
        form->TabControl->setCurrentWidget(form->TabItemMapa);
        QPointer<widgets::WebBrowser> first = form->WebBrowser;
        QVERIFY(first);
        QCOMPARE(first->parentWidget(), form->TabItemMapa);
        QCOMPARE(pageText(first), QStringLiteral("mapa local"));
        const QUrl request = service.firstRequestFor(QStringLiteral("/"));
        QCOMPARE(request.query(QUrl::FullyEncoded), QStringLiteral("q=R%C3%BAa%20do%20Pr%C3%ADncipe%2C%201,36202,Vigo"));
        QCOMPARE(QUrlQuery(request).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
                 QStringLiteral("Rúa do Príncipe, 1,36202,Vigo"));
        QVERIFY(m_desktop->waitForOpeners());
        QCOMPARE(m_desktop->opened(), QStringList());

        form->TabControl->setCurrentIndex(0);
        form->TabControl->setCurrentWidget(form->TabItemMapa);
        QVERIFY(!first);
        QPointer<widgets::WebBrowser> second = form->WebBrowser;
        QVERIFY(second);
        QVERIFY(waitLoaded(second));
        int visits = 0;
        for (const QUrl &asked : service.requests())
            visits += asked.path() == QStringLiteral("/");
        QCOMPARE(visits, 2);
        QVERIFY(press(form, form->ButtonCancel));
        QVERIFY(!second);
        QVERIFY(!form->WebBrowser);

        // A service that does not answer.
        const int gone = unusedLoopbackPort();
        QVERIFY(gone != 0);
        qputenv("TARVELO_MAP_URL", QStringLiteral("http://127.0.0.1:%1").arg(gone).toUtf8());
        form = start(list.get(), list->DataSetEdit1);
        QVERIFY(form);
        form->TabControl->setCurrentWidget(form->TabItemMapa);
        QVERIFY(form->WebBrowser);
        QVERIFY(!pageText(form->WebBrowser).isEmpty());
        QVERIFY(press(form, form->ButtonCancel));
        QVERIFY(m_desktop->waitForOpeners());
        QCOMPARE(m_desktop->opened(), QStringList());

        qunsetenv("TARVELO_MAP_URL");
        QCOMPARE(TKelDBFormContactos::mapService().scheme(), QStringLiteral("https"));
    }

    // A birth date typed as eight digits, key by key, reaches the contact when the edit is left,
    // and is saved, sent to the cloud and shown again as that day, in whatever time zone.
    void typedBirthDate()
    {
        auto list = openList();
        QVERIFY(list);
        TKelDBFormContactos *form = start(list.get(), list->DataSetInsert1);
        QVERIFY(form);
        form->DBEditNombre->setFocus();
        QTRY_VERIFY(form->DBEditNombre->hasFocus());
        QTest::keyClicks(form->DBEditNombre, QStringLiteral("Cumple Prueba"));
        // Tab selects the first part of the date, as a user arrives there.
        for (int step = 0; step < 40 && !form->DateEditFecha->hasFocus() && QApplication::focusWidget(); ++step)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(form->DateEditFecha->hasFocus());
        QTest::keyClicks(form->DateEditFecha, QStringLiteral("05061990"));
        QTest::keyClick(form->DateEditFecha, Qt::Key_Return);
        QVERIFY(!form->DateEditFecha->hasFocus());
        QCOMPARE(list->ClientDataSetMaster->FieldByName(QStringLiteral("Cumple"))->AsDateTime().date(),
                 QDate(1990, 6, 5));
        QCOMPARE(form->DateEditFecha->date(), QDate(1990, 6, 5));
        QVERIFY(press(form, form->ButtonAceptar));

        QVERIFY(list->QueryMaster->Locate(QStringLiteral("Nombre"), QStringLiteral("Cumple Prueba")));
        QCOMPARE(list->QueryMaster->FieldByName(QStringLiteral("Cumple"))->AsString(), QStringLiteral("05/06/1990"));
        const QString rowKey = text(list->QueryMaster, "RowKey");
        QCOMPARE(cloudRow(QStringLiteral("CONTACTOS"), rowKey).value(QStringLiteral("Cumple")),
                 QStringLiteral("1990-06-05T00:00:00.000Z"));
        form = start(list.get(), list->DataSetEdit1);
        QVERIFY(form);
        QCOMPARE(form->DateEditFecha->findChild<QLineEdit *>()->text(), QStringLiteral("05/06/1990"));
        QVERIFY(press(form, form->ButtonCancel));
    }

    // "Fecha nac." as a new user meets it: a click on the day digits, then on the year; what is
    // typed there reaches the contact when Tab leaves the edit.
    void clickedBirthDate()
    {
        auto list = openList();
        QVERIFY(list);
        TKelDBFormContactos *form = start(list.get(), list->DataSetInsert1);
        QVERIFY(form);
        dataset::Field *cumple = list->ClientDataSetMaster->FieldByName(QStringLiteral("Cumple"));
        auto *line = form->DateEditFecha->findChild<QLineEdit *>();
        QCOMPARE(line->text(), QStringLiteral("01/01/2000"));

        QVERIFY(test::clickAtCaret(line, 1));
        QTest::keyClicks(form->DateEditFecha, QStringLiteral("14"));
        QTest::keyClick(form->DateEditFecha, Qt::Key_Tab);
        QVERIFY(!form->DateEditFecha->hasFocus());
        QCOMPARE(cumple->AsDateTime().date(), QDate(2000, 1, 14));

        QVERIFY(test::clickAtCaret(line, 8));
        QTest::keyClicks(form->DateEditFecha, QStringLiteral("1990"));
        QTest::keyClick(form->DateEditFecha, Qt::Key_Tab);
        QCOMPARE(cumple->AsDateTime().date(), QDate(1990, 1, 14));
        QCOMPARE(form->DateEditFecha->date(), QDate(1990, 1, 14));
        QVERIFY(press(form, form->ButtonCancel));
    }

    // The province list shows the provinces of the country the form shows, in alphabetical
    // order, also on a new contact whose country was never chosen; another country then shows
    // its own; without a known country the one last positioned counts. The shared table is not
    // left filtered.
    void provincesOfTheCountry()
    {
        auto list = openList();
        QVERIFY(list);
        TKelDBFormContactos *form = start(list.get(), list->DataSetInsert1);
        QVERIFY(form);
        dataset::TableObject *paises = m_dm->Paises;
        dataset::TableObject *provincias = m_dm->Provincias;
        const int all = provincias->RecordCount();
        dataset::Field *pais = list->ClientDataSetMaster->FieldByName(QStringLiteral("Pais"));
        QCOMPARE(pais->AsString(), QStringLiteral("España"));
        // The country combo was last on Germany, which has no provinces in the template.
        QVERIFY(paises->Locate(QStringLiteral("ID_PAISES"), QStringLiteral("276")));
        struct Case {
            QString shown;    // the contact's country
            QString positioned;
            QString expected; // the country of the provinces listed
        };
        for (const Case &c : {Case{QStringLiteral("España"), QStringLiteral("276"), QStringLiteral("724")},
                              Case{QStringLiteral("Alemania"), QStringLiteral("724"), QStringLiteral("276")},
                              Case{QString(), QStringLiteral("724"), QStringLiteral("724")}}) {
            pais->setAsString(c.shown);
            QVERIFY(paises->Locate(QStringLiteral("ID_PAISES"), c.positioned));
            form->ComboBoxProvincia->dropDown();
            const QStringList keys = column(provincias, "ID_PAISES");
            for (const QString &key : keys)
                QCOMPARE(key, c.expected);
            QCOMPARE(keys.size() > 40, c.expected == QStringLiteral("724"));
            const QStringList names = column(provincias, "Nombre");
            QStringList sorted = names;
            const QCollator spanish(QLocale(QLocale::Spanish, QLocale::Spain));
            std::sort(sorted.begin(), sorted.end(), spanish);
            QCOMPARE(names, sorted);
            form->ComboBoxProvincia->closeUp();
            QCOMPARE(provincias->RecordCount(), all);
        }
        QVERIFY(press(form, form->ButtonCancel));
    }

    // The events lists of the contact form show their columns as the events list ("Calendario")
    // left them when it was closed, the two over Comienzo ("Fecha" and "Inicio") included: as
    // designed, and as the user dragged and widened them.
    void embeddedEventsFollowTheEventsLayout()
    {
        const QString layout = m_dm->sPath + QStringLiteral("layout.ini");
        QFile::remove(layout);
        auto closeEventsList = [](bool dragInicioBeforeFecha) {
            auto events = test::openList<TKelDBFormListEventos>("TKelDBFormListEventos");
            if (!events)
                return QStringList();
            events->setFormStyle(TKelDBFormList::FormStyleKind::Normal);
            events->resize(900, 700);
            events->show();
            if (!QTest::qWaitForWindowExposed(events.get()))
                return QStringList();
            if (dragInicioBeforeFecha) {
                dragTitleBefore(events->wwDataGrid, 4, 3);
                dragTitleEdge(events->wwDataGrid, 3, 60);
            }
            const QStringList shown = titlesAndWidths(events->wwDataGrid);
            return closeList(std::move(events)) ? shown : QStringList();
        };
        // The two embedded lists of a new contact form.
        auto embedded = [this] {
            QList<QStringList> shown;
            auto list = openList();
            TKelDBFormContactos *form = list ? start(list.get(), list->DataSetInsert1) : nullptr;
            if (!form)
                return shown;
            for (TKelDBFormListEventos *events : {form->pFormListEventosPendientes, form->pFormListEventosRealizados})
                shown << titlesAndWidths(events->wwDataGrid);
            if (!press(form, form->ButtonCancel))
                shown.clear();
            return shown;
        };

        const QStringList designed = closeEventsList(false);
        QCOMPARE(designed.mid(3, 2), (QStringList{QStringLiteral("Fecha 90"), QStringLiteral("Inicio 50")}));
        QCOMPARE(embedded(), (QList<QStringList>{designed, designed}));

        const QStringList changed = closeEventsList(true);
        QCOMPARE(changed.mid(3, 2), (QStringList{QStringLiteral("Inicio 110"), QStringLiteral("Fecha 90")}));
        QCOMPARE(embedded(), (QList<QStringList>{changed, changed}));
        QFile::remove(layout);
    }
};

QTEST_MAIN(TestContacts)
#include "tst_contacts.moc"
