// A real window put together from the widget kit and dressed by the per-form set-up step: a
// contacts list with its header, tool bar, search box and a grid of 1,000 rows with a footer,
// beside a record panel with each kind of data-aware control. The window is drawn into
// <build>/tests/screenshots/contactos.png for people to look at.

#include "support/CloudTestEnv.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/TableObject.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Platform.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/CalendarEdit.h"
#include "platform/widgets/ComboEdit.h"
#include "platform/widgets/DataCheckBox.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridModel.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/DisplayFormat.h"
#include "platform/widgets/EditButton.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/LookupComboEdit.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/Rectangle.h"
#include "platform/widgets/SpeedButton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QSet>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace tarvelo;
using namespace tarvelo::widgets;

// Stands in for the list form base: the program's own class is built with its designed form.
class ListFormStandIn : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TKelDBFormList")
public:
    using QWidget::QWidget;
};

class ContactsListStandIn : public ListFormStandIn {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TKelDBFormListContactos")
public:
    using ListFormStandIn::ListFormStandIn;
};

namespace {

// Builds a widget of type T from the forwarded constructor arguments and gives it an object name.
// When a parent is among the arguments, that parent owns the widget. The names set here are what
// the test's checks expect the set-up step to have dressed, such as the header's height or the
// grid's money format.
template <typename T, typename... Args>
T *named(const char *name, Args &&...args)
{
    auto *widget = new T(std::forward<Args>(args)...);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Reads a whole file into memory; returns an empty array when the file cannot be opened, so a
// missing seed image gives an empty blob instead of an error.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// One test that builds the contacts window over a local database, runs the set-up step on it,
// checks what that step changed, and saves a grab of the window.
class TestScreenshot : public QObject {
    Q_OBJECT

private:
    // Temporary folder passed to the data module as the program's path; it is removed together
    // with the test object.
    QTemporaryDir m_program;
    // Made in initTestCase; holds the local connection, the tables, the image list and the format
    // strings the window uses.
    std::unique_ptr<TDataModuleMain> m_dm;

    // Seeds the local database: one configuration row, three countries and 1,000 contacts. The
    // recursive query runs x from 1 to 1000, so keys run from 'k000001' to 'k001000'. For x = 4,
    // Importe is 4 * 37 % 2500 + 4 / 100.0 = 148.04 and Pais is 'PT', because 4 % 3 = 1; the
    // checks after record 4 is selected rely on these values.
    void prepareData()
    {
        dataset::Database *db = m_dm->FDConnectionLocal;
        db->exec(QStringLiteral(
            "CREATE TABLE CONFIGURACION(RowKey NVARCHAR(255) PRIMARY KEY, ImagenFondo BLOB, ImagenCabecera BLOB, "
            "ColorCabeceraA FLOAT, ColorCabeceraB FLOAT, ImagenFondoHeight FLOAT, FuenteCabeceraColor FLOAT, "
            "FuenteCabeceraName NVARCHAR(255), FuenteCabeceraSize FLOAT, FuenteCabeceraBold FLOAT, "
            "FuenteCabeceraLeft FLOAT, FuenteCabeceraTop FLOAT);"
            "INSERT INTO CONFIGURACION VALUES('k', NULL, NULL, 16777215, 16115414, 80, 7949855, 'DejaVu Sans', "
            "22, -1, 200, 26);"
            "CREATE TABLE PAISES(RowKey NVARCHAR(255) PRIMARY KEY, ID_PAISES NVARCHAR(255), Nombre NVARCHAR(255));"
            "INSERT INTO PAISES VALUES('p1','ES','España'),('p2','PT','Portugal'),('p3','FR','Francia');"
            "CREATE TABLE CONTACTOS(RowKey NVARCHAR(255) PRIMARY KEY, ID_CONTACTOS NVARCHAR(255), "
            "Nombre NVARCHAR(255), Ciudad NVARCHAR(255), Pais NVARCHAR(255), Importe FLOAT, Alta DATETIME, "
            "Cumple DATETIME, Activo BIT, Observaciones MEMO);"
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) "
            "INSERT INTO CONTACTOS SELECT printf('k%06d', x), printf('%06d', x), "
            "(CASE x % 7 WHEN 0 THEN 'María ' WHEN 1 THEN 'José ' WHEN 2 THEN 'Lucía ' WHEN 3 THEN 'Andrés ' "
            " WHEN 4 THEN 'Carmen ' WHEN 5 THEN 'Íñigo ' ELSE 'Nuria ' END) || "
            "(CASE x % 5 WHEN 0 THEN 'García Pérez' WHEN 1 THEN 'Fernández' WHEN 2 THEN 'Muñoz Rivas' "
            " WHEN 3 THEN 'Ortega Sanz' ELSE 'Castro Gil' END), "
            "(CASE x % 4 WHEN 0 THEN 'Madrid' WHEN 1 THEN 'A Coruña' WHEN 2 THEN 'Sevilla' ELSE 'Bilbao' END), "
            "(CASE x % 3 WHEN 0 THEN 'ES' WHEN 1 THEN 'PT' ELSE 'FR' END), "
            "(x * 37 % 2500) + (x % 100) / 100.0, printf('2024-%02d-%02d 09:30:00.000', 1 + x % 12, 1 + x % 28), "
            "printf('19%02d-%02d-%02d 00:00:00.000', 50 + x % 50, 1 + x % 12, 1 + x % 28), x % 3 = 0, "
            "'Cliente desde la feria de ' || (2000 + x % 24) || '.' FROM c;"));
        // The table must be opened before Edit, and Post writes the header image into the single
        // row 'k'.
        m_dm->Configuracion->setTableName(QStringLiteral("CONFIGURACION"));
        m_dm->Configuracion->Open();
        m_dm->Configuracion->Edit();
        m_dm->Configuracion->FieldByName(QStringLiteral("ImagenCabecera"))
            ->setAsBytes(fileBytes(QStringLiteral(TARVELO_SEED_DIR "/images/cabecera.png")));
        m_dm->Configuracion->Post();
        // Formats the set-up step hands to the money columns and fields; each has three sections
        // split by semicolons, the last being an empty quoted text.
        m_dm->sMoneyFormat = QStringLiteral("#,##0.00 €;;\"\"");
        m_dm->sMoneyTotalFormat = QStringLiteral("#,##0.00 €;;\"\"");
        m_dm->sPercent2d = QStringLiteral("#0.## %;;\"\"");
    }

private slots:
    // The cloud requirement macro sees the storage account before anything else is built. The
    // Spanish locale gives the comma decimals and dot grouping that the checks expect ("148,04 €",
    // "1.000"). A screen scale of 1 lets sizes such as the header's 80 pixels be compared exactly.
    void initTestCase()
    {
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        ui::Platform::setScreenScaleOverride(1.0);
        // The data module must exist before prepareData, which uses its connection and its
        // Configuracion table.
        m_dm = std::make_unique<TDataModuleMain>(TDataModuleMain::Options{m_program.path()});
        prepareData();
    }

    // Builds the window from code, hands it to the set-up step, checks what it changed, then grabs
    // the window and saves it as a PNG.
    void contactsWindow()
    {
        dataset::Database *db = m_dm->FDConnectionLocal;
        // PAISES is opened ordered by Nombre, for the lookup combo's drop-down.
        dataset::TableObject contactos(db);
        contactos.setTableName(QStringLiteral("CONTACTOS"));
        contactos.Open();
        dataset::TableObject paises(db);
        paises.setTableName(QStringLiteral("PAISES"));
        paises.setIndexFieldNames(QStringLiteral("Nombre"));
        paises.Open();
        // The tables and bind sources are declared before the form. Locals are destroyed in
        // reverse order, so the form and its data-aware controls go before the data they point at.
        BindSourceDB bind;
        bind.setDataSet(&contactos);
        BindSourceDB bindPaises;
        bindPaises.setDataSet(&paises);

        ContactsListStandIn form;
        form.setWindowTitle(QStringLiteral("Contactos"));
        auto *root = new QVBoxLayout(&form);
        // No margins and no spacing, so the header, tool bar and body sit edge to edge.
        root->setContentsMargins(0, 0, 0, 0);
        root->setSpacing(0);

        // Header: a gradient with the account's logo and the list's caption.
        auto *header = named<Rectangle>("UniPanelLogo");
        auto *headerLayout = new QVBoxLayout(header);
        headerLayout->setContentsMargins(0, 0, 0, 0);
        // The gradient fill inside the header; after the set-up step its second stop is compared
        // with a fixed colour.
        auto *fill = named<Rectangle>("ImageFondo");
        headerLayout->addWidget(fill);
        // Logo and caption are children of the fill with no layout of their own, so the logo is
        // placed by hand and the caption is sized to its text.
        auto *logo = named<Image>("UniImageLogo", fill);
        logo->setStretch(true);
        logo->setGeometry(12, 8, 180, 64);
        auto *caption = named<Label>("LabelInfo", QStringLiteral("Contactos"), fill);
        caption->adjustSize();
        root->addWidget(header);

        // Tool bar.
        auto *toolBar = new QWidget;
        auto *tools = new QHBoxLayout(toolBar);
        tools->setContentsMargins(8, 4, 8, 4);
        // Name, caption and index into the 32x32 navigation image list for each tool button.
        const struct { const char *name; const char *text; int image; } buttons[] = {
            {"SpeedButton1", "Crear", 0},     {"SpeedButton3", "Modificar", 1}, {"SpeedButton2", "Eliminar", 2},
            {"SpeedButton9", "Copiar", 3},    {"SpeedButton7", "Refrescar", 4},
            {"SpeedButtonExportar", "Exportar", 7},
        };
        for (const auto &b : buttons) {
            auto *button = named<SpeedButton>(b.name);
            button->setText(QString::fromUtf8(b.text));
            button->setImages(m_dm->cxImageListNav32x32);
            button->setImageIndex(b.image);
            button->setMinimumWidth(76);
            tools->addWidget(button);
        }
        // The stretch keeps the buttons packed to the left.
        tools->addStretch();
        root->addWidget(toolBar);

        auto *body = new QHBoxLayout;
        body->setContentsMargins(10, 6, 10, 10);
        body->setSpacing(10);
        // Stretch 1 gives the body all the height the header and tool bar leave over.
        root->addLayout(body, 1);

        // The list: search box and grid.
        auto *listSide = new QVBoxLayout;
        auto *search = named<DataEdit>("wwSearchBox");
        search->setPlaceholderText(QStringLiteral(" Buscar..."));
        // The search button is made a child of the search box.
        named<SearchEditButton>("SearchEditButtonBuscar", search);
        listSide->addWidget(search);
        auto *grid = named<DataGrid>("wwDataGrid");
        grid->setDataSource(bind.dataSource());
        grid->setSelectionColor(QColor(0xE2, 0xEF, 0xF8));
        grid->setAlwaysShowSelection(true);
        grid->setFooterHeight(30);
        grid->setAlternatingRowColors(true);
        // Column 3 (0-based) is Importe, the one read back at 293. "kelMoney" is a key: after the
        // set-up step the column's format must equal sMoneyFormat.
        grid->addColumn(QStringLiteral("ID_CONTACTOS"), QStringLiteral("Código"), 70);
        grid->addColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"), 236);
        grid->addColumn(QStringLiteral("Ciudad"), QStringLiteral("Ciudad"), 116);
        DataGridColumn *money = grid->addColumn(QStringLiteral("Importe"), QStringLiteral("Importe"), 110);
        money->setDisplayFormat(QStringLiteral("kelMoney"));
        // The footer total is added up here over all 1,000 rows, not by the grid; the field's
        // index is looked up again on every row.
        double total = 0;
        for (int row = 0; row < contactos.rowCount(); ++row)
            total += contactos.valueAt(row, contactos.FieldByName(QStringLiteral("Importe"))->Index()).toDouble();
        money->setFooterValue(displayformat::formatFloat(m_dm->sMoneyFormat, total));
        // The count in the name column's footer is a fixed text, not counted from the table.
        grid->column(1)->setFooterValue(QStringLiteral("1.000 contactos"));
        DataGridColumn *alta = grid->addColumn(QStringLiteral("Alta"), QStringLiteral("Alta"), 96);
        alta->setControlType(ColumnControl::DateTime);
        grid->addColumn(QStringLiteral("Activo"), QStringLiteral("Activo"), 64)->setControlType(ColumnControl::CheckBox);
        // Observaciones has no width given and is hidden, so it is bound but not shown.
        grid->addColumn(QStringLiteral("Observaciones"), QStringLiteral("Observaciones"))->setVisible(false);
        listSide->addWidget(grid, 1);
        body->addLayout(listSide, 3);

        // The record panel: every kind of data-aware control on the current contact.
        auto *panel = new QGroupBox(QStringLiteral("Ficha del contacto"));
        auto *fields = new QFormLayout(panel);
        fields->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        fields->setHorizontalSpacing(10);
        fields->setVerticalSpacing(8);
        // Generic lambda that binds any data-aware control to the contacts source and one field,
        // then returns the same typed pointer so calls can go on using it.
        auto bindTo = [&](auto *control, const char *field) {
            control->setDataSource(bind.dataSource());
            control->setDataField(QString::fromLatin1(field));
            return control;
        };
        auto *code = bindTo(named<DataEdit>("wwEditCodigo"), "ID_CONTACTOS");
        code->setReadOnly(true);
        fields->addRow(QStringLiteral("Código:"), code);
        fields->addRow(QStringLiteral("Nombre:"), bindTo(named<DataEdit>("DBEditNombre"), "Nombre"));
        auto *city = bindTo(named<ComboEdit>("wwComboEditCiudad"), "Ciudad");
        city->addItems({QStringLiteral("A Coruña"), QStringLiteral("Bilbao"), QStringLiteral("Madrid"), QStringLiteral("Sevilla")});
        fields->addRow(QStringLiteral("Ciudad:"), city);
        // Pais holds a country code. The combo matches it against ID_PAISES and shows Nombre, so
        // record 4 ('PT') shows "Portugal".
        auto *country = bindTo(named<LookupComboEdit>("ComboBoxPais"), "Pais");
        country->setLookupSource(bindPaises.dataSource());
        country->setLookupField(QStringLiteral("ID_PAISES"));
        country->addDisplayColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"), 176);
        fields->addRow(QStringLiteral("País:"), country);
        // Not bound to a field: its tag string and the search button's text describe a lookup by
        // name, and after the set-up step onTyping must be set.
        auto *contact = named<ComboEdit>("wwComboEditContacto");
        component::setTagString(contact, QStringLiteral("Table=Contactos,KeyFrom=Nombre"));
        contact->setPlaceholderText(QStringLiteral("Escriba para buscar"));
        named<SearchEditButton>("SearchEditButton2", contact)
            ->setText(QStringLiteral("Function=SeleccionarContacto,Field=ID_CONTACTOS"));
        fields->addRow(QStringLiteral("Contacto:"), contact);
        auto *importe = bindTo(named<DataEdit>("DBEditImporte"), "Importe");
        importe->setDisplayFormat(QStringLiteral("kelMoney"));
        importe->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        fields->addRow(QStringLiteral("Importe:"), importe);
        fields->addRow(QStringLiteral("Alta:"), bindTo(named<CalendarEdit>("wwCalendarEditAlta"), "Alta"));
        // Alta is bound twice: once to the calendar edit above and once to the time edit here,
        // next to the birthday date.
        auto *times = new QHBoxLayout;
        times->addWidget(bindTo(named<DateEdit>("DateEditFecha"), "Cumple"), 1);
        times->addSpacing(12);
        times->addWidget(new QLabel(QStringLiteral("Hora de alta:")));
        times->addWidget(bindTo(named<TimeEdit>("TimeEditHora"), "Alta"));
        fields->addRow(QStringLiteral("Fecha nac.:"), times);
        fields->addRow(QString(), bindTo(named<DataCheckBox>("wwCheckBoxActivo", QStringLiteral("Cliente activo")), "Activo"));
        auto *notes = bindTo(named<Memo>("MemoObservaciones"), "Observaciones");
        notes->setFixedHeight(70);
        fields->addRow(QStringLiteral("Observaciones:"), notes);
        panel->setMinimumWidth(380);
        body->addWidget(panel, 2, Qt::AlignTop);

        // Makes the children built above components of the form before the set-up step is run on
        // it.
        component::ownDesignedChildren(&form);
        m_dm->SetMainConfig(&form);
        // Record numbers start at 1, so record 4 (x = 4) shows as grid row 3 in the check below.
        contactos.setRecNo(4);

        form.resize(1280, 760);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Lets pending layout and paint events run before sizes and texts are read.
        QCoreApplication::processEvents();

        // The set-up step dressed the window.
        QCOMPARE(grid->gridModel()->rowCount(), 1000);
        QCOMPARE(money->displayFormat(), m_dm->sMoneyFormat);
        QCOMPARE(alta->displayFormat(), QStringLiteral("dd/mm/yyyy"));
        // 148.04 from x = 4, written with the money format under the Spanish locale.
        QCOMPARE(importe->text(), QStringLiteral("148,04 €"));
        QCOMPARE(country->text(), QStringLiteral("Portugal"));
        // The height comes from ImagenFondoHeight (80) in the configuration row.
        QCOMPARE(header->height(), 80);
        QCOMPARE(fill->gradientStop().rgba(), QRgb(0xFFD6E6F5));
        QVERIFY(!logo->pixmap().isNull());
        QVERIFY(contact->onTyping());
        QCOMPARE(grid->currentIndex().row(), 3);
        QCOMPARE(grid->gridModel()->index(3, 3).data().toString(), QStringLiteral("148,04 €"));

        const QImage shot = form.grab().toImage();
        // The grab is in device pixels, so its size is the form's size times the pixel ratio.
        QCOMPARE(shot.size(), form.size() * form.devicePixelRatio());
        // Samples every 7th pixel along both axes; more than 20 distinct colours is taken as proof
        // that the window really drew its contents.
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 7)
            for (int x = 0; x < shot.width(); x += 7)
                colours.insert(shot.pixel(x, y));
        QVERIFY2(colours.size() > 20, "the window drew next to nothing");

        // The folder sits next to the test executable; mkpath creates it when it is missing and
        // succeeds when it exists.
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/contactos.png");
        QVERIFY(shot.save(file));
        qInfo("screenshot: %s", qPrintable(QDir::toNativeSeparators(file)));
    }
};

// Builds the application object and runs every slot of TestScreenshot.
QTEST_MAIN(TestScreenshot)
#include "tst_screenshot.moc"
