// The edit round trip on a fresh account: the edit modes an action writes, insert, update, copy
// and delete through a real record form into the cloud and then the local list, a refused
// cloud save that leaves the list as it was, and the script requests and field changes that
// the list runs 10 ms later on its script.

#include "support/AccountFixture.h"
#include "support/CloudTestEnv.h"
#include "support/FakeDialogs.h"

#include "data/TDataModuleMain.h"
#include "data/TKelScript.h"
#include "forms/FormActionList.h"
#include "forms/TKelDBForm.h"
#include "forms/TKelDBFormList.h"
#include "platform/cloud/TableClient.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/component/Timer.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/script/RoutineLimits.h"
#include "platform/script/ScriptEngine.h"
#include "platform/script/StringList.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/CustomEdit.h"
#include "platform/widgets/DataChangeHandler.h"
#include "platform/widgets/DataGrid.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tarvelo;
using namespace tarvelo::test;
using tarvelo::dataset::DataSet;

namespace {

// A record form as the entity forms are made: two data-aware edits and the two buttons.
class FormPrueba : public TKelDBForm {
public:
    FormPrueba(QObject *owner, const QString &keyField) : TKelDBForm(owner)
    {
        setObjectName(QStringLiteral("FormPrueba"));
        EditClave = new widgets::DataEdit(this);
        EditClave->setObjectName(QStringLiteral("EditClave"));
        EditClave->setDataSource(BindSourceDBMaster->dataSource());
        EditClave->setDataField(keyField);
        EditNombre = new widgets::DataEdit(this);
        EditNombre->setObjectName(QStringLiteral("EditNombre"));
        EditNombre->move(0, 30);
        EditNombre->setDataSource(BindSourceDBMaster->dataSource());
        EditNombre->setDataField(QStringLiteral("Nombre"));
        ButtonAceptar = new QPushButton(QStringLiteral("Aceptar"), this);
        ButtonAceptar->setObjectName(QStringLiteral("ButtonAceptar"));
        ButtonAceptar->move(0, 60);
        setButtonModalResult(ButtonAceptar, 1);
        ButtonCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
        ButtonCancelar->setObjectName(QStringLiteral("ButtonCancelar"));
        ButtonCancelar->move(100, 60);
        setButtonModalResult(ButtonCancelar, 2);
        component::ownDesignedChildren(this);
        FormCreate(this);
    }
    widgets::DataEdit *EditClave;
    widgets::DataEdit *EditNombre;
    QPushButton *ButtonAceptar;
    QPushButton *ButtonCancelar;
};

struct ListSetUp {
    QString caption, table, key, sql, firstId;
};

} // namespace

// A list of one table with the record form above; its script is the SCRIPTS row named after
// this class.
class TKelDBFormListRonda : public TKelDBFormList {
    Q_OBJECT
public:
    explicit TKelDBFormListRonda(const ListSetUp &setUp, QObject *owner = nullptr) : TKelDBFormList(owner)
    {
        setWindowTitle(setUp.caption);
        sTabla = setUp.table;
        sClave = setUp.key;
        sSQL = setUp.sql;
        pDataSetToUpdate = component::findComponent<dataset::TableObject>(DataModuleMain, setUp.table);
        sFirstID = setUp.firstId;
        record = new FormPrueba(this, setUp.key);
        component::setTagString(record, QStringLiteral("FormPrueba"));
        pFormEdit = record;
        SetDataSources();
        wwDataGrid->addColumn(setUp.key, QStringLiteral("Código"));
        wwDataGrid->addColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"));
        FormCreate(this);
    }
    FormPrueba *record = nullptr;
};

// The same list under another class name, whose script never mentions the close routine.
class TKelDBFormListRondaSinCierre : public TKelDBFormListRonda {
    Q_OBJECT
public:
    using TKelDBFormListRonda::TKelDBFormListRonda;
};

// The same list whose script runs past its bounds: its first "FormShow" never ends, and so does
// its "Consulta"; each "Guarda" keeps 20 MB more in a script variable.
class TKelDBFormListRondaAtasco : public TKelDBFormListRonda {
    Q_OBJECT
public:
    using TKelDBFormListRonda::TKelDBFormListRonda;
};

// A list whose class has no SCRIPTS row.
class TKelDBFormListRondaSinGuion : public TKelDBFormListRonda {
    Q_OBJECT
public:
    using TKelDBFormListRonda::TKelDBFormListRonda;
};

class TestEditRoundTrip : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    DataModulePtr m_dm;
    cloud::StorageAccount m_account;
    QString m_user;
    FakeDialogs *m_dialogs = nullptr;
    std::unique_ptr<ui::Dialogs> m_realDialogs;

    static ListSetUp paises()
    {
        return {QStringLiteral("Países"), QStringLiteral("PAISES"), QStringLiteral("ID_PAISES"),
                QStringLiteral("SELECT * FROM Paises ORDER BY Nombre"), QStringLiteral("1")};
    }
    static ListSetUp contactos()
    {
        return {QStringLiteral("Contactos"), QStringLiteral("CONTACTOS"), QStringLiteral("ID_CONTACTOS"),
                QStringLiteral("SELECT * FROM Contactos ORDER BY Nombre"), QStringLiteral("000001")};
    }

    // A list made as the main window makes one, once its creation timer has run.
    template <typename List = TKelDBFormListRonda>
    std::unique_ptr<List> openList(const ListSetUp &setUp)
    {
        auto list = std::make_unique<List>(setUp);
        if (!QTest::qWaitFor([&] { return !list->TimerAfterCreate->isEnabled(); }, 5000))
            return nullptr;
        return list;
    }

    cloud::CloudRow cloudRow(const QString &table, const QString &rowKey) const
    {
        for (const cloud::CloudRow &row : allEntities(m_account, table, m_user))
            if (row.value(QStringLiteral("RowKey")) == rowKey)
                return row;
        return {};
    }

    static QString text(const DataSet *set, const char *field)
    {
        return set->FieldByName(QString::fromLatin1(field))->AsString();
    }

    // Types into a data-aware edit and confirms with Enter, which writes the field.
    static void type(widgets::DataEdit *edit, const QString &value)
    {
        QVERIFY(QTest::qWaitForWindowActive(edit->window()));
        edit->setFocus();
        edit->selectAll();
        // As typed (the key simulator takes ASCII only).
        edit->insert(value);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Clicks the button and waits for the poll to close the form.
    static bool press(TKelDBForm *form, QPushButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        return QTest::qWaitFor([&] { return !form->isVisible(); }, 2000);
    }

    // Every row of the local table, RowKey to Nombre and key.
    QMap<QString, QString> localRows(const QString &table, const QString &key)
    {
        dataset::Query *q = m_dm->Query;
        q->Close();
        q->setSQL(QStringLiteral("SELECT RowKey, Nombre, %1 AS K FROM %2").arg(key, table));
        q->Open();
        QMap<QString, QString> rows;
        for (q->First(); !q->Eof(); q->Next())
            rows.insert(text(q, "RowKey"), text(q, "Nombre") + QLatin1Char('|') + text(q, "K"));
        q->Close();
        return rows;
    }

    void addScript(const QString &className, const QString &source)
    {
        QCOMPARE(insertEntities(m_account, QStringLiteral("SCRIPTS"), m_user, 1,
                                [&](int, cloud::CloudRow &row) {
                                    row.setColumn(QStringLiteral("RowKey"), m_dm->GenRowOrderedDesc());
                                    row.setColumn(QStringLiteral("Nombre"), className + QStringLiteral(".tms"));
                                    row.setColumn(QStringLiteral("Script"), source);
                                }),
                 1);
    }

private slots:
    void initTestCase()
    {
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_account = account;
        m_dm = createDataModule(m_folder.path());
        DataModuleMain = m_dm.get();
        m_user = uniqueUserName(QStringLiteral("ronda"));
        QVERIFY(loginToNewAccount(*m_dm, m_user));
        QVERIFY(localRowCount(*m_dm, QStringLiteral("PAISES")) > 2);

        // Each routine leaves a line in the edit buffer's TagString.
        cloud::TableClient(m_account).createTable(QStringLiteral("SCRIPTS"));
        const QString log = QStringLiteral(
            "function anota(t) { ClientDataSetMaster.TagString = ClientDataSetMaster.TagString + t + '#'; }\n"
            "function FormShow(a) { anota('FormShow|' + a); }\n"
            "function DataChange(a) { anota('DataChange|' + a); }\n"
            "function Marca(a) { anota('Marca|' + a); }\n");
        addScript(QStringLiteral("TKelDBFormListRonda"),
                  log + QStringLiteral("function FormCloseQuery(a) { anota('FormCloseQuery|' + a); }\n"));
        addScript(QStringLiteral("TKelDBFormListRondaSinCierre"), log);
        addScript(QStringLiteral("TKelDBFormListRondaAtasco"),
                  QStringLiteral(
                      "var veces, guardado;\n"
                      "function anota(t) { ClientDataSetMaster.TagString = ClientDataSetMaster.TagString + t + '#'; }\n"
                      "function FormShow(a) { veces = (veces || 0) + 1; if (veces == 1) { while (true) {} } anota('FormShow|' + a); }\n"
                      "function Consulta(a) { QueryMaster.SQL = 'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)"
                      " SELECT count(*) FROM c'; QueryMaster.Open(); }\n"
                      "function DataChange(a) { anota('DataChange|' + a); }\n"
                      "function Marca(a) { anota('Marca|' + a); }\n"
                      "function Guarda(a) { (guardado = guardado || []).push('x'.repeat(10 * 1024 * 1024));"
                      " anota('Guarda|' + guardado.length); }\n"));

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

    // What each action word writes into the Tags, the buffer's state and the record form's
    // caption; the buffer is a copy of the current row but for a new row.
    void actionModes_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("caption");
        QTest::newRow("insert") << "INSERT" << 1 << true << QStringLiteral("Países » Crear");
        QTest::newRow("update") << "UPDATE" << 2 << true << QStringLiteral("Países » Modificar");
        QTest::newRow("delete") << "DELETE" << 3 << false << QStringLiteral("Países » Eliminar");
        QTest::newRow("copy") << "COPY" << 1 << true << QStringLiteral("Países » Crear");
        QTest::newRow("other word") << "Crear" << 0 << false << QString();
    }

    void actionModes()
    {
        QFETCH(QString, word);
        QFETCH(int, mode);
        QFETCH(bool, editing);
        QFETCH(QString, caption);
        auto list = openList(paises());
        QVERIFY(list);
        list->QueryMaster->setRecNo(2);
        const QString rowKey = text(list->QueryMaster, "RowKey");
        DataSet *buffer = list->ClientDataSetMaster;

        QVERIFY(!list->DataSetAction(word));
        QCOMPARE(component::tag(list.get()), mode);
        QCOMPARE(buffer->Tag(), mode);
        QCOMPARE(component::tag(list->record), mode);
        QCOMPARE(buffer->State() == DataSet::DataSetState::Edit, editing);
        QCOMPARE(buffer->RecordCount(), 1);
        if (!caption.isEmpty())
            QCOMPARE(list->record->windowTitle(), caption);
        QVERIFY(!list->PanelContainer->isEnabled());
        QVERIFY(list->record->isVisible());
        QVERIFY(!m_dm->bLoading);
        if (word == QLatin1String("INSERT")) {
            QCOMPARE(list->sOldKeyValue, QStringLiteral("null"));
            QCOMPARE(text(buffer, "PartitionKey"), m_dm->sPartitionKey);
            QVERIFY(!text(buffer, "RowKey").isEmpty());
            QVERIFY(text(buffer, "RowKey") != rowKey);
            QVERIFY(buffer->FieldByName(QStringLiteral("Nombre"))->IsNull());
        } else {
            QCOMPARE(list->sOldKeyValue, rowKey);
            QCOMPARE(text(buffer, "RowKey"), rowKey);
            QCOMPARE(text(buffer, "Nombre"), text(list->QueryMaster, "Nombre"));
            QCOMPARE(text(buffer, "ID_PAISES"), text(list->QueryMaster, "ID_PAISES"));
        }

        // Cancel saves nothing; the list and record form go back to idle, the buffer keeps its mode.
        const auto before = localRows(QStringLiteral("PAISES"), QStringLiteral("ID_PAISES"));
        QVERIFY(press(list->record, list->record->ButtonCancelar));
        QCOMPARE(component::tag(list.get()), 0);
        QCOMPARE(component::tag(list->record), 0);
        QCOMPARE(buffer->Tag(), mode);
        QVERIFY(list->PanelContainer->isEnabled());
        QCOMPARE(localRows(QStringLiteral("PAISES"), QStringLiteral("ID_PAISES")), before);
    }

    // A new contact without a key gets the list's first identifier, the next one the following
    // identifier; a key the user typed is kept. Each reaches the cloud and then the list.
    void insertReachesCloudThenList()
    {
        auto list = openList(contactos());
        QVERIFY(list);
        QCOMPARE(list->QueryMaster->RecordCount(), 0);
        const QStringList names = {QStringLiteral("Ana Peñalver"), QStringLiteral("Bruno Díaz"),
                                   QStringLiteral("Carla Ruiz")};
        const QStringList typedKeys = {QString(), QString(), QStringLiteral("X-77")};
        const QStringList keys = {QStringLiteral("000001"), QStringLiteral("000002"), QStringLiteral("X-77")};
        for (int i = 0; i < names.size(); ++i) {
            list->DataSetInsert1->Execute();
            const QString startKey = text(list->ClientDataSetMaster, "RowKey");
            type(list->record->EditNombre, names[i]);
            if (!typedKeys[i].isEmpty())
                type(list->record->EditClave, typedKeys[i]);
            QVERIFY(press(list->record, list->record->ButtonAceptar));

            // The row got a fresh RowKey at the save, and the list stands on it.
            const QString rowKey = text(list->QueryMaster, "RowKey");
            QVERIFY(rowKey != startKey);
            QCOMPARE(text(list->QueryMaster, "Nombre"), names[i]);
            QCOMPARE(text(list->QueryMaster, "ID_CONTACTOS"), keys[i]);
            QCOMPARE(text(list->QueryMaster, "PartitionKey"), m_user);
            const cloud::CloudRow saved = cloudRow(QStringLiteral("CONTACTOS"), rowKey);
            QCOMPARE(saved.value(QStringLiteral("Nombre")), names[i]);
            QCOMPARE(saved.value(QStringLiteral("ID_CONTACTOS")), keys[i]);
            QCOMPARE(localRows(QStringLiteral("CONTACTOS"), QStringLiteral("ID_CONTACTOS")).value(rowKey),
                     names[i] + QLatin1Char('|') + keys[i]);
        }
        QCOMPARE(list->QueryMaster->RecordCount(), 3);
    }

    // Update, copy and delete of a country, each through the cloud into the local table.
    void updateCopyDelete()
    {
        auto list = openList(paises());
        QVERIFY(list);
        const int count = list->QueryMaster->RecordCount();
        list->QueryMaster->setRecNo(3);
        const QString rowKey = text(list->QueryMaster, "RowKey");
        const QString id = text(list->QueryMaster, "ID_PAISES");

        // Update: only the name changes.
        list->DataSetEdit1->Execute();
        type(list->record->EditNombre, QStringLiteral("Ñandulandia"));
        QVERIFY(press(list->record, list->record->ButtonAceptar));
        QCOMPARE(cloudRow(QStringLiteral("PAISES"), rowKey).value(QStringLiteral("Nombre")), QStringLiteral("Ñandulandia"));
        QCOMPARE(localRows(QStringLiteral("PAISES"), QStringLiteral("ID_PAISES")).value(rowKey),
                 QStringLiteral("Ñandulandia|") + id);
        QCOMPARE(list->QueryMaster->RecordCount(), count);

        // Copy: it starts from the source's fields, business key included, which the form lets
        // the user type. While the source holds that key the save is refused, naming it, and the
        // form keeps the edit; with a free key typed the copy gets a new RowKey; the source stays.
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("RowKey"), rowKey));
        list->DataSetCopy->Execute();
        QCOMPARE(list->sOldKeyValue, rowKey);
        QCOMPARE(text(list->ClientDataSetMaster, "ID_PAISES"), id);
        type(list->record->EditNombre, QStringLiteral("Ñandulandia Nueva"));
        QTest::mouseClick(list->record->ButtonAceptar, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !m_dialogs->shown().isEmpty(); }, 5000));
        QTest::qWait(300); // the form's poll has run
        QVERIFY(m_dialogs->shown().last().text.startsWith(
            QStringLiteral("El código %1 ya existe en otro registro.").arg(id)));
        QVERIFY(list->record->isVisible());
        QCOMPARE(list->record->EditNombre->text(), QStringLiteral("Ñandulandia Nueva"));
        QCOMPARE(list->QueryMaster->RecordCount(), count);
        const QString freeKey = QStringLiteral("Z-") + id;
        type(list->record->EditClave, freeKey);
        QVERIFY(press(list->record, list->record->ButtonAceptar));
        const QString copyKey = text(list->QueryMaster, "RowKey");
        QVERIFY(copyKey != rowKey);
        QCOMPARE(list->QueryMaster->RecordCount(), count + 1);
        QCOMPARE(cloudRow(QStringLiteral("PAISES"), copyKey).value(QStringLiteral("ID_PAISES")), freeKey);
        QCOMPARE(cloudRow(QStringLiteral("PAISES"), copyKey).value(QStringLiteral("Nombre")), QStringLiteral("Ñandulandia Nueva"));
        QCOMPARE(localRows(QStringLiteral("PAISES"), QStringLiteral("ID_PAISES")).value(rowKey),
                 QStringLiteral("Ñandulandia|") + id);

        // Delete: Cancel keeps the row; OK soft-deletes it in the cloud and then removes it here.
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("RowKey"), copyKey));
        list->DataSetDelete1->Execute();
        QVERIFY(!list->record->EditNombre->isEnabled());
        QVERIFY(list->record->ButtonAceptar->isEnabled());
        QVERIFY(press(list->record, list->record->ButtonCancelar));
        QVERIFY(localRows(QStringLiteral("PAISES"), QStringLiteral("ID_PAISES")).contains(copyKey));
        QVERIFY(cloudRow(QStringLiteral("PAISES"), copyKey).value(QStringLiteral("Deleted")) != QStringLiteral("true"));

        list->DataSetDelete1->Execute();
        QVERIFY(press(list->record, list->record->ButtonAceptar));
        QCOMPARE(cloudRow(QStringLiteral("PAISES"), copyKey).value(QStringLiteral("Deleted")), QStringLiteral("true"));
        QVERIFY(!localRows(QStringLiteral("PAISES"), QStringLiteral("ID_PAISES")).contains(copyKey));
        QCOMPARE(list->QueryMaster->RecordCount(), count);
        QCOMPARE(m_dialogs->shown().size(), 1);
    }

    // A save the cloud refuses leaves the list and the local table as they were, says so, and
    // keeps the record form open with what was typed, in its mode; a second try once the cloud
    // answers again saves it, and Cancel leaves it.
    void refusedSaveKeepsTheEdit_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("retry");
        QTest::newRow("insert") << "INSERT" << true;
        QTest::newRow("update") << "UPDATE" << true;
        QTest::newRow("copy") << "COPY" << false;
        QTest::newRow("delete") << "DELETE" << false;
    }

    void refusedSaveKeepsTheEdit()
    {
        QFETCH(QString, word);
        QFETCH(bool, retry);
        auto list = openList(paises());
        QVERIFY(list);
        list->QueryMaster->setRecNo(2);
        const QString rowKey = text(list->QueryMaster, "RowKey");
        const auto before = localRows(QStringLiteral("PAISES"), QStringLiteral("ID_PAISES"));
        const int count = list->QueryMaster->RecordCount();
        const int shown = int(m_dialogs->shown().size());

        list->DataSetAction(word);
        const int mode = component::tag(list.get());
        if (word != QLatin1String("DELETE")) {
            type(list->record->EditNombre, QStringLiteral("Guardado al fin"));
            type(list->record->EditClave, QStringLiteral("Z-1"));
        }
        {
            // No service listens there.
            const ScopedTableEndpoint unreachable(*m_dm, QStringLiteral("http://127.0.0.1:9/nadie"));
            QTest::mouseClick(list->record->ButtonAceptar, Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return int(m_dialogs->shown().size()) > shown; }, 5000));
        }
        QTest::qWait(300); // the form's poll has run

        // A new row's key is checked against the table as the cloud holds it, and so is never
        // sent when the table cannot be read.
        QCOMPARE(m_dialogs->shown().last().text,
                 word == QLatin1String("INSERT") || word == QLatin1String("COPY")
                     ? QStringLiteral("No se pudo consultar la nube para comprobar que el código Z-1 está libre, así "
                                      "que el registro no se ha guardado. Compruebe la conexión y vuelva a intentarlo.")
                     : QStringLiteral("No se pudo guardar el registro: no se pudo conectar con la nube."));
        QVERIFY(list->record->isVisible());
        QCOMPARE(localRows(QStringLiteral("PAISES"), QStringLiteral("ID_PAISES")), before);
        QCOMPARE(list->QueryMaster->RecordCount(), count);
        QCOMPARE(text(list->QueryMaster, "RowKey"), rowKey);
        QCOMPARE(component::tag(list.get()), mode);
        QCOMPARE(component::tag(list->record), mode);
        QVERIFY(!list->PanelContainer->isEnabled());
        if (word != QLatin1String("DELETE")) {
            QCOMPARE(list->record->EditNombre->text(), QStringLiteral("Guardado al fin"));
            QCOMPARE(text(list->ClientDataSetMaster, "Nombre"), QStringLiteral("Guardado al fin"));
        }

        if (retry) {
            QVERIFY(press(list->record, list->record->ButtonAceptar));
            QCOMPARE(text(list->QueryMaster, "Nombre"), QStringLiteral("Guardado al fin"));
            QCOMPARE(cloudRow(QStringLiteral("PAISES"), text(list->QueryMaster, "RowKey")).value(QStringLiteral("Nombre")),
                     QStringLiteral("Guardado al fin"));
        } else {
            QVERIFY(press(list->record, list->record->ButtonCancelar));
            QCOMPARE(localRows(QStringLiteral("PAISES"), QStringLiteral("ID_PAISES")), before);
        }
        QCOMPARE(component::tag(list.get()), 0);
        QCOMPARE(component::tag(list->record), 0);
        QVERIFY(list->PanelContainer->isEnabled());
        QCOMPARE(int(m_dialogs->shown().size()), shown + 1);
    }

    // The service refuses a text over its size limit: the message names the field and its
    // limit, and the text typed is still there to be shortened.
    void overLongTextNamesTheField()
    {
        auto list = openList(contactos());
        QVERIFY(list);
        const int shown = int(m_dialogs->shown().size());
        list->DataSetInsert1->Execute();
        type(list->record->EditNombre, QStringLiteral("Con notas largas"));
        dataset::Field *notes = list->ClientDataSetMaster->FieldByName(QStringLiteral("Observaciones"));
        notes->setAsString(QString(40000, u'ñ'));
        QTest::mouseClick(list->record->ButtonAceptar, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return int(m_dialogs->shown().size()) > shown; }, 5000));
        QTest::qWait(300);
        QCOMPARE(m_dialogs->shown().last().text,
                 QStringLiteral("No se pudo guardar el registro: el campo «Observaciones» tiene 40.000 caracteres "
                                "y el máximo es 32.768."));
        QVERIFY(list->record->isVisible());
        QCOMPARE(notes->AsString().size(), 40000);

        notes->setAsString(QString(30000, u'ñ'));
        QVERIFY2(press(list->record, list->record->ButtonAceptar), qPrintable(m_dialogs->texts().join(u'|')));
        QCOMPARE(cloudRow(QStringLiteral("CONTACTOS"), text(list->QueryMaster, "RowKey")).value(QStringLiteral("Observaciones")).size(),
                 30000);
    }

    // A record another machine deleted while it was edited here is not brought back by the save:
    // the user is told, and the form keeps the edit until they give it up.
    void recordDeletedElsewhereIsNotSavedBack()
    {
        auto list = openList(paises());
        QVERIFY(list);
        list->QueryMaster->setRecNo(1);
        const QString rowKey = text(list->QueryMaster, "RowKey");
        const int shown = int(m_dialogs->shown().size());
        list->DataSetEdit1->Execute();
        cloud::CloudRow theirs = cloudRow(QStringLiteral("PAISES"), rowKey);
        theirs.deleteColumn(QStringLiteral("Timestamp"));
        theirs.setColumn(QStringLiteral("Deleted"), QStringLiteral("true"), QStringLiteral("Edm.Boolean"));
        QVERIFY(cloud::TableClient(m_account).updateEntity(QStringLiteral("PAISES"), theirs));

        type(list->record->EditNombre, QStringLiteral("Vuelta atrás"));
        QTest::mouseClick(list->record->ButtonAceptar, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return int(m_dialogs->shown().size()) > shown; }, 5000));
        QTest::qWait(300);
        QCOMPARE(m_dialogs->shown().last().text,
                 QStringLiteral("No se pudo guardar el registro: otro equipo ha eliminado el registro."));
        QVERIFY(list->record->isVisible());
        QCOMPARE(cloudRow(QStringLiteral("PAISES"), rowKey).value(QStringLiteral("Nombre")), theirs.value(QStringLiteral("Nombre")));
        QCOMPARE(cloudRow(QStringLiteral("PAISES"), rowKey).value(QStringLiteral("Deleted")), QStringLiteral("true"));
        QVERIFY(press(list->record, list->record->ButtonCancelar));
    }

    // Requests and field changes wait 10 ms and collapse into the last one; the list's script
    // runs it with the request's argument, or "DataChange" naming the last field.
    void scriptRequestsCollapse()
    {
        auto list = openList(paises());
        QVERIFY(list);
        QVERIFY(list->kelScript);
        DataSet *buffer = list->ClientDataSetMaster;
        buffer->setTagString(QString());

        script::StringList first({QStringLiteral("Marca"), QStringLiteral("uno")});
        script::StringList second({QStringLiteral("Marca"), QStringLiteral("dos")});
        list->DataSourceMasterDataChange(&first, nullptr);
        list->DataSourceMasterDataChange(&second, nullptr);
        // A whole-row change from anyone else is no request.
        list->DataSourceMasterDataChange(list->DataSourceMaster, nullptr);
        QCOMPARE(buffer->TagString(), QString());
        QTRY_COMPARE(buffer->TagString(), QStringLiteral("Marca|dos#"));
        QTest::qWait(40);
        QCOMPARE(buffer->TagString(), QStringLiteral("Marca|dos#"));

        // Two field changes of the buffer within 10 ms: one "DataChange", for the second field.
        list->DataSetAction(QStringLiteral("UPDATE"));
        QTRY_VERIFY(buffer->TagString().contains(QStringLiteral("FormShow|")));
        buffer->setTagString(QString());
        buffer->FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("Primero"));
        buffer->FieldByName(QStringLiteral("ID_PAISES"))->setAsString(QStringLiteral("Segundo"));
        QTRY_COMPARE(buffer->TagString(),
                     QStringLiteral("DataChange|DataSet=ClientDataSetMaster, Field=ID_PAISES\r\n#"));
        QTest::qWait(40);
        QCOMPARE(buffer->TagString().count(QStringLiteral("DataChange")), 1);
        QVERIFY(press(list->record, list->record->ButtonCancelar));
    }

    // "FormShow" reaches the script 10 ms after the record form shows, with the table and the
    // key of the row; "FormCloseQuery" runs only on OK and only when the script names it.
    void formShowAndCloseQuery()
    {
        auto list = openList(paises());
        QVERIFY(list);
        DataSet *buffer = list->ClientDataSetMaster;
        list->QueryMaster->setRecNo(1);
        const QString rowKey = text(list->QueryMaster, "RowKey");

        buffer->setTagString(QString());
        list->DataSetInsert1->Execute();
        QTRY_VERIFY(buffer->TagString().contains(QStringLiteral("FormShow|")));
        QCOMPARE(buffer->TagString(), QStringLiteral("FormShow|Tabla=PAISES, Clave=null#"));
        QCOMPARE(list->record->sTabla, QStringLiteral("PAISES"));
        QCOMPARE(list->record->sOldKeyValue, QStringLiteral("null"));
        QVERIFY(press(list->record, list->record->ButtonCancelar));
        QVERIFY(!buffer->TagString().contains(QStringLiteral("FormCloseQuery")));

        buffer->setTagString(QString());
        list->DataSetEdit1->Execute();
        QTRY_VERIFY(buffer->TagString().contains(QStringLiteral("FormShow|")));
        QVERIFY(press(list->record, list->record->ButtonAceptar));
        QCOMPARE(buffer->TagString(), QStringLiteral("FormShow|Tabla=PAISES, Clave=%1#"
                                                     "FormCloseQuery|FormCloseQuery\r\nTabla=PAISES, Clave=%1\r\n#")
                                          .arg(rowKey));

        // A script without the word: the close does not look for the routine (it would fail).
        auto other = openList<TKelDBFormListRondaSinCierre>(paises());
        QVERIFY(other);
        QVERIFY(other->kelScript);
        other->ClientDataSetMaster->setTagString(QString());
        other->DataSetEdit1->Execute();
        QTRY_VERIFY(other->ClientDataSetMaster->TagString().contains(QStringLiteral("FormShow|")));
        QVERIFY(press(other->record, other->record->ButtonAceptar));
        QVERIFY(!other->ClientDataSetMaster->TagString().contains(QStringLiteral("FormCloseQuery")));
    }

    // A routine past the time limit (an endless loop as the record form shows, an endless query
    // through the list's QueryMaster) is stopped and told, naming the script and the routine;
    // the record form and the list go on, and the script runs its next routines.
    void routinePastTheLimitIsStoppedAndTold()
    {
        const auto previousLimit = script::routinelimits::timeLimit();
        script::routinelimits::setTimeLimit(std::chrono::seconds(1));
        const auto restoreLimit = qScopeGuard([&] { script::routinelimits::setTimeLimit(previousLimit); });
        auto list = openList<TKelDBFormListRondaAtasco>(paises());
        QVERIFY(list);
        QVERIFY(list->kelScript);
        DataSet *buffer = list->ClientDataSetMaster;
        buffer->setTagString(QString());
        const QString told = QStringLiteral("El guion «TKelDBFormListRondaAtasco.tms» se detuvo: la rutina «%1» tardó más de 1 segundo.");

        qsizetype shown = m_dialogs->shown().size();
        m_dialogs->answer(ui::ModalResult::Ok);
        list->DataSetEdit1->Execute();
        QTRY_VERIFY_WITH_TIMEOUT(m_dialogs->shown().size() > shown, 30000);
        QCOMPARE(m_dialogs->shown().last().text, told.arg(QStringLiteral("FormShow")));
        QVERIFY(list->record->isVisible());
        type(list->record->EditNombre, QStringLiteral("Tras la espera"));
        QCOMPARE(text(buffer, "Nombre"), QStringLiteral("Tras la espera"));
        QVERIFY(press(list->record, list->record->ButtonCancelar));
        list->DataSetEdit1->Execute();
        QTRY_VERIFY(buffer->TagString().contains(QStringLiteral("FormShow|Tabla=PAISES")));
        QVERIFY(press(list->record, list->record->ButtonCancelar));

        shown = m_dialogs->shown().size();
        m_dialogs->answer(ui::ModalResult::Ok);
        script::StringList endless({QStringLiteral("Consulta"), QStringLiteral("x")});
        list->DataSourceMasterDataChange(&endless, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(m_dialogs->shown().size() > shown, 30000);
        QCOMPARE(m_dialogs->shown().last().text, told.arg(QStringLiteral("Consulta")));
        // The script left its own text in QueryMaster; refreshing the list brings its rows back.
        list->ActionRefrescar->Execute();
        QVERIFY(list->QueryMaster->RecordCount() > 2);
        buffer->setTagString(QString());
        script::StringList mark({QStringLiteral("Marca"), QStringLiteral("dos")});
        list->DataSourceMasterDataChange(&mark, nullptr);
        QTRY_COMPARE(buffer->TagString(), QStringLiteral("Marca|dos#"));
    }

    // A script that keeps more at each request is stopped once it holds more than the memory
    // bound, and told; what it kept is given back, and the list and its script go on afresh.
    void scriptThatKeepsGrowingAcrossRequestsIsStoppedAndTold()
    {
        const auto previousLimit = script::routinelimits::memoryLimit();
        script::routinelimits::setMemoryLimit(64 * 1024 * 1024);
        const auto restoreLimit = qScopeGuard([&] { script::routinelimits::setMemoryLimit(previousLimit); });
        auto list = openList<TKelDBFormListRondaAtasco>(paises());
        QVERIFY(list);
        QVERIFY(list->kelScript);
        DataSet *buffer = list->ClientDataSetMaster;
        buffer->setTagString(QString());
        const qsizetype shown = m_dialogs->shown().size();
        m_dialogs->answer(ui::ModalResult::Ok);
        script::StringList keep({QStringLiteral("Guarda"), QStringLiteral("x")});
        for (int request = 1; request <= 6 && m_dialogs->shown().size() == shown; ++request) {
            list->DataSourceMasterDataChange(&keep, nullptr);
            QTRY_VERIFY(buffer->TagString().contains(QStringLiteral("Guarda|%1#").arg(request))
                        || m_dialogs->shown().size() > shown);
        }
        QCOMPARE(m_dialogs->shown().size(), shown + 1);
        QCOMPARE(m_dialogs->shown().last().text,
                 QStringLiteral("El guion «TKelDBFormListRondaAtasco.tms» se detuvo: la rutina «Guarda» ocupó más de 64 MB de memoria."));
        QVERIFY(buffer->TagString().contains(QStringLiteral("Guarda|3#")));
        QVERIFY(list->kelScript->FS->keptBytes() < (1 << 20));

        buffer->setTagString(QString());
        list->DataSourceMasterDataChange(&keep, nullptr);
        QTRY_COMPARE(buffer->TagString(), QStringLiteral("Guarda|1#"));
        script::StringList mark({QStringLiteral("Marca"), QStringLiteral("tres")});
        list->DataSourceMasterDataChange(&mark, nullptr);
        QTRY_COMPARE(buffer->TagString(), QStringLiteral("Guarda|1#Marca|tres#"));
    }

    // A list whose class has no script keeps no script host and drops requests.
    void listWithoutScriptDropsRequests()
    {
        auto list = openList<TKelDBFormListRondaSinGuion>(contactos());
        QVERIFY(list);
        QVERIFY(!list->kelScript);
        script::StringList request({QStringLiteral("Buscar"), QStringLiteral("x")});
        widgets::callDataChangeHandler(list->DataSourceMaster, &request, nullptr);
        QVERIFY(list->TimerDataChanged->isEnabled());
        QTRY_VERIFY(!list->TimerDataChanged->isEnabled());
        QCOMPARE(list->TimerDataChanged->componentTagString(), request.Text());
    }
};

QTEST_MAIN(TestEditRoundTrip)
#include "tst_editroundtrip.moc"
