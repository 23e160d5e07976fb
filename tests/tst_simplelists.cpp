// The activities, countries and provinces lists on a fresh account: the lists the main window
// creates by class name, their record forms' defaults, the round trips that reach the cloud and
// then the local list, the first identifier of an empty table, a typed code that another row
// holds (a province's within its country), the activity colour that is also the key (and how
// the grid paints it), and the shortcut rebuild the activities list asks for.

#include "support/AccountFixture.h"
#include "support/CaretClicks.h"
#include "support/CloudTestEnv.h"
#include "support/FakeDialogs.h"
#include "support/ListForms.h"

#include "data/TDataModuleMain.h"
#include "forms/FormActionList.h"
#include "forms/FormClasses.h"
#include "forms/TColorComboBox.h"
#include "forms/TKelDBFormActividades.h"
#include "forms/TKelDBFormListActividades.h"
#include "forms/TKelDBFormListPaises.h"
#include "forms/TKelDBFormListProvincias.h"
#include "forms/TKelDBFormPaises.h"
#include "forms/TKelDBFormProvincias.h"
#include "platform/cloud/TableClient.h"
#include "platform/component/Tags.h"
#include "platform/component/Timer.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/widgets/CustomEdit.h"
#include "platform/widgets/DataCheckBox.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/FormRoles.h"
#include "platform/widgets/LookupComboEdit.h"

#include <QColor>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tarvelo;
using namespace tarvelo::test;
using tarvelo::dataset::DataSet;

// Stands in for the main window: records, at each rebuild, the activities it would show.
class ShortcutWindow : public QWidget {
    Q_OBJECT
public:
    // One entry per BuildToolbar call, in call order; the tests read its size to count rebuilds
    // and its last entry to see the latest one.
    QList<QStringList> builds;
    // Q_INVOKABLE makes it callable by name through the meta-object system. The tests never call
    // it themselves, so every entry in builds comes from the forms under test.
    Q_INVOKABLE void BuildToolbar()
    {
        QStringList shown;
        // Walks the shared module's live Actividades table, so each snapshot shows the rows as
        // they are at the moment of the call. The loop leaves that table's cursor at Eof.
        dataset::TableObject *rows = DataModuleMain->Actividades;
        for (rows->First(); !rows->Eof(); rows->Next())
            if (rows->FieldByName(QStringLiteral("Mostrar"))->AsBoolean())
                shown << rows->FieldByName(QStringLiteral("Nombre"))->AsString();
        // Appended even when no activity is shown, so a rebuild that shows nothing still counts as
        // one.
        builds << shown;
    }
};

// The test functions run in declaration order against one account and share its rows.
// activityColourIsTheKey, for example, adds activities that the later tests also see, and
// countries and provinces empty their tables in the cloud.
class TestSimpleLists : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    // Owns the data module; the global DataModuleMain points into it, so cleanupTestCase clears
    // that global before releasing this.
    DataModulePtr m_dm;
    cloud::StorageAccount m_account;
    // A fresh name per run; every cloud lookup below filters by it, so rows from other runs or
    // users never match.
    QString m_user;
    // The dialogs that were installed before the fake; kept only so cleanupTestCase can put them
    // back.
    std::unique_ptr<ui::Dialogs> m_realDialogs;
    // Non-owning; the fake is owned by whatever setDialogs stores, and this pointer is valid only
    // while it stays installed.
    FakeDialogs *m_dialogs = nullptr;
    ShortcutWindow m_main;

    // FieldByName's result is used without a check, so the field must exist in the set.
    static QString text(const DataSet *set, const char *field)
    {
        return set->FieldByName(QString::fromLatin1(field))->AsString();
    }

    // Scans every entity of the user's table on each call, with no cache, so it always sees the
    // latest cloud state. Returns a default CloudRow when no RowKey matches.
    cloud::CloudRow cloudRow(const QString &table, const QString &rowKey) const
    {
        for (const cloud::CloudRow &row : allEntities(m_account, table, m_user))
            if (row.value(QStringLiteral("RowKey")) == rowKey)
                return row;
        return {};
    }

    // QVERIFY here returns only from this helper; the failure is recorded, but the calling test
    // goes on. The wait comes first because key events reach the focused widget only in the active
    // window. selectAll followed by insert replaces the whole text instead of appending to it.
    static void type(widgets::CustomEdit *edit, const QString &value)
    {
        QVERIFY(QTest::qWaitForWindowActive(edit->window()));
        edit->setFocus();
        edit->selectAll();
        edit->insert(value);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // True once the form has hidden within 2 s; accept, cancel and delete confirmations all close
    // the record form, so callers wrap this in QVERIFY.
    static bool press(QWidget *form, QPushButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        return QTest::qWaitFor([&] { return !form->isVisible(); }, 2000);
    }

    // Presses the button of a save that is to be refused: the text of the message shown, once
    // the form's poll has run again; empty when no message came.
    QString pressRefused(QPushButton *button)
    {
        // The count is taken before the click, so a message left over from an earlier step is not
        // taken as this save's refusal.
        const int shown = int(m_dialogs->shown().size());
        QTest::mouseClick(button, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return int(m_dialogs->shown().size()) > shown; }, 5000))
            return QString();
        QTest::qWait(300);
        return m_dialogs->shown().last().text;
    }

    // Matches on Nombre rather than RowKey, because a refused save never gets a row; it is used to
    // show that nothing reached the cloud.
    bool cloudHasName(const QString &table, const QString &name) const
    {
        for (const cloud::CloudRow &row : allEntities(m_account, table, m_user))
            if (row.value(QStringLiteral("Nombre")) == name)
                return true;
        return false;
    }

    // Marks every row of the account's table deleted in the cloud, as another machine's
    // deletions would; the next pull empties the local table.
    void deleteAllInCloud(const QString &table)
    {
        // One client serves every update in the loop.
        cloud::TableClient client(m_account);
        for (cloud::CloudRow row : allEntities(m_account, table, m_user)) {
            // The marked row carries only the two keys and the Deleted flag, typed as an
            // Edm.Boolean.
            cloud::CloudRow marked;
            marked.setColumn(QStringLiteral("PartitionKey"), row.value(QStringLiteral("PartitionKey")));
            marked.setColumn(QStringLiteral("RowKey"), row.value(QStringLiteral("RowKey")));
            marked.setColumn(QStringLiteral("Deleted"), QStringLiteral("true"), QStringLiteral("Edm.Boolean"));
            // On the first failed update the helper returns, leaving any later rows unmarked.
            QVERIFY(client.updateEntity(table, marked));
        }
    }

private slots:
    // Runs once before every test function; every step below is needed by all of them.
    void initTestCase()
    {
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_account = account;
        m_dm = createDataModule(m_folder.path());
        // Set before login, because the forms and ShortcutWindow::BuildToolbar reach the data
        // through this global.
        DataModuleMain = m_dm.get();
        m_user = uniqueUserName(QStringLiteral("catalogos"));
        QVERIFY(loginToNewAccount(*m_dm, m_user));
        // The fresh account must already hold more than two activities; listsByClassName checks
        // the same bound on each list's query.
        QVERIFY(localRowCount(*m_dm, QStringLiteral("ACTIVIDADES")) > 2);
        // Must come before any createFormByClassName call, which finds the forms by these
        // registrations.
        forms::registerFormClasses();
        // Makes m_main the main form, so the rebuilds counted in
        // shortcutsRebuiltAfterSaveAndDelete land in its builds.
        widgets::setMainForm(&m_main);
        // The fake records each message in shown(), which pressRefused reads.
        auto fake = std::make_unique<FakeDialogs>();
        m_dialogs = fake.get();
        // setDialogs hands back the previous dialogs, which are kept here until cleanup.
        m_realDialogs = ui::setDialogs(std::move(fake));
    }

    // The main form is unset first. Restoring the dialogs hands back the fake, which is dropped
    // here, leaving m_dialogs dangling. The global is cleared before the module it points into is
    // freed.
    void cleanupTestCase()
    {
        widgets::setMainForm(nullptr);
        ui::setDialogs(std::move(m_realDialogs));
        DataModuleMain = nullptr;
        m_dm.reset();
    }

    // The main window finds each list by its class name; each is set up for its table.
    void listsByClassName_data()
    {
        // Each expected column is coded as "field|title|width", so the whole grid layout is
        // compared in one QCOMPARE with a readable difference.
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("firstId");
        QTest::addColumn<QString>("recordForm");
        QTest::addColumn<QStringList>("columns");
        // sFirstID differs per table: "255" for activities, "1" for the two others.
        QTest::newRow("actividades") << "TKelDBFormListActividades" << "Actividades" << "ACTIVIDADES"
                                     << "ID_ACTIVIDADES" << "255" << "FormActividades"
                                     << QStringList{"ID_ACTIVIDADES|Color|100", "Nombre|Nombre|200",
                                                    "Mostrar|Mostrar|90", "Imagen|Imagen|100"};
        QTest::newRow("paises") << "TKelDBFormListPaises" << QStringLiteral("Países") << "PAISES" << "ID_PAISES"
                                << "1" << "FormPaises"
                                << QStringList{QStringLiteral("ID_PAISES|Código|70"), "Nombre|Nombre|338"};
        QTest::newRow("provincias") << "TKelDBFormListProvincias" << "Provincias" << "PROVINCIAS" << "ID_PROVINCIAS"
                                    << "1" << "FormProvincias"
                                    << QStringList{QStringLiteral("ID_PAISES|País|150"),
                                                   QStringLiteral("ID_PROVINCIAS|Código|90"), "Nombre|Nombre|338"};
    }

    void listsByClassName()
    {
        QFETCH(QString, className);
        QFETCH(QString, caption);
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(QString, firstId);
        QFETCH(QString, recordForm);
        QFETCH(QStringList, columns);
        // The unique_ptr owns the created list and destroys it at the end of each data row.
        std::unique_ptr<QWidget> made(forms::createFormByClassName(className));
        auto *list = qobject_cast<TKelDBFormList *>(made.get());
        QVERIFY(list);
        QCOMPARE(QString::fromLatin1(list->metaObject()->className()), className);
        QCOMPARE(list->windowTitle(), caption);
        QCOMPARE(list->sTabla, table);
        QCOMPARE(list->sClave, key);
        QCOMPARE(list->sFirstID, firstId);
        // Upper-cased, so only a case difference in the dataset's table name is tolerated.
        QCOMPARE(list->pDataSetToUpdate->TableName().toUpper(), table);
        QVERIFY(list->QueryMaster->RecordCount() > 2);
        QVERIFY(list->pFormEdit);
        QCOMPARE(list->pFormEdit->objectName(), recordForm);
        QCOMPARE(component::tagString(list->pFormEdit), recordForm);
        // Either parentless or a child of the list is accepted; no other owner is.
        QCOMPARE(list->pFormEdit->parent() == nullptr || list->pFormEdit->parent() == list, true);
        QStringList shown;
        // Only the first columns.size() grid columns are checked; any further column is ignored.
        for (int i = 0; i < columns.size(); ++i) {
            widgets::DataGridColumn *column = list->wwDataGrid->column(i);
            QVERIFY(column);
            shown << column->fieldName() + QLatin1Char('|') + column->title() + QLatin1Char('|')
                         + QString::number(column->width());
        }
        QCOMPARE(shown, columns);
    }

    // A new activity starts white, with that colour as its key; saved untouched it keeps it. A
    // chosen colour and a clicked icon are what the cloud and the list get; a copy starts white.
    void activityColourIsTheKey()
    {
        auto list = openList<TKelDBFormListActividades>("TKelDBFormListActividades");
        QVERIFY(list);
        TKelDBFormActividades *form = list->FormActividades;
        // The icon picker is filled before any record is opened.
        QCOMPARE(form->ListViewIcono->count(), 403);
        const int count = list->QueryMaster->RecordCount();

        // Insert opens the record form; the wait below is for that form, not the list.
        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        // 0xFFFFFFFF is opaque white as an unsigned ARGB value.
        QCOMPARE(form->ColorComboBox->color(), 0xFFFFFFFFu);
        // The key holds that same colour as a number: 0xFFFFFFFF read as unsigned is 4294967295,
        // compared as a float.
        QCOMPARE(list->ClientDataSetMaster->FieldByName(QStringLiteral("ID_ACTIVIDADES"))->AsFloat(), 4294967295.0);
        type(form->EditNombre, QStringLiteral("Blanca"));
        QVERIFY(press(form, form->ButtonAceptar));
        QCOMPARE(list->QueryMaster->RecordCount(), count + 1);
        // After a save, the query's current row is the saved record, so its RowKey finds the same
        // row in the cloud.
        const QString whiteKey = text(list->QueryMaster, "RowKey");
        QCOMPARE(cloudRow(QStringLiteral("ACTIVIDADES"), whiteKey).value(QStringLiteral("ID_ACTIVIDADES")).toDouble(),
                 4294967295.0);

        // A chosen colour and icon 7 (counted from 0).
        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        type(form->EditNombre, QStringLiteral("Roja"));
        // Looked up by the Spanish name the combo shows, not by the stored colour.
        const int red = form->ColorComboBox->findText(QStringLiteral("Rojo"));
        QVERIFY(red >= 0);
        // Every colour goes by its Spanish name; the stored values stay the colours themselves.
        for (int i = 0; i < form->ColorComboBox->count(); ++i)
            QVERIFY2(!QColor::colorNames().contains(form->ColorComboBox->itemText(i), Qt::CaseInsensitive)
                         || form->ColorComboBox->itemText(i) == QStringLiteral("Chocolate")
                         || form->ColorComboBox->itemText(i) == QStringLiteral("Coral")
                         || form->ColorComboBox->itemText(i) == QStringLiteral("Magenta"),
                     qPrintable(form->ColorComboBox->itemText(i)));
        // The item's data is the unsigned ARGB colour itself, independent of the Spanish text.
        QCOMPARE(form->ColorComboBox->itemData(form->ColorComboBox->findText(QStringLiteral("Azul real"))).value<quint32>(),
                 0xFF4169E1u);
        // Pins the first entry, so the order of the list is part of what is checked.
        QCOMPARE(form->ColorComboBox->itemText(0), QStringLiteral("Agua"));
        form->ColorComboBox->setCurrentIndex(red);
        // setCurrentIndex does not emit activated, which Qt emits only on user interaction, so it
        // is emitted here to reach whatever reacts to a user's choice.
        emit form->ColorComboBox->activated(red);
        QListWidgetItem *icon = form->ListViewIcono->item(7);
        const QRect iconRect = form->ListViewIcono->visualItemRect(icon);
        // List items are not widgets, so the click goes to the viewport at the item's centre.
        QTest::mouseClick(form->ListViewIcono->viewport(), Qt::LeftButton, {}, iconRect.center());
        // The zero-based row is stored directly: the eighth icon gives 7.
        QCOMPARE(list->ClientDataSetMaster->FieldByName(QStringLiteral("Imagen"))->AsInteger(), 7);
        QVERIFY(press(form, form->ButtonAceptar));
        const QString redKey = text(list->QueryMaster, "RowKey");
        const cloud::CloudRow saved = cloudRow(QStringLiteral("ACTIVIDADES"), redKey);
        // Red as ARGB is 0xFFFF0000, which stored as a number is 4294901760.0.
        QCOMPARE(saved.value(QStringLiteral("ID_ACTIVIDADES")).toDouble(), double(0xFFFF0000u));
        QCOMPARE(saved.value(QStringLiteral("Imagen")).toDouble(), 7.0);
        QCOMPARE(saved.value(QStringLiteral("Nombre")), QStringLiteral("Roja"));

        // Modifying shows the stored colour and icon.
        list->DataSetEdit1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(form->ColorComboBox->color(), 0xFFFF0000u);
        QCOMPARE(form->ListViewIcono->currentRow(), 7);
        QVERIFY(press(form, form->ButtonCancelar));

        // A copy of the red one starts white again.
        list->DataSetCopy->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(form->ColorComboBox->color(), 0xFFFFFFFFu);
        QCOMPARE(list->ClientDataSetMaster->FieldByName(QStringLiteral("ID_ACTIVIDADES"))->AsFloat(), 4294967295.0);
        QCOMPARE(list->ClientDataSetMaster->FieldByName(QStringLiteral("Imagen"))->AsInteger(), 7);
        QVERIFY(press(form, form->ButtonCancelar));

        // The grid paints the colour bar in place of the number.
        list->setFormStyle(TKelDBFormList::FormStyleKind::Normal);
        list->resize(700, 500);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("RowKey"), redKey));
        widgets::DataGrid *grid = list->wwDataGrid;
        // RecNo counts from 1 and model rows from 0, so the red record's cell is row RecNo - 1 of
        // column 0, the ID_ACTIVIDADES column.
        const QModelIndex cell = grid->model()->index(list->QueryMaster->RecNo() - 1, 0);
        grid->scrollTo(cell);
        // Gives the scroll time to repaint before the viewport is grabbed.
        QTest::qWait(50);
        const QRect rect = grid->visualRect(cell);
        const QImage shot = grid->viewport()->grab().toImage();
        // Only the cell's centre pixel is compared, against pure red.
        QCOMPARE(QColor(shot.pixel(rect.center())), QColor(Qt::red));
        list->hide();
    }

    // Each save and delete of an activity asks the main window to rebuild the shortcuts, from
    // the activities as they are after the change.
    void shortcutsRebuiltAfterSaveAndDelete()
    {
        auto list = openList<TKelDBFormListActividades>("TKelDBFormListActividades");
        QVERIFY(list);
        TKelDBFormActividades *form = list->FormActividades;
        // The previous test's saves also called BuildToolbar, so the count is reset to start from
        // this test.
        m_main.builds.clear();

        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        type(form->EditNombre, QStringLiteral("Atajo"));
        QCOMPARE(form->CheckBoxMostrar->text(), QStringLiteral("Mostrar como acceso directo"));
        // Clicks 5 px from the left at mid-height, on the check box's indicator end.
        QTest::mouseClick(form->CheckBoxMostrar, Qt::LeftButton, {}, QPoint(5, form->CheckBoxMostrar->height() / 2));
        QVERIFY(form->CheckBoxMostrar->isChecked());
        QVERIFY(press(form, form->ButtonAceptar));
        // Exactly one rebuild per save, and the snapshot already holds the new row.
        QCOMPARE(m_main.builds.size(), 1);
        QVERIFY(m_main.builds.last().contains(QStringLiteral("Atajo")));
        const QString rowKey = text(list->QueryMaster, "RowKey");

        // Not shown any more: the rebuild leaves it out.
        list->DataSetEdit1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTest::mouseClick(form->CheckBoxMostrar, Qt::LeftButton, {}, QPoint(5, form->CheckBoxMostrar->height() / 2));
        QVERIFY(press(form, form->ButtonAceptar));
        // A second save gives a second rebuild, taken after the unticked flag was stored.
        QCOMPARE(m_main.builds.size(), 2);
        QVERIFY(!m_main.builds.last().contains(QStringLiteral("Atajo")));
        // The cloud row holds the flag as the text "false".
        QCOMPARE(cloudRow(QStringLiteral("ACTIVIDADES"), rowKey).value(QStringLiteral("Mostrar")), QStringLiteral("false"));

        // Cancel asks for nothing; a delete does.
        list->DataSetDelete1->Execute();
        QVERIFY(press(form, form->ButtonCancelar));
        QCOMPARE(m_main.builds.size(), 2);
        list->DataSetDelete1->Execute();
        QVERIFY(press(form, form->ButtonAceptar));
        // Only the accepted delete adds a rebuild, making three in all for this test.
        QCOMPARE(m_main.builds.size(), 3);
        QCOMPARE(cloudRow(QStringLiteral("ACTIVIDADES"), rowKey).value(QStringLiteral("Deleted")), QStringLiteral("true"));
        // The deleted row is gone from the local query as well as marked in the cloud.
        QVERIFY(!list->QueryMaster->Locate(QStringLiteral("RowKey"), rowKey));
    }

    // A new country whose typed code another country holds (Spain's 724) is refused with a
    // message naming the code, and the form keeps what was typed; a copy of Spain, which starts
    // with its code, likewise. A free code typed over it is taken.
    void typedCountryCodeMustBeFree()
    {
        auto list = openList<TKelDBFormListPaises>("TKelDBFormListPaises");
        QVERIFY(list);
        TKelDBFormPaises *form = list->FormPaises;
        const int count = list->QueryMaster->RecordCount();
        // Compared with startsWith, so the message may go on past this sentence.
        const QString taken = QStringLiteral("El código 724 ya existe en otro registro.");

        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        typeOver(form->DBEditCodigo, QStringLiteral("724"));
        typeOver(form->DBEditNombre, QStringLiteral("Sefarad"));
        // A refusal leaves the form open, what was typed, the local count and the cloud all
        // unchanged.
        QVERIFY(pressRefused(form->ButtonAceptar).startsWith(taken));
        QVERIFY(form->isVisible());
        QCOMPARE(form->DBEditCodigo->text(), QStringLiteral("724"));
        QCOMPARE(form->DBEditNombre->text(), QStringLiteral("Sefarad"));
        QCOMPARE(list->QueryMaster->RecordCount(), count);
        QVERIFY(!cloudHasName(QStringLiteral("PAISES"), QStringLiteral("Sefarad")));

        // The same form is then saved with a free code. "000" is stored as typed, with its zeros,
        // not turned into "0".
        typeOver(form->DBEditCodigo, QStringLiteral("000"));
        QVERIFY(press(form, form->ButtonAceptar));
        QCOMPARE(list->QueryMaster->RecordCount(), count + 1);
        QCOMPARE(cloudRow(QStringLiteral("PAISES"), text(list->QueryMaster, "RowKey")).value(QStringLiteral("ID_PAISES")),
                 QStringLiteral("000"));

        // Spain is found by its code, and Copy starts from that row.
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("ID_PAISES"), QStringLiteral("724")));
        list->DataSetCopy->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(form->DBEditCodigo->text(), QStringLiteral("724"));
        // The copy's unchanged code is refused just as a typed one was.
        QVERIFY(pressRefused(form->ButtonAceptar).startsWith(taken));
        QVERIFY(form->isVisible());
        QVERIFY(press(form, form->ButtonCancelar));
        QCOMPARE(list->QueryMaster->RecordCount(), count + 1);
        // After the cancel, the list's container panel is enabled again.
        QVERIFY(list->PanelContainer->isEnabled());
    }

    // A province's code needs to be free only within its country: Madrid's 28 is refused for
    // Spain and taken for Portugal.
    void provinceCodeWithinItsCountry()
    {
        auto list = openList<TKelDBFormListProvincias>("TKelDBFormListProvincias");
        QVERIFY(list);
        TKelDBFormProvincias *form = list->FormProvincias;
        // The combo's lookup dataset; moving its cursor and then calling chooseCurrentRow is how a
        // country is picked without clicking.
        dataset::DataSet *paises = form->ComboEditPais->lookupSource()->dataSet();
        QVERIFY(paises);
        // QVERIFY and QCOMPARE in the lambda return from the lambda only; the test continues after
        // a failure.
        const auto choose = [&](const QString &pais) {
            QVERIFY(paises->Locate(QStringLiteral("ID_PAISES"), pais));
            form->ComboEditPais->chooseCurrentRow();
            QCOMPARE(text(list->ClientDataSetMaster, "ID_PAISES"), pais);
        };

        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        choose(QStringLiteral("724"));
        typeOver(form->DBEditCodigo, QStringLiteral("28"));
        typeOver(form->DBEditNombre, QStringLiteral("Otra Madrid"));
        QVERIFY(pressRefused(form->ButtonAceptar).startsWith(QStringLiteral("El código 28 ya existe en otro registro.")));
        QVERIFY(form->isVisible());
        QVERIFY(!cloudHasName(QStringLiteral("PROVINCIAS"), QStringLiteral("Otra Madrid")));

        // The refused form is still open; changing only the country keeps the typed code and name.
        choose(QStringLiteral("620"));
        QCOMPARE(form->DBEditCodigo->text(), QStringLiteral("28"));
        QVERIFY(press(form, form->ButtonAceptar));
        // The query's current row after the save is the new province.
        const cloud::CloudRow saved = cloudRow(QStringLiteral("PROVINCIAS"), text(list->QueryMaster, "RowKey"));
        QCOMPARE(saved.value(QStringLiteral("ID_PROVINCIAS")), QStringLiteral("28"));
        QCOMPARE(saved.value(QStringLiteral("ID_PAISES")), QStringLiteral("620"));
        QCOMPARE(saved.value(QStringLiteral("Nombre")), QStringLiteral("Otra Madrid"));
    }

    // Countries: a new one starts with language "ES" and, left without a code, gets the next
    // code; modifying keeps the stored language; delete reaches the cloud. With no country left,
    // the first code is "1".
    void countries()
    {
        auto list = openList<TKelDBFormListPaises>("TKelDBFormListPaises");
        QVERIFY(list);
        TKelDBFormPaises *form = list->FormPaises;
        // The template's codes are three digits, some with a leading 0: the next keeps the width.
        int greatest = 0;
        for (const cloud::CloudRow &row : allEntities(m_account, QStringLiteral("PAISES"), m_user))
            greatest = qMax(greatest, row.value(QStringLiteral("ID_PAISES")).toInt());
        const QString next = QStringLiteral("%1").arg(greatest + 1, 3, 10, QLatin1Char('0'));

        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(text(list->ClientDataSetMaster, "ID_IDIOMAS"), QStringLiteral("ES"));
        // No code is typed; the save must supply the next one, expected in both the cloud and the
        // local row.
        type(form->DBEditNombre, QStringLiteral("Ñandulandia"));
        QVERIFY(press(form, form->ButtonAceptar));
        const QString rowKey = text(list->QueryMaster, "RowKey");
        const cloud::CloudRow saved = cloudRow(QStringLiteral("PAISES"), rowKey);
        QCOMPARE(saved.value(QStringLiteral("ID_PAISES")), next);
        QCOMPARE(saved.value(QStringLiteral("ID_IDIOMAS")), QStringLiteral("ES"));
        QCOMPARE(text(list->QueryMaster, "ID_PAISES"), next);

        // Another language stays when modified.
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("Nombre"), QStringLiteral("Alemania")));
        const QString alemania = text(list->QueryMaster, "RowKey");
        list->DataSetEdit1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(text(list->ClientDataSetMaster, "ID_IDIOMAS"), QStringLiteral("DE"));
        type(form->DBEditNombre, QStringLiteral("Alemania Federal"));
        QVERIFY(press(form, form->ButtonAceptar));
        QCOMPARE(cloudRow(QStringLiteral("PAISES"), alemania).value(QStringLiteral("ID_IDIOMAS")), QStringLiteral("DE"));
        QCOMPARE(cloudRow(QStringLiteral("PAISES"), alemania).value(QStringLiteral("Nombre")),
                 QStringLiteral("Alemania Federal"));

        // The cursor is moved back to the new country, because delete acts on the current row.
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("RowKey"), rowKey));
        list->DataSetDelete1->Execute();
        QVERIFY(press(form, form->ButtonAceptar));
        QCOMPARE(cloudRow(QStringLiteral("PAISES"), rowKey).value(QStringLiteral("Deleted")), QStringLiteral("true"));
        QVERIFY(!list->QueryMaster->Locate(QStringLiteral("RowKey"), rowKey));

        // After the cloud deletions, the refresh must leave the local list empty, so the next code
        // comes from an empty table.
        deleteAllInCloud(QStringLiteral("PAISES"));
        list->ActionRefrescar->Execute();
        QCOMPARE(list->QueryMaster->RecordCount(), 0);
        // On an empty table the codes are "1" then "2", without the three-digit padding the
        // template's codes had.
        for (const QString &expected : {QStringLiteral("1"), QStringLiteral("2")}) {
            list->DataSetInsert1->Execute();
            QVERIFY(QTest::qWaitForWindowActive(form));
            type(form->DBEditNombre, QStringLiteral("País ") + expected);
            QVERIFY(press(form, form->ButtonAceptar));
            QCOMPARE(text(list->QueryMaster, "ID_PAISES"), expected);
            QCOMPARE(cloudRow(QStringLiteral("PAISES"), text(list->QueryMaster, "RowKey")).value(QStringLiteral("ID_PAISES")),
                     expected);
        }
    }

    // Provinces: the country comes from the lookup of the account's countries; the code is
    // the next one, or "1" when there is no province.
    void provinces()
    {
        auto list = openList<TKelDBFormListProvincias>("TKelDBFormListProvincias");
        QVERIFY(list);
        TKelDBFormProvincias *form = list->FormProvincias;
        // The earlier provinces, including "Otra Madrid", are removed first, so the first
        // automatic code is "1".
        deleteAllInCloud(QStringLiteral("PROVINCIAS"));
        list->ActionRefrescar->Execute();
        QCOMPARE(list->QueryMaster->RecordCount(), 0);

        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        // A new province has no country by default; one must be picked.
        QVERIFY(text(list->ClientDataSetMaster, "ID_PAISES").isEmpty());
        dataset::DataSet *paises = form->ComboEditPais->lookupSource()->dataSet();
        QVERIFY(paises && paises->RecordCount() > 0);
        // The first country in the lookup is picked, whatever its code.
        paises->First();
        const QString pais = text(paises, "ID_PAISES");
        form->ComboEditPais->chooseCurrentRow();
        QCOMPARE(text(list->ClientDataSetMaster, "ID_PAISES"), pais);
        type(form->DBEditNombre, QStringLiteral("Provincia primera"));
        QVERIFY(press(form, form->ButtonAceptar));
        const QString rowKey = text(list->QueryMaster, "RowKey");
        const cloud::CloudRow saved = cloudRow(QStringLiteral("PROVINCIAS"), rowKey);
        QCOMPARE(saved.value(QStringLiteral("ID_PROVINCIAS")), QStringLiteral("1"));
        QCOMPARE(saved.value(QStringLiteral("ID_PAISES")), pais);
        QCOMPARE(saved.value(QStringLiteral("Nombre")), QStringLiteral("Provincia primera"));

        // A typed code is kept; modifying changes the cloud row.
        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        // A code typed by hand, even a non-numeric one, is stored as typed rather than replaced by
        // the next number.
        type(form->DBEditCodigo, QStringLiteral("P-09"));
        type(form->DBEditNombre, QStringLiteral("Provincia segunda"));
        QVERIFY(press(form, form->ButtonAceptar));
        QCOMPARE(text(list->QueryMaster, "ID_PROVINCIAS"), QStringLiteral("P-09"));
        // Edit acts on the current row, which is the "P-09" province just saved.
        list->DataSetEdit1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        type(form->DBEditNombre, QStringLiteral("Provincia cambiada"));
        QVERIFY(press(form, form->ButtonAceptar));
        QCOMPARE(cloudRow(QStringLiteral("PROVINCIAS"), text(list->QueryMaster, "RowKey")).value(QStringLiteral("Nombre")),
                 QStringLiteral("Provincia cambiada"));
    }
};

// QTEST_MAIN builds the application object and runs every private slot in order. The .moc include
// that follows is needed because both Q_OBJECT classes are declared in this file.
QTEST_MAIN(TestSimpleLists)
#include "tst_simplelists.moc"
