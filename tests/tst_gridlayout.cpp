// The grid layout file: saving and restoring column order, width, visibility and the data set's
// filter per form and grid in "layout.ini" (UTF-16 LE with FF FE), other sections kept, and
// files that are missing, cut short, in another encoding or cannot be written.

#include "support/CloudTestEnv.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Ownership.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/TableObject.h"
#include "platform/util/IniFile.h"
#include "platform/widgets/DataGrid.h"

#include <QFile>
#include <QHeaderView>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <unistd.h>

using namespace tarvelo;
using tarvelo::util::IniFile;
using tarvelo::widgets::DataGrid;

namespace {

QByteArray utf16le(const QString &text, bool signature = true)
{
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return (signature ? QByteArray("\xFF\xFE") : QByteArray()) + QByteArray(encoder.encode(text));
}

// Opening with Truncate replaces any earlier layout file whole. A failed open is recorded by
// QVERIFY, which returns from this helper only, not from the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Gives an empty array when the file cannot be opened, so a missing layout file fails the later
// startsWith check instead of stopping the test.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A form owning one grid "wwDataGrid" over CONTACTOS with the designed columns Nombre, Nom,
// Ciudad and Importe.
struct GridForm {
    // The table is opened before it is set as the source's data set. The grid is parented to the
    // form and registered with addComponent, as every grid handed to SetGridLayout here is, and
    // only the form is passed to SetGridLayout.
    explicit GridForm(dataset::Database *db)
        : table(db)
    {
        table.setTableName(QStringLiteral("CONTACTOS"));
        table.Open();
        source.setDataSet(&table);
        grid = new DataGrid(&form);
        grid->setObjectName(QStringLiteral("wwDataGrid"));
        component::addComponent(&form, grid);
        grid->setDataSource(&source);
        // The arguments are field name, title and width, as the twin test shows by reading titles
        // back. The designed widths 200, 60, 120 and 90 are the values tests expect when nothing
        // is restored, such as Importe's 90.
        grid->addColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"), 200);
        grid->addColumn(QStringLiteral("Nom"), QStringLiteral("Nom"), 60);
        grid->addColumn(QStringLiteral("Ciudad"), QStringLiteral("Ciudad"), 120);
        grid->addColumn(QStringLiteral("Importe"), QStringLiteral("Importe"), 90);
    }

    // Field names in the grid's current column order, so a restore can be checked against one
    // list.
    QStringList order() const
    {
        QStringList fields;
        for (const auto *column : grid->columns())
            fields << column->fieldName();
        return fields;
    }

    QWidget form;
    dataset::TableObject table;
    dataset::DataSource source;
    // Owned by form through the Qt parent, so GridForm never deletes it.
    DataGrid *grid = nullptr;
};

} // namespace

class TestGridLayout : public QObject {
    Q_OBJECT

private:
    // The program folder given to the data module; it is removed when the test object is
    // destroyed.
    QTemporaryDir m_program;
    std::unique_ptr<TDataModuleMain> m_dm;
    QString m_layout;

private slots:
    // Runs once before all tests: it builds the data module over the temporary program folder and
    // creates CONTACTOS with two rows, which every GridForm opens.
    void initTestCase()
    {
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_dm = std::make_unique<TDataModuleMain>(TDataModuleMain::Options{m_program.path()});
        m_dm->FDConnectionLocal->exec(QStringLiteral(
            "CREATE TABLE CONTACTOS(RowKey NVARCHAR(255) PRIMARY KEY, Nombre NVARCHAR(255), Nom NVARCHAR(255), "
            "Ciudad NVARCHAR(255), Importe FLOAT);"
            "INSERT INTO CONTACTOS VALUES('k1','Ana','A','Lugo',1),('k2','Xoán','X','Vigo',2);"));
        // sPath is joined with no separator, so it must end in one; the unwritable-folder test
        // also sets it with a trailing '/'.
        m_layout = m_dm->sPath + QStringLiteral("layout.ini");
    }

    // Runs before each test function and each data row, so every case starts with no layout file.
    void init() { QFile::remove(m_layout); }

    void savesUtf16AndKeepsOtherSections()
    {
        // The file holds another section, another form's grid, and a stale FormContactos column 1
        // section with an extra key. The save must leave the first two alone and replace the
        // third.
        writeFile(m_layout, utf16le(QStringLiteral("[Otra]\r\nClave=Año\r\n"
                                                   "[FormX.wwDataGrid.0]\r\nFieldName=Nombre\r\n"
                                                   "[FormContactos.wwDataGrid.1]\r\nWidth=5\r\nFieldName=Viejo\r\nVisible=1\r\nExtra=x\r\n")));
        GridForm f(m_dm->FDConnectionLocal);
        // "Ciudad" occurs in the filter but does not begin it, which tells columns whose field
        // starts the filter apart from those merely named in it.
        f.table.setFilter(QStringLiteral("Nombre LIKE '%Ciudad%'"));
        f.grid->column(3)->setVisible(false);
        // The third argument true saves the layout; the restore calls pass false.
        m_dm->SetGridLayout(&f.form, QStringLiteral("FormContactos"), true);

        const QByteArray bytes = readFile(m_layout);
        QVERIFY(bytes.startsWith("\xFF\xFE"));
        const QString text = QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2));
        // The sections that were already there must stay at the very start of the file, byte for
        // byte.
        QVERIFY(text.startsWith(QStringLiteral("[Otra]\r\nClave=Año\r\n[FormX.wwDataGrid.0]\r\nFieldName=Nombre\r\n")));
        // Keys in the order written; the filter goes to the columns whose field name begins it
        // ("Nombre" and "Nom"), not to "Ciudad", which only occurs later in it.
        QVERIFY(text.contains(QStringLiteral("[FormContactos.wwDataGrid.0]\r\nWidth=200\r\nFieldName=Nombre\r\nVisible=1\r\n"
                                             "FilterStr=Nombre LIKE '%Ciudad%'\r\n")));
        QVERIFY(text.contains(QStringLiteral("[FormContactos.wwDataGrid.1]\r\nWidth=60\r\nFieldName=Nom\r\nVisible=1\r\n"
                                             "FilterStr=Nombre LIKE '%Ciudad%'\r\n")));
        // The trailing "[" pins the end of the section, so Ciudad gets its Title line and no
        // FilterStr line.
        QVERIFY(text.contains(QStringLiteral("[FormContactos.wwDataGrid.2]\r\nWidth=120\r\nFieldName=Ciudad\r\nVisible=1\r\n"
                                             "Title=Ciudad\r\n[")));
        QVERIFY(text.contains(QStringLiteral("[FormContactos.wwDataGrid.3]\r\nWidth=90\r\nFieldName=Importe\r\nVisible=0\r\n")));
        // Extra=x came from the stale FormContactos section, so its absence shows that section was
        // not merged into.
        QVERIFY(!text.contains(QStringLiteral("Extra=x"))); // the column's section is written anew
    }

    void restoresReorderedAndHiddenColumns()
    {
        {
            GridForm f(m_dm->FDConnectionLocal);
            f.grid->moveColumn(3, 0);   // Importe, Nombre, Nom, Ciudad
            f.grid->moveColumn(3, 1);   // Importe, Ciudad, Nombre, Nom
            f.grid->column(0)->setWidth(77);
            f.grid->column(3)->setVisible(false);
            f.table.setFilter(QStringLiteral("Nom = 'X'"));
            // The block destroys the saving form before a fresh one restores, so nothing carries
            // over except the file.
            m_dm->SetGridLayout(&f.form, QStringLiteral("TKelDBFormListContactos"), true);
        }
        GridForm restored(m_dm->FDConnectionLocal);
        m_dm->SetGridLayout(&restored.form, QStringLiteral("TKelDBFormListContactos"), false);
        QCOMPARE(restored.order(), (QStringList{QStringLiteral("Importe"), QStringLiteral("Ciudad"),
                                                QStringLiteral("Nombre"), QStringLiteral("Nom")}));
        QCOMPARE(restored.grid->column(0)->width(), 77);
        // Ciudad was not resized, so its designed 120 is saved and comes back unchanged.
        QCOMPARE(restored.grid->column(1)->width(), 120);
        QVERIFY(restored.grid->column(2)->isVisible());
        QVERIFY(!restored.grid->column(3)->isVisible());
        // Hiding must reach the view too, not just the column object; the header size check below
        // does the same for width.
        QVERIFY(restored.grid->isColumnHidden(3));
        QCOMPARE(restored.grid->horizontalHeader()->sectionSize(0), 77);
        // The filter text comes back; switching it on is the list form's step.
        QCOMPARE(restored.table.Filter(), QStringLiteral("Nom = 'X'"));
        QVERIFY(!restored.table.Filtered());

        // Another form name restores nothing.
        GridForm other(m_dm->FDConnectionLocal);
        // The file holds only TKelDBFormListContactos sections, so the designed order must stay.
        m_dm->SetGridLayout(&other.form, QStringLiteral("FormContactos"), false);
        QCOMPARE(other.order(), (QStringList{QStringLiteral("Nombre"), QStringLiteral("Nom"),
                                             QStringLiteral("Ciudad"), QStringLiteral("Importe")}));
    }

    // Two columns over one field ("Fecha" and "Inicio" of one date-time) keep their places and
    // widths, as designed and as the user moved and widened them; a file written before the
    // columns' titles were kept restores the designed twins in their places.
    void twinColumnsKeepTheirPlaces_data()
    {
        // An empty file makes the test save from its own grid first; otherwise the text is written
        // as the layout file.
        QTest::addColumn<QString>("file");     // empty: saved from the grid as changed below
        QTest::addColumn<bool>("userChanged"); // "Inicio" dragged before "Fecha" and widened
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<int>>("widths");
        const QStringList designed{QStringLiteral("Nombre"), QStringLiteral("Fecha"), QStringLiteral("Inicio")};
        // Titles and widths are listed in display order after the restore.
        QTest::newRow("as designed") << QString() << false << designed << QList<int>{200, 90, 50};
        QTest::newRow("moved and widened by the user")
            << QString() << true << QStringList{QStringLiteral("Nombre"), QStringLiteral("Inicio"), QStringLiteral("Fecha")}
            << QList<int>{200, 130, 90};
        QTest::newRow("older file without titles")
            << QStringLiteral("[F.wwDataGrid.0]\r\nWidth=200\r\nFieldName=Nombre\r\nVisible=1\r\n"
                              "[F.wwDataGrid.1]\r\nWidth=90\r\nFieldName=Ciudad\r\nVisible=1\r\n"
                              "[F.wwDataGrid.2]\r\nWidth=50\r\nFieldName=Ciudad\r\nVisible=1\r\n")
            << false << designed << QList<int>{200, 90, 50};
        // Section 1's title matches no column. The designed order stays, and the widths 70 and 40
        // from sections 1 and 2 still land on Fecha and Inicio.
        QTest::newRow("a title no column has any more")
            << QStringLiteral("[F.wwDataGrid.0]\r\nWidth=200\r\nFieldName=Nombre\r\nVisible=1\r\nTitle=Nombre\r\n"
                              "[F.wwDataGrid.1]\r\nWidth=70\r\nFieldName=Ciudad\r\nVisible=1\r\nTitle=Día\r\n"
                              "[F.wwDataGrid.2]\r\nWidth=40\r\nFieldName=Ciudad\r\nVisible=1\r\nTitle=Inicio\r\n")
            << false << designed << QList<int>{200, 70, 40};
    }

    void twinColumnsKeepTheirPlaces()
    {
        QFETCH(QString, file);
        QFETCH(bool, userChanged);
        QFETCH(QStringList, titles);
        QFETCH(QList<int>, widths);
        // Builds a form whose columns are replaced by Nombre and two columns over Ciudad titled
        // Fecha and Inicio. It returns a unique_ptr because GridForm holds a QWidget and cannot be
        // copied out.
        auto twins = [this] {
            auto f = std::make_unique<GridForm>(m_dm->FDConnectionLocal);
            f->grid->clearColumns();
            f->grid->addColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"), 200);
            f->grid->addColumn(QStringLiteral("Ciudad"), QStringLiteral("Fecha"), 90);
            f->grid->addColumn(QStringLiteral("Ciudad"), QStringLiteral("Inicio"), 50);
            return f;
        };
        if (file.isEmpty()) {
            auto f = twins();
            if (userChanged) {
                // Moves Inicio from index 2 to 1, so column(1) is then Inicio, widened from 50 to
                // 130. This gives Nombre, Inicio, Fecha with widths 200, 130, 90.
                f->grid->moveColumn(2, 1);
                f->grid->column(1)->setWidth(130);
            }
            m_dm->SetGridLayout(&f->form, QStringLiteral("F"), true);
        } else {
            writeFile(m_layout, utf16le(file));
        }
        // A second, untouched form, so only what was saved can make it differ from the design.
        auto restored = twins();
        m_dm->SetGridLayout(&restored->form, QStringLiteral("F"), false);
        QStringList shownTitles;
        QList<int> shownWidths;
        for (const auto *column : restored->grid->columns()) {
            shownTitles << column->title();
            shownWidths << column->width();
        }
        QCOMPARE(shownTitles, titles);
        QCOMPARE(shownWidths, widths);
    }

    void restoreReadsEachSectionAsItCan()
    {
        // Section 2's name differs from the form and grid names only in letter case, yet its width
        // and hidden state are applied. The file has more sections than the grid has columns.
        writeFile(m_layout, utf16le(QStringLiteral(
            "[F.wwDataGrid.0]\r\nFieldName=Desaparecido\r\nWidth=10\r\nVisible=1\r\n"   // field no longer shown
            "[F.wwDataGrid.1]\r\nFieldName=ciudad\r\nWidth=abc\r\nVisible=1\r\n"         // bad width, letter case
            "[f.WWDATAGRID.2]\r\nFieldName=Nombre\r\nWidth=150\r\n"                       // no Visible: hidden
            "[F.wwDataGrid.3]\r\nFieldName=Importe\r\nWidth=30\r\nVisible=true\r\n"      // not "1": hidden
            "[F.wwDataGrid.7]\r\nFieldName=Nom\r\nWidth=1\r\nVisible=1\r\n")));          // surplus, unread
        GridForm f(m_dm->FDConnectionLocal);
        // Trace: the start is Nombre, Nom, Ciudad, Importe. Ciudad moved to 1 gives Nombre,
        // Ciudad, Nom, Importe. Nombre moved to 2 gives Ciudad, Nom, Nombre, Importe.
        m_dm->SetGridLayout(&f.form, QStringLiteral("F"), false);
        // Ciudad moves to 1, then Nombre to 2; Nom keeps the place left to it.
        QCOMPARE(f.order(), (QStringList{QStringLiteral("Ciudad"), QStringLiteral("Nom"),
                                         QStringLiteral("Nombre"), QStringLiteral("Importe")}));
        // The unreadable width "abc" gives Ciudad 100, not its designed 120.
        QCOMPARE(f.grid->column(0)->width(), 100);
        QVERIFY(f.grid->column(0)->isVisible());
        // Nom has no readable section within the grid's four and keeps its designed 60.
        QCOMPARE(f.grid->column(1)->width(), 60);
        QCOMPARE(f.grid->column(2)->width(), 150);
        QVERIFY(!f.grid->column(2)->isVisible());
        QVERIFY(!f.grid->column(3)->isVisible());

        // Saving with fewer columns than the file has leaves the surplus sections in place.
        m_dm->SetGridLayout(&f.form, QStringLiteral("F"), true);
        const IniFile after(m_layout);
        QCOMPARE(after.value(QStringLiteral("F.wwDataGrid.7"), QStringLiteral("FieldName")), QStringLiteral("Nom"));
        QCOMPARE(after.value(QStringLiteral("F.wwDataGrid.0"), QStringLiteral("FieldName")), QStringLiteral("Ciudad"));
    }

    void unusableFilesRestoreNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file
        // Read correctly, this content would put Importe first with width 10 and hidden. Each row
        // below must leave the designed layout instead.
        const QByteArray good = utf16le(QStringLiteral("[F.wwDataGrid.0]\r\nFieldName=Importe\r\nWidth=10\r\nVisible=0\r\n"));
        QTest::newRow("missing") << QByteArray();
        // The good bytes have an even count, so dropping 3 leaves an odd count and a split last
        // UTF-16 unit.
        QTest::newRow("cut at an odd byte") << good.left(good.size() - 3);
        // Removes the FF FE signature and keeps the UTF-16 LE text.
        QTest::newRow("utf-16 without signature") << good.mid(2);
        // The size is given explicitly because the literal starts with a zero byte, which would
        // end it at once.
        QTest::newRow("not text") << QByteArray("\x00\xFF\x12[F.wwDataGrid.0]\xC3\x28", 22);
    }

    void unusableFilesRestoreNothing()
    {
        QFETCH(QByteArray, bytes);
        // The "missing" row writes nothing, and init has already removed any earlier file.
        if (!bytes.isEmpty())
            writeFile(m_layout, bytes);
        GridForm f(m_dm->FDConnectionLocal);
        m_dm->SetGridLayout(&f.form, QStringLiteral("F"), false);
        QCOMPARE(f.order(), (QStringList{QStringLiteral("Nombre"), QStringLiteral("Nom"),
                                         QStringLiteral("Ciudad"), QStringLiteral("Importe")}));
        // Importe keeps its designed width 90 and stays visible, so no part of an unusable file
        // was applied.
        QCOMPARE(f.grid->column(3)->width(), 90);
        QVERIFY(f.grid->column(3)->isVisible());
    }

    // The grid has a column but no data source. Saving it must not even create the layout file.
    void gridsWithoutDataSourceAreLeftAlone()
    {
        QWidget form;
        auto *grid = new DataGrid(&form);
        grid->setObjectName(QStringLiteral("wwDataGrid"));
        component::addComponent(&form, grid);
        grid->addColumn(QStringLiteral("Nombre"));
        m_dm->SetGridLayout(&form, QStringLiteral("F"), true);
        QVERIFY(!QFile::exists(m_layout));
    }

    void unwritableFolderGivesAClearError()
    {
        GridForm f(m_dm->FDConnectionLocal);
        // sPath is swapped for a folder that refuses new files. It is put back on both paths
        // before any check, so later tests write to the real folder.
        const QString saved = m_dm->sPath;
        QTemporaryDir folder;
        // /proc refuses new files even to root; a folder without write permission refuses others.
        m_dm->sPath = getuid() == 0 ? QStringLiteral("/proc/tarvelo-no/") : folder.path() + QLatin1Char('/');
        if (getuid() != 0)
            QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        try {
            m_dm->SetGridLayout(&f.form, QStringLiteral("F"), true);
            m_dm->sPath = saved;
            QFAIL("no error for a layout file that cannot be written");
        } catch (const std::runtime_error &e) {
            m_dm->sPath = saved;
            const QString message = QString::fromUtf8(e.what());
            // The error must carry the Spanish message and name layout.ini, so the user can tell
            // which file failed.
            QVERIFY2(message.startsWith(QStringLiteral("No se puede guardar el archivo de diseño de las rejillas")),
                     qPrintable(message));
            QVERIFY(message.contains(QStringLiteral("layout.ini")));
        }
        // Write permission is given back so QTemporaryDir can delete the folder when it goes out
        // of scope.
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

// The test class is declared in this .cpp file with Q_OBJECT, so the moc output is included here.
QTEST_MAIN(TestGridLayout)
#include "tst_gridlayout.moc"
