// The list form base on the guest account's countries: creation (fields, pull, CAMPOS columns,
// layout, record form hooks), sorting by title, the sort arrow, the delayed search, the record
// actions and their enabling, selection lists, and closing.

#include "support/AccentSearch.h"
#include "support/AccountFixture.h"
#include "support/CloudTestEnv.h"
#include "support/FakeDialogs.h"
#include "support/FaultProxy.h"
#include "support/GridTitles.h"
#include "support/MailFixtures.h"

#include "data/TDataModuleMain.h"
#include "data/TKelScript.h"
#include "forms/FormActionList.h"
#include "forms/FormClasses.h"
#include "forms/RecordFormLink.h"
#include "forms/TKelDBFormList.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/component/Timer.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/script/RuntimeClasses.h"
#include "platform/script/ScriptEngine.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Platform.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridCell.h"
#include "platform/widgets/SpeedButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvelo;
using namespace tarvelo::test;
using tarvelo::forms::FormAction;
using tarvelo::widgets::DataGrid;

namespace {

// Records what the list asks of its record form.
class RecordFormStandIn : public QWidget, public RecordFormLink {
public:
    void CreateRelatedComponents(const QString &sTableName, dataset::DataSource *pDSM) override
    {
        related << sTableName;
        source = pDSM;
    }
    QStringList related;
    dataset::DataSource *source = nullptr;
};

bool g_badColumn = false;

} // namespace

// A countries list as the entity lists are made; it keeps the record actions it was asked for.
class TKelDBFormListPaisesPrueba : public TKelDBFormList {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TKelDBFormListPaisesPrueba(QObject *owner = nullptr) : TKelDBFormList(owner)
    {
        setWindowTitle(QStringLiteral("Países"));
        sTabla = QStringLiteral("PAISES");
        sClave = QStringLiteral("ID_PAISES");
        sSQL = QStringLiteral("SELECT * FROM Paises\r\nORDER BY Nombre");
        pDataSetToUpdate = DataModuleMain->Paises;
        sFirstID = QStringLiteral("1");
        record = new RecordFormStandIn;
        record->setObjectName(QStringLiteral("FormPaises"));
        component::addComponent(this, record);
        component::setTagString(record, QStringLiteral("FormPaises"));
        pFormEdit = record;
        SetDataSources();
        wwDataGrid->addColumn(QStringLiteral("ID_PAISES"), QStringLiteral("Código"));
        wwDataGrid->addColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"));
        if (g_badColumn)
            wwDataGrid->addColumn(QStringLiteral("NoExiste"), QStringLiteral("No existe"));
        FormCreate(this);
    }

    bool DataSetAction(const QString &sAction) override
    {
        requested << sAction;
        return false;
    }

    RecordFormStandIn *record = nullptr;
    QStringList requested;
};

class TestListForm : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    DataModulePtr m_dm;
    cloud::StorageAccount m_account;
    QString m_user;
    int m_paises = 0;
    int m_campos = 0;

    // A country added to the account in the cloud only.
    void addCloudCountry(const QString &name)
    {
        QCOMPARE(insertEntities(m_account, QStringLiteral("PAISES"), m_user, 1, [&](int, cloud::CloudRow &row) {
                     row.setColumn(QStringLiteral("RowKey"), m_dm->GenRowOrderedDesc());
                     row.setColumn(QStringLiteral("ID_PAISES"), QStringLiteral("999"));
                     row.setColumn(QStringLiteral("Nombre"), name);
                 }),
                 1);
    }

    QString layoutFile() const { return m_dm->sPath + QStringLiteral("layout.ini"); }

    static QStringList fieldsOfColumns(const DataGrid *grid)
    {
        QStringList names;
        for (const auto *column : grid->columns())
            names << column->fieldName();
        return names;
    }

    void addCampos(const QString &campo, const QString &etiqueta, const QString &propiedades)
    {
        dataset::Query *q = m_dm->Query;
        q->Close();
        q->setSQL(QStringLiteral("INSERT INTO CAMPOS(RowKey, Tabla, Campo, Etiqueta, Propiedades) "
                                 "VALUES(:k, 'PAISES', :c, :e, :p)"));
        // Counting down, as the program's keys do: the rows are read in the order they were added.
        q->setParam(QStringLiteral("k"), QStringLiteral("prueba-%1-").arg(9999 - ++m_campos) + campo);
        q->setParam(QStringLiteral("c"), campo);
        q->setParam(QStringLiteral("e"), etiqueta);
        q->setParam(QStringLiteral("p"), propiedades);
        q->ExecSQL();
        q->clearParams();
    }

private slots:
    void initTestCase()
    {
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_account = account;
        m_dm = createDataModule(m_folder.path());
        DataModuleMain = m_dm.get();
        // An account of its own, so that the test may add rows in the cloud.
        m_user = uniqueUserName(QStringLiteral("lista"));
        QVERIFY(loginToNewAccount(*m_dm, m_user));
        m_paises = localRowCount(*m_dm, QStringLiteral("PAISES"));
        QVERIFY(m_paises > 2);
        ui::Platform::setScreenScaleOverride(1.0);
    }

    void init()
    {
        QFile::remove(layoutFile());
        g_badColumn = false;
    }

    void cleanupTestCase()
    {
        ui::Platform::setScreenScaleOverride(std::nullopt);
        DataModuleMain = nullptr;
        m_dm.reset();
    }

    // Creation: the field list, the pull and the first read, the header, the record form's hooks,
    // and a table without CAMPOS rows showing only its designed columns.
    void creation()
    {
        TKelDBFormListPaisesPrueba list;
        QCOMPARE(list.sSQLEdit, QStringLiteral("SELECT * FROM Paises"));
        QVERIFY(list.bEnabledActions);
        QCOMPARE(list.QueryMaster->SQL(), list.sSQL);
        QCOMPARE(list.QueryMaster->RecordCount(), m_paises);
        m_dm->Query->Close();
        m_dm->Query->setSQL(QStringLiteral("SELECT Nombre FROM PAISES ORDER BY Nombre DESC"));
        m_dm->Query->Open();
        list.QueryMaster->Last();
        QCOMPARE(list.QueryMaster->FieldByName(QStringLiteral("Nombre"))->AsString(),
                 m_dm->Query->FieldByName(QStringLiteral("Nombre"))->AsString());
        list.QueryMaster->First();
        QVERIFY(list.QueryMaster->FieldByName(QStringLiteral("Nombre"))->Visible());
        QVERIFY(list.QueryMaster->FieldByName(QStringLiteral("ID_PAISES"))->Visible());
        QVERIFY(!list.QueryMaster->FieldByName(QStringLiteral("RowKey"))->Visible());
        QVERIFY(!list.QueryMaster->FieldByName(QStringLiteral("ID_IDIOMAS"))->Visible());
        for (const auto *field : list.QueryMaster->fields())
            QVERIFY(!field->Required());
        QCOMPARE(fieldsOfColumns(list.wwDataGrid), (QStringList{QStringLiteral("ID_PAISES"), QStringLiteral("Nombre")}));
        QCOMPARE(list.LabelInfo->text(), QStringLiteral("Países"));
        // The whole caption shows, whatever size the set-up step gave the empty label.
        QVERIFY(list.LabelInfo->width() >= list.LabelInfo->sizeHint().width());
        QCOMPARE(list.record->related, QStringList{QStringLiteral("PAISES")});
        QCOMPARE(list.record->source, list.DataSourceMaster);
        QCOMPARE(list.size(), QSize(800, 400));
        QVERIFY(!list.PanelFiltrar->isVisibleTo(&list));
        QVERIFY(list.FormStyle() == TKelDBFormList::FormStyleKind::StayOnTop);
        QVERIFY(list.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

        // Ten milliseconds later the record form hangs from the list, as a window of its own.
        QVERIFY(list.TimerAfterCreate->isEnabled());
        QTRY_VERIFY(!list.TimerAfterCreate->isEnabled());
        QCOMPARE(list.record->parentWidget(), &list);
        QVERIFY(list.record->isWindow());

        // The designed components are found by name.
        for (const char *name : {"PanelContainer", "UniPanelLogo", "ImageFondo", "UniImageLogo", "LabelInfo",
                                 "ToolBarNav", "SpeedButton1", "SpeedButtonExportar", "wwSearchBox", "wwDataGrid",
                                 "wwListBoxColumns", "PanelFiltrar", "ComboBoxFilterSymbol", "QueryMaster",
                                 "BindSourceDB", "DataSourceMaster", "BindSourceDBMaster", "ActionList1",
                                 "DataSetInsert1", "ActionImprimir", "TimerDataChanged", "TimerFree",
                                 "PopupMenuExport", "MenuItemXML"})
            QVERIFY2(component::findComponent(&list, QString::fromLatin1(name)), name);
    }

    // The list pulls its table when it is made and on "Refrescar".
    void pullsAtCreationAndRefresh()
    {
        addCloudCountry(QStringLiteral("Zzlandia"));
        TKelDBFormListPaisesPrueba list;
        QCOMPARE(list.QueryMaster->RecordCount(), m_paises + 1);
        QVERIFY(list.QueryMaster->Locate(QStringLiteral("Nombre"), QStringLiteral("Zzlandia")));

        addCloudCountry(QStringLiteral("Zzlandia del Sur"));
        list.ActionRefrescar->Execute();
        QCOMPARE(list.QueryMaster->RecordCount(), m_paises + 2);
        m_paises += 2;
    }

    // "Refrescar" that cannot bring the table says so, in Spanish and with the cause, and the
    // list keeps the rows it had; the pull of the list's creation leaves that to the login.
    void refreshWithoutTheCloudTellsWhy_data()
    {
        QTest::addColumn<bool>("refused"); // the service answers 500 instead of not being there
        QTest::addColumn<QString>("cause");
        QTest::newRow("nothing listening") << false << QStringLiteral("No hay conexión con la nube (127.0.0.1:%1).");
        QTest::newRow("refused") << true << QStringLiteral("El servicio en la nube rechazó la consulta (respondió 500).");
    }

    void refreshWithoutTheCloudTellsWhy()
    {
        QFETCH(bool, refused);
        QFETCH(QString, cause);
        ScopedFakeDialogs dialogs;
        FaultProxy proxy(m_account.tableEndpoint);
        proxy.failQueries("PAISES", 1);
        const int port = unusedLoopbackPort();
        const QString endpoint = refused ? proxy.endpoint() : QStringLiteral("http://127.0.0.1:%1/tarvelo").arg(port);
        if (!refused)
            cause = cause.arg(port);

        std::optional<ScopedTableEndpoint> away(std::in_place, *m_dm, endpoint);
        auto *created = new TKelDBFormListPaisesPrueba; // made while the cloud is away: nothing said
        std::unique_ptr<TKelDBFormListPaisesPrueba> list(created);
        QCOMPARE(list->QueryMaster->RecordCount(), m_paises);
        QTRY_VERIFY(!list->TimerAfterCreate->isEnabled());
        QVERIFY(dialogs->shown().isEmpty());

        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        auto *refresh = component::findComponent<QAbstractButton>(list.get(), u"SpeedButton7");
        QVERIFY(refresh);
        QTest::mouseClick(refresh, Qt::LeftButton);
        QCOMPARE(dialogs->shown().size(), 1);
        const FakeDialogs::Shown told = dialogs->shown().first();
        QCOMPARE(told.what, QStringLiteral("message:warning"));
        QCOMPARE(told.text, QStringLiteral("No se pudo actualizar «Países» desde la nube. %1\n"
                                           "La lista muestra los datos guardados en este equipo.")
                                .arg(cause));
        // The library's own words are only the detail.
        QVERIFY(!told.text.contains(QStringLiteral("connect"), Qt::CaseInsensitive));
        if (!refused)
            QVERIFY2(told.detail.contains(QStringLiteral("onnect")), qPrintable(told.detail));
        QCOMPARE(list->QueryMaster->RecordCount(), m_paises);

        away.reset();
        QTest::mouseClick(refresh, Qt::LeftButton);
        QCOMPARE(dialogs->shown().size(), 1);
    }

    void designedColumnOutsideTheTableFails()
    {
        g_badColumn = true;
        QVERIFY_THROWS_EXCEPTION(dataset::DataSetError, TKelDBFormListPaisesPrueba());
    }

    // CAMPOS rows append columns: Width above 0 sizes one, Index above 0 moves one (Index 0 does not).
    void camposColumns()
    {
        addCampos(QStringLiteral("ID_IDIOMAS"), QStringLiteral("Idioma"), QStringLiteral("Width=120\r\nIndex=0"));
        addCampos(QStringLiteral("Timestamp"), QStringLiteral("Sello"), QStringLiteral("Index=1\r\nWidth=ancho"));
        addCampos(QStringLiteral("RowKey"), QStringLiteral("Clave"), QStringLiteral("Width=-5,Index=99"));
        TKelDBFormListPaisesPrueba list;
        m_dm->FDConnectionLocal->exec(QStringLiteral("DELETE FROM CAMPOS WHERE RowKey LIKE 'prueba-%'"));

        QCOMPARE(fieldsOfColumns(list.wwDataGrid),
                 (QStringList{QStringLiteral("ID_PAISES"), QStringLiteral("Timestamp"), QStringLiteral("Nombre"),
                              QStringLiteral("ID_IDIOMAS"), QStringLiteral("RowKey")}));
        const DataGrid *grid = list.wwDataGrid;
        QCOMPARE(grid->findColumn(QStringLiteral("ID_IDIOMAS"))->width(), 120);
        QCOMPARE(grid->findColumn(QStringLiteral("ID_IDIOMAS"))->title(), QStringLiteral("Idioma"));
        QCOMPARE(grid->findColumn(QStringLiteral("Timestamp"))->width(), 100);
        QCOMPARE(grid->findColumn(QStringLiteral("RowKey"))->width(), 100);
    }

    // A click on a title sorts by it; a second click reverses; a release that ends a drag does not sort.
    void sortByTitleClick()
    {
        TKelDBFormListPaisesPrueba list;
        list.setFormStyle(TKelDBFormList::FormStyleKind::Normal);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        DataGrid *grid = list.wwDataGrid;
        dataset::Query *q = list.QueryMaster;

        clickTitle(grid, 1);
        QCOMPARE(grid->sortField(), QStringLiteral("Nombre"));
        QCOMPARE(q->IndexFieldNames(), QStringLiteral("Nombre:A"));
        const QString first = q->FieldByName(QStringLiteral("Nombre"))->AsString();
        QCOMPARE(q->RecNo(), 1);

        clickTitle(grid, 1);
        QCOMPARE(q->IndexFieldNames(), QStringLiteral("Nombre:D"));
        q->Last();
        QCOMPARE(q->FieldByName(QStringLiteral("Nombre"))->AsString(), first);

        clickTitle(grid, 0);
        QCOMPARE(q->IndexFieldNames(), QStringLiteral("ID_PAISES:A"));
        QVERIFY(!grid->sortDescending());

        // A move with the left button held (a column being dragged), then the release.
        QWidget *header = grid->horizontalHeader()->viewport();
        const QPoint at = titlePoint(grid, 1);
        QMouseEvent drag(QEvent::MouseMove, at, header->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header, &drag);
        QCOMPARE(component::tag(grid), 1);
        QMouseEvent release(QEvent::MouseButtonRelease, at, header->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(header, &release);
        QCOMPARE(q->IndexFieldNames(), QStringLiteral("ID_PAISES:A"));

        // The next plain move clears the drag flag, and clicks sort again.
        QTest::mouseMove(header, at + QPoint(1, 0));
        QCOMPARE(component::tag(grid), 0);
        clickTitle(grid, 1);
        QCOMPARE(q->IndexFieldNames(), QStringLiteral("Nombre:A"));
    }

    // The arrow sits at the right edge of the sorted column's title only.
    void sortArrow()
    {
        TKelDBFormListPaisesPrueba list;
        DataGrid *grid = list.wwDataGrid;
        grid->setSortField(QStringLiteral("Nombre"));
        auto paint = [&](int column) {
            QImage image(120, 30, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            widgets::CellAttributes cell;
            cell.type = widgets::CellType::Title;
            cell.column = grid->column(column);
            cell.rect = QRect(0, 0, 120, 30);
            cell.painter = &painter;
            list.wwDataGridCustomAfterDrawCell(grid, cell);
            painter.end();
            return image;
        };
        auto inked = [](const QImage &image, int fromX, int toX) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = fromX; x < toX; ++x)
                    if (qAlpha(image.pixel(x, y)) != 0)
                        return true;
            return false;
        };
        const QImage sorted = paint(1);
        QVERIFY(inked(sorted, 104, 120));
        QVERIFY(!inked(sorted, 0, 104));
        QVERIFY(!inked(paint(0), 0, 120));
    }

    // Typing waits 750 ms and then searches on the base text, keeping the design ordering;
    // "Refrescar" goes back to the design text.
    void delayedSearch()
    {
        TKelDBFormListPaisesPrueba list;
        QTest::keyClicks(list.wwSearchBox, QStringLiteral("espa"));
        QVERIFY(list.TimerDelaySearch->isEnabled());
        QCOMPARE(list.QueryMaster->SQL(), list.sSQL);
        QTRY_VERIFY_WITH_TIMEOUT(list.QueryMaster->SQL() != list.sSQL, 3000);
        QVERIFY(!list.TimerDelaySearch->isEnabled());
        const QString searched = list.QueryMaster->SQL();
        QVERIFY2(searched.startsWith(QStringLiteral("SELECT * FROM Paises WHERE ")), qPrintable(searched));
        QVERIFY2(searched.endsWith(QStringLiteral(" ORDER BY Nombre")), qPrintable(searched));
        QVERIFY(list.QueryMaster->RecordCount() >= 1);
        QVERIFY(list.QueryMaster->RecordCount() < m_paises);

        list.ActionRefrescar->Execute();
        QCOMPARE(list.QueryMaster->SQL(), list.sSQL);
        QCOMPARE(list.QueryMaster->RecordCount(), m_paises);
    }

    // The search box finds names written with accents from what is typed without them.
    void searchIgnoresAccents_data() { addUnaccentedSearchRows(); }

    void searchIgnoresAccents()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        m_dm->FDConnectionLocal->execute(QStringLiteral("INSERT INTO PAISES(PartitionKey, RowKey, ID_PAISES, Nombre) "
                                                        "VALUES('p', 'acentos-1', '991', ?), ('p', 'acentos-2', '992', ?)"),
                                         {kJoseGarcia, kOscarNunez});
        const auto cleanup = qScopeGuard([&] {
            m_dm->FDConnectionLocal->exec(QStringLiteral("DELETE FROM PAISES WHERE RowKey LIKE 'acentos-%'"));
        });
        TKelDBFormListPaisesPrueba list;
        QTest::keyClicks(list.wwSearchBox, typed);
        QTRY_VERIFY_WITH_TIMEOUT(list.QueryMaster->SQL() != list.sSQL, 3000);
        QCOMPARE(columnTexts(list.QueryMaster, QStringLiteral("Nombre")), expected);
    }

    // Record actions need the list's permission, an open query and, but for "Crear", a row;
    // "Refrescar" is always there.
    void actionEnabling_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("crear");
        QTest::addColumn<bool>("others");
        QTest::newRow("rows") << true << false << true << true;
        QTest::newRow("empty list") << true << true << true << false;
        QTest::newRow("actions off") << false << false << false << false;
        QTest::newRow("actions off, empty") << false << true << false << false;
    }

    void actionEnabling()
    {
        QFETCH(bool, allowed);
        QFETCH(bool, empty);
        QFETCH(bool, crear);
        QFETCH(bool, others);
        TKelDBFormListPaisesPrueba list;
        list.bEnabledActions = allowed;
        if (empty) {
            list.QueryMaster->setFilter(QStringLiteral("Nombre = 'ningún país'"));
            list.QueryMaster->setFiltered(true);
        }
        list.ActionList1->UpdateActions();
        QCOMPARE(list.DataSetInsert1->isEnabled(), crear);
        for (FormAction *action : {list.DataSetEdit1, list.DataSetCopy, list.DataSetDelete1})
            QCOMPARE(action->isEnabled(), others);
        QCOMPARE(list.SpeedButtonExportar->isEnabled(), allowed && !empty);
        QVERIFY(list.ActionRefrescar->isEnabled());
        // The tool bar follows its actions.
        QCOMPARE(component::findComponent<QWidget>(&list, u"SpeedButton3")->isEnabled(), others);
        QCOMPARE(component::findComponent<QWidget>(&list, u"SpeedButton1")->isEnabled(), crear);

        const bool ran = list.DataSetEdit1->Execute();
        QCOMPARE(ran, others);
        QCOMPARE(list.requested, others ? QStringList{QStringLiteral("UPDATE")} : QStringList{});
    }

    // An update handler that passes through another state on its way (a general rule, then a
    // stricter one) changes its bound button only when the final state differs from the last one:
    // each change repaints the button, and that would wake the idle loop again.
    void boundButtonHearsOnlyTheFinalState()
    {
        QWidget owner;
        forms::FormActionList actions(&owner, QStringLiteral("Acciones"));
        FormAction action(&actions, QStringLiteral("Accion"), QStringLiteral("Eliminar"));
        widgets::SpeedButton button(&owner);
        bindButton(&button, &action);
        bool settled = false;
        action.setOnUpdate([&settled](FormAction *self) {
            self->setEnabled(true);
            self->setEnabled(settled);
        });
        QSignalSpy changed(&action, &QAction::changed);
        QSignalSpy enabledChanged(&action, &QAction::enabledChanged);

        action.Update(); // enabled at creation: one change, to off
        QCOMPARE(changed.size(), 1);
        QCOMPARE(enabledChanged.size(), 1);
        QVERIFY(!button.isEnabled());
        for (int i = 0; i < 5; ++i)
            action.Update();
        QCOMPARE(changed.size(), 1);
        QVERIFY(!button.isEnabled());
        settled = true;
        action.Update();
        QCOMPARE(changed.size(), 2);
        QCOMPARE(enabledChanged.takeLast().first().toBool(), true);
        QVERIFY(button.isEnabled());
    }

    // The four record actions ask for their words.
    void recordActionWords()
    {
        TKelDBFormListPaisesPrueba list;
        for (FormAction *action : {list.DataSetInsert1, list.DataSetEdit1, list.DataSetCopy, list.DataSetDelete1})
            QVERIFY(action->Execute());
        QCOMPARE(list.requested, (QStringList{QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
                                              QStringLiteral("COPY"), QStringLiteral("DELETE")}));
    }

    // In a tab "Seleccionar" is hidden; a double click or Enter on a row opens it for update, a
    // double click on the titles does nothing.
    void tabbedListOpensRowsForUpdate()
    {
        TKelDBFormListPaisesPrueba list;
        list.setFormStyle(TKelDBFormList::FormStyleKind::Normal);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.ActionList1->UpdateActions();
        QVERIFY(!list.ActionSeleccionar->isVisible());
        QVERIFY(!list.ActionSeleccionar->isEnabled());
        QVERIFY(!component::findComponent<QWidget>(&list, u"SpeedButton6")->isVisibleTo(&list));

        DataGrid *grid = list.wwDataGrid;
        const QRect row = grid->visualRect(grid->model()->index(2, 1));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(list.requested, QStringList{QStringLiteral("UPDATE")});

        QTest::mouseDClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, titlePoint(grid, 1));
        QCOMPARE(list.requested.size(), 1);

        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(list.requested, (QStringList{QStringLiteral("UPDATE"), QStringLiteral("UPDATE")}));
    }

    // An always-on-top list serves as a selection list: the chosen row's field goes into the
    // control, the result is OK, and the list hides and goes 10 ms later.
    void selectionList()
    {
        QLineEdit target;
        QPointer<TKelDBFormListPaisesPrueba> list = new TKelDBFormListPaisesPrueba;
        component::setTagObject(list, &target);
        component::setTagString(list, QStringLiteral("Nombre"));
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list));
        list->ActionList1->UpdateActions();
        QVERIFY(list->ActionSeleccionar->isVisible());
        list->QueryMaster->setRecNo(3);
        const QString chosen = list->QueryMaster->FieldByName(QStringLiteral("Nombre"))->AsString();

        DataGrid *grid = list->wwDataGrid;
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(2, 1)).center());
        QCOMPARE(target.text(), chosen);
        QVERIFY(list->requested.isEmpty());
        QCOMPARE(list->ModalResult(), 1);
        QVERIFY(!list->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(list); // still there until its free timer fires
        QTRY_VERIFY(list.isNull());
    }

    // A selection naming no field of the list raises and leaves the list open.
    void selectionOfAnUnknownFieldKeepsTheListOpen()
    {
        QLineEdit target;
        TKelDBFormListPaisesPrueba list;
        component::setTagObject(&list, &target);
        component::setTagString(&list, QStringLiteral("NoExiste"));
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY_THROWS_EXCEPTION(dataset::DataSetError, list.ActionSeleccionar->Execute());
        QVERIFY(list.isVisible());
        QCOMPARE(list.ModalResult(), 0);
    }

    // Closing saves the layout; a tabbed list goes at once, an always-on-top one 10 ms later.
    void closing()
    {
        QPointer<TKelDBFormListPaisesPrueba> tabbed = new TKelDBFormListPaisesPrueba;
        tabbed->setFormStyle(TKelDBFormList::FormStyleKind::Normal);
        QVERIFY(tabbed->close());
        QVERIFY(!tabbed->TimerFree->isEnabled());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(tabbed.isNull());
        QVERIFY(QFile::exists(layoutFile()));

        QPointer<TKelDBFormListPaisesPrueba> onTop = new TKelDBFormListPaisesPrueba;
        onTop->show();
        QVERIFY(QTest::qWaitForWindowExposed(onTop));
        QVERIFY(onTop->close());
        QVERIFY(!onTop->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(onTop);
        QVERIFY(onTop->TimerFree->isEnabled());
        QTRY_VERIFY(onTop.isNull());
    }

    // A filter kept with the layout comes back in force, with the filter panel shown.
    void savedFilterOpensFiltered()
    {
        const QString filter = QStringLiteral("Nombre LIKE '%ia%'");
        {
            TKelDBFormListPaisesPrueba list;
            list.setFormStyle(TKelDBFormList::FormStyleKind::Normal);
            list.QueryMaster->setFilter(filter);
            list.QueryMaster->setFiltered(true);
            bool hide = true;
            list.FormClose(&list, hide);
            QVERIFY(!hide);
        }
        TKelDBFormListPaisesPrueba list;
        QCOMPARE(list.QueryMaster->Filter(), filter);
        QVERIFY(list.QueryMaster->Filtered());
        QVERIFY(list.QueryMaster->RecordCount() < m_paises);
        QVERIFY(list.PanelFiltrar->isVisibleTo(&list));

        // "Refrescar" reads the design text again and keeps the filter.
        list.ActionRefrescar->Execute();
        QVERIFY(list.QueryMaster->Filtered());
        QVERIFY(list.QueryMaster->RecordCount() < m_paises);
    }

    // Lists are made by class name, and every script host knows the list classes.
    void createdByClassName()
    {
        forms::registerFormClasses();
        script::runtimeclasses::add(&TKelDBFormListPaisesPrueba::staticMetaObject);
        std::unique_ptr<QWidget> made(forms::createFormByClassName(QStringLiteral("TKelDBFormListPaisesPrueba")));
        auto *list = qobject_cast<TKelDBFormListPaisesPrueba *>(made.get());
        QVERIFY(list);
        QCOMPARE(list->QueryMaster->RecordCount(), m_paises);
        QVERIFY(!forms::createFormByClassName(QStringLiteral("TKelDBFormListNoExiste")));

        TKelScript host(m_dm.get());
        QVERIFY(host.FS->definedClass(QStringLiteral("TKelDBFormList")));
        QVERIFY(host.FS->definedClass(QStringLiteral("TKelDBFormListPaisesPrueba")));

        // Scripts reach the list's fields and its record actions.
        host.AddObject(QStringLiteral("Lista"), list);
        QVERIFY(host.CompileScript(QStringLiteral(
            "function Leer() { Lista.sSerie = 'A'; Lista.DataSetAction('INSERT');"
            " return Lista.sTabla + '/' + Lista.bEnabledActions + '/' + Lista.QueryMaster.RecordCount; }")));
        QCOMPARE(host.FS->callRoutine(QStringLiteral("Leer"), {}).toString(),
                 QStringLiteral("PAISES/true/%1").arg(m_paises));
        QCOMPARE(list->sSerie, QStringLiteral("A"));
        QCOMPARE(list->requested, QStringList{QStringLiteral("INSERT")});
    }
};

QTEST_MAIN(TestListForm)
#include "tst_listform.moc"
