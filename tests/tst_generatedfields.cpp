// The fields an account adds to a table (CAMPOS rows) on the contacts record form of a fresh
// account: the layout keys, the controls made for each kind with their names and places, a
// lookup over the countries, an XML lookup, a nested table kept in its record field, and
// definitions that cannot be built.

#include "support/AccountFixture.h"
#include "support/CaretClicks.h"
#include "support/CloudTestEnv.h"
#include "support/FakeDialogs.h"
#include "support/WebFixtures.h"

#include "data/TDataModuleMain.h"
#include "forms/FormActionList.h"
#include "forms/GeneratedFields.h"
#include "forms/GeneratedPlacement.h"
#include "forms/TKelDBForm.h"
#include "forms/TKelDBFormList.h"
#include "platform/component/ClassKind.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/component/Timer.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/util/WallClock.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/CalendarEdit.h"
#include "platform/widgets/ComboEdit.h"
#include "platform/widgets/CustomEdit.h"
#include "platform/widgets/DataCheckBox.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/DataGridModel.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/LocalPicture.h"
#include "platform/widgets/LookupComboEdit.h"
#include "platform/widgets/SignaturePad.h"
#include "platform/widgets/TabControl.h"
#include "platform/widgets/WebBrowser.h"
#include "platform/ui/ImageList.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QBuffer>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <memory>

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

// A contact record form with the one designed tab and a panel that definitions may name.
class FormContactosCampos : public TKelDBForm {
public:
    // Builds the designed form by hand: a TabControl with the single page "General", a PanelExtra
    // inside that page, and an OK button with modal result 1. Every designed child exists before
    // ownDesignedChildren and FormCreate run, so both see the complete designed form. Generated
    // fields are not made here; they come later, when the owning list is created.
    explicit FormContactosCampos(QObject *owner) : TKelDBForm(owner)
    {
        setObjectName(QStringLiteral("FormContactosCampos"));
        TabControl = new widgets::TabControl(this);
        TabControl->setObjectName(QStringLiteral("TabControl"));
        // The designed size of 780×500 stays unless a definition carries FormWidth and FormHeight.
        // controlsByKind expects 900×600 after its "Raro" definition supplies those keys.
        TabControl->setGeometry(0, 0, 780, 500);
        TabControl->addTab(new QWidget, QStringLiteral("General"));
        // PanelExtra is a child of page 0, not of the form. A definition with Parent=PanelExtra
        // therefore puts its control on the "General" tab, inside this panel, rather than on a
        // generated tab page.
        PanelExtra = new QWidget(TabControl->widget(0));
        PanelExtra->setObjectName(QStringLiteral("PanelExtra"));
        // The panel starts at x 300 and is 400 wide. controlsByKind widens it by 50 and checks
        // that an image link anchored left and right grows by the same 50.
        PanelExtra->setGeometry(300, 0, 400, 300);
        ButtonAceptar = new QPushButton(QStringLiteral("Aceptar"), this);
        ButtonAceptar->setObjectName(QStringLiteral("ButtonAceptar"));
        ButtonAceptar->move(600, 520);
        // accept() clicks this button and then waits for the form to hide. The modal result of 1
        // is what closes the form and posts the record it was editing.
        setButtonModalResult(ButtonAceptar, 1);
        // Registers the designed children as components of the form. nothingToBuild takes
        // componentCount after this constructor as the designed baseline and checks that a table
        // without definitions adds nothing to it.
        component::ownDesignedChildren(this);
        // Called last, after every designed child is created and registered, so the form's own
        // setup runs on the whole designed layout.
        FormCreate(this);
    }

    // The designed tab control. Generated pages are appended after "General", so tab 0 keeps the
    // caption "General" in every test.
    widgets::TabControl *TabControl;
    // The panel that a definition can name with Parent=PanelExtra.
    QWidget *PanelExtra;
    // Looked up directly by accept(). signature() finds it by object name instead, because the
    // form is rebuilt there.
    QPushButton *ButtonAceptar;
};

// The tab page captioned `caption` (the last one), or null.
QWidget *page(QTabWidget *tabs, const QString &caption)
{
    // Searches from the last tab back to the first, so when two pages share a caption the later
    // one is returned. With tabs General, Extra, Extra, the search returns index 2.
    for (int index = tabs->count() - 1; index >= 0; --index)
        if (tabs->tabText(index) == caption)
            return tabs->widget(index);
    // An unmatched caption gives null. Callers either check it with QVERIFY or pass it to area(),
    // which also yields null, as `!page(tabs, QString())` relies on.
    return nullptr;
}

// The widget that holds the generated controls of that tab page (the scrolled area of a page
// made for them), or null.
QWidget *area(QTabWidget *tabs, const QString &caption)
{
    // Generated controls do not sit on the page itself but in the widget that placementArea
    // returns for it. A page with no such area, or a missing page, gives null.
    QWidget *found = page(tabs, caption);
    return found ? tarvelo::forms::placementArea(found) : nullptr;
}

// The caption of the page that receives every definition without a Tab key. controlsByKind and
// fieldsWithoutKeysLieApart find the default page by this caption.
const QString kDefaultTab = QStringLiteral("Campos adicionales");

// The labels on `parent` with text `text`.
QList<QLabel *> labels(QWidget *parent, const QString &text)
{
    // Only direct children of `parent` are searched. A label inside the holder of a composite
    // control, or on a nested panel, does not count. This is why controlsByKind checks "Foto:" on
    // PanelExtra separately.
    QList<QLabel *> found;
    for (QLabel *label : parent->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (label->text() == text)
            found.append(label);
    return found;
}

// A data packet with three fields that serves as the nested table's template. Concepto has a label
// PARAM and a width PARAM filled in by `arg`: 25 in most tests, "ancho" in badDefinition. Importe
// has a label and width 3. Pagado has no PARAMs. The tests check that the "obrenta…" PARAM names
// never reach the grid's hint or the stored rows.
const char kTemplate[] =
    R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>)"
    R"(<FIELD attrname="Concepto" fieldtype="string" WIDTH="40">)"
    R"(<PARAM Name="obrentaConceptoLabel" Value="Concepto del cargo"/>)"
    R"(<PARAM Name="obrentaConceptoWidth" Value="%1"/></FIELD>)"
    R"(<FIELD attrname="Importe" fieldtype="r8"><PARAM Name="obrentaImporteLabel" Value="Importe con impuestos"/>)"
    R"(<PARAM Name="obrentaImporteWidth" Value="3"/></FIELD>)"
    R"(<FIELD attrname="Pagado" fieldtype="r8"/></FIELDS><PARAMS/></METADATA><ROWDATA></ROWDATA></DATAPACKET>)";

} // namespace

// A contacts list form over the local CONTACTOS dataset whose record form is FormContactosCampos.
// The record form is created and set as pFormEdit before SetDataSources and FormCreate, so both of
// those see the edit form. The generated fields exist once openList sees TimerAfterCreate stop.
class TKelDBFormListContactosCampos : public TKelDBFormList {
    Q_OBJECT
public:
    explicit TKelDBFormListContactosCampos(QObject *owner = nullptr) : TKelDBFormList(owner)
    {
        setWindowTitle(QStringLiteral("Contactos"));
        sTabla = QStringLiteral("CONTACTOS");
        sClave = QStringLiteral("ID_CONTACTOS");
        sSQL = QStringLiteral("SELECT * FROM Contactos ORDER BY Nombre");
        pDataSetToUpdate = DataModuleMain->Contactos;
        sFirstID = QStringLiteral("000001");
        record = new FormContactosCampos(this);
        // The record form gets its class name as its tag string, just as the standalone forms in
        // addFieldsToGrid and xmlLookupColumnOfGrid do before calling AddFieldsToGrid.
        component::setTagString(record, QStringLiteral("FormContactosCampos"));
        pFormEdit = record;
        SetDataSources();
        // Only the list's own "Nombre" column is designed. The record's generated fields are
        // checked on the record form, not in this grid.
        wwDataGrid->addColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"));
        FormCreate(this);
    }
    // Parented to the list, so destroying the list with `list.reset()` also destroys this form and
    // every generated control on it.
    FormContactosCampos *record = nullptr;
};

class TestGeneratedFields : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain before it creates the application object, so the web browser
    // widget's preparation runs while no QApplication exists yet.
    static void initMain() { widgets::WebBrowser::prepareApplication(); }

private:
    // Holds the data module's local files for the whole run. imageLinkBrowser and
    // chosenPictureShown also write their test files here.
    QTemporaryDir m_folder;
    DataModulePtr m_dm;
    // Counts definitions over the whole run. init() empties CAMPOS but never resets this counter,
    // so ID_CAMPOS values and RowKeys stay distinct from one test to the next.
    int m_rows = 0;

    void exec(const QString &sql)
    {
        // Statements run on the local connection only and return no rows. Both the schema changes
        // and the CAMPOS rows go through here.
        dataset::Query query(m_dm->FDConnectionLocal);
        query.setSQL(sql);
        query.ExecSQL();
    }

    static QString quoted(const QString &text)
    {
        // Doubles each single quote, then wraps the text in quotes. For example, O'Hara becomes
        // 'O''Hara'. This matters for lookup SQL such as "'' AS Clave" and for packets, which are
        // themselves embedded in an INSERT.
        QString doubled = text;
        doubled.replace(QLatin1Char('\''), QLatin1String("''"));
        return QLatin1Char('\'') + doubled + QLatin1Char('\'');
    }

    // The list of an XML lookup: one row (Clave, "Talla " + Clave) per size, as a data packet.
    static QString tallasPacket(const QStringList &tallas)
    {
        // An in-memory dataset with Clave(10) and Texto(40). For {"S", "M"}, it holds the rows (S,
        // "Talla S") and (M, "Talla M"). Those texts are what lookups and xmlLookupColumnOfGrid
        // expect to see.
        dataset::ClientDataSet model;
        model.addFieldDefinition(QStringLiteral("Clave"), dataset::FieldKind::String, 10);
        model.addFieldDefinition(QStringLiteral("Texto"), dataset::FieldKind::String, 40);
        model.CreateDataSet();
        for (const QString &talla : tallas) {
            model.Append();
            model.FieldByName(QStringLiteral("Clave"))->setAsString(talla);
            model.FieldByName(QStringLiteral("Texto"))->setAsString(QStringLiteral("Talla ") + talla);
            model.Post();
        }
        return model.XMLData();
    }

    // A CONTACTOS field definition in the local CAMPOS table. Its row key counts down, as the
    // program's keys do, so the definitions are read in the order they were defined.
    void define(const QString &campo, const QString &tipo, const QString &etiqueta, const QString &valores,
                const QString &propiedades, bool deshabilitado = false)
    {
        // The counter is increased first. On a fresh run, the first call stores ID_CAMPOS '1' and
        // RowKey 'campo-99998', and the second stores '2' and 'campo-99997'.
        ++m_rows;
        // Tabla is fixed to CONTACTOS. Deshabilitado goes in unquoted as 1 or 0. All other values
        // pass through quoted(), so quotes inside Valores or Propiedades survive the INSERT.
        exec(QStringLiteral("INSERT INTO CAMPOS (PartitionKey, RowKey, ID_CAMPOS, Tabla, Campo, Tipo, Etiqueta, "
                            "Valores, Propiedades, Deshabilitado) VALUES (%1, %2, %3, 'CONTACTOS', %4, %5, %6, %7, %8, %9)")
                 .arg(quoted(m_dm->sPartitionKey), quoted(QStringLiteral("campo-%1").arg(99999 - m_rows)),
                      quoted(QString::number(m_rows)), quoted(campo), quoted(tipo), quoted(etiqueta), quoted(valores),
                      quoted(propiedades), deshabilitado ? QStringLiteral("1") : QStringLiteral("0")));
    }

    std::unique_ptr<TKelDBFormListContactosCampos> openList()
    {
        // Creating the list starts its after-create timer. The generated controls are looked up
        // only after that timer is seen disabled, within 5 seconds. On timeout the list is dropped
        // and null is returned for the caller's QVERIFY.
        auto list = std::make_unique<TKelDBFormListContactosCampos>();
        if (!QTest::qWaitFor([&] { return !list->TimerAfterCreate->isEnabled(); }, 5000))
            return nullptr;
        return list;
    }

    static bool accept(FormContactosCampos *form)
    {
        // Clicks OK as a user would, so whatever the button's modal result triggers runs. The
        // result is false if the form is still visible after 2 seconds.
        QTest::mouseClick(form->ButtonAceptar, Qt::LeftButton);
        return QTest::qWaitFor([&] { return !form->isVisible(); }, 2000);
    }

private slots:
    void initTestCase()
    {
        cloud::StorageAccount account;
        // The cloud account is required first, because logging in to a new account below and the
        // cloud checks later in the run depend on it.
        TARVELO_REQUIRE_CLOUD(account);
        // The Spanish locale fixes the formats the tests type and read: "12,5" as a number,
        // "12.345.678,90" as a grid width sample, and the day and year positions used in
        // clickedDateField.
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        m_dm = createDataModule(m_folder.path());
        // The global module pointer is set before login and before any form is built, since the
        // list constructor reads DataModuleMain->Contactos.
        DataModuleMain = m_dm.get();
        QVERIFY(loginToNewAccount(*m_dm, uniqueUserName(QStringLiteral("campos"))));
        // The fields the definitions below name, as the field editor adds them.
        for (const char *column : {"Aficion NVARCHAR(255)", "Nivel NVARCHAR(255)", "Socio BIT", "Alta DATETIME",
                                   "Cuota FLOAT", "Notas MEMO TEXT", "Foto NVARCHAR(255)", "PaisNac NVARCHAR(255)",
                                   "Talla NVARCHAR(255)", "Lineas MEMO TEXT", "Firma BLOB"})
            exec(QStringLiteral("ALTER TABLE CONTACTOS ADD COLUMN ") + QString::fromLatin1(column));
        // Registered once, after the schema exists and before any list is opened. cleanupTestCase
        // later clears the related components builder.
        tarvelo::forms::registerGeneratedFields();
    }

    // Each test starts with an empty CAMPOS table, so only the definitions that the test itself
    // adds are built.
    void init() { exec(QStringLiteral("DELETE FROM CAMPOS")); }

    void cleanupTestCase()
    {
        // Clears the builder before the data module is freed. The global pointer is set to null
        // before the reset, so it never refers to a destroyed module.
        TKelDBForm::setRelatedComponentsBuilder({});
        DataModuleMain = nullptr;
        m_dm.reset();
    }

    void propertiesList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("number");
        // The key "top" finds "Top", so key lookup ignores case. CR LF separates the items.
        QTest::newRow("crlf") << "Tab=Extra\r\nLeft=20\r\nTop=7" << "top" << "7" << 7;
        // With no CR LF anywhere in the text, a lone LF separates items too.
        QTest::newRow("lf alone") << "Tab=Extra\nLeft=20\nTop=7" << "Left" << "20" << 20;
        // Once a CR LF is present, a lone LF is no longer a separator. Top's value runs up to the
        // CR LF as "7\nLeft=3", which is not a whole number, so integer gives 0.
        QTest::newRow("crlf wins over lf") << "Top=7\nLeft=3\r\nWidth=9" << "Top" << "7\nLeft=3" << 0;
        // Blanks after a comma stay in the next key. The item is " Top=4", and it is found only
        // with the key " Top".
        QTest::newRow("blanks belong") << "Tab=Mis datos, Top=4" << " Top" << "4" << 4;
        // When a key is repeated, the first item wins: Top=1,Top=2 reads 1.
        QTest::newRow("first item wins") << "Top=1,Top=2" << "Top" << "1" << 1;
        // An absent key gives an empty value and 0.
        QTest::newRow("missing") << "Top=1" << "Left" << "" << 0;
        // A value with trailing text is not a whole number, so integer gives 0 while value keeps
        // "12px".
        QTest::newRow("not a number") << "Width=12px" << "Width" << "12px" << 0;
        // Only the first '=' splits key from value, so Tab keeps "a=b".
        QTest::newRow("value with =") << "Tab=a=b" << "Tab" << "a=b" << 0;
        // An unquoted comma ends the item, so the anchor list is cut after "akLeft".
        QTest::newRow("anchors cut") << "Anchors=akLeft,akRight" << "Anchors" << "akLeft" << 0;
        // A quoted item keeps its commas, and the item after it (Top=3) is still read.
        QTest::newRow("anchors quoted") << "\"Anchors=akLeft,akRight\",Top=3" << "Anchors" << "akLeft,akRight" << 0;
        // Inside quotes, a doubled quote stands for one quote character.
        QTest::newRow("quote in quotes") << "\"Tab=Dice \"\"hola\"\"\"" << "Tab" << "Dice \"hola\"" << 0;
    }

    // Propiedades: line breaks as commas, quoted items, first match, whole numbers.
    void propertiesList()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, number);
        // Both lookups run against the same parsed text, so the value and the integer of each row
        // are judged by one parse.
        const tarvelo::forms::FieldProperties props(text);
        QCOMPARE(props.value(key), value);
        QCOMPARE(props.integer(key), number);
    }

    // One control per kind, named after table and field, on the tab its definition names, with
    // its label, place and size, bound to the edit buffer; an unknown kind only makes its tab.
    void controlsByKind()
    {
        define(QStringLiteral("Aficion"), QStringLiteral("Texto"), QStringLiteral("Afición"), QString(),
               QStringLiteral("Tab=Extra"));
        // Each CR LF-separated line of Valores becomes one combo item. The trailing CR LF adds no
        // empty fourth item, as itemCount 3 shows. Width=150 sets the combo's width.
        define(QStringLiteral("Nivel"), QStringLiteral("Texto"), QStringLiteral("Nivel"),
               QStringLiteral("Bajo\r\nMedio\r\nAlto\r\n"), QStringLiteral("Tab=Extra\r\nTop=30\r\nWidth=150"));
        // No Tab key, so the check box goes to kDefaultTab.
        define(QStringLiteral("Socio"), QStringLiteral("Sí/No"), QStringLiteral("Socio activo"), QString(),
               QStringLiteral("Top=10"));
        // With ShowLabel=no, the control itself sits at Left: (10, 40). A labelled control sits
        // 115 to the right of its label instead.
        define(QStringLiteral("Alta"), QStringLiteral("Fecha"), QStringLiteral("Alta"), QString(),
               QStringLiteral("Left=10\r\nTop=40\r\nShowLabel=no"));
        // The final true stores Deshabilitado=1. The control is expected to be disabled once the
        // record opens, and Visible=False keeps it hidden even on a shown page.
        define(QStringLiteral("Cuota"), QStringLiteral("Número"), QStringLiteral("Cuota"), QStringLiteral("kelMoney"),
               QStringLiteral("Tab=Extra\r\nTop=90\r\nHeight=33\r\nVisible=False"), true);
        define(QStringLiteral("Notas"), QStringLiteral("Memo"), QStringLiteral("Notas"), QString(),
               QStringLiteral("Tab=Extra\nLeft=20\nTop=60"));
        // "Otro" is no known kind, so no control is made. Its Tab=Solo page is still added, and
        // FormWidth and FormHeight resize the record form to 900×600.
        define(QStringLiteral("Raro"), QStringLiteral("Otro"), QStringLiteral("Raro"), QString(),
               QStringLiteral("Tab=Solo\r\nFormHeight=600\r\nFormWidth=900\r\nTop=5"));
        // The quoted Anchors item keeps its three anchors. Parent=PanelExtra places the control on
        // the designed panel instead of on a generated page.
        define(QStringLiteral("Foto"), QStringLiteral("Imagen"), QStringLiteral("Foto"), QString(),
               QStringLiteral("Tab=Extra\r\nParent=PanelExtra\r\nShowLabel=1\r\n\"Anchors=akLeft,akTop,akRight\""));

        auto list = openList();
        QVERIFY(list);
        FormContactosCampos *form = list->record;
        QTabWidget *tabs = form->TabControl;
        // Four tabs: the designed "General", then "Extra", kDefaultTab and "Solo", made for the
        // definitions.
        QCOMPARE(tabs->count(), 4);
        QCOMPARE(tabs->tabText(0), QStringLiteral("General"));
        // Without a Tab key, the tab "Campos adicionales"; never a tab without a caption.
        QWidget *extra = area(tabs, QStringLiteral("Extra"));
        QWidget *blank = area(tabs, kDefaultTab);
        QVERIFY(extra && blank && page(tabs, QStringLiteral("Solo")));
        // A definition without a Tab key must never produce a page with an empty caption.
        QVERIFY(!page(tabs, QString()));

        // One expected control: its component name, its reported class name, and its parent and
        // position. A null parent skips the place check, which is used for Foto because Foto sits
        // inside a holder.
        struct Expect {
            const char *name;
            const char *className;
            QWidget *parent;
            QPoint at;
        };
        const Expect expected[] = {
            {"CONTACTOSAficion", "TwwEdit", extra, {115, 0}},     {"CONTACTOSNivel", "TwwComboEdit", extra, {115, 30}},
            {"CONTACTOSSocio", "TwwCheckBox", blank, {115, 10}},  {"CONTACTOSAlta", "TwwCalendarEdit", blank, {10, 40}},
            {"CONTACTOSCuota", "TwwEdit", extra, {115, 90}},      {"CONTACTOSNotas", "TMemo", extra, {135, 60}},
            {"CONTACTOSFoto", "TwwEdit", nullptr, {0, 0}},
        };
        for (const Expect &e : expected) {
            auto *control = component::findComponent<QWidget>(form, QString::fromLatin1(e.name));
            QVERIFY2(control, e.name);
            QCOMPARE(component::componentClassName(control), QString::fromLatin1(e.className));
            if (e.parent) {
                QCOMPARE(control->parentWidget(), e.parent);
                QCOMPARE(control->pos(), e.at);
            }
            // The first 9 characters are "CONTACTOS", so the rest is the bound field. For example,
            // "CONTACTOSAficion".mid(9) gives "Aficion".
            QCOMPARE(control->property("DataField").toString(), QString::fromLatin1(e.name).mid(9));
        }
        // The unknown kind built nothing under the name that the others follow.
        QVERIFY(!component::findComponent(form, u"CONTACTOSRaro"));
        QCOMPARE(form->size(), QSize(900, 600));

        // Labels: the text and ":" at (Left, Top + 5); empty for the check box, none with ShowLabel.
        QCOMPARE(labels(extra, QStringLiteral("Afición:")).size(), 1);
        QCOMPARE(labels(extra, QStringLiteral("Afición:")).first()->pos(), QPoint(0, 5));
        QCOMPARE(labels(extra, QStringLiteral("Notas:")).first()->pos(), QPoint(20, 65));
        QCOMPARE(labels(blank, QString()).size(), 1);
        QCOMPARE(labels(blank, QStringLiteral("Alta:")).size(), 0);
        QCOMPARE(labels(form->PanelExtra, QStringLiteral("Foto:")).size(), 0);
        QCOMPARE(labels(area(tabs, QStringLiteral("Solo")), QStringLiteral("Raro:")).size(), 0);

        auto *socio = component::findComponent<widgets::DataCheckBox>(form, u"CONTACTOSSocio");
        QCOMPARE(socio->text(), QStringLiteral("Socio activo"));
        auto *nivel = component::findComponent<widgets::ComboEdit>(form, u"CONTACTOSNivel");
        // Three items from "Bajo\r\nMedio\r\nAlto\r\n". Index 2 is "Alto", and index 1 ("Medio")
        // is chosen further down.
        QCOMPARE(nivel->itemCount(), 3);
        QCOMPARE(nivel->itemText(2), QStringLiteral("Alto"));
        QCOMPARE(nivel->width(), 150);
        auto *cuota = component::findComponent<QWidget>(form, u"CONTACTOSCuota");
        QCOMPARE(cuota->height(), 33);
        // No Width key on Notas, and the memo is expected at 200 wide.
        QCOMPARE(component::findComponent<QWidget>(form, u"CONTACTOSNotas")->width(), 200);

        // The image link sits in the named panel, with its "..." button and a preview of the link.
        auto *foto = component::findComponent<widgets::DataEdit>(form, u"CONTACTOSFoto");
        // The edit's direct parent is a holder, and the holder's parent is the named panel. That
        // holder is the widget that follows the panel's width further down.
        QCOMPARE(foto->parentWidget()->parentWidget(), form->PanelExtra);
        QCOMPARE(foto->placeholderText(), QStringLiteral("Foto"));
        QVERIFY(foto->findChild<QToolButton *>());
        // The edit's tag points to its preview browser and the browser's tag points back to the
        // edit. The QPointer shows later whether this first browser was destroyed.
        QPointer<widgets::WebBrowser> preview = qobject_cast<widgets::WebBrowser *>(component::tagObject(foto));
        QVERIFY(preview);
        QCOMPARE(component::tagObject(preview), foto);

        // Typed values reach the record; the disabled field stays disabled, and hidden.
        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        // Disabled as the Deshabilitado flag of its definition requires, once the record is being
        // inserted.
        QVERIFY(!cuota->isEnabled());
        // Anchored left and right, the image link follows the width of its panel.
        QWidget *fotoLayout = foto->parentWidget();
        const int fotoWidth = fotoLayout->width();
        // The panel is widened by 50. Anchored left and right, the holder widens by exactly 50 and
        // stays at (0, 0).
        form->PanelExtra->resize(form->PanelExtra->width() + 50, form->PanelExtra->height());
        QCOMPARE(fotoLayout->width(), fotoWidth + 50);
        QCOMPARE(fotoLayout->pos(), QPoint(0, 0));
        QVERIFY(!cuota->isVisibleTo(extra));
        auto *aficion = component::findComponent<widgets::DataEdit>(form, u"CONTACTOSAficion");
        QVERIFY(aficion->isEnabled());
        // The "Extra" page is made current before typing, so the edit can take focus and receive
        // the key clicks.
        tabs->setCurrentWidget(page(tabs, QStringLiteral("Extra")));
        aficion->setFocus();
        QTest::keyClicks(aficion, QStringLiteral("Vela"));
        // Item 1 is "Medio", which is the value expected in the saved row.
        nivel->setItemIndex(1);
        socio->click();
        // A 4×4 red PNG, served inside a local HTTP page as a data image. naturalWidth 4 proves
        // that the new browser loaded the linked page.
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer pngBuffer(&png);
        QVERIFY(picture.save(&pngBuffer, "PNG"));
        LocalHttpServer server("<html><body><img src='data:image/png;base64," + png.toBase64() + "'></body></html>");
        QVERIFY(server.address().isValid());
        const QString link = server.address().toString() + QStringLiteral("/foto");
        // Writing the field directly, rather than typing, must update the edit and replace the
        // browser. The old preview's QPointer is then null.
        list->ClientDataSetMaster->FieldByName(QStringLiteral("Foto"))->setAsString(link);
        QCOMPARE(foto->text(), link);
        auto *shown = qobject_cast<widgets::WebBrowser *>(component::tagObject(foto));
        QVERIFY(shown);
        QVERIFY(!preview);
        QCOMPARE(pageValue(shown, QStringLiteral("document.images[0].naturalWidth")).toInt(), 4);
        QVERIFY(accept(form));
        // After OK the list's query holds the saved row, so the values typed on the form are read
        // back from there.
        const dataset::DataSet *row = list->QueryMaster;
        QCOMPARE(row->FieldByName(QStringLiteral("Aficion"))->AsString(), QStringLiteral("Vela"));
        QCOMPARE(row->FieldByName(QStringLiteral("Nivel"))->AsString(), QStringLiteral("Medio"));
        QVERIFY(row->FieldByName(QStringLiteral("Socio"))->AsBoolean());
        QCOMPARE(row->FieldByName(QStringLiteral("Foto"))->AsString(), link);
    }

    // Every change of an image link puts a new browser in the old one's place, on the link: a
    // web page, "blank.html" of the data folder for an empty link. A link that is neither http,
    // https nor a file of this machine (a script, a page made of the link, a relative path) is
    // refused with a message and loads nothing. Typing changes nothing until the link is
    // confirmed with Enter.
    void imageLinkBrowser()
    {
        // One image link on "Extra". The lambda re-reads the edit's tag each time, because every
        // committed link puts a new object in that slot.
        define(QStringLiteral("Foto"), QStringLiteral("Imagen"), QStringLiteral("Foto"), QString(), QStringLiteral("Tab=Extra"));
        auto list = openList();
        QVERIFY(list);
        FormContactosCampos *form = list->record;
        auto *foto = component::findComponent<widgets::DataEdit>(form, u"CONTACTOSFoto");
        QVERIFY(foto);
        QWidget *holder = foto->parentWidget();
        const auto browser = [foto] { return qobject_cast<widgets::WebBrowser *>(component::tagObject(foto)); };
        // blank.html is written into the data module's folder. That is the page shown for an empty
        // link at the end of this test.
        writeFile(m_dm->sPath + QStringLiteral("blank.html"), "<html><body>Sin imagen</body></html>");
        // A real HTML file on this machine. It is used below to show that a local path is treated
        // as a picture, never loaded as a page.
        const QString page = writeFile(m_folder.filePath(QStringLiteral("ficha.html")),
                                       "<html><body>Ficha del socio</body></html>");
        LocalHttpServer server("<html><body>Ficha en la web</body></html>");
        QVERIFY(server.address().isValid());
        const QString web = server.address().toString() + QStringLiteral("/ficha");

        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->TabControl->setCurrentWidget(::page(form->TabControl, QStringLiteral("Extra")));
        QPointer<widgets::WebBrowser> before = browser();
        QVERIFY(before);
        foto->setFocus();
        // Typing alone keeps the same browser. Only Return commits the link, which destroys the
        // old browser.
        QTest::keyClicks(foto, web);
        QCOMPARE(browser(), before.data());
        QTest::keyClick(foto, Qt::Key_Return);
        QVERIFY(!before);
        widgets::WebBrowser *now = browser();
        QVERIFY(now);
        // The replacement sits in the same holder as the old browser and is tagged back to the
        // edit, so the pairing survives each change.
        QCOMPARE(now->parentWidget(), holder);
        QCOMPARE(component::tagObject(now), foto);
        QCOMPARE(pageText(now), QStringLiteral("Ficha en la web"));
        QCOMPARE(now->currentAddress(), web);

        // A path of this machine names a picture, never a page for the browser to load.
        foto->selectAll();
        // The local HTML file is read as a picture and refused with the file name. No browser
        // stays in the holder.
        QTest::keyClicks(foto, page);
        QTest::keyClick(foto, Qt::Key_Return);
        auto *local = qobject_cast<widgets::LocalPicture *>(component::tagObject(foto));
        QVERIFY(local);
        QCOMPARE(local->text(), QStringLiteral("El archivo no es una imagen: ") + page);
        QVERIFY(holder->findChildren<widgets::WebBrowser *>().isEmpty());

        // A script link, an inline page and a relative name (even though "ficha.html" exists in
        // the test folder) all get the refusal text on about:blank.
        for (const QString &link : {QStringLiteral("javascript:document.write('x')"),
                                    QStringLiteral("data:text/html,<p>Ficha falsa</p>"), QStringLiteral("ficha.html")}) {
            foto->selectAll();
            QTest::keyClicks(foto, link);
            QTest::keyClick(foto, Qt::Key_Return);
            QCOMPARE(pageText(browser()), QStringLiteral("Solo se pueden abrir enlaces http o https."));
            QCOMPARE(browser()->currentAddress(), QStringLiteral("about:blank"));
        }

        // Emptied: the data folder's blank page.
        QPointer<widgets::WebBrowser> last = browser();
        // Clearing the field replaces the browser once more and shows blank.html. Exactly one
        // browser remains, so the old one is destroyed, not merely hidden.
        list->ClientDataSetMaster->FieldByName(QStringLiteral("Foto"))->setAsString(QString());
        QVERIFY(!last);
        QCOMPARE(pageText(browser()), QStringLiteral("Sin imagen"));
        QCOMPARE(holder->findChildren<widgets::WebBrowser *>().size(), 1);
        QVERIFY(accept(form));
    }

    // Fields made without any layout key, as the field editor makes them: all on the tab "Campos
    // adicionales", no control or label over another, each label before its control (a long one
    // cut, whole in its tooltip), a picture area in which a picture can be seen, and a page that
    // scrolls to the last field. A definition with Tab, Top and Left keeps its place; one with
    // only Tab goes below the fields before it on that tab.
    void fieldsWithoutKeysLieApart()
    {
        // An empty QString used for every Valores or Propiedades that these definitions leave out.
        const QString none;
        define(QStringLiteral("Aficion"), QStringLiteral("Texto"),
               QStringLiteral("Afición favorita de los fines de semana"), none, none);
        define(QStringLiteral("Cuota"), QStringLiteral("Número"), QStringLiteral("Importe"), QStringLiteral("kelMoney"),
               none);
        define(QStringLiteral("Alta"), QStringLiteral("Fecha"), QStringLiteral("Fecha alta"), none, none);
        define(QStringLiteral("Socio"), QStringLiteral("Sí/No"), QStringLiteral("Cliente VIP"), none, none);
        define(QStringLiteral("Foto"), QStringLiteral("Imagen"), QStringLiteral("Foto"), none, none);
        define(QStringLiteral("Notas"), QStringLiteral("Memo"), QStringLiteral("Notas largas"), none, none);
        define(QStringLiteral("Firma"), QStringLiteral("Firma"), QStringLiteral("Firma"), none, none);
        // A SELECT in Valores makes this Texto field a lookup. Without layout keys, it is placed
        // like the others.
        define(QStringLiteral("PaisNac"), QStringLiteral("Texto"), QStringLiteral("País favorito"),
               QStringLiteral("SELECT ID_PAISES, Nombre FROM PAISES"), none);
        // The template packet in Valores makes this Memo a nested table, with 25 as Concepto's
        // width.
        define(QStringLiteral("Lineas"), QStringLiteral("Memo"), QStringLiteral("Líneas"),
               QString::fromLatin1(kTemplate).arg(25), none);
        // Tab, Top and Left are all given, so Nivel keeps its exact place on "Extra".
        define(QStringLiteral("Nivel"), QStringLiteral("Texto"), QStringLiteral("Nivel"), QStringLiteral("Bajo\r\nAlto"),
               QStringLiteral("Tab=Extra\r\nTop=40\r\nLeft=10"));
        // Only Tab is given, so Talla is stacked below whatever was placed before it on "Extra".
        define(QStringLiteral("Talla"), QStringLiteral("Texto"), QStringLiteral("Talla"), none,
               QStringLiteral("Tab=Extra"));

        auto list = openList();
        QVERIFY(list);
        FormContactosCampos *form = list->record;
        QTabWidget *tabs = form->TabControl;
        // Three tabs: "General", kDefaultTab and "Extra". No page is made for an empty caption.
        QCOMPARE(tabs->count(), 3);
        QVERIFY(!page(tabs, QString()));
        QWidget *fields = area(tabs, kDefaultTab);
        QVERIFY(fields);

        const QStringList names{"Aficion", "Cuota", "Alta", "Socio", "Foto", "Notas", "Firma", "PaisNac", "Lineas"};
        QList<QWidget *> placed;
        // Only direct, non-hidden widgets of the area count, so the controls inside a composite
        // holder are not listed separately.
        for (QObject *child : fields->children())
            if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isHidden())
                placed.append(widget);
        // Each of the nine fields contributes exactly two visible widgets: its label and its
        // control (or the control's holder). For nine fields that makes 18.
        QCOMPARE(placed.size(), 2 * names.size());
        for (const QString &name : names) {
            auto *value = component::findComponent<QWidget>(form, QStringLiteral("CONTACTOS") + name);
            QVERIFY2(value, qPrintable(name));
            // Composite fields such as image, signature and nested table sit inside a holder. The
            // holder is what lies on the area and is expected at x 115.
            QWidget *control = value->parentWidget() == fields ? value : value->parentWidget();
            QCOMPARE(control->parentWidget(), fields);
            QCOMPARE(control->x(), 115);
        }
        // Checks every pair of the 18 placed widgets, 153 pairs in all, for overlapping geometry.
        // The failure message names both widgets.
        for (qsizetype i = 0; i < placed.size(); ++i)
            for (qsizetype j = i + 1; j < placed.size(); ++j)
                QVERIFY2(!placed.at(i)->geometry().intersects(placed.at(j)->geometry()),
                         qPrintable(placed.at(i)->objectName() + QLatin1Char(' ') + placed.at(j)->objectName()));

        const QString longLabel = QStringLiteral("Afición favorita de los fines de semana:");
        QLabel *cut = nullptr;
        // The long label is found by its tooltip, which keeps the full text with its colon.
        for (QLabel *label : fields->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            if (label->toolTip() == longLabel)
                cut = label;
        QVERIFY(cut);
        // The shown text differs from the full text and ends with an ellipsis character. Its right
        // edge stays left of x 115, where controls begin.
        QVERIFY(cut->text() != longLabel && cut->text().endsWith(QChar(0x2026)));
        QVERIFY(cut->geometry().right() < 115);
        QCOMPARE(labels(fields, QStringLiteral("Fecha alta:")).size(), 1);
        // A label short enough to show whole gets no tooltip.
        QCOMPARE(labels(fields, QStringLiteral("Fecha alta:")).first()->toolTip(), QString());

        auto *foto = component::findComponent<QWidget>(form, u"CONTACTOSFoto");
        QWidget *preview = qobject_cast<QWidget *>(component::tagObject(foto));
        QVERIFY(preview);
        // The picture area under the link is at least 150×100. The failure message prints the
        // actual width×height.
        QVERIFY2(preview->height() >= 100 && preview->width() >= 150,
                 qPrintable(QStringLiteral("%1x%2").arg(preview->width()).arg(preview->height())));

        // The keys given keep their meaning; a field without Top follows the one above it.
        QWidget *extra = area(tabs, QStringLiteral("Extra"));
        auto *nivel = component::findComponent<QWidget>(form, u"CONTACTOSNivel");
        auto *talla = component::findComponent<QWidget>(form, u"CONTACTOSTalla");
        QCOMPARE(nivel->parentWidget(), extra);
        // Left=10 puts the label at (10, Top + 5) = (10, 45) and the control at 10 + 115 = 125.
        QCOMPARE(nivel->pos(), QPoint(125, 40));
        QCOMPARE(labels(extra, QStringLiteral("Nivel:")).first()->pos(), QPoint(10, 45));
        QCOMPARE(talla->x(), 115);
        // Without Top, Talla starts below Nivel's bottom edge and takes the default x of 115.
        QVERIFY(talla->y() > nivel->geometry().bottom());

        // More than the tab holds: it scrolls down to the last field.
        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        tabs->setCurrentWidget(page(tabs, kDefaultTab));
        // The generated page is itself a scroll area, and it is this widget's scroll bar that must
        // reach the last field.
        auto *scroll = qobject_cast<QScrollArea *>(page(tabs, kDefaultTab));
        QVERIFY(scroll);
        // Waits for layout after the form is shown: the scroll range becomes positive once the
        // nine fields exceed the page height.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QWidget *last = component::findComponent<QWidget>(form, u"CONTACTOSLineas");
        // Lineas is the last field on the page, so it is out of view until the page is scrolled to
        // the bottom.
        QVERIFY(last->visibleRegion().isEmpty());
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTRY_VERIFY(!last->visibleRegion().isEmpty());
        QVERIFY(accept(form));

        // The next record opens the tab at its top, wherever the last one was left.
        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        tabs->setCurrentWidget(page(tabs, kDefaultTab));
        // A new insert starts this page at scroll position 0, even though it was left at the
        // maximum for the previous record.
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        QTRY_VERIFY(last->visibleRegion().isEmpty());
        QVERIFY(accept(form));
    }

    // A number, a date and a text left empty are saved empty, not 0: in the record, in the cloud
    // entity and back from the cloud; so is a number typed and then cleared.
    void emptyFieldsStayEmpty()
    {
        define(QStringLiteral("Cuota"), QStringLiteral("Número"), QStringLiteral("Cuota"), QStringLiteral("kelMoney"),
               QString());
        define(QStringLiteral("Alta"), QStringLiteral("Fecha"), QStringLiteral("Alta"), QString(), QString());
        define(QStringLiteral("Aficion"), QStringLiteral("Texto"), QStringLiteral("Afición"), QString(), QString());
        define(QStringLiteral("Nivel"), QStringLiteral("Texto"), QStringLiteral("Nivel"), QString(), QString());
        auto list = openList();
        QVERIFY(list);
        FormContactosCampos *form = list->record;
        // With no Valores, Nivel is a plain edit, so typing "Alto" goes straight into the field.
        auto *nivel = component::findComponent<widgets::DataEdit>(form, u"CONTACTOSNivel");
        auto *cuota = component::findComponent<widgets::DataEdit>(form, u"CONTACTOSCuota");
        QVERIFY(nivel && cuota);

        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->TabControl->setCurrentWidget(page(form->TabControl, kDefaultTab));
        nivel->setFocus();
        QTest::keyClicks(nivel, QStringLiteral("Alto"));
        // Cuota gets focus but no input. Alta and Aficion are never touched. All three must be
        // saved as empty.
        cuota->setFocus();
        QVERIFY(accept(form));
        const QString rowKey = list->QueryMaster->FieldByName(QStringLiteral("RowKey"))->AsString();

        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        // Aficion may be null or an empty string. Cuota and Alta must be null. In the cloud
        // entity, Cuota must be absent or empty, and never typed Edm.Double.
        const auto checkEmpty = [&](const char *when) {
            for (const char *name : {"Cuota", "Alta", "Aficion"}) {
                const QString what = QString::fromLatin1(when) + QLatin1Char(' ') + QLatin1String(name);
                const dataset::Field *field = list->QueryMaster->FieldByName(QString::fromLatin1(name));
                QVERIFY2(field->IsNull() || field->AsString().isEmpty(), qPrintable(what + ": " + field->AsString()));
                if (QLatin1String(name) != QLatin1String("Aficion"))
                    QVERIFY2(field->IsNull(), qPrintable(what));
            }
            bool found = false;
            for (const cloud::CloudRow &row : allEntities(account, QStringLiteral("CONTACTOS"), m_dm->sPartitionKey)) {
                if (row.value(QStringLiteral("RowKey")) != rowKey)
                    continue;
                found = true;
                const cloud::CloudColumn *stored = row.column(QStringLiteral("Cuota"));
                QVERIFY2(!stored || (stored->value.isEmpty() && stored->type != QLatin1String("Edm.Double")),
                         qPrintable(QString::fromLatin1(when) + ": " + (stored ? stored->value : QString())));
            }
            // The record must have reached the cloud under its RowKey. Otherwise the
            // empty-property check above would pass without having looked at anything.
            QVERIFY(found);
        };
        checkEmpty("nuevo");
        // A QVERIFY inside the lambda only returns from the lambda, so the test checks for a
        // failure here and stops itself.
        if (QTest::currentTestFailed())
            return;

        // Typed, then cleared again before saving.
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("RowKey"), rowKey));
        list->DataSetEdit1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->TabControl->setCurrentWidget(page(form->TabControl, kDefaultTab));
        cuota->setFocus();
        // With the Spanish locale, "12,5" is read as 12.5, and Tab commits it to the edit buffer.
        QTest::keyClicks(cuota, QStringLiteral("12,5"));
        QTest::keyClick(cuota, Qt::Key_Tab);
        QCOMPARE(list->ClientDataSetMaster->FieldByName(QStringLiteral("Cuota"))->AsFloat(), 12.5);
        cuota->setFocus();
        cuota->selectAll();
        // The value is selected, deleted and Tab is pressed, so the cleared number is committed
        // before OK. checkEmpty then expects null again.
        QTest::keyClick(cuota, Qt::Key_Delete);
        QTest::keyClick(cuota, Qt::Key_Tab);
        QVERIFY(accept(form));
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("RowKey"), rowKey));
        checkEmpty("vaciado");
        if (QTest::currentTestFailed())
            return;

        // Read back from the cloud.
        list.reset();
        exec(QStringLiteral("DELETE FROM CONTACTOS"));
        m_dm->Contactos->Refresh();
        m_dm->QueryEntities(QStringLiteral("CONTACTOS"), m_dm->Contactos);
        list = openList();
        QVERIFY(list);
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("RowKey"), rowKey));
        // Nivel returns as "Alto", proving this is the same record and that filled values survive
        // the round trip.
        QCOMPARE(list->QueryMaster->FieldByName(QStringLiteral("Nivel"))->AsString(), QStringLiteral("Alto"));
        checkEmpty("leído de la nube");
    }

    // A picture chosen with "..." is shown under its link as a picture, by no browser; a link to a
    // file that is not on this machine, or that is no picture, says so; a web link after it goes
    // back to a browser.
    void chosenPictureShown()
    {
        define(QStringLiteral("Foto"), QStringLiteral("Imagen"), QStringLiteral("Foto"), QString(), QString());
        auto list = openList();
        QVERIFY(list);
        FormContactosCampos *form = list->record;
        auto *foto = component::findComponent<widgets::DataEdit>(form, u"CONTACTOSFoto");
        QVERIFY(foto);
        QWidget *holder = foto->parentWidget();
        const auto picture = [foto] { return qobject_cast<widgets::LocalPicture *>(component::tagObject(foto)); };
        // A 120×80 blue PNG whose file name contains a space. That exercises both the plain path
        // and the %-escaped form of the link below.
        QImage drawn(120, 80, QImage::Format_RGB32);
        drawn.fill(Qt::blue);
        const QString chosen = m_folder.filePath(QStringLiteral("mi foto.png"));
        QVERIFY(drawn.save(chosen, "PNG"));
        // Text content under a .png name, so it has a picture's extension but is no picture.
        const QString notPicture = writeFile(m_folder.filePath(QStringLiteral("nota.png")), "no es una imagen");

        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->TabControl->setCurrentWidget(page(form->TabControl, kDefaultTab));
        // The file dialog offers the pictures first; cancelled, it changes nothing.
        QStringList filters;
        // The file dialog is modal, so mouseClick does not return until the dialog closes. The
        // timer fires inside the dialog's event loop, reads its filters, presses Escape and
        // removes itself.
        auto *poll = new QTimer(this);
        connect(poll, &QTimer::timeout, poll, [poll, &filters] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll->deleteLater();
            filters = dialog->nameFilters();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        poll->start(10);
        QTest::mouseClick(foto->findChild<QToolButton *>(), Qt::LeftButton);
        // The first filter offers pictures, including *.png and *.jpg. The second is the catch-all
        // filter. The message lists all filters joined by ";;".
        QVERIFY2(filters.value(0).startsWith(QStringLiteral("Imágenes (")) && filters.value(0).contains(QStringLiteral("*.png"))
                     && filters.value(0).contains(QStringLiteral("*.jpg")),
                 qPrintable(filters.join(QStringLiteral(";;"))));
        QCOMPARE(filters.value(1), QStringLiteral("Todos los archivos (*)"));
        // Cancelling the dialog leaves the link empty.
        QCOMPARE(foto->text(), QString());

        // From here on the fake dialogs answer the next file request with `chosen`, without
        // showing a dialog.
        ScopedFakeDialogs dialogs;
        dialogs->answerFile(chosen);
        QTest::mouseClick(foto->findChild<QToolButton *>(), Qt::LeftButton);
        QCOMPARE(foto->text(), QStringLiteral("file://") + chosen);
        widgets::LocalPicture *shown = picture();
        QVERIFY(shown);
        QCOMPARE(shown->parentWidget(), holder);
        QCOMPARE(component::tagObject(shown), foto);
        QVERIFY(shown->isVisible());
        QVERIFY(holder->findChildren<widgets::WebBrowser *>().isEmpty());
        // A picture can be made out: the area under the link shows it at a readable size.
        QVERIFY2(shown->height() >= 100, qPrintable(QString::number(shown->height())));
        QVERIFY(!shown->pixmap().isNull());
        QVERIFY(shown->pixmap().width() >= 100);
        // Pixel (10, 10) is blue, the colour the file was drawn with, so the shown pixmap is the
        // chosen picture and not a placeholder.
        QCOMPARE(shown->pixmap().toImage().pixelColor(10, 10), QColor(Qt::blue));

        const QString elsewhere = QStringLiteral("/home/otro/equipo/foto.png");
        // Four links that cannot show a picture: a path missing on this machine, a Windows-style
        // path, a non-picture file and a device file. Each leaves a LocalPicture with the message
        // and a null pixmap.
        for (const auto &[link, told] :
             {std::pair{QStringLiteral("file://") + elsewhere,
                        QStringLiteral("La imagen no está en este equipo: ") + elsewhere},
              std::pair{QStringLiteral("file://C:\\Fotos\\socio.jpg"),
                        QStringLiteral("La imagen no está en este equipo: C:\\Fotos\\socio.jpg")},
              std::pair{QStringLiteral("file://") + notPicture,
                        QStringLiteral("El archivo no es una imagen: ") + notPicture},
              std::pair{QStringLiteral("file:///dev/zero"),
                        QStringLiteral("La imagen no está en este equipo: /dev/zero")}}) {
            foto->selectAll();
            QTest::keyClicks(foto, link);
            QTest::keyClick(foto, Qt::Key_Return);
            QVERIFY(picture());
            QCOMPARE(picture()->text(), told);
            QVERIFY(picture()->pixmap().isNull());
        }
        // Written with %-escapes, or as a plain path, the chosen file is found all the same.
        for (const QString &link : {QUrl::fromLocalFile(chosen).toString(QUrl::FullyEncoded), chosen}) {
            foto->selectAll();
            QTest::keyClicks(foto, link);
            QTest::keyClick(foto, Qt::Key_Return);
            QVERIFY2(picture() && !picture()->pixmap().isNull(), qPrintable(link));
            QCOMPARE(picture()->pixmap().toImage().pixelColor(10, 10), QColor(Qt::blue));
        }

        LocalHttpServer server("<html><body>Ficha en la web</body></html>");
        QVERIFY(server.address().isValid());
        foto->selectAll();
        QTest::keyClicks(foto, server.address().toString() + QStringLiteral("/ficha"));
        QTest::keyClick(foto, Qt::Key_Return);
        auto *browser = qobject_cast<widgets::WebBrowser *>(component::tagObject(foto));
        QVERIFY(browser);
        QCOMPARE(pageText(browser), QStringLiteral("Ficha en la web"));
        // After a web link the holder has a browser and no LocalPicture, so each kind of link
        // replaces the other kind.
        QVERIFY(holder->findChildren<widgets::LocalPicture *>().isEmpty());
        QVERIFY(accept(form));
    }

    // A SELECT gives a lookup that shows the country and stores its key; " AS XML" gives a list
    // read from the query's packet each time it opens.
    void lookups()
    {
        define(QStringLiteral("PaisNac"), QStringLiteral("Texto"), QStringLiteral("País"),
               QStringLiteral("SELECT ID_PAISES, Nombre FROM PAISES ORDER BY Nombre"), QStringLiteral("Width=250"));
        define(QStringLiteral("Talla"), QStringLiteral("Texto"), QStringLiteral("Talla"),
               QStringLiteral("SELECT %1 AS XML, '' AS Clave, '' AS Texto FROM (SELECT 1)")
                   .arg(quoted(tallasPacket({"S", "M"}))),
               QStringLiteral("Top=30"));

        auto list = openList();
        QVERIFY(list);
        FormContactosCampos *form = list->record;
        auto *pais = component::findComponent<widgets::LookupComboEdit>(form, u"CONTACTOSPaisNac");
        QVERIFY(pais);
        QCOMPARE(component::componentClassName(pais), QStringLiteral("TwwLookupComboEdit"));
        // The lookup's query is named after the control plus "Q". It is already open with more
        // than one country when the form is built.
        auto *paises = component::findComponent<dataset::Query>(form, u"CONTACTOSPaisNacQ");
        QVERIFY(paises && paises->Active() && paises->RecordCount() > 1);
        QCOMPARE(pais->lookupField(), QStringLiteral("ID_PAISES"));
        QCOMPARE(pais->displayFields(), QStringList{QStringLiteral("Nombre")});

        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        pais->dropDown();
        // Moving the query to its last row and choosing it stores that row's ID_PAISES, not the
        // name shown.
        paises->Last();
        const QString key = paises->FieldByName(QStringLiteral("ID_PAISES"))->AsString();
        const QString name = paises->FieldByName(QStringLiteral("Nombre"))->AsString();
        pais->chooseCurrentRow();
        QCOMPARE(list->ClientDataSetMaster->FieldByName(QStringLiteral("PaisNac"))->AsString(), key);
        // Focus leaves the combo, and the combo then shows the country name for the stored key.
        form->ButtonAceptar->setFocus();
        QCOMPARE(pais->text(), name);

        auto *talla = component::findComponent<widgets::LookupComboEdit>(form, u"CONTACTOSTalla");
        // The XML lookup keeps its query in the control's tag and its list in a companion named
        // "…QCDS". That list stays empty until the first drop-down.
        auto *tallas = component::findComponent<dataset::ClientDataSet>(form, u"CONTACTOSTallaQCDS");
        QVERIFY(talla && tallas);
        QCOMPARE(component::tagObject(talla), component::findComponent(form, u"CONTACTOSTallaQ"));
        QCOMPARE(talla->lookupField(), QStringLiteral("Clave"));
        QVERIFY(!tallas->Active() || tallas->RecordCount() == 0);
        talla->dropDown();
        // Dropping down reads the packet into the list: two rows, S and M. The last one, M, is
        // chosen and stored.
        QCOMPARE(tallas->RecordCount(), 2);
        tallas->Last();
        talla->chooseCurrentRow();
        QCOMPARE(list->ClientDataSetMaster->FieldByName(QStringLiteral("Talla"))->AsString(), QStringLiteral("M"));
        QVERIFY(accept(form));
        QCOMPARE(list->QueryMaster->FieldByName(QStringLiteral("PaisNac"))->AsString(), key);
    }

    // A nested table: its columns take the template's labels and widths (in characters of the
    // grid's font, never narrower than the title), the grid keeps the bare template, and its rows
    // are stored in the record field and come back with the record.
    void nestedTable()
    {
        define(QStringLiteral("Lineas"), QStringLiteral("Memo"), QStringLiteral("Líneas"),
               QString::fromLatin1(kTemplate).arg(25), QStringLiteral("Tab=Cargos\r\nAlign=alClient\r\nShowLabel=1"));

        auto list = openList();
        QVERIFY(list);
        FormContactosCampos *form = list->record;
        auto *grid = component::findComponent<widgets::DataGrid>(form, u"CONTACTOSLineas");
        // The nested rows live in a ClientDataSet named after the control plus "CDS".
        auto *lines = component::findComponent<dataset::ClientDataSet>(form, u"CONTACTOSLineasCDS");
        QVERIFY(grid && lines);
        QCOMPARE(component::componentClassName(grid), QStringLiteral("TwwDataGrid"));
        QCOMPARE(component::componentClassName(grid->parentWidget()), QStringLiteral("TLayout"));
        QCOMPARE(grid->parentWidget()->parentWidget(), area(form->TabControl, QStringLiteral("Cargos")));
        QVERIFY(grid->parentWidget()->findChild<QWidget *>(QStringLiteral("ToolBarNav")));
        // HelpKeyword carries the field name. The hint names the template's fields but no
        // "obrenta" PARAM.
        QCOMPARE(grid->property("HelpKeyword").toString(), QStringLiteral("Lineas"));
        const QString hint = grid->property("Hint").toString();
        QVERIFY(hint.contains(QStringLiteral("Concepto")));
        QVERIFY2(!hint.contains(QStringLiteral("obrenta")), qPrintable(hint));
        QCOMPARE(grid->columnCount(), 3);
        QCOMPARE(grid->column(0)->title(), QStringLiteral("Concepto del cargo"));
        QCOMPARE(grid->column(1)->title(), QStringLiteral("Importe con impuestos"));
        // Titles come from the label PARAMs. Pagado has none and shows its field name.
        QCOMPARE(grid->column(2)->title(), QStringLiteral("Pagado"));
        // 25 characters for the concept; the amount's 3 give way to its title; the packet gives
        // the last no width, which still shows a number of several digits.
        form->TabControl->setCurrentWidget(page(form->TabControl, QStringLiteral("Cargos")));
        const QFontMetrics cells(grid->font());
        // Concepto's 25 characters are measured in the grid's font, with a tolerance of 22 to 30
        // 'n' widths.
        QVERIFY(grid->columnWidth(0) >= cells.horizontalAdvance(QString(22, u'n')));
        QVERIFY(grid->columnWidth(0) <= cells.horizontalAdvance(QString(30, u'n')));
        // Pagado has no width in the packet, yet the column still fits a number such as
        // 12.345.678,90.
        QVERIFY(grid->columnWidth(2) >= cells.horizontalAdvance(QStringLiteral("12.345.678,90")));
        // Titles are measured in a bold header font. Every column, Importe's 3-character width
        // included, must be at least as wide as its title.
        QFont titleFont = grid->horizontalHeader()->font();
        titleFont.setBold(true);
        for (int at = 0; at < grid->columnCount(); ++at)
            QVERIFY2(grid->columnWidth(at) >= QFontMetrics(titleFont).horizontalAdvance(grid->column(at)->title()),
                     qPrintable(grid->column(at)->title()));

        list->DataSetInsert1->Execute();
        // Inserting a record opens the nested dataset empty, ready for rows.
        QVERIFY(lines->Active());
        QCOMPARE(lines->RecordCount(), 0);
        // Two rows, each with Importe 7.5, are appended directly to the nested dataset before OK.
        for (const QString &concepto : {QStringLiteral("Cuota"), QStringLiteral("Alta")}) {
            lines->Append();
            lines->FieldByName(QStringLiteral("Concepto"))->setAsString(concepto);
            lines->FieldByName(QStringLiteral("Importe"))->setAsFloat(7.5);
            lines->Post();
        }
        QVERIFY(accept(form));
        const QString rowKey = list->QueryMaster->FieldByName(QStringLiteral("RowKey"))->AsString();
        const QString stored = list->QueryMaster->FieldByName(QStringLiteral("Lineas"))->AsString();
        // The record field holds the rows as text containing "Cuota". The template's "obrenta"
        // PARAMs are not written with them.
        QVERIFY2(stored.contains(QStringLiteral("Cuota")) && !stored.contains(QStringLiteral("obrenta")),
                 qPrintable(stored));

        // The nested set is emptied by hand. Reopening the record for edit must reload both rows
        // from the record field, and the first row is "Cuota".
        lines->EmptyDataSet();
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("RowKey"), rowKey));
        list->DataSetEdit1->Execute();
        QCOMPARE(lines->RecordCount(), 2);
        lines->First();
        QCOMPARE(lines->FieldByName(QStringLiteral("Concepto"))->AsString(), QStringLiteral("Cuota"));
        QVERIFY(accept(form));
    }

    // A signature drawn on the pad goes into the record as a PNG when the mouse leaves the pad,
    // travels to the cloud as a binary property and shows as a picture once pulled back;
    // "Eliminar" clears it and shows the pad again; bytes that are no picture show the pad.
    void signature()
    {
        define(QStringLiteral("Firma"), QStringLiteral("Firma"), QStringLiteral("Firme aquí"), QString(),
               QStringLiteral("Tab=Firma\r\nColor=255\r\n\"Pen=3,5\""));
        auto list = openList();
        QVERIFY(list);
        FormContactosCampos *form = list->record;
        auto *capture = component::findComponent<widgets::SignaturePad>(form, u"CONTACTOSFirma");
        // A companion label named after the field plus "Img" shows the stored signature. Its tag
        // points to the pad.
        auto *image = component::findComponent<QLabel>(form, u"CONTACTOSFirmaImg");
        QVERIFY(capture && image);
        QCOMPARE(component::componentClassName(capture), QStringLiteral("TTMSFNCSignatureCapture"));
        QCOMPARE(capture->caption(), QStringLiteral("Firme aquí"));
        // 0x000000FF is red in the stored order, drawn opaque.
        QCOMPARE(capture->penColor(), QColor(255, 0, 0));
        QCOMPARE(capture->penWidth(), 3.5);
        QCOMPARE(component::tagObject(image), capture);
        QPushButton *clear = capture->parentWidget()->findChild<QPushButton *>();
        QVERIFY(clear);
        QCOMPARE(clear->text(), QStringLiteral("Eliminar"));
        // The "Eliminar" button is placed at x 320, inside the pad's parent.
        QCOMPARE(clear->x(), 320);

        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->TabControl->setCurrentWidget(page(form->TabControl, QStringLiteral("Firma")));
        QVERIFY(capture->isVisible());
        dataset::Field *field = list->ClientDataSetMaster->FieldByName(QStringLiteral("Firma"));
        // Leaving the pad is what stores the signature. Leaving a pad with nothing drawn must keep
        // the field null.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(capture, &leave);
        QVERIFY2(field->IsNull(), "leaving an empty pad stores nothing");

        // One stroke through four points, drawn with the left button held between press and
        // release.
        QTest::mousePress(capture, Qt::LeftButton, {}, QPoint(20, 50));
        for (const QPoint at : {QPoint(60, 20), QPoint(120, 80), QPoint(180, 30), QPoint(260, 60)})
            QTest::mouseMove(capture, at);
        QTest::mouseRelease(capture, Qt::LeftButton, {}, QPoint(260, 60));
        QVERIFY(!capture->isEmpty());
        QApplication::sendEvent(capture, &leave);
        QVERIFY(!field->IsNull());
        QImage drawn;
        QVERIFY(drawn.loadFromData(field->AsBytes(), "PNG"));
        // The stored PNG is 300×100. More than 100 opaque pixels with red above 200 show that the
        // stroke kept the pen colour.
        QCOMPARE(drawn.size(), QSize(300, 100));
        int red = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                red += QColor(drawn.pixel(x, y)).red() > 200 && qAlpha(drawn.pixel(x, y)) > 200 ? 1 : 0;
        QVERIFY2(red > 100, qPrintable(QString::number(red)));
        // Once a signature is stored, the picture label shows and the pad hides.
        QVERIFY(image->isVisible());
        QVERIFY(!capture->isVisible());
        QVERIFY(accept(form));

        // Saved as a binary property, and shown again when pulled back from the cloud.
        const QString rowKey = list->QueryMaster->FieldByName(QStringLiteral("RowKey"))->AsString();
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        bool binary = false;
        // For the entity with this RowKey, the Firma property's type is recorded. Only Edm.Binary
        // passes.
        for (const cloud::CloudRow &row : allEntities(account, QStringLiteral("CONTACTOS"), m_dm->sPartitionKey))
            if (const cloud::CloudColumn *firma = row.column(QStringLiteral("Firma"));
                firma && row.value(QStringLiteral("RowKey")) == rowKey)
                binary = firma->type == QLatin1String("Edm.Binary");
        QVERIFY(binary);
        // Same reload as in emptyFieldsStayEmpty: the list is destroyed, local rows are dropped
        // and CONTACTOS is pulled from the cloud.
        list.reset();
        exec(QStringLiteral("DELETE FROM CONTACTOS"));
        m_dm->Contactos->Refresh();
        m_dm->QueryEntities(QStringLiteral("CONTACTOS"), m_dm->Contactos);
        list = openList();
        QVERIFY(list);
        form = list->record;
        // The old form died with the old list, so every control is looked up again on the new one.
        capture = component::findComponent<widgets::SignaturePad>(form, u"CONTACTOSFirma");
        image = component::findComponent<QLabel>(form, u"CONTACTOSFirmaImg");
        clear = capture->parentWidget()->findChild<QPushButton *>();
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("RowKey"), rowKey));
        list->DataSetEdit1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->TabControl->setCurrentWidget(page(form->TabControl, QStringLiteral("Firma")));
        QVERIFY(image->isVisible());
        QVERIFY(!capture->isVisible());
        QCOMPARE(image->pixmap().size(), QSize(300, 100));

        // Clicking "Eliminar" clears the field, shows an empty pad and hides the picture.
        clear->click();
        field = list->ClientDataSetMaster->FieldByName(QStringLiteral("Firma"));
        QVERIFY(field->IsNull());
        QVERIFY(capture->isVisible());
        QVERIFY(capture->isEmpty());
        QVERIFY(!image->isVisible());
        // Bytes that do not decode as a picture leave the pad shown and the picture hidden.
        field->setAsBytes(QByteArrayLiteral("no es una imagen"));
        QVERIFY(capture->isVisible());
        QVERIFY(!image->isVisible());
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("ButtonAceptar")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !form->isVisible(); }, 2000));
    }

    // The read-only view (edit mode 3) disables every control that can change the record, the
    // parts of composite fields included, and leaves OK usable; update mode enables them again
    // except a field marked Deshabilitado.
    void readOnlyViewReachesEveryControl()
    {
        define(QStringLiteral("Aficion"), QStringLiteral("Texto"), QStringLiteral("Afición"), QString(),
               QStringLiteral("Tab=Todo"));
        define(QStringLiteral("Nivel"), QStringLiteral("Texto"), QStringLiteral("Nivel"),
               QStringLiteral("Bajo\r\nAlto"), QStringLiteral("Tab=Todo\r\nTop=30"));
        define(QStringLiteral("PaisNac"), QStringLiteral("Texto"), QStringLiteral("País"),
               QStringLiteral("SELECT ID_PAISES, Nombre FROM PAISES"), QStringLiteral("Tab=Todo\r\nTop=60"));
        define(QStringLiteral("Cuota"), QStringLiteral("Número"), QStringLiteral("Cuota"), QStringLiteral("kelMoney"),
               QStringLiteral("Tab=Todo\r\nTop=90"));
        define(QStringLiteral("Alta"), QStringLiteral("Fecha"), QStringLiteral("Alta"), QString(),
               QStringLiteral("Tab=Todo\r\nTop=120"));
        define(QStringLiteral("Socio"), QStringLiteral("Sí/No"), QStringLiteral("Socio"), QString(),
               QStringLiteral("Tab=Todo\r\nTop=150"));
        define(QStringLiteral("Talla"), QStringLiteral("Enlace"), QStringLiteral("Enlace"), QString(),
               QStringLiteral("Tab=Todo\r\nTop=180"), true);
        define(QStringLiteral("Notas"), QStringLiteral("Memo"), QStringLiteral("Notas"), QString(),
               QStringLiteral("Tab=Todo\r\nTop=210"));
        define(QStringLiteral("Foto"), QStringLiteral("Imagen"), QStringLiteral("Foto"), QString(),
               QStringLiteral("Tab=Imagen"));
        define(QStringLiteral("Lineas"), QStringLiteral("Memo"), QStringLiteral("Líneas"),
               QString::fromLatin1(kTemplate).arg(25), QStringLiteral("Tab=Cargos\r\nAlign=alClient"));
        define(QStringLiteral("Firma"), QStringLiteral("Firma"), QStringLiteral("Firma"), QString(),
               QStringLiteral("Tab=Firma"));
        auto list = openList();
        QVERIFY(list);
        FormContactosCampos *form = list->record;

        // The controls through which a record changes; tabs may still be switched.
        auto editors = [form] {
            QList<QWidget *> found;
            for (QWidget *widget : form->findChildren<QWidget *>()) {
                if (widget->window() != form || qobject_cast<QTabBar *>(widget->parentWidget()))
                    continue;
                if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget)
                    || qobject_cast<QAbstractSpinBox *>(widget) || qobject_cast<QComboBox *>(widget)
                    || qobject_cast<QPlainTextEdit *>(widget) || qobject_cast<QTextEdit *>(widget)
                    || qobject_cast<QAbstractItemView *>(widget) || qobject_cast<widgets::SignaturePad *>(widget))
                    found.append(widget);
            }
            return found;
        };
        const QList<QWidget *> controls = editors();
        // The eleven definitions and the designed OK button must give at least 15 such widgets,
        // parts of composite fields included.
        QVERIFY(controls.size() >= 15);

        // The modes run read-only, then update, then read-only again. The last pass checks that
        // going back from update mode disables everything once more.
        for (const int mode : {3, 2, 3}) {
            component::setTag(form, mode);
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form));
            for (QWidget *control : controls) {
                const QString what = component::componentClassName(control) + QLatin1Char(' ') + control->objectName()
                                     + QLatin1Char(' ') + QString::fromLatin1(control->metaObject()->className());
                // OK stays enabled in every mode, so a read-only view can still be closed.
                if (control == form->ButtonAceptar)
                    QVERIFY2(control->isEnabled(), qPrintable(what));
                else if (mode == 3 || control->objectName() == QLatin1String("CONTACTOSTalla"))
                    QVERIFY2(!control->isEnabled(), qPrintable(what));
                else
                    QVERIFY2(control->isEnabled(), qPrintable(what));
            }
            form->hide();
        }
    }

    // TabOrder n (not 0) puts a generated control at place n of its page's Tab sequence; Enter
    // moves along the same sequence.
    void tabOrder()
    {
        define(QStringLiteral("Aficion"), QStringLiteral("Texto"), QStringLiteral("A"), QString(),
               QStringLiteral("Tab=Orden\r\nTabOrder=2"));
        define(QStringLiteral("Nivel"), QStringLiteral("Texto"), QStringLiteral("B"), QString(),
               QStringLiteral("Tab=Orden\r\nTop=30"));
        define(QStringLiteral("Talla"), QStringLiteral("Texto"), QStringLiteral("C"), QString(),
               QStringLiteral("Tab=Orden\r\nTop=60\r\nTabOrder=1"));
        auto list = openList();
        QVERIFY(list);
        FormContactosCampos *form = list->record;
        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->TabControl->setCurrentWidget(page(form->TabControl, QStringLiteral("Orden")));
        auto *a = component::findComponent<QWidget>(form, u"CONTACTOSAficion");
        auto *b = component::findComponent<QWidget>(form, u"CONTACTOSNivel");
        auto *c = component::findComponent<QWidget>(form, u"CONTACTOSTalla");
        // Created A, B, C; A goes to place 2 (B, C, A), C to place 1 (B, C, A).
        b->setFocus();
        QTRY_VERIFY(b->hasFocus());
        QTest::keyClick(b, Qt::Key_Tab);
        QTRY_VERIFY(c->hasFocus());
        // Return from C moves focus to A, following the same sequence as Tab.
        QTest::keyClick(c, Qt::Key_Return);
        QTRY_VERIFY(a->hasFocus());
        QTest::mouseClick(form->ButtonAceptar, Qt::LeftButton);
        QTRY_VERIFY(!form->isVisible());
    }

    // The definitions as columns of a grid of the record form, by kind, with Width and Index.
    void addFieldsToGrid()
    {
        define(QStringLiteral("Nivel"), QStringLiteral("Texto"), QStringLiteral("Nivel"),
               QStringLiteral("Bajo\r\nMedio\r\nAlto"), QString());
        define(QStringLiteral("PaisNac"), QStringLiteral("Texto"), QStringLiteral("País de nacimiento"),
               QStringLiteral("SELECT ID_PAISES, Nombre FROM PAISES"), QString());
        define(QStringLiteral("Cuota"), QStringLiteral("Número"), QStringLiteral("Cuota"), QStringLiteral("kelMoney"),
               QStringLiteral("Width=77"));
        define(QStringLiteral("Alta"), QStringLiteral("Fecha"), QStringLiteral("Alta"), QString(), QString());
        define(QStringLiteral("Notas"), QStringLiteral("Memo"), QStringLiteral("Notas"), QString(), QString());
        // Here only CR LF separates the keys: a lone LF leaves Index unread.
        define(QStringLiteral("Aficion"), QStringLiteral("Texto"), QStringLiteral("Afición"), QString(),
               QStringLiteral("Width=60\nIndex=0"));
        define(QStringLiteral("Socio"), QStringLiteral("Sí/No"), QStringLiteral("Socio"), QString(),
               QStringLiteral("Index=0"));

        // A standalone record form, without a list, named by its tag the same way the list names
        // its own record form.
        FormContactosCampos form(nullptr);
        component::setTagString(&form, QStringLiteral("FormContactosCampos"));
        auto *grid = new widgets::DataGrid(&form);
        grid->setObjectName(QStringLiteral("GridExtra"));
        // The grid is registered as a component of the form before AddFieldsToGrid shapes it.
        component::addComponent(&form, grid);
        grid->addColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"));
        form.AddFieldsToGrid(grid, QStringLiteral("CONTACTOS"));

        using widgets::ColumnControl;
        QStringList fields;
        for (const widgets::DataGridColumn *column : grid->columns())
            fields.append(column->fieldName());
        // Socio is first because of its Index=0. The other columns follow Nombre in definition
        // order. Aficion, whose Index was not read, comes last.
        QCOMPARE(fields, (QStringList{"Socio", "Nombre", "Nivel", "PaisNac", "Cuota", "Alta", "Notas", "Aficion"}));
        auto column = [grid](const char *field) { return grid->findColumn(QString::fromLatin1(field)); };
        QCOMPARE(column("Socio")->objectName(), QStringLiteral("CONTACTOSSocio"));
        QCOMPARE(column("Socio")->controlType(), ColumnControl::CheckBox);
        QCOMPARE(column("Nivel")->controlType(), ColumnControl::Combo);
        QCOMPARE(column("Nivel")->pickList(), (QStringList{"Bajo", "Medio", "Alto"}));
        QCOMPARE(column("PaisNac")->title(), QStringLiteral("País de nacimiento"));
        QCOMPARE(column("PaisNac")->controlType(), ColumnControl::LookupCombo);
        QCOMPARE(column("PaisNac")->lookupKeyField(), QStringLiteral("ID_PAISES"));
        QCOMPARE(column("PaisNac")->lookupDisplayField(), QStringLiteral("Nombre"));
        // The lookup column keeps its query in the column's tag. That query is the same "…Q"
        // component a record form control would use.
        QObject *query = component::tagObject(column("PaisNac"));
        QVERIFY(query);
        QCOMPARE(query, component::findComponent(&form, u"CONTACTOSPaisNacQ"));
        QCOMPARE(column("Cuota")->displayFormat(), QStringLiteral("kelMoney"));
        QCOMPARE(column("Cuota")->width(), 77);
        QCOMPARE(column("Alta")->controlType(), ColumnControl::DateTime);
        QCOMPARE(column("Notas")->controlType(), ColumnControl::Memo);
        QCOMPARE(column("Aficion")->controlType(), ColumnControl::Text);
        QVERIFY(!component::findComponent(&form, u"CONTACTOSNivelQ"));
    }

    // An XML lookup column of such a grid: entering its column reads the query's packet into the
    // list, so the cell shows the row's text; its cell editor is a lookup combo that reads the
    // packet again before its list drops down, and the row chosen there goes into the field.
    void xmlLookupColumnOfGrid()
    {
        // The packet lives in its own table, so it can be changed after the column has been
        // entered.
        exec(QStringLiteral("CREATE TABLE IF NOT EXISTS TALLAS_XML (Paquete TEXT)"));
        exec(QStringLiteral("DELETE FROM TALLAS_XML"));
        exec(QStringLiteral("INSERT INTO TALLAS_XML VALUES (%1)").arg(quoted(tallasPacket({"S", "M"}))));
        // Width=90 must become the width of the drop-down list's column.
        define(QStringLiteral("Talla"), QStringLiteral("Texto"), QStringLiteral("Talla"),
               QStringLiteral("SELECT Paquete AS XML, '' AS Clave, '' AS Texto FROM TALLAS_XML"),
               QStringLiteral("Width=90"));

        FormContactosCampos form(nullptr);
        component::setTagString(&form, QStringLiteral("FormContactosCampos"));
        dataset::ClientDataSet rows;
        rows.addFieldDefinition(QStringLiteral("Nombre"), dataset::FieldKind::String, 40);
        rows.addFieldDefinition(QStringLiteral("Talla"), dataset::FieldKind::String, 10);
        rows.CreateDataSet();
        // Rows are appended as M then S. After First(), the current row is "Socio M", whose cell
        // must show "Talla M".
        for (const char *talla : {"M", "S"}) {
            rows.Append();
            rows.FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("Socio ") + QLatin1String(talla));
            rows.FieldByName(QStringLiteral("Talla"))->setAsString(QLatin1String(talla));
            rows.Post();
        }
        dataset::DataSource source;
        source.setDataSet(&rows);
        // The grid sits on the designed "General" page and is registered as a component of the
        // form.
        auto *grid = new widgets::DataGrid(form.TabControl->widget(0));
        grid->setObjectName(QStringLiteral("GridTallas"));
        component::addComponent(&form, grid);
        grid->setGeometry(0, 0, 500, 200);
        grid->setEditable(true);
        grid->addColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"));
        grid->setDataSource(&source);
        form.AddFieldsToGrid(grid, QStringLiteral("CONTACTOS"));
        rows.First();

        auto *column = grid->findColumn(QStringLiteral("Talla"));
        auto *query = component::findComponent<dataset::Query>(&form, u"CONTACTOSTallaQ");
        auto *tallas = component::findComponent<dataset::ClientDataSet>(&form, u"CONTACTOSTallaQCDS");
        QVERIFY(column && query && tallas);
        QCOMPARE(component::tagObject(column), query);
        // The list is empty until the column is entered.
        QVERIFY(!tallas->Active() || tallas->RecordCount() == 0);

        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const int at = grid->columnIndex(column);
        const QModelIndex cell = grid->gridModel()->index(0, at);
        // Entering the column reads the packet into the list, so the cell's stored "M" shows as
        // "Talla M".
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QCOMPARE(grid->selectedColumn(), column);
        QCOMPARE(tallas->RecordCount(), 2);
        QCOMPARE(cell.data().toString(), QStringLiteral("Talla M"));

        // The packet grows after the column was entered; the drop-down shows it as it is now.
        exec(QStringLiteral("UPDATE TALLAS_XML SET Paquete = %1").arg(quoted(tallasPacket({"S", "M", "XL"}))));
        // F2 is the form's own shortcut; a double click opens the cell's editor.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        auto *editor = grid->findChild<widgets::LookupComboEdit *>();
        QVERIFY(editor);
        QCOMPARE(component::componentClassName(editor), QStringLiteral("TwwLookupComboEdit"));
        QCOMPARE(component::tagObject(editor), query);
        QCOMPARE(editor->text(), QStringLiteral("Talla M"));
        // F4 drops the list down. The packet is read again first, so XL appears.
        QTest::keyClick(editor, Qt::Key_F4);
        QVERIFY(editor->isDroppedDown());
        widgets::DataGrid *list = editor->listGrid();
        QStringList shown;
        for (int row = 0; row < list->gridModel()->rowCount(); ++row)
            shown << list->gridModel()->index(row, 0).data().toString();
        QCOMPARE(shown, (QStringList{"Talla S", "Talla M", "Talla XL"}));
        QCOMPARE(list->columnWidth(0), 90);

        // Clicks row 2, "Talla XL", which closes the list and fills the editor.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->gridModel()->index(2, 0)).center());
        QVERIFY(!editor->isDroppedDown());
        QCOMPARE(editor->text(), QStringLiteral("Talla XL"));
        QTest::keyClick(editor, Qt::Key_Return);
        // Return may leave the dataset being edited, so it is posted before the field is read.
        if (rows.State() != dataset::DataSet::DataSetState::Browse)
            rows.Post();
        rows.First();
        QCOMPARE(rows.FieldByName(QStringLiteral("Talla"))->AsString(), QStringLiteral("XL"));
        QCOMPARE(cell.data().toString(), QStringLiteral("Talla XL"));
    }

    // A lookup's SELECT runs as SQL a user wrote. One that never ends is stopped at the time
    // limit, one that gives rows without end is cut, one that writes is refused: the form opens
    // without those lists and says so once for each, naming the field, also when a grid shapes
    // the same fields later. The plain lookup and the other fields work as ever.
    void lookupSqlUnderTheGuard()
    {
        // The guard restores the saved limits when the test returns, whether it passes or fails.
        const dataset::UserSqlLimits saved = m_dm->userSqlLimits();
        auto restore = qScopeGuard([&] { m_dm->setUserSqlLimits(saved); });
        dataset::UserSqlLimits limits = saved;
        // A 2-second limit keeps the endless query short. The expected message names the same 2
        // seconds.
        limits.timeLimit = std::chrono::seconds(2);
        m_dm->setUserSqlLimits(limits);
        // A recursive count with no end. With "WHERE x < 0" it yields no row and never stops.
        // Without a filter it yields rows without end.
        const QString endless = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) ");
        define(QStringLiteral("Nivel"), QStringLiteral("Texto"), QStringLiteral("Nivel"),
               endless + QStringLiteral("SELECT x, x FROM c WHERE x < 0"), QStringLiteral("Top=0"));
        define(QStringLiteral("Talla"), QStringLiteral("Texto"), QStringLiteral("Talla"),
               endless + QStringLiteral("SELECT x, x FROM c"), QStringLiteral("Top=30"));
        // A write statement with an empty Etiqueta. The message still names the field by its
        // Campo, «Notas».
        define(QStringLiteral("Notas"), QStringLiteral("Texto"), QString(),
               QStringLiteral("DELETE FROM PAISES WHERE ID_PAISES IN (SELECT ID_PAISES FROM PAISES)"),
               QStringLiteral("Top=60"));
        define(QStringLiteral("PaisNac"), QStringLiteral("Texto"), QStringLiteral("País"),
               QStringLiteral("SELECT ID_PAISES, Nombre FROM PAISES ORDER BY Nombre"), QStringLiteral("Top=90"));
        define(QStringLiteral("Aficion"), QStringLiteral("Texto"), QStringLiteral("Afición"), QString(),
               QStringLiteral("Top=120"));
        // The country count is taken beforehand, to show that the refused DELETE changed nothing.
        const int paises = localRowCount(*m_dm, QStringLiteral("PAISES"));

        ScopedFakeDialogs dialogs;
        auto list = openList();
        QVERIFY(list);
        const QStringList told{
            QStringLiteral("No se ha cargado la lista del campo «Nivel». La consulta se ha detenido al superar el "
                           "tiempo máximo de 2 segundos."),
            QStringLiteral("No se ha cargado la lista del campo «Talla». La consulta devuelve más de 100.000 filas."),
            QStringLiteral("No se ha cargado la lista del campo «Notas». Las consultas sólo pueden leer datos."),
        };
        // One message per failed list, in definition order: time limit, row limit, then write
        // refused.
        QCOMPARE(dialogs->texts(), told);
        QCOMPARE(localRowCount(*m_dm, QStringLiteral("PAISES")), paises);

        FormContactosCampos *form = list->record;
        // The three failed fields still get their combos, but their queries are left closed.
        for (const char16_t *name : {u"CONTACTOSNivel", u"CONTACTOSTalla", u"CONTACTOSNotas"}) {
            auto *combo = component::findComponent<widgets::LookupComboEdit>(form, name);
            QVERIFY(combo);
            QVERIFY(!component::findComponent<dataset::Query>(form, QString::fromUtf16(name) + u'Q')->Active());
        }
        auto *pais = component::findComponent<widgets::LookupComboEdit>(form, u"CONTACTOSPaisNac");
        auto *aficion = component::findComponent<widgets::DataEdit>(form, u"CONTACTOSAficion");
        QVERIFY(pais && aficion);
        QCOMPARE(component::findComponent<dataset::Query>(form, u"CONTACTOSPaisNacQ")->RecordCount(), paises);

        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        aficion->setFocus();
        QTest::keyClicks(aficion, QStringLiteral("Vela"));
        pais->setFocus();
        QTest::keyClick(pais, Qt::Key_F4);
        QVERIFY(pais->isDroppedDown());
        widgets::DataGrid *countries = pais->listGrid();
        // Clicks row 1, the second country, and then checks that a key was stored.
        QTest::mouseClick(countries->viewport(), Qt::LeftButton, {},
                          countries->visualRect(countries->gridModel()->index(1, 0)).center());
        const QString chosen = list->ClientDataSetMaster->FieldByName(QStringLiteral("PaisNac"))->AsString();
        QVERIFY(!chosen.isEmpty());
        QVERIFY(accept(form));
        QCOMPARE(list->QueryMaster->FieldByName(QStringLiteral("Aficion"))->AsString(), QStringLiteral("Vela"));
        QCOMPARE(list->QueryMaster->FieldByName(QStringLiteral("PaisNac"))->AsString(), chosen);

        // A grid of the same form shapes those fields as plain text columns, without running
        // their SELECT again or saying anything more.
        auto *grid = new widgets::DataGrid(form->TabControl->widget(0));
        component::addComponent(form, grid);
        form->AddFieldsToGrid(grid, QStringLiteral("CONTACTOS"));
        // AddFieldsToGrid on this form adds no messages. The failed lookups become plain text
        // columns, and the working one stays a lookup combo.
        QCOMPARE(dialogs->texts(), told);
        QCOMPARE(grid->findColumn(QStringLiteral("Nivel"))->controlType(), widgets::ColumnControl::Text);
        QCOMPARE(grid->findColumn(QStringLiteral("PaisNac"))->controlType(), widgets::ColumnControl::LookupCombo);
    }

    // A "Fecha" field clicked on its day digits, then on its year: what is typed there replaces
    // that part of the date and reaches the record when Tab leaves the edit; the time of day
    // stays.
    void clickedDateField()
    {
        define(QStringLiteral("Alta"), QStringLiteral("Fecha"), QStringLiteral("Alta"), QString(), QString());
        auto list = openList();
        QVERIFY(list);
        FormContactosCampos *form = list->record;
        auto *alta = component::findComponent<widgets::CalendarEdit>(form, u"CONTACTOSAlta");
        QVERIFY(alta);
        list->DataSetInsert1->Execute();
        QVERIFY(QTest::qWaitForWindowActive(form));
        dataset::Field *field = list->ClientDataSetMaster->FieldByName(QStringLiteral("Alta"));
        // Sets 2 March 2024 at 10:30 directly in the field, so the edit shows a known date before
        // the clicks.
        field->setAsDateTime(tarvelo::util::wallClock(QDate(2024, 3, 2), QTime(10, 30)));
        form->TabControl->setCurrentWidget(page(form->TabControl, kDefaultTab));

        // Caret position 1 lands in the day digits, which become selected as "02". Typing "14"
        // replaces them.
        QVERIFY(test::clickAtCaret(alta, 1));
        QCOMPARE(alta->selectedText(), QStringLiteral("02"));
        QTest::keyClicks(alta, QStringLiteral("14"));
        QTest::keyClick(alta, Qt::Key_Tab);
        QVERIFY(!alta->hasFocus());
        // Tab commits the change: the day becomes 14 and 10:30 is kept.
        QCOMPARE(field->AsDateTime(), tarvelo::util::wallClock(QDate(2024, 3, 14), QTime(10, 30)));

        // Caret position 8 lands in the year, selected as "2024". Typing "1990" replaces only the
        // year.
        QVERIFY(test::clickAtCaret(alta, 8));
        QCOMPARE(alta->selectedText(), QStringLiteral("2024"));
        QTest::keyClicks(alta, QStringLiteral("1990"));
        QTest::keyClick(alta, Qt::Key_Tab);
        QCOMPARE(field->AsDateTime(), tarvelo::util::wallClock(QDate(1990, 3, 14), QTime(10, 30)));
        QVERIFY(accept(form));
        QCOMPARE(list->QueryMaster->FieldByName(QStringLiteral("Alta"))->AsDateTime(),
                 tarvelo::util::wallClock(QDate(1990, 3, 14), QTime(10, 30)));
    }

    void badDefinition_data()
    {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("valores");
        // Aficion is defined twice: once before this row, and again here.
        QTest::newRow("name taken") << "Aficion" << "Texto" << "";
        // A SELECT on a table that does not exist.
        QTest::newRow("lookup rejected") << "PaisNac" << "Texto" << "SELECT Nada FROM NOEXISTE";
        // A packet that stops partway through its root element.
        QTest::newRow("bad packet") << "Lineas" << "Memo" << "<?xml version=\"1.0\"?><DATAPACKET";
        // The template with "ancho" as Concepto's width.
        QTest::newRow("width not a number") << "Lineas" << "Memo" << QString::fromLatin1(kTemplate).arg("ancho");
    }

    // A definition that cannot be built raises its error, and the definitions after it are not built.
    void badDefinition()
    {
        QFETCH(QString, campo);
        QFETCH(QString, tipo);
        QFETCH(QString, valores);
        // A good definition before the bad one and another after it. The test checks that the
        // first is built and the last is not.
        define(QStringLiteral("Aficion"), QStringLiteral("Texto"), QStringLiteral("Afición"), QString(), QString());
        define(campo, tipo, campo, valores, QString());
        define(QStringLiteral("Notas"), QStringLiteral("Memo"), QStringLiteral("Notas"), QString(), QString());

        FormContactosCampos form(nullptr);
        dataset::DataSource master;
        // The builder is called directly on a bare data source and must throw for every row.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 tarvelo::forms::CreateRelatedComponents(&form, QStringLiteral("CONTACTOS"), &master));
        QVERIFY(component::findComponent(&form, u"CONTACTOSAficion"));
        QVERIFY(!component::findComponent(&form, u"CONTACTOSNotas"));
    }

    // No tab control, or no definition for the table: nothing is made.
    void nothingToBuild()
    {
        define(QStringLiteral("Aficion"), QStringLiteral("Texto"), QStringLiteral("Afición"), QString(), QString());
        // A plain TKelDBForm has no tab control. Building for CONTACTOS, which has one definition,
        // must add no component.
        TKelDBForm bare(nullptr);
        const int before = component::componentCount(&bare);
        dataset::DataSource master;
        tarvelo::forms::CreateRelatedComponents(&bare, QStringLiteral("CONTACTOS"), &master);
        QCOMPARE(component::componentCount(&bare), before);

        FormContactosCampos form(nullptr);
        const int designed = component::componentCount(&form);
        // EVENTOS has no definitions, so the form keeps its designed components and its single
        // "General" tab.
        tarvelo::forms::CreateRelatedComponents(&form, QStringLiteral("EVENTOS"), &master);
        QCOMPARE(component::componentCount(&form), designed);
        QCOMPARE(form.TabControl->count(), 1);
    }
};

// The moc output is included because the Q_OBJECT classes are declared in this source file.
QTEST_MAIN(TestGeneratedFields)
#include "tst_generatedfields.moc"
