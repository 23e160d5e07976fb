// The list tools on the activities of a fresh account: the filter panel (building the filter
// text from the panel, reading a kept filter back, Enter, "Quitar", the filter kept with the
// layout), the column chooser and the export menu.

#include "support/AccentSearch.h"
#include "support/AccountFixture.h"
#include "support/CloudTestEnv.h"
#include "support/DesktopOpener.h"
#include "support/FakeDialogs.h"
#include "support/ListForms.h"
#include "support/PythonScript.h"

#include "data/TDataModuleMain.h"
#include "forms/FormActionList.h"
#include "forms/FormClasses.h"
#include "forms/TKelDBFormList.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Platform.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridModel.h"
#include "platform/widgets/SpeedButton.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace tarvelo;
using namespace tarvelo::test;
using tarvelo::widgets::DataGrid;

// The activities list as the entity lists are made, with the cloud's own columns shown too.
class TKelDBFormListActividadesPrueba : public TKelDBFormList {
    Q_OBJECT
public:
    // Table, key, SQL, data set and first ID are set before SetDataSources(); FormCreate() runs
    // last, once all seven columns exist; DataModuleMain must already be set, which initTestCase
    // does.
    Q_INVOKABLE explicit TKelDBFormListActividadesPrueba(QObject *owner = nullptr) : TKelDBFormList(owner)
    {
        setWindowTitle(QStringLiteral("Actividades"));
        sTabla = QStringLiteral("ACTIVIDADES");
        sClave = QStringLiteral("ID_ACTIVIDADES");
        sSQL = QStringLiteral("SELECT * FROM Actividades\r\nORDER BY Nombre");
        pDataSetToUpdate = DataModuleMain->Actividades;
        sFirstID = QStringLiteral("1");
        SetDataSources();
        setFormStyle(FormStyleKind::Normal);
        // PartitionKey, RowKey and Timestamp are the cloud's own columns, which the panel and the
        // chooser leave out; each title is the field name plus " (título)", which is how the
        // chooser tests find an entry.
        for (const char *field : {"PartitionKey", "RowKey", "ID_ACTIVIDADES", "Nombre", "Mostrar", "Imagen", "Timestamp"})
            wwDataGrid->addColumn(QString::fromLatin1(field), QString::fromLatin1(field) + QStringLiteral(" (título)"));
        FormCreate(this);
    }
};

namespace {

// Records where the export's save dialog starts and what it offers.
class SaveDialogs : public FakeDialogs {
public:
    // Records where each save dialog starts and what it offers, then lets FakeDialogs give the
    // queued answer.
    QString saveFileName(const QString &title, const QString &path, const QString &filter) override
    {
        paths << path;
        filters << filter;
        return FakeDialogs::saveFileName(title, path, filter);
    }
    // One start path per dialog shown, in order, cancelled dialogs included.
    QStringList paths;
    QStringList filters;
};

// Decoded as UTF-8; empty when the file cannot be opened.
QString readAll(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestListFilter : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    // The data module shared by every test, created once for the fresh account.
    DataModulePtr m_dm;
    // The activity count after the first sync; the filter tests compare against it.
    int m_actividades = 0;

    // Removed by init() before each test, so no filter or hidden column carries over from the test
    // before.
    QString layoutFile() const { return m_dm->sPath + QStringLiteral("layout.ini"); }

    // Opens the panel (when hidden), chooses the field and the operator word, types the value and
    // presses "Ok".
    static void applyFilter(TKelDBFormList &list, const QString &field, const QString &word, const QString &value)
    {
        // The filter button toggles the panel, so it is clicked only when the panel is hidden.
        if (list.PanelFiltrar->isHidden())
            list.SpeedButtonFiltrar->click();
        // findText gives -1 for a name that is not listed, which leaves the combo with no field
        // chosen.
        list.ComboBoxField->setCurrentIndex(list.ComboBoxField->findText(field));
        list.ComboBoxFilterSymbolText->setCurrentIndex(list.ComboBoxFilterSymbolText->findText(word));
        list.EditValue->setText(value);
        // A real click, so the button's signal path runs, not just the slot.
        QTest::mouseClick(list.ButtonFilterOk, Qt::LeftButton);
    }

    static QStringList comboItems(const QComboBox *combo)
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }

    // Clicks the check box of a chooser entry, or its text.
    static void clickEntry(QListWidget *chooser, int row, bool onCheckBox)
    {
        const QRect rect = chooser->visualItemRect(chooser->item(row));
        // Margin is the style's focus-frame margin plus 1; with a margin of 3 and a box of 13, the
        // check-box click lands at rect.left() + 3 + 6.
        const int margin = chooser->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, chooser) + 1;
        const int box = chooser->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, chooser);
        const QPoint at = onCheckBox ? QPoint(rect.left() + margin + box / 2, rect.center().y())
                                     : QPoint(rect.right() - 10, rect.center().y());
        QTest::mouseClick(chooser->viewport(), Qt::LeftButton, {}, at);
    }

private slots:
    // Needs a cloud account: creates a new user, logs in and waits for the first sync, so every
    // test starts from that account's seeded rows.
    void initTestCase()
    {
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_dm = createDataModule(m_folder.path());
        // The global the list forms read their data sets from; set before any list is built.
        DataModuleMain = m_dm.get();
        const QString user = uniqueUserName(QStringLiteral("filtro"));
        QVERIFY(createAccountAndWait(*m_dm, user, QStringLiteral("clave")));
        QVERIFY(m_dm->Login(user, QStringLiteral("clave"), QString()));
        QVERIFY(waitForSync(*m_dm));
        m_actividades = localRowCount(*m_dm, QStringLiteral("ACTIVIDADES"));
        // A fresh account holds eight activities; the row counts in the filter rows below are
        // counts out of these eight.
        QCOMPARE(m_actividades, 8);
    }

    void init() { QFile::remove(layoutFile()); }

    void cleanupTestCase()
    {
        // The global is cleared before the module is destroyed, so it never points at a deleted
        // module.
        DataModuleMain = nullptr;
        m_dm.reset();
    }

    // Opening the panel lists the grid's fields but the cloud's own, on the grid's current column,
    // with the first operator; hiding it again keeps the filter, "Quitar" removes it and hides it.
    void panelOpensAndCloses()
    {
        TKelDBFormListActividadesPrueba list;
        QVERIFY(list.PanelFiltrar->isHidden());
        // Column 4 counting from 0: PartitionKey, RowKey, ID_ACTIVIDADES, Nombre, Mostrar.
        list.wwDataGrid->setSelectedColumn(4); // Mostrar
        list.SpeedButtonFiltrar->click();
        QVERIFY(!list.PanelFiltrar->isHidden());
        QCOMPARE(comboItems(list.ComboBoxField),
                 (QStringList{"ID_ACTIVIDADES", "Nombre", "Mostrar", "Imagen"}));
        QCOMPARE(list.ComboBoxField->currentText(), QStringLiteral("Mostrar"));
        QCOMPARE(list.ComboBoxFilterSymbolText->currentText(), QStringLiteral("igual"));
        // The hidden symbol combo follows the index of the visible one.
        QCOMPARE(list.ComboBoxFilterSymbol->currentIndex(), 0);
        QVERIFY(list.EditValue->text().isEmpty());

        // Index 6 is the operator that builds LIKE and reads back as "contiene".
        list.ComboBoxFilterSymbolText->setCurrentIndex(6);
        // Index 1 of the four fields is Nombre.
        list.ComboBoxField->setCurrentIndex(1);
        list.EditValue->setText(QStringLiteral("re"));
        QTest::mouseClick(list.ButtonFilterOk, Qt::LeftButton);
        // "contiene" wraps the value in % on both sides.
        QCOMPARE(list.QueryMaster->Filter(), QStringLiteral("Nombre LIKE '%re%'"));
        QCOMPARE(list.QueryMaster->RecordCount(), 2); // Reunión, Tarea

        // Hiding the panel leaves the filter in force.
        list.SpeedButtonFiltrar->click();
        QVERIFY(list.PanelFiltrar->isHidden());
        QVERIFY(list.QueryMaster->Filtered());
        QCOMPARE(list.QueryMaster->RecordCount(), 2);

        // Shown again, it starts from the list's fields and reads the filter back.
        list.SpeedButtonFiltrar->click();
        // The field read back from the filter wins over the grid's current column.
        QCOMPARE(list.ComboBoxField->currentText(), QStringLiteral("Nombre"));
        QCOMPARE(list.ComboBoxFilterSymbolText->currentText(), QStringLiteral("contiene"));
        QCOMPARE(list.EditValue->text(), QStringLiteral("re"));

        // The cancel button is the one that removes the filter, restores every row and hides the
        // panel.
        QTest::mouseClick(list.ButtonFilterCancel, Qt::LeftButton);
        QVERIFY(list.PanelFiltrar->isHidden());
        QVERIFY(!list.QueryMaster->Filtered());
        QVERIFY(list.QueryMaster->Filter().isEmpty());
        QCOMPARE(list.QueryMaster->RecordCount(), m_actividades);
    }

    // The filter text built from the panel, and the rows it leaves. A typed value is always one
    // literal of the condition, whatever it holds.
    void filterFromPanel_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("rows");

        // A quote in the value is doubled inside the quoted literal.
        QTest::newRow("contiene, quotes doubled") << "Nombre" << "contiene" << "O'Neil" << "Nombre LIKE '%O''Neil%'" << 0;
        QTest::newRow("contiene a number on text") << "Nombre" << "contiene" << "50" << "Nombre LIKE '%50%'" << 0;
        // LIKE ignores case here: "VI" still leaves two rows.
        QTest::newRow("contiene ignores case") << "Nombre" << "contiene" << "VI" << "Nombre LIKE '%VI%'" << 2;
        QTest::newRow("igual on text") << "Nombre" << "igual" << "Tarea" << "Nombre='Tarea'" << 1;
        QTest::newRow("igual ignores case") << "Nombre" << "igual" << "tarea" << "Nombre='tarea'" << 1;
        QTest::newRow("igual in capitals") << "Nombre" << "igual" << "TAREA" << "Nombre='TAREA'" << 1;
        QTest::newRow("igual, accented capital") << "Nombre" << "igual" << "REUNIÓN" << "Nombre='REUNIÓN'" << 1;
        // "igual" ignores case but not accents, so "reunion" matches no row; the accent-free
        // search is only for "contiene".
        QTest::newRow("igual keeps accents apart") << "Nombre" << "igual" << "reunion" << "Nombre='reunion'" << 0;
        QTest::newRow("distinto ignores case") << "Nombre" << "distinto" << "tarea" << "Nombre<>'tarea'" << 7;
        // Text compares in reading order: two names come before "d".
        QTest::newRow("menor in reading order") << "Nombre" << "menor" << "d" << "Nombre<'d'" << 2;
        QTest::newRow("contiene, accented capital") << "Nombre" << "contiene" << "UNIÓ" << "Nombre LIKE '%UNIÓ%'" << 1;
        // On a number field the value is written unquoted.
        QTest::newRow("mayor o igual on a number") << "Imagen" << "mayor o igual" << "85" << "Imagen>=85" << 4;
        QTest::newRow("menor o igual") << "Imagen" << "menor o igual" << "35" << "Imagen<=35" << 3;
        QTest::newRow("distinto") << "Imagen" << "distinto" << "35" << "Imagen<>35" << 7;
        // A decimal point passes through as typed.
        QTest::newRow("mayor, decimal") << "Imagen" << "mayor" << "122.5" << "Imagen>122.5" << 2;
        QTest::newRow("menor, negative") << "Imagen" << "menor" << "-1" << "Imagen<-1" << 0;
        QTest::newRow("contiene on a number") << "Imagen" << "contiene" << "2" << "Imagen LIKE '%2%'" << 3;
        // On a Boolean field Sí, SÍ, Si and s all become 1, and No and n become 0; each leaves 4
        // of the 8 rows.
        QTest::newRow("Sí") << "Mostrar" << "igual" << "Sí" << "Mostrar=1" << 4;
        QTest::newRow("SÍ") << "Mostrar" << "igual" << "SÍ" << "Mostrar=1" << 4;
        QTest::newRow("Si") << "Mostrar" << "igual" << "Si" << "Mostrar=1" << 4;
        QTest::newRow("s") << "Mostrar" << "igual" << "s" << "Mostrar=1" << 4;
        QTest::newRow("No") << "Mostrar" << "igual" << "No" << "Mostrar=0" << 4;
        QTest::newRow("n") << "Mostrar" << "distinto" << "n" << "Mostrar<>0" << 4;
        // An empty or unknown answer on a Boolean stays a quoted text literal and matches nothing.
        QTest::newRow("Boolean, empty") << "Mostrar" << "igual" << "" << "Mostrar=''" << 0;
        QTest::newRow("Boolean, other text") << "Mostrar" << "igual" << "quizá" << "Mostrar='quizá'" << 0;
        // On a number field, text that is not a number is quoted as text instead of written bare,
        // so the whole input stays one literal and matches no row.
        QTest::newRow("text on a number") << "Imagen" << "igual" << "1 OR 1=1" << "Imagen='1 OR 1=1'" << 0;
        QTest::newRow("quote on a number") << "Imagen" << "igual" << "0) OR ('a'='a" << "Imagen='0) OR (''a''=''a'" << 0;
        // Every quote in the typed text is doubled, so none of them closes the literal.
        QTest::newRow("quote on text") << "Nombre" << "igual" << "x' OR '1'='1" << "Nombre='x'' OR ''1''=''1'" << 0;
    }

    void filterFromPanel()
    {
        QFETCH(QString, field);
        QFETCH(QString, word);
        QFETCH(QString, value);
        QFETCH(QString, filter);
        QFETCH(int, rows);
        TKelDBFormListActividadesPrueba list;
        applyFilter(list, field, word, value);
        QCOMPARE(list.QueryMaster->Filter(), filter);
        QVERIFY(list.QueryMaster->Filtered());
        QCOMPARE(list.QueryMaster->RecordCount(), rows);
        // The hidden symbol combo must follow the visible one after applying.
        QCOMPARE(list.ComboBoxFilterSymbol->currentIndex(), list.ComboBoxFilterSymbolText->currentIndex());
    }

    // "contiene" finds names written with accents from what is typed without them, or in capitals.
    void contieneIgnoresAccents_data() { addUnaccentedSearchRows(); }

    // Adds two rows with accented names for this test only; the scope guard deletes them on every
    // exit, a failed check included.
    void contieneIgnoresAccents()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        m_dm->FDConnectionLocal->execute(
            QStringLiteral("INSERT INTO ACTIVIDADES(PartitionKey, RowKey, ID_ACTIVIDADES, Nombre, Mostrar, Imagen) "
                           "VALUES('p', 'acentos-1', 91, ?, 0, 1), ('p', 'acentos-2', 92, ?, 0, 1)"),
            {kJoseGarcia, kOscarNunez});
        const auto cleanup = qScopeGuard([&] {
            m_dm->FDConnectionLocal->execute(QStringLiteral("DELETE FROM ACTIVIDADES WHERE RowKey LIKE 'acentos-%'"));
        });
        TKelDBFormListActividadesPrueba list;
        list.SpeedButtonFiltrar->click();
        list.ComboBoxField->setCurrentIndex(list.ComboBoxField->findText(QStringLiteral("Nombre")));
        list.ComboBoxFilterSymbolText->setCurrentIndex(list.ComboBoxFilterSymbolText->findText(QStringLiteral("contiene")));
        // Typed key by key into the value field, as a user would type it.
        QTest::keyClicks(list.EditValue, typed);
        QTest::mouseClick(list.ButtonFilterOk, Qt::LeftButton);
        // columnTexts gives the Nombre of every row the filter leaves.
        QCOMPARE(columnTexts(list.QueryMaster, QStringLiteral("Nombre")), expected);
    }

    // Enter in the value applies the filter; no field, or one the query lacks, throws and keeps
    // the filter in force.
    void enterAndBadField()
    {
        TKelDBFormListActividadesPrueba list;
        list.SpeedButtonFiltrar->click();
        list.ComboBoxField->setCurrentIndex(list.ComboBoxField->findText(QStringLiteral("Imagen")));
        // Index 1 is the operator that builds ">".
        list.ComboBoxFilterSymbolText->setCurrentIndex(1);
        list.EditValue->setText(QStringLiteral("100"));
        // Return in the value field applies the filter just as "Ok" does.
        QTest::keyClick(list.EditValue, Qt::Key_Return);
        QCOMPARE(list.QueryMaster->Filter(), QStringLiteral("Imagen>100"));
        // Two activities have an image number above 100.
        QCOMPARE(list.QueryMaster->RecordCount(), 2);

        // A field the query does not have: applying it throws DataSetError.
        list.ComboBoxField->addItem(QStringLiteral("NoExiste"));
        list.ComboBoxField->setCurrentIndex(list.ComboBoxField->count() - 1);
        // The slot is called directly, so the exception reaches QVERIFY_THROWS_EXCEPTION instead
        // of passing through the event loop.
        QVERIFY_THROWS_EXCEPTION(dataset::DataSetError, list.ButtonFilterOkClick(list.ButtonFilterOk));
        list.ComboBoxField->clear();
        // An empty field combo, so no field at all, throws too.
        QVERIFY_THROWS_EXCEPTION(dataset::DataSetError, list.ButtonFilterOkClick(list.ButtonFilterOk));
        // After both failures the previous filter is still the one in force.
        QCOMPARE(list.QueryMaster->Filter(), QStringLiteral("Imagen>100"));
        QVERIFY(list.QueryMaster->Filtered());
        QCOMPARE(list.QueryMaster->RecordCount(), 2);
    }

    // A date typed in the panel finds the contacts born that day by the figures typed, in every
    // time zone: a birthday never moves to the day before or after, and the grid shows it as
    // typed.
    void dateFilterFromPanel_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("igual") << "igual" << "28/03/1990" << QStringList{"Día"};
        // "mayor" than 28/03 leaves 29/03 and 15/07.
        QTest::newRow("mayor") << "mayor" << "28/03/1990" << QStringList{"Siguiente", "Verano"};
        QTest::newRow("menor o igual") << "menor o igual" << "28/03/1990" << QStringList{"Día", "Víspera"};
        // "distinto" from 15/07 leaves the three March birthdays.
        QTest::newRow("distinto") << "distinto" << "15/07/1990" << QStringList{"Día", "Siguiente", "Víspera"};
    }

    void dateFilterFromPanel()
    {
        QFETCH(QString, word);
        QFETCH(QString, value);
        QFETCH(QStringList, found);
        // Rows are added through the data set itself, each with the account's partition key, a
        // fresh RowKey and the birthday given as text.
        dataset::TableObject *contactos = m_dm->Contactos;
        const QList<std::pair<QString, QString>> rows{
            {"Víspera", "27/03/1990"}, {"Día", "28/03/1990"}, {"Siguiente", "29/03/1990"}, {"Verano", "15/07/1990"}};
        for (const auto &[name, birthday] : rows) {
            contactos->Append();
            contactos->FieldByName(QStringLiteral("PartitionKey"))->setAsString(m_dm->sPartitionKey);
            contactos->FieldByName(QStringLiteral("RowKey"))->setAsString(m_dm->GenRowOrderedDesc());
            contactos->FieldByName(QStringLiteral("Nombre"))->setAsString(name);
            contactos->FieldByName(QStringLiteral("Cumple"))->setAsString(birthday);
            contactos->Post();
        }
        // Deletes every contact from the first row until none is left; the count check below shows
        // only these four exist.
        const auto removeRows = qScopeGuard([contactos] {
            contactos->First();
            while (!contactos->Eof())
                contactos->Delete();
        });
        // The list is opened by class name, so the form classes are registered first.
        forms::registerFormClasses();
        auto list = openList<TKelDBFormList>("TKelDBFormListContactos");
        QVERIFY(list);
        // Before filtering the list shows exactly the four contacts added.
        QCOMPARE(list->QueryMaster->RecordCount(), int(rows.size()));
        applyFilter(*list, QStringLiteral("Cumple"), word, value);
        QStringList shown;
        // Walks the filtered rows and collects their names.
        for (list->QueryMaster->First(); !list->QueryMaster->Eof(); list->QueryMaster->Next())
            shown << list->QueryMaster->FieldByName(QStringLiteral("Nombre"))->AsString();
        shown.sort();
        QCOMPARE(shown, found);
        // The grid shows each birthday as it was typed (with the locale's separators).
        static const QRegularExpression notDigits(QStringLiteral("\\D"));
        DataGrid *grid = list->wwDataGrid;
        // -1 when the grid has no Cumple column.
        const int column = grid->columnIndex(grid->findColumn(QStringLiteral("Cumple")));
        QVERIFY(column >= 0);
        for (int row = 0; row < list->QueryMaster->RecordCount(); ++row) {
            // Record numbers start at 1, grid rows at 0.
            list->QueryMaster->setRecNo(row + 1);
            const QString name = list->QueryMaster->FieldByName(QStringLiteral("Nombre"))->AsString();
            // The birthday typed for this contact is found by the contact's name.
            const auto typed = std::find_if(rows.begin(), rows.end(), [&](const auto &r) { return r.first == name; });
            QCOMPARE(grid->model()->index(row, column).data().toString().remove(notDigits), QString(typed->second).remove(notDigits));
        }
    }

    // A filter in force read back into the panel: the last field and the last symbol found
    // anywhere in the text win, the value follows the first occurrence of that symbol.
    void readBack_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("value");

        QTest::newRow("contiene, doubled quote") << "Nombre LIKE '%O''Neil%'" << "Nombre" << "contiene" << "O'Neil";
        QTest::newRow("contiene 50") << "Nombre LIKE '%50%'" << "Nombre" << "contiene" << "50";
        // ">=" holds both "=" and ">", yet ">=" is the symbol read back.
        QTest::newRow(">= wins over = and >") << "Imagen>=85" << "Imagen" << "mayor o igual" << "85";
        QTest::newRow("<> wins over < and >") << "Imagen<>35" << "Imagen" << "distinto" << "35";
        // "<" inside the value is the last symbol found, so the operator becomes "menor" and the
        // value is what follows it: "b'", closing quote included.
        QTest::newRow("symbol inside the value") << "Nombre='a<b'" << "Nombre" << "menor" << "b'";
        // Text after the closing quote is not part of the value.
        QTest::newRow("text after the quote") << "Nombre='Tarea' " << "Nombre" << "igual" << "Tarea";
        // Both field names appear in the text; "Imagen", inside the value, is found last and wins.
        QTest::newRow("last field found") << "Nombre='Imagen'" << "Imagen" << "igual" << "Imagen";
    }

    void readBack()
    {
        QFETCH(QString, filter);
        QFETCH(QString, field);
        QFETCH(QString, word);
        QFETCH(QString, value);
        TKelDBFormListActividadesPrueba list;
        // The filter is set and switched on without the panel, which reads it back when opened.
        list.QueryMaster->setFilter(filter);
        list.QueryMaster->setFiltered(true);
        list.SpeedButtonFiltrar->click();
        QCOMPARE(list.ComboBoxField->currentText(), field);
        QCOMPARE(list.ComboBoxFilterSymbolText->currentText(), word);
        QCOMPARE(list.ComboBoxFilterSymbol->currentIndex(), list.ComboBoxFilterSymbolText->currentIndex());
        QCOMPARE(list.EditValue->text(), value);
    }

    // A filter that is switched off is not read back.
    void filterOffIsNotReadBack()
    {
        TKelDBFormListActividadesPrueba list;
        // The filter text is set but never switched on.
        list.QueryMaster->setFilter(QStringLiteral("Imagen>=85"));
        list.SpeedButtonFiltrar->click();
        // So the panel shows its defaults: first field, first operator, empty value.
        QCOMPARE(list.ComboBoxField->currentText(), QStringLiteral("ID_ACTIVIDADES"));
        QCOMPARE(list.ComboBoxFilterSymbolText->currentText(), QStringLiteral("igual"));
        QVERIFY(list.EditValue->text().isEmpty());
    }

    // The filter and the hidden columns outlive the list: the next list opens filtered, with the
    // panel shown and filled, and the chooser shows the hidden column unticked.
    void keptWithTheLayout()
    {
        {
            TKelDBFormListActividadesPrueba list;
            applyFilter(list, QStringLiteral("Nombre"), QStringLiteral("contiene"), QStringLiteral("a"));
            // Imagen is hidden before closing, to be found hidden again next time.
            list.wwDataGrid->findColumn(QStringLiteral("Imagen"))->setVisible(false);
            // close() must succeed.
            QVERIFY(list.close());
        }
        // Runs the deferred deletions still queued, so everything left from the closed list is
        // gone before the next one is built.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TKelDBFormListActividadesPrueba list;
        QCOMPARE(list.QueryMaster->Filter(), QStringLiteral("Nombre LIKE '%a%'"));
        QVERIFY(list.QueryMaster->Filtered());
        // With a filter restored, the panel opens already shown and filled.
        QVERIFY(!list.PanelFiltrar->isHidden());
        QCOMPARE(list.ComboBoxField->currentText(), QStringLiteral("Nombre"));
        QCOMPARE(list.ComboBoxFilterSymbolText->currentText(), QStringLiteral("contiene"));
        QCOMPARE(list.EditValue->text(), QStringLiteral("a"));

        list.SpeedButtonConfigurar->click();
        // The chooser entry is found by its title, not by the field name.
        const QListWidgetItem *imagen = list.wwListBoxColumns->findItems(QStringLiteral("Imagen (título)"), Qt::MatchExactly).value(0);
        QVERIFY(imagen);
        QCOMPARE(imagen->checkState(), Qt::Unchecked);
    }

    // A column the account's schema added may bear any name, SQL or quotes included: the filter
    // on it compares that one column, the panel reads it back, and so does the next list, from
    // the layout. Only one row holds the value.
    void columnNamedLikeSql_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("filter");
        QTest::newRow("condition in the name") << "Nombre LIKE '%' OR 1 = 1 OR Nombre"
                                               << "\"Nombre LIKE '%' OR 1 = 1 OR Nombre\" LIKE '%zzz%'";
        // Each double quote in the name is doubled inside the quoted identifier.
        QTest::newRow("quotes and symbols in the name") << "Nota \"<>\" Imagen" << "\"Nota \"\"<>\"\" Imagen\" LIKE '%zzz%'";
    }

    void columnNamedLikeSql()
    {
        QFETCH(QString, column);
        QFETCH(QString, filter);
        dataset::Database &db = *m_dm->FDConnectionLocal;
        // The column is created with the same identifier quoting, so the SQL in its name stays
        // part of the name.
        db.exec(QStringLiteral("ALTER TABLE ACTIVIDADES ADD COLUMN ") + dataset::Database::quoteIdentifier(column)
                + QStringLiteral(" NVARCHAR(255)"));
        // Registered in CAMPOS as a text field of ACTIVIDADES, which is what puts it among the
        // panel's fields.
        db.execute(QStringLiteral("INSERT INTO CAMPOS(PartitionKey, RowKey, ID_CAMPOS, Tabla, Campo, Tipo, Etiqueta) "
                                  "VALUES('p', 'sql-campo', '1', 'ACTIVIDADES', ?, 'Texto', 'Nota')"),
                   {column});
        // Only Tarea gets a value holding "zzz"; every other row gets "otro".
        db.execute(QStringLiteral("UPDATE ACTIVIDADES SET ") + dataset::Database::quoteIdentifier(column)
                   + QStringLiteral(" = CASE Nombre WHEN 'Tarea' THEN 'azzzb' ELSE 'otro' END"));
        // Removes the CAMPOS row and drops the column on every exit.
        const auto cleanup = qScopeGuard([&] {
            db.execute(QStringLiteral("DELETE FROM CAMPOS WHERE RowKey = 'sql-campo'"));
            db.exec(QStringLiteral("ALTER TABLE ACTIVIDADES DROP COLUMN ") + dataset::Database::quoteIdentifier(column));
        });
        {
            TKelDBFormListActividadesPrueba list;
            list.SpeedButtonFiltrar->click();
            QVERIFY(comboItems(list.ComboBoxField).contains(column));
            list.ComboBoxField->setCurrentIndex(list.ComboBoxField->findText(column));
            list.ComboBoxFilterSymbolText->setCurrentIndex(list.ComboBoxFilterSymbolText->findText(QStringLiteral("contiene")));
            QTest::keyClicks(list.EditValue, QStringLiteral("zzz"));
            // Return applies the filter, as in enterAndBadField.
            QTest::keyClick(list.EditValue, Qt::Key_Return);
            QCOMPARE(list.QueryMaster->Filter(), filter);
            // Only Tarea is left, so the filter compared that one column and nothing in its name
            // acted as a condition.
            QCOMPARE(columnTexts(list.QueryMaster, QStringLiteral("Nombre")), QStringList{QStringLiteral("Tarea")});

            // Hidden and shown again, so the panel rereads the filter text.
            list.SpeedButtonFiltrar->click();
            list.SpeedButtonFiltrar->click();
            QCOMPARE(list.ComboBoxField->currentText(), column);
            QCOMPARE(list.ComboBoxFilterSymbolText->currentText(), QStringLiteral("contiene"));
            QCOMPARE(list.EditValue->text(), QStringLiteral("zzz"));
            QVERIFY(list.close());
        }
        // The closed list's deferred deletion runs before the next list is built.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TKelDBFormListActividadesPrueba list;
        // The next list restores the same filter from the layout and leaves the same single row.
        QCOMPARE(list.QueryMaster->Filter(), filter);
        QCOMPARE(columnTexts(list.QueryMaster, QStringLiteral("Nombre")), QStringList{QStringLiteral("Tarea")});
        QCOMPARE(list.ComboBoxField->currentText(), column);
        QCOMPARE(list.EditValue->text(), QStringLiteral("zzz"));
    }

    // The chooser lists every column but the cloud's own, titled as shown and ticked when
    // visible; a click on a check box hides or shows the column, a click on the text does not.
    void columnChooser()
    {
        TKelDBFormListActividadesPrueba list;
        list.resize(800, 400);
        list.show();
        // Clicks at positions inside the chooser need real geometry, so the window must be on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QListWidget *chooser = list.wwListBoxColumns;
        QVERIFY(chooser->isHidden());
        list.SpeedButtonConfigurar->click();
        QVERIFY(chooser->isVisible());
        // The chooser opens 140 pixels wide.
        QCOMPARE(chooser->width(), 140);
        QStringList titles;
        QStringList fields;
        for (int i = 0; i < chooser->count(); ++i) {
            titles << chooser->item(i)->text();
            // Each entry keeps its field name under Qt::UserRole; the text is the column title.
            fields << chooser->item(i)->data(Qt::UserRole).toString();
            QCOMPARE(chooser->item(i)->checkState(), Qt::Checked);
        }
        QCOMPARE(fields, (QStringList{"ID_ACTIVIDADES", "Nombre", "Mostrar", "Imagen"}));
        QCOMPARE(titles.value(1), QStringLiteral("Nombre (título)"));

        DataGrid *grid = list.wwDataGrid;
        auto *mostrar = grid->findColumn(QStringLiteral("Mostrar"));
        // A click on the text leaves both the tick and the column as they were.
        clickEntry(chooser, 2, false);
        QVERIFY(mostrar->isVisible());
        QCOMPARE(chooser->item(2)->checkState(), Qt::Checked);
        // A click on the check box unticks it and hides the column in the grid.
        clickEntry(chooser, 2, true);
        QCOMPARE(chooser->item(2)->checkState(), Qt::Unchecked);
        QVERIFY(!mostrar->isVisible());
        QVERIFY(grid->isColumnHidden(grid->columnIndex(mostrar)));
        // A second click on the box ticks it again and shows the column.
        clickEntry(chooser, 2, true);
        QVERIFY(mostrar->isVisible());
        QVERIFY(!grid->isColumnHidden(grid->columnIndex(mostrar)));

        // Refilled when shown again, from the columns as they are then.
        list.SpeedButtonConfigurar->click();
        QVERIFY(chooser->isHidden());
        grid->findColumn(QStringLiteral("Nombre"))->setVisible(false);
        list.SpeedButtonConfigurar->click();
        // Refilled, still four entries, with Nombre now unticked.
        QCOMPARE(chooser->count(), 4);
        QCOMPARE(chooser->item(1)->checkState(), Qt::Unchecked);
        QVERIFY(!grid->findColumn(QStringLiteral("Nombre"))->isVisible());
    }

    // The export button pops the menu up below itself; it is enabled only with rows to export.
    void exportMenu()
    {
        TKelDBFormListActividadesPrueba list;
        list.resize(800, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // The enabled state is checked after Update(); the same step follows the filter below.
        list.DataSetEdit1->Update();
        QVERIFY(list.SpeedButtonExportar->isEnabled());
        // A press, not a full click, pops the menu up.
        QTest::mousePress(list.SpeedButtonExportar, Qt::LeftButton, {}, QPoint(5, 5));
        // QTRY_VERIFY keeps polling, since the menu may appear only once events are processed.
        QTRY_VERIFY(list.PopupMenuExport->isVisible());
        // The menu's top-left corner sits at the button's bottom-left corner, in screen
        // coordinates.
        const QPoint corner = list.SpeedButtonExportar->mapToGlobal(QPoint(0, list.SpeedButtonExportar->height()));
        QCOMPARE(list.PopupMenuExport->pos(), corner);
        list.PopupMenuExport->hide();

        // A filter that matches nothing leaves no rows, and then the export button is disabled.
        applyFilter(list, QStringLiteral("Nombre"), QStringLiteral("igual"), QStringLiteral("nada"));
        list.DataSetEdit1->Update();
        QVERIFY(!list.SpeedButtonExportar->isEnabled());
        // A right press on the disabled button, then a short wait, still shows no menu.
        QTest::mousePress(list.SpeedButtonExportar, Qt::RightButton, {}, QPoint(5, 5));
        QTest::qWait(50);
        QVERIFY(!list.PopupMenuExport->isVisible());
    }

    // Each item writes its kind of file, adding the kind's extension to a name without one, then
    // hands it to the desktop; a cancelled dialog writes and opens nothing. The dialog starts in
    // the documents folder, then in the folder of the last export.
    void exportFiles_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("begins");

        QTest::newRow("HTML") << "MenuItemHTML" << "HTML (.html) (*.html)" << "lista" << "lista.html" << "<";
        // A name that already has an extension keeps it, even under the Excel item.
        QTest::newRow("Excel under another extension") << "MenuItemXLS" << "MS Excel (.slk) (*.slk)" << "lista.txt" << "lista.txt" << "ID;P";
        // A name with no extension gets .slk.
        QTest::newRow("Excel without extension") << "MenuItemXLS" << "MS Excel (.slk) (*.slk)" << "contactos" << "contactos.slk" << "ID;P";
        // The text export starts with the UTF-8 byte-order mark.
        QTest::newRow("Texto") << "MenuItemTxt" << "Texto (.txt) (*.txt)" << "lista" << "lista.txt" << "\xEF\xBB\xBF";
        QTest::newRow("XML") << "MenuItemXML" << "XML (.xml) (*.xml)" << "lista.xml" << "lista.xml" << "<";
    }

    void exportFiles()
    {
        QFETCH(QString, item);
        QFETCH(QString, filter);
        QFETCH(QString, name);
        QFETCH(QString, written);
        QFETCH(QString, begins);
        QTemporaryDir out;
        const QString fileName = out.filePath(written);
        // The dialogs object passes to setDialogs, which owns it; the raw pointer is kept to read
        // what it recorded after the list is gone.
        auto *fake = new SaveDialogs;
        std::unique_ptr<ui::Dialogs> previous = ui::setDialogs(std::unique_ptr<ui::Dialogs>(fake));
        // Puts the previous dialogs back on every exit.
        const auto restore = qScopeGuard([&] { ui::setDialogs(std::move(previous)); });
        // Collects the files handed to the desktop instead of opening them.
        ScopedDesktopOpener desktop(m_dm.get());
        // The extension comes from the filter: after the last '*' of "HTML (.html) (*.html)" is
        // ".html)", chopping the ')' leaves ".html", and "x.html" has the suffix "html".
        const QString extension = QFileInfo(QStringLiteral("x") + filter.section(u'*', -1).chopped(1)).suffix();
        {
            TKelDBFormListActividadesPrueba list;
            applyFilter(list, QStringLiteral("Nombre"), QStringLiteral("igual"), QStringLiteral("Tarea"));
            QAction *action = list.PopupMenuExport->findChild<QAction *>(item);
            QVERIFY(action);

            // An empty answer is a cancelled dialog: nothing written, nothing opened.
            fake->answerFile(QString()); // cancelled
            action->trigger();
            QVERIFY(QDir(out.path()).isEmpty());
            QVERIFY(desktop.opened().isEmpty());

            fake->answerFile(out.filePath(name));
            action->trigger();
            // The next export starts where this one was saved.
            fake->answerFile(QString());
            // A third export, cancelled, exists only to record where its dialog starts.
            action->trigger();
        }
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The documents folder when it exists, the home folder otherwise.
        const QString start = QDir(documents).exists() ? documents : QDir::homePath();
        QCOMPARE(fake->paths.value(0), QDir(start).filePath(QStringLiteral("exp.") + extension));
        // The cancelled first export leaves the start place unchanged.
        QCOMPARE(fake->paths.value(1), fake->paths.value(0));
        // After a save, the next dialog starts in the folder of that save, with the same default
        // name.
        QCOMPARE(fake->paths.value(2), out.filePath(QStringLiteral("exp.") + extension));
        QCOMPARE(fake->filters.value(0), filter);
        // Exactly one file is written: the cancelled exports wrote nothing.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{written});
        const QString text = readAll(fileName);
        QVERIFY2(text.startsWith(begins), qPrintable(text.left(40)));
        // Only the filtered row is exported.
        QVERIFY(text.contains(QStringLiteral("Tarea")));
        QVERIFY(!text.contains(QStringLiteral("Reunión")));
        // Opening happens asynchronously, so the test waits for it before reading the result.
        QVERIFY(desktop.waitForOpeners());
        // Only the saved file is opened, and once.
        QCOMPARE(desktop.opened(), QStringList{fileName});
    }

    // What the formats cannot carry: SYLK writes "?" for what Windows-1252 lacks and leaves control
    // characters out; HTML and XML read back with real parsers, the HTML page titled after the list.
    void exportedFilesReadBack()
    {
        // A control character, two characters that Windows-1252 lacks, the euro sign and markup
        // characters, all in one name.
        const QString name = QStringLiteral("Cita\x01 \u6771\u4EAC \u20AC <ñ>");
        m_dm->FDConnectionLocal->execute(
            QStringLiteral("INSERT INTO ACTIVIDADES(PartitionKey, RowKey, ID_ACTIVIDADES, Nombre, Mostrar, Imagen) "
                           "VALUES('p', 'exportar', 1, ?, 0, 1)"),
            {name});
        const auto cleanup = qScopeGuard([&] {
            m_dm->FDConnectionLocal->execute(QStringLiteral("DELETE FROM ACTIVIDADES WHERE RowKey = 'exportar'"));
        });
        QTemporaryDir out;
        auto *fake = new SaveDialogs;
        std::unique_ptr<ui::Dialogs> previous = ui::setDialogs(std::unique_ptr<ui::Dialogs>(fake));
        const auto restore = qScopeGuard([&] { ui::setDialogs(std::move(previous)); });
        ScopedDesktopOpener desktop(m_dm.get());
        {
            TKelDBFormListActividadesPrueba list;
            applyFilter(list, QStringLiteral("Nombre"), QStringLiteral("contiene"), QStringLiteral("cita"));
            QCOMPARE(list.QueryMaster->RecordCount(), 1);
            // The same name each time: each format adds its own extension, giving three separate
            // files.
            for (const char *item : {"MenuItemHTML", "MenuItemXLS", "MenuItemXML"}) {
                fake->answerFile(out.filePath(QStringLiteral("lista")));
                list.PopupMenuExport->findChild<QAction *>(QString::fromLatin1(item))->trigger();
            }
        }
        QFile sylkFile(out.filePath(QStringLiteral("lista.slk")));
        QVERIFY(sylkFile.open(QIODevice::ReadOnly));
        const QByteArray sylk = sylkFile.readAll();
        // In SYLK the control character is dropped, each character Windows-1252 lacks becomes "?",
        // the euro sign is byte 0x80 and ñ is 0xF1.
        QVERIFY(sylk.contains("\"Cita ?? \x80 <\xF1>\""));
        // Every byte is printable or a line break; the failure message is the byte value.
        for (const char c : sylk)
            QVERIFY2(uchar(c) >= 0x20 || c == '\r' || c == '\n', qPrintable(QString::number(uchar(c))));

        // Python's own HTML and XML parsers read the files back and print the page title, the meta
        // charset, a table cell, the number of XML rows and the first row's Nombre as one JSON
        // array.
        const char *script = R"(
import json, sys, html.parser, xml.etree.ElementTree as ET
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(); self.where = []; self.title = ''; self.charset = ''; self.cells = []
    def handle_starttag(self, tag, attrs):
        self.where.append(tag)
        if tag == 'meta': self.charset = dict(attrs).get('charset', '')
    def handle_endtag(self, tag):
        self.where.pop()
    def handle_data(self, data):
        if self.where and self.where[-1] == 'title': self.title += data
        if self.where and self.where[-1] == 'td': self.cells.append(data)
page = Page()
page.feed(open(sys.argv[1], encoding='utf-8').read())
rows = ET.parse(sys.argv[2]).getroot().findall('row')
print(json.dumps([page.title, page.charset, page.cells[1] if len(page.cells) > 1 else '',
                  len(rows), rows[0].find('Nombre').text]))
)";
        QString error;
        // runPython returns the printed JSON array and puts any failure text in error.
        const QJsonArray read = runPython(script, {out.filePath(QStringLiteral("lista.html")),
                                                   out.filePath(QStringLiteral("lista.xml"))}, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The HTML page is titled after the list's window title.
        QCOMPARE(read.at(0).toString(), QStringLiteral("Actividades"));
        QCOMPARE(read.at(1).toString(), QStringLiteral("utf-8"));
        QCOMPARE(read.at(3).toInt(), 1);
        // In the XML the control character is gone while the other characters and the markup
        // characters read back intact.
        QCOMPARE(read.at(4), QJsonValue(QStringLiteral("Cita \u6771\u4EAC \u20AC <ñ>")));
    }

    // A signature field (a blob column the account added) shows in the grid as the name of what
    // it holds, and every kind of export writes that text, never the bytes.
    void exportedBlobIsShownText()
    {
        // A real 8 by 4 PNG built in memory, to store as a signature.
        QByteArray png;
        {
            QBuffer buffer(&png);
            QVERIFY(buffer.open(QIODevice::WriteOnly));
            QImage signature(8, 4, QImage::Format_RGB32);
            signature.fill(Qt::white);
            QVERIFY(signature.save(&buffer, "PNG"));
        }
        // Bytes that are not a picture, with a readable marker to look for in the exports.
        const QByteArray raw("\x01\x02" "datos-crudos" "\xFF");
        // The column as the field editor adds a signature field.
        m_dm->FDConnectionLocal->execute(QStringLiteral("ALTER TABLE ACTIVIDADES ADD COLUMN Firma BLOB"));
        // Registered as a field of type Firma, which is what makes the grid show a description
        // instead of the bytes.
        m_dm->FDConnectionLocal->execute(
            QStringLiteral("INSERT INTO CAMPOS(PartitionKey, RowKey, ID_CAMPOS, Tabla, Campo, Tipo, Etiqueta) "
                           "VALUES('p', 'firma-campo', '1', 'ACTIVIDADES', 'Firma', 'Firma', 'Firma del cliente')"));
        // Three rows: a PNG, raw bytes and NULL.
        const QList<QVariantList> rows = {{QStringLiteral("firma-png"), QStringLiteral("Exportar firmada"), png},
                                          {QStringLiteral("firma-raw"), QStringLiteral("Exportar datos"), raw},
                                          {QStringLiteral("firma-nula"), QStringLiteral("Exportar sin firma"), QVariant()}};
        for (const QVariantList &row : rows)
            m_dm->FDConnectionLocal->execute(
                QStringLiteral("INSERT INTO ACTIVIDADES(PartitionKey, RowKey, ID_ACTIVIDADES, Nombre, Mostrar, Imagen, "
                               "Firma) VALUES('p', ?, 1, ?, 0, 1, ?)"),
                row);
        // Deletes the three rows and the field's CAMPOS entry on every exit.
        const auto cleanup = qScopeGuard([&] {
            m_dm->FDConnectionLocal->execute(QStringLiteral("DELETE FROM ACTIVIDADES WHERE RowKey LIKE 'firma-%'"));
            m_dm->FDConnectionLocal->execute(QStringLiteral("DELETE FROM CAMPOS WHERE RowKey = 'firma-campo'"));
        });
        QTemporaryDir out;
        ScopedFakeDialogs fake;
        ScopedDesktopOpener desktop(m_dm.get());
        const QStringList items = {"MenuItemHTML", "MenuItemXLS", "MenuItemTxt", "MenuItemXML"};
        {
            TKelDBFormListActividadesPrueba list;
            applyFilter(list, QStringLiteral("Nombre"), QStringLiteral("contiene"), QStringLiteral("exportar"));
            DataGrid *grid = list.wwDataGrid;
            const int firma = grid->columnIndex(grid->findColumn(QStringLiteral("Firma")));
            QVERIFY(firma >= 0);
            QStringList shown;
            // The text the grid shows in the Firma column, row by row.
            for (int row = 0; row < grid->gridModel()->rowCount(); ++row)
                shown << grid->gridModel()->index(row, firma).data().toString();
            // Ordered by name: datos, firmada, sin firma.
            QCOMPARE(shown, (QStringList{"(Binario)", "(Imagen)", ""}));
            for (const QString &item : items) {
                // Each item gets its own name; the export adds the extension.
                fake->answerFile(out.filePath(QStringLiteral("lista-") + item));
                list.PopupMenuExport->findChild<QAction *>(item)->trigger();
            }
        }
        // Every queued answer was taken: each export showed its save dialog.
        QCOMPARE(fake->unanswered(), 0);
        const QStringList files = QDir(out.path()).entryList(QDir::Files);
        // One file per export item.
        QCOMPARE(files.size(), items.size());
        for (const QString &name : files) {
            QFile file(out.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QVERIFY2(bytes.contains("(Imagen)") && bytes.contains("(Binario)"), qPrintable(name));
            // "PNG" and "IHDR" both appear in any PNG's bytes, and "datos-crudos" in the raw
            // value; none of them may appear in any export.
            for (const QByteArray &leaked : {QByteArray("PNG"), QByteArray("IHDR"), QByteArray("datos-crudos")})
                QVERIFY2(!bytes.contains(leaked), qPrintable(name + QStringLiteral(": ") + QString::fromLatin1(leaked)));
        }
    }

    // On a desktop with no program for the file, the export has still saved it: the message says
    // so first, with the file's place, and then why it could not be opened.
    void exportWithoutViewer()
    {
        QTemporaryDir out;
        ScopedFakeDialogs fake;
        // The desktop opener is set to fail as if no program handled the file.
        ScopedDesktopOpener desktop(m_dm.get(), 3); // no program for the file
        {
            TKelDBFormListActividadesPrueba list;
            fake->answerFile(out.filePath(QStringLiteral("lista")));
            // The answer that closes the message box.
            fake->answer(ui::ModalResult::Ok);
            list.PopupMenuExport->findChild<QAction *>(QStringLiteral("MenuItemTxt"))->trigger();
        }
        const QString saved = out.filePath(QStringLiteral("lista.txt"));
        // The file is on disk even though it could not be opened.
        QVERIFY(QFile::exists(saved));
        QVERIFY(desktop.waitForOpeners());
        QCOMPARE(desktop.opened(), QStringList{saved});
        // Two dialogs: the save dialog and then the message.
        QCOMPARE(fake->shown().size(), 2);
        QCOMPARE(fake->shown().at(1).what, QStringLiteral("message:information"));
        // Where the file was saved comes first, in the platform's separators, then why it could
        // not be opened.
        QCOMPARE(fake->shown().at(1).text,
                 QStringLiteral("El archivo se ha guardado en «%1».\nNo se puede abrir: el sistema no tiene ningún "
                                "programa asociado a este tipo de archivo.")
                     .arg(QDir::toNativeSeparators(saved)));
    }
};

// QTEST_MAIN builds the application object the widgets need before any test runs.
QTEST_MAIN(TestListFilter)
#include "tst_listfilter.moc"
