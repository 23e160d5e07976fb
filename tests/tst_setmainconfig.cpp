// The per-form set-up step: display-format keywords, date formats, the list form header and the
// main window from CONFIGURACION (integer colours), key handlers, lookup combos and search
// buttons, image-list twins on scaled screens, and what it passes over.

#include "support/CloudTestEnv.h"

#include "data/TDataModuleMain.h"
#include "platform/component/ClassKind.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/TableObject.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Platform.h"
#include "platform/widgets/CalendarEdit.h"
#include "platform/widgets/ComboEdit.h"
#include "platform/widgets/DataChangeHandler.h"
#include "platform/widgets/DataCheckBox.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/EditButton.h"
#include "platform/widgets/FormRoles.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/LookupComboEdit.h"
#include "platform/widgets/Rectangle.h"
#include "platform/widgets/SpeedButton.h"
#include "platform/script/StringList.h"
#include "platform/widgets/TabControl.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tarvelo;
using namespace tarvelo::widgets;
using tarvelo::script::StringList;
using component::addComponent;

// The list form base and a descendant, recognised by ancestry as the system's list forms are.
class ListFormStandIn : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TKelDBFormList")
public:
    using QWidget::QWidget;
};

// Derives from the list form base rather than being the base itself; the header tests use this
// descendant, so the set-up step has to find list-form parts on a subclass of the list form, not
// only on the exact base class.
class ContactsListStandIn : public ListFormStandIn {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TKelDBFormListContactos")
public:
    using ListFormStandIn::ListFormStandIn;
};

// A combo edit of a class of its own: no longer a combo edit for the set-up step, still a
// data-aware edit.
class DerivedComboEdit : public ComboEdit {
    Q_OBJECT
public:
    using ComboEdit::ComboEdit;
};

namespace {

// A window with a key-down handler of its own, as record forms and the settings dialog have.
class HandlerForm : public QWidget, public KeyDownHandlerHost {
public:
    using QWidget::QWidget;
};

// Creates a T under a visual parent, names it, and registers it with an owner that can be a
// different object. The tests use this to nest a control inside a panel while the form still owns
// it directly, which is the ownership the set-up step walks.
template <typename T>
T *own(QObject *owner, QWidget *parent, const char *name)
{
    auto *component = new T(parent);
    component->setObjectName(QString::fromLatin1(name));
    addComponent(owner, component);
    return component;
}

// Encodes a solid image of the given size as PNG bytes, so a picture can be stored in a BLOB
// column of CONFIGURACION and the loaded pixmap's size checked afterwards.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Three formats that differ from each other, so each test can tell which keyword was replaced by
// which format; initTestCase installs them on the data module.
const QString kMoney = QStringLiteral("#,##0.00 €;;\"\"");
const QString kMoneyTotal = QStringLiteral("#,##0.000 €;;\"\"");
const QString kPercent = QStringLiteral("#0.## %;;\"\"");

} // namespace

// Each test builds a throwaway form, runs SetMainConfig on it, and checks what the step changed or
// left alone against the single CONFIGURACION row.
class TestSetMainConfig : public QObject {
    Q_OBJECT

private:
    // Declared before m_dm, so the data module is destroyed first and the directory whose path it
    // was given outlives it.
    QTemporaryDir m_program;
    // One data module serves every test function; init rebuilds its CONFIGURACION table before
    // each one.
    std::unique_ptr<TDataModuleMain> m_dm;

    // One CONFIGURACION row; `columns` names the columns the local table has (all by default).
    void makeConfiguration(const QStringList &skip = {})
    {
        // Each entry is "name type"; the first word is the column name that a caller can list in
        // skip to leave that column out of the table.
        static const QStringList columns = {
            QStringLiteral("ImagenFondo BLOB"), QStringLiteral("ImagenCabecera BLOB"),
            QStringLiteral("ColorCabeceraA FLOAT"), QStringLiteral("ColorCabeceraB FLOAT"),
            QStringLiteral("ImagenFondoHeight FLOAT"), QStringLiteral("FuenteCabeceraColor FLOAT"),
            QStringLiteral("FuenteCabeceraName NVARCHAR(255)"), QStringLiteral("FuenteCabeceraSize FLOAT"),
            QStringLiteral("FuenteCabeceraBold FLOAT"), QStringLiteral("FuenteCabeceraLeft FLOAT"),
            QStringLiteral("FuenteCabeceraTop FLOAT")};
        // The primary key column is always present, and exactly one row with key 'k' is inserted,
        // so every other column of that row starts null.
        QStringList declared{QStringLiteral("RowKey NVARCHAR(255) PRIMARY KEY")};
        for (const QString &column : columns)
            if (!skip.contains(column.section(QLatin1Char(' '), 0, 0)))
                declared << column;
        // The dataset is closed before its table is dropped and recreated, then reopened on the
        // new table so it reads the fresh row.
        m_dm->Configuracion->Close();
        m_dm->FDConnectionLocal->exec(QStringLiteral("DROP TABLE IF EXISTS CONFIGURACION; CREATE TABLE CONFIGURACION(%1);"
                                                     "INSERT INTO CONFIGURACION(RowKey) VALUES('k');")
                                          .arg(declared.join(QStringLiteral(", "))));
        m_dm->Configuracion->setTableName(QStringLiteral("CONFIGURACION"));
        m_dm->Configuracion->Open();
    }

    // Writes one column of the current row through Edit/Post; this relies on Configuracion sitting
    // on the single row that makeConfiguration inserted.
    void setConfig(const char *column, const QVariant &value)
    {
        dataset::TableObject *c = m_dm->Configuracion;
        c->Edit();
        c->FieldByName(QString::fromLatin1(column))->setValue(value);
        c->Post();
    }

private slots:
    void initTestCase()
    {
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        // Sets a fixed default locale so that number and date handling in the step does not vary
        // with the machine's locale.
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        m_dm = std::make_unique<TDataModuleMain>(TDataModuleMain::Options{m_program.path()});
        // The money, money-total and percent formats that the keywords kelMoney, kelMoneyTotal and
        // kelPercent2d are expected to become.
        m_dm->sMoneyFormat = kMoney;
        m_dm->sMoneyTotalFormat = kMoneyTotal;
        m_dm->sPercent2d = kPercent;
    }

    // Every test starts from a row of nulls and an unscaled screen, so tests that change either
    // one do not need to restore it.
    void init()
    {
        makeConfiguration();
        ui::Platform::setScreenScaleOverride(1.0);
    }

    // Clears the scale override once every test has run.
    void cleanupTestCase() { ui::Platform::setScreenScaleOverride(std::nullopt); }

    // Only the three exact keywords are replaced. Near misses (a trailing blank, a different
    // letter case, other kel names, a short-year date pattern) stay as designed on text columns
    // and edits, while a date-time grid column gets dd/mm/yyyy in their place.
    void displayFormatKeywords_data()
    {
        QTest::addColumn<QString>("designed");
        QTest::addColumn<QString>("textColumn");
        QTest::addColumn<QString>("dateColumn");
        QTest::addColumn<QString>("edit");
        QTest::newRow("kelMoney") << QStringLiteral("kelMoney") << kMoney << kMoney << kMoney;
        QTest::newRow("kelMoneyTotal") << QStringLiteral("kelMoneyTotal") << kMoneyTotal << kMoneyTotal << kMoneyTotal;
        QTest::newRow("kelPercent2d") << QStringLiteral("kelPercent2d") << kPercent << kPercent << kPercent;
        const QString blank = QStringLiteral("kelMoney ");
        QTest::newRow("trailing blank") << blank << blank << QStringLiteral("dd/mm/yyyy") << blank;
        const QString upper = QStringLiteral("KelMoney");
        QTest::newRow("letter case") << upper << upper << QStringLiteral("dd/mm/yyyy") << upper;
        QTest::newRow("kelCalcMoney") << QStringLiteral("kelCalcMoney") << QStringLiteral("kelCalcMoney")
                                      << QStringLiteral("dd/mm/yyyy") << QStringLiteral("kelCalcMoney");
        QTest::newRow("kelInt") << QStringLiteral("kelInt") << QStringLiteral("kelInt") << QStringLiteral("dd/mm/yyyy")
                                << QStringLiteral("kelInt");
        const QString shortYear = QStringLiteral("dd/mm/yy");
        QTest::newRow("short year") << shortYear << shortYear << QStringLiteral("dd/mm/yyyy") << shortYear;
    }

    void displayFormatKeywords()
    {
        QFETCH(QString, designed);
        QFETCH(QString, textColumn);
        QFETCH(QString, dateColumn);
        QFETCH(QString, edit);
        HandlerForm form;
        auto *grid = own<DataGrid>(&form, &form, "wwDataGrid");
        DataGridColumn *text = grid->addColumn(QStringLiteral("Importe"));
        DataGridColumn *date = grid->addColumn(QStringLiteral("Fecha"));
        date->setControlType(ColumnControl::DateTime);
        auto *dataEdit = own<DataEdit>(&form, &form, "DBEditImporte");
        auto *calendar = own<CalendarEdit>(&form, &form, "wwCalendarEdit");
        auto *combo = own<ComboEdit>(&form, &form, "wwComboEdit");
        for (DataGridColumn *column : {text, date})
            column->setDisplayFormat(designed);
        for (CustomEdit *e : std::initializer_list<CustomEdit *>{dataEdit, calendar, combo})
            e->setDisplayFormat(designed);

        // The step runs twice on the same form to show it is repeatable: a format that has already
        // been replaced is kept as it is.
        for (int run = 0; run < 2; ++run) {
            m_dm->SetMainConfig(&form);
            QCOMPARE(text->displayFormat(), textColumn);
            // A second run finds no keyword left, so a date-time column gets the date format.
            QCOMPARE(date->displayFormat(), run == 0 ? dateColumn : QStringLiteral("dd/mm/yyyy"));
            QCOMPARE(dataEdit->displayFormat(), edit);
            QCOMPARE(combo->displayFormat(), edit);
            // A calendar edit gets the date format whatever format was designed on it, keyword or
            // not.
            QCOMPARE(calendar->displayFormat(), QStringLiteral("dd/mm/yyyy"));
            // After the step, the edits no longer edit using their display format.
            QVERIFY(!dataEdit->editWithDisplayFormat());
            QVERIFY(!calendar->editWithDisplayFormat());
        }
        // The keyword lookup agrees with what the edits received; a non-keyword comes back
        // unchanged, e.g. "kelInt" gives "kelInt".
        QCOMPARE(m_dm->formatForKeyword(designed), edit);
    }

    // Colours are stored as numbers with red in the low byte and shown as opaque ARGB, e.g.
    // 0x000000FF gives 0xFFFF0000. Zero and null both give opaque black, and a nonzero top byte
    // gives a fully transparent 0x00000000.
    void listFormHeaderColours_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<quint32>("shown");
        QTest::newRow("red") << QVariant(double(0x000000FF)) << quint32(0xFFFF0000);
        QTest::newRow("blue") << QVariant(double(0x00FF0000)) << quint32(0xFF0000FF);
        QTest::newRow("zero") << QVariant(0.0) << quint32(0xFF000000);
        QTest::newRow("null") << QVariant() << quint32(0xFF000000);
        QTest::newRow("top byte wraps to transparent") << QVariant(double(0x01000000)) << quint32(0x00000000);
    }

    void listFormHeaderColours()
    {
        QFETCH(QVariant, stored);
        QFETCH(quint32, shown);
        setConfig("ColorCabeceraA", stored);
        // The second gradient colour uses fixed bytes so the byte reversal can be seen on its own:
        // 0x00D6E6F5 is shown as 0xFFF5E6D6.
        setConfig("ColorCabeceraB", double(0x00D6E6F5));
        setConfig("FuenteCabeceraColor", stored);
        ContactsListStandIn list;
        auto *fill = own<Rectangle>(&list, &list, "ImageFondo");
        auto *caption = own<Label>(&list, &list, "LabelInfo");
        // Both gradient ends of ImageFondo and the LabelInfo text colour are taken from
        // CONFIGURACION.
        m_dm->SetMainConfig(&list);
        QCOMPARE(fill->gradientStart().rgba(), QRgb(shown));
        QCOMPARE(fill->gradientStop().rgba(), QRgb(0xFFF5E6D6));
        QCOMPARE(caption->palette().color(QPalette::WindowText).rgba(), QRgb(shown));
    }

    // The header picture, panel height and caption font and position all come from CONFIGURACION;
    // FuenteCabeceraBold -1 reads as bold.
    void listFormHeader()
    {
        setConfig("ImagenCabecera", png(37, 20));
        setConfig("ImagenFondoHeight", 64.0);
        setConfig("FuenteCabeceraName", QStringLiteral("DejaVu Serif"));
        setConfig("FuenteCabeceraSize", 22.0);
        setConfig("FuenteCabeceraBold", -1.0);
        setConfig("FuenteCabeceraLeft", 200.0);
        setConfig("FuenteCabeceraTop", 25.0);
        ContactsListStandIn list;
        auto *panel = own<Rectangle>(&list, &list, "UniPanelLogo");
        auto *logo = own<Image>(&list, panel, "UniImageLogo");
        auto *caption = own<Label>(&list, panel, "LabelInfo");
        // The logo is hidden first, so the later check proves that the step shows it.
        logo->setVisible(false);
        m_dm->SetMainConfig(&list);
        QCOMPARE(logo->pixmap().width(), 37);
        // The logo is made as wide as the loaded picture, 37 here.
        QCOMPARE(logo->width(), 37);
        QVERIFY(!logo->isHidden());
        QCOMPARE(panel->height(), 64);
        QCOMPARE(caption->font().family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(caption->font().pixelSize(), 22);
        QVERIFY(caption->font().bold());
        QCOMPARE(caption->pos(), QPoint(200, 25));

        // A null picture keeps the one shown; Bold 0 leaves a bold caption bold.
        setConfig("ImagenCabecera", QVariant());
        setConfig("FuenteCabeceraBold", 0.0);
        // A 50-wide pixmap is put in place so the next run can show that a null picture keeps it,
        // and that the logo width follows the kept pixmap.
        logo->setPixmap(QPixmap(50, 10));
        m_dm->SetMainConfig(&list);
        QCOMPARE(logo->width(), 50);
        QVERIFY(caption->font().bold());
    }

    // A CONFIGURACION table without a current row reads as a row of nulls; an integer column
    // holding a fraction is rounded as AsInteger rounds (halves to the even neighbour).
    void emptyConfigurationAndFractions()
    {
        ContactsListStandIn list;
        auto *panel = own<Rectangle>(&list, &list, "UniPanelLogo");
        auto *logo = own<Image>(&list, panel, "UniImageLogo");
        auto *fill = own<Rectangle>(&list, &list, "ImageFondo");
        auto *caption = own<Label>(&list, panel, "LabelInfo");
        // Non-default height, position and boldness, so the effect of reading nulls can be seen.
        panel->setFixedHeight(50);
        caption->move(30, 40);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);

        // Deletes the only row, leaving the table with no current record.
        m_dm->Configuracion->Delete();
        QVERIFY(m_dm->Configuracion->IsEmpty());
        m_dm->SetMainConfig(&list);
        QCOMPARE(fill->gradientStart().rgba(), QRgb(0xFF000000));
        QCOMPARE(fill->gradientStop().rgba(), QRgb(0xFF000000));
        QCOMPARE(caption->palette().color(QPalette::WindowText).rgba(), QRgb(0xFF000000));
        // With a null height and null coordinates, the panel collapses to 0 and the caption moves
        // to the origin; a null Bold still leaves the bold caption bold.
        QCOMPARE(panel->height(), 0);
        QCOMPARE(caption->pos(), QPoint(0, 0));
        QVERIFY(caption->font().bold());
        // No picture is loaded and the logo has none, so its width is 0.
        QCOMPARE(logo->width(), 0);

        // Recreates a fresh row, because the delete above left the table empty.
        makeConfiguration();
        setConfig("ImagenFondoHeight", 63.6);
        setConfig("FuenteCabeceraLeft", 10.5);
        setConfig("FuenteCabeceraTop", 11.5);
        m_dm->SetMainConfig(&list);
        // 63.6 rounds to 64; 10.5 rounds to its even neighbour 10 and 11.5 to 12.
        QCOMPARE(panel->height(), 64);
        QCOMPARE(caption->pos(), QPoint(10, 12));
    }

    // On a scaled screen the tab control gets cxImageListButtons32x32; unscaled it is given no
    // image list.
    void mainWindow_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("tabImages");
        QTest::newRow("unscaled") << 1.0 << QString();
        QTest::newRow("scaled") << 1.25 << QStringLiteral("cxImageListButtons32x32");
    }

    void mainWindow()
    {
        QFETCH(double, scale);
        QFETCH(QString, tabImages);
        ui::Platform::setScreenScaleOverride(scale);
        setConfig("ImagenFondo", png(12, 9));
        setConfig("ColorCabeceraA", double(0x000000FF));
        HandlerForm main;
        // Marks this window as the main window for the step; it is reset straight after so later
        // tests do not see a dangling main form.
        setMainForm(&main);
        auto *tabs = own<TabControl>(&main, &main, "TabControlContainer");
        auto *background = own<Image>(&main, &main, "ImagenFondo");
        // Gets a header colour, yet must stay without a gradient, because on the main window only
        // the background picture and the tab images are set.
        auto *fill = own<Rectangle>(&main, &main, "ImageFondo"); // list-form parts are not touched here
        m_dm->SetMainConfig(&main);
        setMainForm(nullptr);
        QCOMPARE(tabs->images() ? tabs->images()->objectName() : QString(), tabImages);
        QCOMPARE(background->pixmap().size(), QSize(12, 9));
        QVERIFY(!fill->hasGradient());
    }

    // On a screen scaled above 1, each 32x32 list is swapped for its 64x64 twin and Buttons16x16
    // for Buttons32x32. Lists without a twin, and lists already at the larger size, are kept; at
    // scale 1.0 every list is kept.
    void imageListTwins_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("designed");
        QTest::addColumn<QString>("expected");
        for (const double scale : {1.0, 1.25}) {
            const bool scaled = scale > 1;
            // Each row name combines the designed list and the scale, e.g. "cxImageListNav32x32 at
            // 1.25".
            const auto row = [&](const char *designed, const char *twin) {
                QTest::addRow("%s at %.2f", designed, scale)
                    << scale << QString::fromLatin1(designed) << QString::fromLatin1(scaled ? twin : designed);
            };
            row("cxImageListNav32x32", "cxImageListNav64x64");
            row("cxImageListMain32x32", "cxImageListMain64x64");
            row("cxImageListPreview32x32", "cxImageListPreview64x64");
            row("cxImageListButtons16x16", "cxImageListButtons32x32");
            row("ImageListActividades32", "ImageListActividades32");
            row("cxImageListNav64x64", "cxImageListNav64x64");
        }
    }

    void imageListTwins()
    {
        QFETCH(double, scale);
        QFETCH(QString, designed);
        QFETCH(QString, expected);
        ui::Platform::setScreenScaleOverride(scale);
        HandlerForm form;
        auto *button = own<SpeedButton>(&form, &form, "SpeedButton1");
        // Points the button at the designed image list, fetched by name from the data module's own
        // components.
        button->setImages(component::findComponent<ui::ImageList>(m_dm.get(), designed));
        button->setImageIndex(0);
        m_dm->SetMainConfig(&form);
        m_dm->SetMainConfig(&form); // never swapped twice
        // After two runs the expected name is still the result of a single swap.
        QCOMPARE(button->images()->objectName(), expected);
    }

    // The window's own key-down handler, whatever it is (also none), replaces every designed one.
    void keyHandlersComeFromTheWindow()
    {
        // Counts calls that reach the window's own handler, whichever control forwarded them.
        int formCalls = 0;
        const KeyDownHandler formKeys = [&](QObject *, int &, QChar &, Qt::KeyboardModifiers) { ++formCalls; };
        const KeyDownHandler designed = [](QObject *, int &, QChar &, Qt::KeyboardModifiers) {};

        // The true pass uses a window that hosts a key-down handler; the false pass uses a plain
        // list form, which has none, so every control's handler must end up empty.
        for (const bool withHandler : {true, false}) {
            HandlerForm record;
            ListFormStandIn list;
            QWidget *form = withHandler ? static_cast<QWidget *>(&record) : &list;
            record.setOnKeyDown(formKeys);
            QList<QObject *> controls = {
                own<DataGrid>(form, form, "wwDataGrid"), own<DataCheckBox>(form, form, "wwCheckBox"),
                own<ComboEdit>(form, form, "wwComboEdit"), own<LookupComboEdit>(form, form, "wwLookupComboEdit"),
                own<CalendarEdit>(form, form, "wwCalendarEdit"), own<DateEdit>(form, form, "DateEdit"),
                own<TimeEdit>(form, form, "TimeEdit"), own<DataEdit>(form, form, "DBEditNombre")};
            // Each control starts with a designed handler that does nothing, so the test can tell
            // whether the step replaced it.
            for (QObject *control : controls)
                setKeyDownHandlerOf(control, designed);
            m_dm->SetMainConfig(form);
            for (QObject *control : controls) {
                const KeyDownHandler handler = keyDownHandlerOf(control);
                // The control's name is reported on failure, so the control that kept or lost a
                // handler can be identified.
                QVERIFY2(bool(handler) == withHandler, qPrintable(control->objectName()));
                if (handler) {
                    int key = Qt::Key_Return;
                    QChar ch;
                    const int before = formCalls;
                    // Invoking the installed handler must reach the window's handler exactly once.
                    handler(control, key, ch, Qt::NoModifier);
                    QCOMPARE(formCalls, before + 1);
                }
            }
        }
    }

    // A record form is owned by a list form whose master data source receives search requests. A
    // combo whose tag names a Table gets typing and drop-down handlers; plain combos only lose
    // their selection. A combo subclass is handled as a data edit, not as a combo, and only a
    // search button whose text names a Function gets a click handler.
    void combosAndSearchButtons()
    {
        ListFormStandIn list;
        auto *record = new HandlerForm;
        record->setObjectName(QStringLiteral("FormEventos"));
        addComponent(&list, record);
        // Non-visual and without a parent, but owned by the list form, so the step can find it
        // through the list's components.
        auto *master = own<dataset::DataSource>(&list, nullptr, "DataSourceMaster");
        Q_UNUSED(master);
        QStringList received;
        // A request arrives as a StringList sender with no field; its lines are kept so the test
        // can compare them.
        setDataChangeHandler(master, [&](QObject *sender, dataset::Field *field) {
            auto *request = qobject_cast<StringList *>(sender);
            QVERIFY(!field);
            QVERIFY(component::isKind(sender, component::Kind::StringList));
            received = request->lines();
        });

        auto *lookup = own<ComboEdit>(record, record, "wwComboEditContacto");
        component::setTagString(lookup, QStringLiteral("Table=Contactos,KeyFrom=Nombre"));
        auto *plain = own<ComboEdit>(record, record, "wwComboEditOtro");
        auto *derived = own<DerivedComboEdit>(record, record, "wwComboEditDerivado");
        component::setTagString(derived, QStringLiteral("Table=Contactos,KeyFrom=Nombre"));
        derived->setDisplayFormat(QStringLiteral("kelMoney"));
        auto *edit = own<DataEdit>(record, record, "DBEditContacto");
        auto *search = new SearchEditButton(edit);
        search->setObjectName(QStringLiteral("SearchEditButton2"));
        // Comma-separated settings; the quoted Field entry is read as one item, giving the lines
        // SeleccionarContacto and ID_CONTACTOS.
        search->setText(QStringLiteral("Function=SeleccionarContacto,\"Field=ID_CONTACTOS\""));
        addComponent(record, search);
        auto *silent = new SearchEditButton(edit);
        silent->setObjectName(QStringLiteral("SearchEditButton4"));
        addComponent(record, silent);
        for (ComboEdit *combo : {lookup, plain, static_cast<ComboEdit *>(derived)}) {
            combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
            combo->setItemIndex(1);
        }

        m_dm->SetMainConfig(record);
        QCOMPARE(lookup->itemIndex(), -1);
        QCOMPARE(plain->itemIndex(), -1);
        QVERIFY(lookup->onTyping() && lookup->onDropDown() && lookup->onClosePopup());
        QVERIFY(!plain->onTyping() && !plain->onDropDown() && !plain->onClosePopup());
        // The subclass keeps its selection and gets no combo handlers, but its kelMoney keyword is
        // still replaced.
        QCOMPARE(derived->itemIndex(), 1);
        QVERIFY(!derived->onTyping() && !derived->onDropDown() && !derived->onClosePopup());
        QCOMPARE(derived->displayFormat(), kMoney);
        QVERIFY(!derived->editWithDisplayFormat());
        QVERIFY(search->onClick());
        QVERIFY(!silent->onClick());

        // The request goes to the list form that owns the active window.
        record->resize(300, 200);
        record->show();
        QApplication::setActiveWindow(record);
        QVERIFY(QTest::qWaitForWindowActive(record));
        search->click();
        QCOMPARE(received, (QStringList{QStringLiteral("SeleccionarContacto"), QStringLiteral("ID_CONTACTOS")}));

        // Run again: combos lose their selection again.
        plain->setItemIndex(0);
        m_dm->SetMainConfig(record);
        QCOMPARE(plain->itemIndex(), -1);
    }

    // The step opens and closes each lookup combo once, firing both callbacks exactly once, and
    // leaves the combo closed.
    void lookupCombosDropDownAndCloseUp()
    {
        HandlerForm form;
        auto *lookup = own<LookupComboEdit>(&form, &form, "ComboBoxPais");
        int opened = 0, closed = 0;
        lookup->setOnBeforeDropDown([&](QObject *) { ++opened; });
        lookup->setOnCloseUp([&](QObject *) { ++closed; });
        m_dm->SetMainConfig(&form);
        QCOMPARE(opened, 1);
        QCOMPARE(closed, 1);
        QVERIFY(!lookup->isDroppedDown());
    }

    // Only the components the window owns directly are visited; a column missing from the local
    // table stops the step with the data layer's error, leaving later controls as designed.
    void passesOverAndStops()
    {
        HandlerForm form;
        // The combo's visual parent is the form but its owner is a separate child object, so the
        // form does not own it directly and its selection must stay 0.
        auto *owner = new QObject(&form);
        auto *notOwned = new ComboEdit(&form);
        addComponent(owner, notOwned);
        notOwned->addItem(QStringLiteral("x"));
        notOwned->setItemIndex(0);
        m_dm->SetMainConfig(&form);
        QCOMPARE(notOwned->itemIndex(), 0);

        // The table is rebuilt without FuenteCabeceraTop, so reading that column throws
        // DataSetError.
        makeConfiguration({QStringLiteral("FuenteCabeceraTop")});
        ListFormStandIn list;
        auto *combo = own<ComboEdit>(&list, &list, "wwComboEdit");
        combo->addItem(QStringLiteral("x"));
        combo->setItemIndex(0);
        QVERIFY_THROWS_EXCEPTION(dataset::DataSetError, m_dm->SetMainConfig(&list));
        // The combo keeps its selection, which shows the step stopped before it reached the
        // combos.
        QCOMPARE(combo->itemIndex(), 0);
    }
};

// Provides main(); the tests show and activate windows, so they need the application object it
// creates.
QTEST_MAIN(TestSetMainConfig)
#include "tst_setmainconfig.moc"
