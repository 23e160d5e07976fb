// The report parameter form and the report viewer/designer as real widgets over a logged-in
// account of its own: parameter lines, the report's SQL on the local database (bound parameters,
// reading only), the variant list with its edit permission, designing, saving, copying and
// deleting templates (locally and in the cloud), printing to PDF, exporting and mailing.

#include "support/AccountFixture.h"
#include "support/CloudTestEnv.h"
#include "support/FakeDialogs.h"
#include "support/TopLevelWindows.h"
#include "support/WebFixtures.h"

#include "data/TDataModuleMain.h"
#include "platform/cloud/CloudRow.h"
#include "platform/cloud/TableClient.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/widgets/ComboEdit.h"
#include "platform/widgets/LookupComboEdit.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/WebBrowser.h"
#include "shell/ReportDocument.h"
#include "shell/ShellServices.h"
#include "shell/UnitFormHTML.h"
#include "shell/UnitFormInforme.h"
#include "shell/UnitFormPreview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <sys/resource.h>

#include <optional>
#include <tuple>

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

// Linear search over the form's parameter lines by field name; returns a pointer to the matching
// element of form.items(), or null when no line has that field. Callers that dereference the
// result directly rely on the field being present.
const ReportParamItem *itemFor(const TKelFormInforme &form, const QString &field)
{
    for (const ReportParamItem &item : form.items())
        if (item.field == field)
            return &item;
    return nullptr;
}

// The text of a PDF file, as pdftotext reads it; empty when there is no such file.
QString pdfText(const QString &fileName)
{
    // Runs pdftotext with "-" as the output name, so the text arrives on standard output. A
    // timeout after 20 seconds or a nonzero exit, such as for a missing file or a missing tool,
    // yields an empty string, and the callers' contains() checks then fail instead of crashing.
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), {fileName, QStringLiteral("-")});
    if (!reader.waitForFinished(20000) || reader.exitCode() != 0)
        return {};
    return QString::fromUtf8(reader.readAllStandardOutput());
}

// What a bounded rendering may add to the process's peak: the sanitizer keeps freed blocks in
// quarantine and pads every block, which the program itself does not.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kBoundedGrowthMb = 1200;
#else
// Compared against the rise of the process's peak memory across the rendering cases. Peak memory
// never falls, so that difference is exactly how far those cases pushed it.
constexpr qint64 kBoundedGrowthMb = 600;
#endif

// The most memory this process has held so far, in megabytes.
qint64 peakMemoryMb()
{
    // ru_maxrss is read as kilobytes, and the integer division truncates to whole megabytes:
    // 819,700 KB gives 800 MB.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

// Qt Test runs the private slots in declaration order, with initTestCase first, cleanup after each
// test and cleanupTestCase last. Every test shares one data module and one logged-in account, so
// rows put by one test stay for the next. Each test therefore uses its own report numbers (21, 22,
// 41, 51 and so on).
class TestReports : public QObject {
    Q_OBJECT

public:
    // Runs before the application object exists, because QTEST_MAIN calls initMain before
    // constructing QApplication, so the browser widget's process-wide preparation happens first.
    static void initMain() { widgets::WebBrowser::prepareApplication(); }

private:
    // Holds the data module's files and the PDF and HTML files the tests write; the directory is
    // removed when the object is destroyed.
    QTemporaryDir m_folder;
    // The data module under test; initTestCase also publishes it through the global
    // DataModuleMain.
    DataModulePtr m_dm;
    ShellServices m_shell;
    // A copy of the account that TARVELO_REQUIRE_CLOUD accepted, used to read and change the cloud
    // INFORMES table directly, bypassing the module.
    cloud::StorageAccount m_account;
    // A fresh user for each run; allEntities filters the cloud rows by this name, so rows from
    // other runs never match.
    QString m_user;

    // A template row, locally and (when `cloud`) in the cloud; its RowKey.
    QString putRow(const QString &nombre, const QString &idioma, const QString &informe, bool cloud = true)
    {
        // Comparing with "= NULL" is never true in SQL, so the query opens with no rows but with
        // every column of INFORMES, ready for Append.
        dataset::Query query(m_dm->FDConnectionLocal);
        query.setSQL(QStringLiteral("SELECT * FROM INFORMES WHERE PartitionKey = NULL"));
        query.Open();
        query.Append();
        // The new RowKey is returned so that the test can later find this row both locally and
        // among the cloud rows.
        const QString rowKey = m_dm->GenRowOrderedDesc();
        query.FieldByName(QStringLiteral("PartitionKey"))->setAsString(m_dm->sPartitionKey);
        query.FieldByName(QStringLiteral("RowKey"))->setAsString(rowKey);
        query.FieldByName(QStringLiteral("Nombre"))->setAsString(nombre);
        query.FieldByName(QStringLiteral("Idioma"))->setAsString(idioma);
        query.FieldByName(QStringLiteral("Informe"))->setAsString(informe);
        query.Post();
        // The row is already posted locally, so a cloud refusal only logs a warning and the local
        // row remains. Tests that never read the cloud pass false and skip the round trip.
        if (cloud && !m_dm->SaveEntities(&query, QStringLiteral("INFORMES"), QStringLiteral("INSERT")))
            qWarning("cloud insert refused");
        return rowKey;
    }

    QVariant localValue(const QString &sql, const QVariantList &params = {})
    {
        // Runs one statement on the local connection with positional "?" parameters and returns
        // the first column of the first row.
        return m_dm->FDConnectionLocal->scalar(sql, params);
    }

    QString localInforme(const QString &nombre)
    {
        // Returns the Informe of the first row with that name, or an empty string when none
        // exists. Tests keep names unique per report number, or delete earlier rows first, so the
        // first row is the only one.
        return localValue(QStringLiteral("SELECT Informe FROM INFORMES WHERE Nombre = ?"), {nombre}).toString();
    }

    const cloud::CloudRow *cloudRow(const cloud::CloudRowList &rows, const QString &rowKey)
    {
        // The pointer points into `rows`, so the list must outlive its use. That is why callers
        // keep the result of allEntities in a local variable, or dereference it within the same
        // expression.
        for (const auto &row : rows)
            if (row.value(QStringLiteral("RowKey")) == rowKey)
                return &row;
        return nullptr;
    }

    // kelPreview as the parameter form calls it, with a parameter data set of one row.
    TFormPreview *openViewer(const QString &report, dataset::ClientDataSet *params = nullptr)
    {
        // Snapshots the open viewers before the call, so that subtracting them afterwards leaves
        // only the windows that kelPreview opened.
        const QList<TFormPreview *> before = windowsOf<TFormPreview>();
        QList<QObject *> sets;
        if (params)
            sets << params;
        // The count of parameter sets is 0 or 1 here; with no sets, the report renders without a
        // ClientDataSetParams section.
        m_dm->kelPreview(report, false, QString(), QString(), true, int(sets.size()), sets, false);
        QList<TFormPreview *> after = windowsOf<TFormPreview>();
        for (TFormPreview *viewer : before)
            after.removeAll(viewer);
        // Exactly one new viewer counts as success. None, as for a missing template, or several
        // both give null, which the tests check with QVERIFY.
        return after.size() == 1 ? after.first() : nullptr;
    }

    static void showList(TFormPreview *viewer)
    {
        // Triggering toggles the variant panel: the first call shows it and a second call hides
        // it, which is how the tests use it.
        viewer->ActionInformes->trigger();
    }

    // A click on the variant `text` (or the top-level item) and the 250 ms wait.
    static void clickItem(TFormPreview *viewer, QTreeWidgetItem *item)
    {
        // Scrolls first so the item's rectangle lies inside the viewport, then clicks its centre.
        viewer->UniTreeView->scrollToItem(item);
        const QRect rect = viewer->UniTreeView->visualItemRect(item);
        QTest::mouseClick(viewer->UniTreeView->viewport(), Qt::LeftButton, {}, rect.center());
        // The click only starts TimerClick, so seeing it active proves the click landed on the
        // tree. QTRY_VERIFY then waits, up to QTest's default timeout, until the timer has fired
        // and the item has loaded. Because this helper returns void, a failed check leaves only
        // the helper; QTest still records the failure.
        QVERIFY(viewer->TimerClick->isActive());
        QTRY_VERIFY(!viewer->TimerClick->isActive());
    }

    static QTreeWidgetItem *child(TFormPreview *viewer, const QString &text)
    {
        // The recursive match also finds children of collapsed items. Null is returned when no
        // item has that exact text, which tests use to check that a variant is gone.
        const auto found = viewer->UniTreeView->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

private slots:
    void initTestCase()
    {
        cloud::StorageAccount account;
        // Everything below needs a reachable cloud account, so the shared account is only stored
        // once the requirement macro has accepted it.
        TARVELO_REQUIRE_CLOUD(account);
        m_account = account;
        // Set before the module is created so that numbers and dates follow Spanish conventions.
        // The expected messages rely on this, e.g. "0,3 segundos" and "100.000 filas".
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        m_dm = createDataModule(m_folder.path());
        // Code outside this class reaches the module through this global; cleanupTestCase clears
        // it before the module is destroyed.
        DataModuleMain = m_dm.get();
        m_dm->setShellHooks(&m_shell);
        m_user = uniqueUserName(QStringLiteral("informes"));
        // The new account must come with edit rights, Spanish as its language and a filled PAISES
        // table. The permission, lookup and SQL tests depend on all three.
        QVERIFY(loginToNewAccount(*m_dm, m_user));
        QVERIFY(m_dm->bEdit);
        QCOMPARE(m_dm->Configuracion->FieldByName(QStringLiteral("Idioma"))->AsString(), QStringLiteral("Español"));
        QVERIFY(localRowCount(*m_dm, QStringLiteral("PAISES")) > 0);
    }

    void cleanup()
    {
        // Windows left by a test, including one whose checks failed, are deleted so that the next
        // test's window counts start from zero.
        deleteWindowsOf<TFormPreview, TKelFormInforme, TFormHTML>();
        // Restores the permission that variantListAndEditPermission turns off; a failed check
        // between those two lines would otherwise leave it off.
        m_dm->bEdit = true;
        // The printer hook installed in printExportAndMail captures that test's local variables by
        // reference, so it must not outlive the test.
        TFormPreview::setPrinterSetUp(nullptr);
    }

    void cleanupTestCase()
    {
        if (m_dm)
            m_dm->setShellHooks(nullptr);
        DataModuleMain = nullptr;
        m_dm.reset();
    }

    // Three lines: a pick list preselected on its first item, a date of this year, an unticked
    // box; 190 high. "Ver" writes the LABELs, opens a viewer each time and the form stays open;
    // the viewer reads the parameters by name and keeps them when the form closes.
    void parameterFormBuildsAndShowsTheReport()
    {
        ScopedFakeDialogs dialogs;
        // CRLF line ends; the quoted field keeps its comma inside the label. The lines are stored
        // locally only, as 21.txt beside the 21.html template.
        putRow(QStringLiteral("21.txt"), QString(),
               QStringLiteral("Tipo=Texto,Nombre=Estado,Etiqueta=Estado,Valores=Abierto;Cerrado;Pendiente\r\n"
                              "Tipo=Fecha,Nombre=Desde,\"Etiqueta=Desde, incluido\",Valor=01/01\r\n"
                              "Tipo=Sí/No,Nombre=Todos,Etiqueta=Todos,Header=x\r\n"), false);
        putRow(QStringLiteral("21.html"), QString(),
               QStringLiteral("<p>{{Estado}}|{{EstadoLABEL}}|{{DesdeLABEL}}|{{#Todos}}sí{{/Todos}}{{^Todos}}no{{/Todos}}</p>"),
               false);
        QWidget mainWindow; // viewers belong to it, not to the form they were asked from
        QPointer<TKelFormInforme> form = TKelFormInforme::ShowNew(&mainWindow, QStringLiteral("Lista de tareas y eventos"),
                                                                 QStringLiteral("21"));
        QVERIFY(form && form->isVisible() && form->isWindow());
        QCOMPARE(form->parentWidget(), &mainWindow);
        QCOMPARE(form->windowTitle(), QStringLiteral("Lista de tareas y eventos"));
        // With no parameter lines the form is 115 high (see
        // parameterDefaultsLookupsAndNoDefinitions); three lines add 75.
        QCOMPARE(form->height(), 190);
        QCOMPARE(form->sFile, QStringLiteral("21.html"));
        QCOMPARE(form->sFilter, QStringLiteral("21"));
        auto *params = form->ClientDataSetParams;
        QStringList fields;
        for (const auto *field : params->fields())
            fields << field->FieldName();
        // Each line's field is followed by its LABEL companion, in the order the lines appear.
        QCOMPARE(fields, (QStringList{"Estado", "EstadoLABEL", "Desde", "DesdeLABEL", "Todos", "TodosLABEL"}));
        QCOMPARE(params->FieldByName(QStringLiteral("Estado"))->AsString(), QStringLiteral("Abierto"));
        // "Valor=01/01" is read as day and month of the current year.
        const QDate firstOfYear(QDate::currentDate().year(), 1, 1);
        QCOMPARE(params->FieldByName(QStringLiteral("Desde"))->Value().toDate(), firstOfYear);
        // An unticked yes/no box starts as null, not as false.
        QVERIFY(params->FieldByName(QStringLiteral("Todos"))->IsNull());
        const ReportParamItem *estado = itemFor(*form, QStringLiteral("Estado"));
        QVERIFY(estado && estado->kind == ReportParamItem::Kind::PickList);
        auto *combo = qobject_cast<widgets::ComboEdit *>(estado->editor);
        QVERIFY(combo);
        QCOMPARE(combo->itemCount(), 3);
        QCOMPARE(combo->text(), QStringLiteral("Abierto"));
        QCOMPARE(itemFor(*form, QStringLiteral("Desde"))->label->text(), QStringLiteral("Desde, incluido"));

        // Enter moves on to the next editor.
        QApplication::setActiveWindow(form);
        combo->setFocus();
        QTRY_VERIFY(combo->hasFocus());
        QTest::keyClick(combo, Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), itemFor(*form, QStringLiteral("Desde"))->editor);

        QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
        QCOMPARE(dialogs->shown().size(), 0);
        // For a pick list, the LABEL holds the index of the chosen item ("0" for Abierto), not its
        // text; for a date, the LABEL is the date's own text.
        QCOMPARE(params->FieldByName(QStringLiteral("EstadoLABEL"))->AsString(), QStringLiteral("0"));
        QCOMPARE(params->FieldByName(QStringLiteral("DesdeLABEL"))->AsString(),
                 params->FieldByName(QStringLiteral("Desde"))->AsString());
        QCOMPARE(windowsOf<TFormPreview>().size(), 1);
        QPointer<TFormPreview> first = windowsOf<TFormPreview>().first();
        QCOMPARE(first->windowTitle(), QStringLiteral("Vista previa"));
        QCOMPARE(first->componentTag(), 1);
        QCOMPARE(first->reportHtml(), QStringLiteral("<p>Abierto|0|%1|no</p>")
                                          .arg(params->FieldByName(QStringLiteral("Desde"))->AsString()));

        // Index 2 is "Pendiente". A second OK opens a second viewer while the form stays open, and
        // the label becomes "2".
        combo->setItemIndex(2);
        QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
        QVERIFY(form->isVisible());
        QCOMPARE(windowsOf<TFormPreview>().size(), 2);
        QCOMPARE(params->FieldByName(QStringLiteral("EstadoLABEL"))->AsString(), QStringLiteral("2"));

        // The first viewer renders its own parameters, also after the form has gone (Esc).
        QApplication::setActiveWindow(form);
        QTest::keyClick(form, Qt::Key_Escape);
        // Escape closes the form, and the deferred deletion only runs in flushDeletes; after that
        // the QPointer reads null.
        flushDeletes();
        QVERIFY(form.isNull());
        QVERIFY(first);
        // Re-running the first viewer after the form is gone still gives "Abierto|0|", so the
        // viewer holds its own copy of the parameters rather than the form's data set.
        first->ActionEjecutar->trigger();
        QVERIFY(first->reportHtml().startsWith(QStringLiteral("<p>Abierto|0|")));
    }

    // A pick list with a default starts on it; a lookup runs with "ES" for {sID_IDIOMAS} and its
    // LABEL is the shown text; given default values override; a missing .txt gives 115 high.
    void parameterDefaultsLookupsAndNoDefinitions()
    {
        ScopedFakeDialogs dialogs;
        // LF line ends this time. The lookup's {sID_IDIOMAS} is replaced by the account's language
        // id before the query runs.
        putRow(QStringLiteral("22.txt"), QString(),
               QStringLiteral("Tipo=Texto,Nombre=Estado,Etiqueta=Estado,Valores=Abierto;Cerrado,Valor=Cerrado\n"
                              "Tipo=Texto,Nombre=Pais,Etiqueta=País,\"Valores=SELECT ID_PAISES, Nombre FROM PAISES "
                              "WHERE ID_IDIOMAS = '{sID_IDIOMAS}' ORDER BY Nombre\"\n"
                              "Tipo=Texto,Nombre=Libre,Etiqueta=Libre\n"), false);
        auto form = std::make_unique<TKelFormInforme>();
        // Built and owned by the unique_ptr without being shown; deletion on close is turned off
        // so that closing cannot delete it a second time.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        // The given defaults override the line defaults. "EstadoLABEL=x" holds only until OK
        // rewrites every label from its editor, which gives "1" for Cerrado below.
        form->BuildForm(QStringLiteral("22"), QStringLiteral("Libre=dado,EstadoLABEL=x"));
        auto *params = form->ClientDataSetParams;
        QCOMPARE(params->FieldByName(QStringLiteral("Estado"))->AsString(), QStringLiteral("Cerrado"));
        QCOMPARE(params->FieldByName(QStringLiteral("Libre"))->AsString(), QStringLiteral("dado"));
        QCOMPARE(params->FieldByName(QStringLiteral("EstadoLABEL"))->AsString(), QStringLiteral("x"));
        const ReportParamItem *pais = itemFor(*form, QStringLiteral("Pais"));
        QVERIFY(pais && pais->kind == ReportParamItem::Kind::Lookup && pais->lookup);
        // The lookup holds exactly as many rows as PAISES has for 'ES', which proves the
        // placeholder became ES.
        const int spanish = localValue(QStringLiteral("SELECT COUNT(*) FROM PAISES WHERE ID_IDIOMAS = 'ES'")).toInt();
        QVERIFY(spanish > 0);
        QCOMPARE(pais->lookup->RecordCount(), spanish);
        auto *lookup = qobject_cast<widgets::LookupComboEdit *>(pais->editor);
        QVERIFY(lookup);
        QCOMPARE(lookup->lookupField(), QStringLiteral("ID_PAISES"));
        QCOMPARE(lookup->displayFields(), QStringList{QStringLiteral("Nombre")});
        pais->lookup->First();
        // Choosing the first lookup row stores its ID_PAISES key in the parameter. After OK, the
        // LABEL holds the shown Nombre instead.
        lookup->chooseCurrentRow();
        const QString key = pais->lookup->FieldByName(QStringLiteral("ID_PAISES"))->AsString();
        const QString name = pais->lookup->FieldByName(QStringLiteral("Nombre"))->AsString();
        QCOMPARE(params->FieldByName(QStringLiteral("Pais"))->AsString(), key);
        // The missing-template message is modal, so its answer is queued before the click.
        dialogs->answer(ui::ModalResult::Ok);
        form->ButtonOkClick(); // no 22.html: no viewer, and the user is told which template is missing
        QCOMPARE(windowsOf<TFormPreview>().size(), 0);
        QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("No se puede abrir el informe: no se encuentra su plantilla «22.html».")});
        QCOMPARE(params->FieldByName(QStringLiteral("PaisLABEL"))->AsString(), name);
        QCOMPARE(params->FieldByName(QStringLiteral("EstadoLABEL"))->AsString(), QStringLiteral("1"));

        // A template with no .txt gives a form with no lines. Its OK opens the viewer without any
        // new dialog, so the count stays at the one message shown earlier.
        putRow(QStringLiteral("23.html"), QString(), QStringLiteral("<b>vacío</b>"), false);
        QPointer<TKelFormInforme> empty = TKelFormInforme::ShowNew(nullptr, QStringLiteral("x"), QStringLiteral("23"));
        QVERIFY(empty);
        QCOMPARE(empty->height(), 115);
        QTest::mouseClick(empty->ButtonOk, Qt::LeftButton);
        QCOMPARE(windowsOf<TFormPreview>().size(), 1);
        QCOMPARE(windowsOf<TFormPreview>().first()->reportHtml(), QStringLiteral("<b>vacío</b>"));
        QCOMPARE(dialogs->shown().size(), 1);
    }

    // Lines that cannot be used show the error and no form: a bad date, a value for a line of
    // no known kind, a lookup that would write or run a second statement (nothing is written).
    void unusableParameterLinesShowAnErrorAndNoForm_data()
    {
        // Each row is one parameter line that must make the form refuse to open; the lookup rows
        // also check that PAISES keeps its row count.
        QTest::addColumn<QString>("lines");
        QTest::newRow("bad date") << QStringLiteral("Tipo=Fecha,Nombre=D,Etiqueta=D,Valor=1/1");
        QTest::newRow("no such day") << QStringLiteral("Tipo=Fecha,Nombre=D,Etiqueta=D,Valor=31/02");
        QTest::newRow("unknown kind with value") << QStringLiteral("Tipo=Numero,Nombre=N,Etiqueta=N,Valor=3");
        QTest::newRow("lookup that writes")
            << QStringLiteral("Tipo=Texto,Nombre=P,Etiqueta=P,\"Valores=DELETE FROM PAISES WHERE Nombre IN (SELECT Nombre FROM PAISES)\"");
        QTest::newRow("second statement")
            << QStringLiteral("Tipo=Texto,Nombre=P,Etiqueta=P,Valores=SELECT 1; DELETE FROM PAISES");
        QTest::newRow("refused lookup") << QStringLiteral("Tipo=Texto,Nombre=P,Etiqueta=P,Valores=SELECT x FROM NADA");
    }

    void unusableParameterLinesShowAnErrorAndNoForm()
    {
        QFETCH(QString, lines);
        ScopedFakeDialogs dialogs;
        const int countries = localRowCount(*m_dm, QStringLiteral("PAISES"));
        // Each data row reuses report 24, so the previous row's lines are deleted first; otherwise
        // localInforme-style reads would find the older line.
        m_dm->FDConnectionLocal->execute(QStringLiteral("DELETE FROM INFORMES WHERE Nombre = '24.txt'"));
        putRow(QStringLiteral("24.txt"), QString(), lines, false);
        dialogs->answer(ui::ModalResult::Ok);
        // ShowNew returns null and exactly one error message is shown; after flushDeletes no
        // half-built form remains as a window.
        QVERIFY(!TKelFormInforme::ShowNew(nullptr, QStringLiteral("x"), QStringLiteral("24")));
        QCOMPARE(dialogs->shown().size(), 1);
        QCOMPARE(dialogs->shown().first().what, QStringLiteral("message:error"));
        flushDeletes();
        QVERIFY(windowsOf<TKelFormInforme>().isEmpty());
        // An unchanged PAISES count shows that the writing lookups never ran.
        QCOMPARE(localRowCount(*m_dm, QStringLiteral("PAISES")), countries);
    }

    // The template's SQL runs on the local database with the parameters bound as values (a typed
    // quote changes nothing), and may only read.
    void reportSqlBindsParametersAndOnlyReads()
    {
        dataset::ClientDataSet params;
        // The object name is also the section name, as in {{#ClientDataSetParams}}, and
        // registerDataSet looks it up by that name.
        params.setObjectName(QStringLiteral("ClientDataSetParams"));
        dataset::FieldDef def;
        def.name = QStringLiteral("Idioma");
        params.setFieldDefinitions({def});
        params.CreateDataSet();
        params.Append();
        params.FieldByName(QStringLiteral("Idioma"))->setAsString(QStringLiteral("ES"));
        params.Post();
        ReportDocument document(m_dm->FDConnectionLocal);
        document.registerDataSet(params.objectName(), &params);
        // The <sql> element defines a section named Paises from its query; ":Idioma" is bound from
        // the parameter field of the same name.
        const QString tmpl = QStringLiteral(
            "<sql name=\"Paises\">SELECT Nombre FROM PAISES WHERE ID_IDIOMAS = :Idioma ORDER BY Nombre</sql>"
            "{{#Paises}}[{{Nombre}}]{{/Paises}}{{#ClientDataSetParams}}({{Idioma}}){{/ClientDataSetParams}}");
        const QString html = document.render(tmpl);
        QVERIFY(html.contains(QStringLiteral("[España]")));
        QVERIFY(html.endsWith(QStringLiteral("(ES)")));

        params.Edit();
        // Bound as a value, this text matches no country, so the Paises section is empty. The
        // parameter section prints it HTML-escaped, with every quote as &apos;.
        params.FieldByName(QStringLiteral("Idioma"))->setAsString(QStringLiteral("x' OR '1'='1"));
        params.Post();
        QCOMPARE(document.render(tmpl), QStringLiteral("(x&apos; OR &apos;1&apos;=&apos;1)"));

        const int countries = localRowCount(*m_dm, QStringLiteral("PAISES"));
        const QString attached = m_folder.filePath(QStringLiteral("otra.db"));
        // Every statement in the list must be refused with either exception type; QVERIFY2 names
        // the statement that got through.
        for (const QString &sql : {QStringLiteral("DELETE FROM PAISES"), QStringLiteral("SELECT 1; DELETE FROM PAISES"),
                                   QStringLiteral("ATTACH '%1' AS otra").arg(attached),
                                   QStringLiteral("PRAGMA query_only=ON"),
                                   QStringLiteral("SELECT hex(fts3_tokenizer('simple')) AS p"),
                                   QStringLiteral("WITH x AS (SELECT 1) UPDATE PAISES SET Nombre = 'y'")}) {
            bool refused = false;
            try {
                document.render(QStringLiteral("<sql name=\"X\">%1</sql>").arg(sql));
            } catch (const ReportError &) {
                refused = true;
            } catch (const dataset::DatabaseError &) {
                refused = true;
            }
            QVERIFY2(refused, qPrintable(sql));
        }
        QCOMPARE(localRowCount(*m_dm, QStringLiteral("PAISES")), countries);
        QVERIFY(!QFile::exists(attached));
        QCOMPARE(m_dm->FDConnectionLocal->scalar(QStringLiteral("PRAGMA query_only")).toInt(), 0);
        // The report's SQL still reads after a refusal.
        QVERIFY(document.render(QStringLiteral("<sql name=\"N\">SELECT COUNT(*) AS n FROM PAISES</sql>{{#N}}{{n}}{{/N}}"))
                    == QString::number(countries));
    }

    // A date-time and a date are shown, bound and read back by their figures in whatever zone the
    // computer is: in summer, and at 02:30 of the night the clocks skip that hour in Spain.
    void reportDatesAreTheFigures_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("time");
        QTest::newRow("summer") << QDate(2026, 7, 15) << QTime(10, 0);
        QTest::newRow("summer time starts") << QDate(2027, 3, 28) << QTime(2, 30);
    }

    void reportDatesAreTheFigures()
    {
        QFETCH(QDate, day);
        QFETCH(QTime, time);
        dataset::ClientDataSet params;
        params.setObjectName(QStringLiteral("ClientDataSetParams"));
        dataset::FieldDef moment;
        moment.name = QStringLiteral("Momento");
        moment.kind = dataset::FieldKind::DateTime;
        dataset::FieldDef since;
        since.name = QStringLiteral("Desde");
        since.kind = dataset::FieldKind::Date;
        params.setFieldDefinitions({moment, since});
        params.CreateDataSet();
        params.Append();
        // Parameters are set as Spanish day/month/year text with an hour without a leading zero.
        const QString dayText = day.toString(QStringLiteral("dd/MM/yyyy"));
        params.FieldByName(QStringLiteral("Momento"))->setAsString(dayText + time.toString(QStringLiteral(" H:mm")));
        params.FieldByName(QStringLiteral("Desde"))->setAsString(dayText);
        params.Post();
        ReportDocument document(m_dm->FDConnectionLocal);
        document.registerDataSet(params.objectName(), &params);
        const QString html = document.render(QStringLiteral(
            "<sql name=\"Q\">SELECT :Momento AS m, :Desde AS d, date(:Momento) AS dia, strftime('%H:%M', :Momento) AS hora"
            "</sql>{{Momento}}|{{Desde}}|{{#Q}}{{m}}|{{d}}|{{dia}}|{{hora}}{{/Q}}"));
        const QString iso = day.toString(Qt::ISODate);
        // For day D at 10:00, the output is D as dd/MM/yyyy plus " 10:00:00", then D as
        // dd/MM/yyyy, then ISO D plus " 10:00:00.000", ISO D twice, and "10:00". The bound value
        // keeps the typed figures, with no shift by time zone, even at the hour a clock change
        // skips.
        QCOMPARE(html, QStringList({dayText + time.toString(QStringLiteral(" HH:mm:ss")), dayText,
                                    iso + time.toString(QStringLiteral(" HH:mm:ss.zzz")), iso, iso,
                                    time.toString(QStringLiteral("HH:mm"))})
                           .join(u'|'));
    }

    // A template's endless query stops at the time limit or at the row bound with its Spanish
    // message, and a refused function is named; nothing is rendered then. Each case has the clock
    // it needs, so that none depends on how fast the machine runs.
    void reportSqlStopsAtTheTimeLimit()
    {
        // Builds a document whose only changed limit is the clock; the other limits keep their
        // defaults.
        auto documentWithin = [&](std::chrono::milliseconds timeLimit) {
            dataset::UserSqlLimits limits;
            limits.timeLimit = timeLimit;
            return ReportDocument(m_dm->FDConnectionLocal, limits);
        };
        // Either kind of stop is a message, so a wrong one fails the comparison here instead of
        // ending the whole test program.
        auto messageOf = [](const ReportDocument &document, const QString &tmpl) {
            try {
                document.render(tmpl);
            } catch (const dataset::UserSqlError &e) {
                return e.message();
            } catch (const ReportError &e) {
                return e.message();
            }
            return QString();
        };
        // A recursive CTE with no LIMIT, yielding rows for ever.
        const QString endless = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) ");
        // One row that is never ready: only the clock stops it.
        QCOMPARE(messageOf(documentWithin(std::chrono::milliseconds(300)),
                           QStringLiteral("<sql name=\"C\">%1 SELECT COUNT(*) AS n FROM c</sql>{{#C}}{{n}}{{/C}}").arg(endless)),
                 QStringLiteral("La consulta se ha detenido al superar el tiempo máximo de 0,3 segundos."));
        // Rows without end under a clock that no machine meets: only the row bound stops them.
        const ReportDocument document = documentWithin(std::chrono::hours(24));
        // Each row of this query is ready at once, so under a 24-hour clock the 100,000-row bound
        // is what stops it.
        QCOMPARE(messageOf(document, QStringLiteral("<sql name=\"C\">%1 SELECT x FROM c</sql>{{#C}}{{x}}{{/C}}").arg(endless)),
                 QStringLiteral("La consulta C devuelve más de 100.000 filas; acótela para el informe."));
        QCOMPARE(messageOf(document, QStringLiteral("<sql name=\"P\">SELECT hex(fts3_tokenizer('simple')) AS p</sql>{{#P}}{{p}}{{/P}}")),
                 QStringLiteral("La función fts3_tokenizer no está permitida en las consultas."));
        // printf, upper and substr stay allowed: '%d-%s' with 7 and the first two letters of 'abc'
        // in upper case gives "7-AB".
        QCOMPARE(document.render(QStringLiteral("<sql name=\"T\">SELECT printf('%d-%s', 7, upper(substr('abc', 1, 2))) AS t"
                                                "</sql>{{#T}}{{t}}{{/T}}")),
                 QStringLiteral("7-AB"));
    }

    // Rendering that would not end, or not fit in memory, stops with its message: a section over
    // a list of 1,000 rows nested three times runs into the clock when it writes nothing and into
    // the size bound when it writes; sections nested past the bound, and a value that names itself
    // as a template, stop before they exhaust the stack. The viewer shows the message and stays
    // usable. Each case has the clock it needs, and none takes more than a few hundred MB.
    void renderingStopsAtItsBounds()
    {
        // Only ReportError is caught here; any other exception ends the test program.
        auto messageOf = [this](std::chrono::milliseconds timeLimit, const QString &tmpl) {
            dataset::UserSqlLimits limits;
            limits.timeLimit = timeLimit;
            try {
                ReportDocument(m_dm->FDConnectionLocal, limits).render(tmpl);
            } catch (const ReportError &e) {
                return e.message();
            }
            return QString();
        };
        // A section "a" of 1,000 rows, with x from 1 to 1000.
        const QString thousand = QStringLiteral("<sql name=\"a\">WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                                "FROM c LIMIT 1000) SELECT x FROM c</sql>");
        const QString sizeMessage = QStringLiteral("El informe se ha detenido al superar el tamaño máximo de 64 MB.");
        const QString depthMessage = QStringLiteral("El informe anida demasiadas secciones o plantillas.");
        const auto day = std::chrono::hours(24);
        // Sections nested three deep over "a" run 1,000,000,000 times. Writing nothing, only the
        // 500 ms clock stops them; writing x or a cell, the 64 MB size bound does. In the escaped
        // case, 1,000 '&' become 5,000 characters per value across 1,000,000 passes. The 5,000
        // nested openings and the self-naming partial hit the depth bound. The two 40-row queries
        // of 1,000,000-character values hold about 40 MB each, which fits the bound one at a time
        // but not together.
        const QList<std::tuple<std::chrono::milliseconds, QString, QString>> cases{
            {std::chrono::milliseconds(500), thousand + QStringLiteral("{{#a}}{{#a}}{{#a}}{{/a}}{{/a}}{{/a}}"),
             QStringLiteral("El informe se ha detenido al superar el tiempo máximo de 0,5 segundos.")},
            {day, thousand + QStringLiteral("{{#a}}{{#a}}{{#a}}{{x}}{{/a}}{{/a}}{{/a}}"), sizeMessage},
            // Literal text on one line, and on lines of its own.
            {day, thousand + QStringLiteral("{{#a}}{{#a}}{{#a}}<td>celda</td>{{/a}}{{/a}}{{/a}}"), sizeMessage},
            {day, thousand + QStringLiteral("{{#a}}{{#a}}{{#a}}<td>celda</td>\n{{/a}}{{/a}}{{/a}}"), sizeMessage},
            // A value five times as long once escaped.
            {day,
             thousand + QStringLiteral("<sql name=\"b\">SELECT printf('%.*c', 1000, '&') AS y</sql>"
                                       "{{#a}}{{#a}}{{#b}}{{y}}{{/b}}{{/a}}{{/a}}"),
             sizeMessage},
            {day, QStringLiteral("{{#a}}").repeated(5000) + QStringLiteral("{{/a}}").repeated(5000), depthMessage},
            // Two queries of 40 MB each: each within the bound of one, not together.
            {day,
             QStringLiteral("<sql name=\"u\">%1</sql><sql name=\"v\">%1</sql>{{#u}}{{/u}}")
                 .arg(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 40) "
                                     "SELECT printf('%.*c', 1000000, 'x') AS y FROM c")),
             QStringLiteral("Las consultas del informe superan en total el tamaño máximo de 64 MB de datos; acótelas.")},
            {day, QStringLiteral("<sql name=\"p\">SELECT '{{>p}}' AS p</sql>{{#p}}{{>p}}{{/p}}"), depthMessage},
        };
        // Every case runs between the two peak readings, so their difference is the most all the
        // cases together added.
        const qint64 peakBefore = peakMemoryMb();
        for (const auto &[timeLimit, tmpl, message] : cases)
            QCOMPARE(messageOf(timeLimit, tmpl), message);
        QVERIFY2(peakMemoryMb() - peakBefore < kBoundedGrowthMb, qPrintable(QString::number(peakMemoryMb() - peakBefore)));
        // Within the bounds, nesting and lists render as before.
        QCOMPARE(ReportDocument(m_dm->FDConnectionLocal).render(thousand + QStringLiteral("{{#a}}{{#a}}{{/a}}{{/a}}<b>{{#a}}{{x}},{{/a}}</b>"))
                     .size(),
                 qsizetype(QStringLiteral("<b></b>").size() + 3893));

        ScopedFakeDialogs dialogs;
        // Queued for the size message that opening the viewer shows.
        dialogs->answer(ui::ModalResult::Ok);
        // Index 4 is the case with the escaped '&' value, which stops at the size bound; the
        // viewer still opens, shows that message once and stays visible.
        putRow(QStringLiteral("30.html"), QString(), std::get<1>(cases.at(4)), false);
        TFormPreview *viewer = openViewer(QStringLiteral("30.html"));
        QVERIFY(viewer);
        QCOMPARE(dialogs->texts(), QStringList{sizeMessage});
        QVERIFY(viewer->isVisible());
        // After the error the same viewer renders a new template normally: the empty section adds
        // nothing and "bien" remains.
        viewer->MemoCode->setPlainText(QStringLiteral("<i>{{#a}}{{/a}}bien</i>"));
        viewer->ActionEjecutar->trigger();
        QCOMPARE(viewer->reportHtml(), QStringLiteral("<i>bien</i>"));
        QCOMPARE(pageText(viewer->HtPanelReport), QStringLiteral("bien"));
    }

    // No base row: no viewer, and a message naming the missing template. A template error is
    // shown and the panel keeps its content.
    void missingReportShowsNothingAndErrorsKeepTheReport()
    {
        ScopedFakeDialogs dialogs;
        dialogs->answer(ui::ModalResult::Ok);
        // No base row for 29.html, so openViewer finds no new window and the message names the
        // template.
        QVERIFY(!openViewer(QStringLiteral("29.html")));
        flushDeletes();
        QCOMPARE(windowsOf<TFormPreview>().size(), 0);
        QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("No se puede abrir el informe: no se encuentra su plantilla «29.html».")});

        putRow(QStringLiteral("25.html"), QString(), QStringLiteral("<i>bien</i>"), false);
        TFormPreview *viewer = openViewer(QStringLiteral("25.html"));
        QVERIFY(viewer);
        QVERIFY(viewer->isMaximized());
        QCOMPARE(viewer->reportHtml(), QStringLiteral("<i>bien</i>"));
        // An unclosed section is a template error: the message is the second dialog shown, and
        // both the HTML and the panel text keep the previous "bien".
        viewer->MemoCode->setPlainText(QStringLiteral("{{#abierto}} sin cerrar"));
        dialogs->answer(ui::ModalResult::Ok);
        viewer->ActionEjecutar->trigger();
        QCOMPARE(dialogs->shown().size(), 2);
        QCOMPARE(viewer->reportHtml(), QStringLiteral("<i>bien</i>"));
        QCOMPARE(pageText(viewer->HtPanelReport), QStringLiteral("bien"));
    }

    // A template is account data: a report over 1 MB whose triple-brace output reads a local
    // file (fetch, XHR, an iframe) and sends it out (WebSocket, image, navigation) reaches
    // nothing; it is shown from memory, not as a local file page, and the viewer stays.
    void hostileReportOverOneMegabyteSendsNothing()
    {
        // The trap listens on a local port and records anything that connects; staysUntouched must
        // hold after the page has loaded.
        ListenerTrap trap;
        QVERIFY(trap.port() > 0);
        const QByteArray secret = "clave-privada-del-usuario";
        const QString secretFile = writeFile(m_folder.filePath(QStringLiteral("secreto.txt")), secret);
        // Every single quote is doubled so that the page fits inside the SQL string literal below.
        const QString page = QString::fromUtf8(hostilePage(secretFile, trap.port())).replace(QLatin1Char('\''), QStringLiteral("''"));
        QString padding;
        // Padding is added until the text passes 1,200 × 1,024 characters, so the template,
        // checked in UTF-8 bytes below, is over 1 MB.
        for (int i = 0; padding.size() < 1200 * 1024; ++i)
            padding += QStringLiteral("<p hidden>relleno %1</p>").arg(i);
        // Triple braces write the query's value unescaped, so the page's markup and scripts reach
        // the viewer as they are.
        putRow(QStringLiteral("27.html"), QString(),
               QStringLiteral("<sql name=\"Ataque\">SELECT '%1' AS pagina</sql>{{#Ataque}}{{{pagina}}}{{/Ataque}}%2")
                   .arg(page, padding),
               false);
        TFormPreview *viewer = openViewer(QStringLiteral("27.html"));
        QVERIFY(viewer);
        QVERIFY(viewer->reportHtml().toUtf8().size() > 1024 * 1024);
        QVERIFY2(trap.staysUntouched(), trap.received().constData());
        QCOMPARE(pageText(viewer->HtPanelReport).trimmed(), QStringLiteral("Documento de prueba"));
        // The page must not run under the file: scheme, and the viewer's address stays
        // about:blank, because the HTML is loaded from memory.
        QVERIFY(pageValue(viewer->HtPanelReport, QStringLiteral("location.protocol")).toString() != QStringLiteral("file:"));
        QCOMPARE(viewer->HtPanelReport->currentAddress(), QStringLiteral("about:blank"));
        QVERIFY(viewer->isVisible());
        viewer->close();
    }

    // One top-level item named after the first variant's language holds every variant, expanded
    // for the account's language; the template actions follow the edit permission rule.
    void variantListAndEditPermission()
    {
        // Rows of report 31 plus one of report 310. Only the three named variants may be listed:
        // "31.Resumen" matches, while "310.Otro" does not share the "31." prefix.
        putRow(QStringLiteral("31.html"), QString(), QStringLiteral("base"), false);
        putRow(QStringLiteral("31.txt"), QString(), QString(), false);
        putRow(QStringLiteral("31.Resumen.html"), QStringLiteral("Español"), QStringLiteral("resumen"), false);
        putRow(QStringLiteral("31.Detalle.html"), QStringLiteral("Español"), QStringLiteral("detalle"), false);
        putRow(QStringLiteral("31.Summary.html"), QStringLiteral("English"), QStringLiteral("summary"), false);
        putRow(QStringLiteral("310.Otro.html"), QStringLiteral("Español"), QStringLiteral("otro"), false);
        TFormPreview *viewer = openViewer(QStringLiteral("31.html"));
        QVERIFY(viewer);
        QVERIFY(!viewer->PanelModelos->isVisible());
        showList(viewer);
        QVERIFY(viewer->PanelModelos->isVisible());
        QCOMPARE(viewer->UniTreeView->topLevelItemCount(), 1);
        QTreeWidgetItem *top = viewer->UniTreeView->topLevelItem(0);
        QStringList children;
        for (int i = 0; i < top->childCount(); ++i)
            children << top->child(i)->text(0);
        children.sort();
        QCOMPARE(children, (QStringList{"Detalle", "Resumen", "Summary"}));
        // The top item carries the language of whichever variant comes first; it is expanded only
        // when that is the account's language, Español.
        QVERIFY(top->text(0) == QStringLiteral("Español") || top->text(0) == QStringLiteral("English"));
        QCOMPARE(top->isExpanded(), top->text(0) == QStringLiteral("Español"));

        QVERIFY(!viewer->ActionEditar->isEnabled());
        // Clicking the top-level item loads nothing, so the memo keeps the base text and copying
        // stays disabled.
        clickItem(viewer, top); // the top-level item: wait cursor, nothing loaded
        QCOMPARE(viewer->MemoCode->toPlainText(), QStringLiteral("base"));
        QVERIFY(!viewer->ActionCopiarInforme->isEnabled());
        top->setExpanded(true);
        // A variant click loads its text into both the memo and the rendered HTML, and it enables
        // all four template actions.
        clickItem(viewer, child(viewer, QStringLiteral("Detalle")));
        QCOMPARE(viewer->MemoCode->toPlainText(), QStringLiteral("detalle"));
        QCOMPARE(viewer->reportHtml(), QStringLiteral("detalle"));
        for (QAction *action : {viewer->ActionEditar, viewer->ActionPredeterminar, viewer->ActionCopiarInforme,
                                viewer->ActionEliminarInforme})
            QVERIFY(action->isEnabled());

        // A guest lists and shows variants but cannot change them.
        m_dm->bEdit = false;
        viewer->UniTreeView->setCurrentItem(child(viewer, QStringLiteral("Resumen")));
        QVERIFY(!viewer->ActionEditar->isEnabled() && !viewer->ActionEliminarInforme->isEnabled());
        // Called directly, so the load happens after the click timer fires; QTRY_COMPARE waits for
        // it.
        viewer->UniTreeViewClick();
        QTRY_COMPARE(viewer->MemoCode->toPlainText(), QStringLiteral("resumen"));
        m_dm->bEdit = true;

        showList(viewer); // off
        QVERIFY(!viewer->PanelModelos->isVisible());
        QVERIFY(!viewer->ActionEditar->isEnabled());

        // A report with no variants still gets one top-level item, with empty text and no
        // children; selecting it enables neither editing nor copying.
        putRow(QStringLiteral("32.html"), QString(), QStringLiteral("solo"), false);
        TFormPreview *lonely = openViewer(QStringLiteral("32.html"));
        showList(lonely);
        QCOMPARE(lonely->UniTreeView->topLevelItemCount(), 1);
        QCOMPARE(lonely->UniTreeView->topLevelItem(0)->text(0), QString());
        QCOMPARE(lonely->UniTreeView->topLevelItem(0)->childCount(), 0);
        lonely->UniTreeView->setCurrentItem(lonely->UniTreeView->topLevelItem(0));
        QVERIFY(!lonely->ActionEditar->isEnabled() && !lonely->ActionCopiarInforme->isEnabled());
    }

    // Design mode, "Guardar" into the loaded variant (locally and in the cloud), "Predeterminar"
    // into the base, then "Eliminar" removes the variant, never the base.
    void designSaveMakeDefaultAndDelete()
    {
        ScopedFakeDialogs dialogs;
        // Stored locally and in the cloud, because the save and delete checks below read both.
        const QString baseKey = putRow(QStringLiteral("41.html"), QString(), QStringLiteral("base"));
        const QString variantKey = putRow(QStringLiteral("41.Mensual.html"), QStringLiteral("Español"), QStringLiteral("mensual"));
        TFormPreview *viewer = openViewer(QStringLiteral("41.html"));
        QVERIFY(viewer);
        QCOMPARE(viewer->sRowKey, baseKey);
        showList(viewer);
        clickItem(viewer, child(viewer, QStringLiteral("Mensual")));
        // Editing shows the memo, hides the list and the first ribbon tab, and selects the design
        // tab.
        viewer->ActionEditar->trigger();
        QVERIFY(viewer->MemoCode->isVisible());
        QVERIFY(!viewer->PanelModelos->isVisible());
        QVERIFY(!viewer->dxRibbon1->isTabVisible(0) && viewer->dxRibbon1->isTabVisible(1));
        QCOMPARE(viewer->dxRibbon1->currentIndex(), 1);

        // An unknown name such as {{Nada}} renders as empty text, while Guardar stores the
        // template text itself into the loaded variant's row only.
        viewer->MemoCode->setPlainText(QStringLiteral("<h1>mensual {{Nada}}</h1>"));
        viewer->ActionEjecutar->trigger();
        QCOMPARE(viewer->reportHtml(), QStringLiteral("<h1>mensual </h1>"));
        viewer->ActionGuardar->trigger();
        QCOMPARE(localInforme(QStringLiteral("41.Mensual.html")), QStringLiteral("<h1>mensual {{Nada}}</h1>"));
        QCOMPARE(localInforme(QStringLiteral("41.html")), QStringLiteral("base"));
        {
            const auto rows = allEntities(m_account, QStringLiteral("INFORMES"), m_user);
            const cloud::CloudRow *row = cloudRow(rows, variantKey);
            QVERIFY(row);
            QCOMPARE(row->value(QStringLiteral("Informe")), QStringLiteral("<h1>mensual {{Nada}}</h1>"));
        }
        viewer->ActionCerrarEditorExecute();
        QVERIFY(!viewer->MemoCode->isVisible());
        QVERIFY(viewer->dxRibbon1->isTabVisible(0) && !viewer->dxRibbon1->isTabVisible(1));
        QVERIFY(viewer->PanelModelos->isVisible());

        // Copies the loaded variant's text into the base row 41.html.
        viewer->ActionPredeterminar->trigger();
        QCOMPARE(localInforme(QStringLiteral("41.html")), QStringLiteral("<h1>mensual {{Nada}}</h1>"));

        // "No" to the question deletes nothing. "Yes" removes the variant locally and from the
        // tree, but in the cloud the row stays with Deleted set to true; the base row carries no
        // Deleted value.
        dialogs->answer(ui::ModalResult::No);
        viewer->ActionEliminarInforme->trigger();
        QCOMPARE(localValue(QStringLiteral("SELECT COUNT(*) FROM INFORMES WHERE RowKey = ?"), {variantKey}).toInt(), 1);
        dialogs->answer(ui::ModalResult::Yes);
        viewer->ActionEliminarInforme->trigger();
        QCOMPARE(dialogs->shown().last().text,
                 QStringLiteral("¿Está seguro que desea eliminar el informe seleccionado?\r\nMensual"));
        QCOMPARE(localValue(QStringLiteral("SELECT COUNT(*) FROM INFORMES WHERE RowKey = ?"), {variantKey}).toInt(), 0);
        QCOMPARE(localValue(QStringLiteral("SELECT COUNT(*) FROM INFORMES WHERE RowKey = ?"), {baseKey}).toInt(), 1);
        QVERIFY(!child(viewer, QStringLiteral("Mensual")));
        const auto rows = allEntities(m_account, QStringLiteral("INFORMES"), m_user);
        const cloud::CloudRow *deleted = cloudRow(rows, variantKey);
        QVERIFY(deleted);
        QCOMPARE(deleted->value(QStringLiteral("Deleted")).toLower(), QStringLiteral("true"));
        QVERIFY(cloudRow(rows, baseKey)->value(QStringLiteral("Deleted")).isEmpty());
        // Nothing left to save after the list was rebuilt.
        showList(viewer);
        showList(viewer);
        QVERIFY(!viewer->hasCurrentTemplate());
    }

    // "Anual" and "51.Anual.html" both store 51.Anual.html; only languages within "Español"
    // get a copy; a cancelled dialog copies nothing.
    void copyingAVariant_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("copies");
        QTest::newRow("plain name") << QStringLiteral("Español") << QStringLiteral("Anual") << 1;
        // Only the file name of a full path counts, and no second ".html" is added, which the
        // ".html.html" count checks.
        QTest::newRow("full name") << QStringLiteral("Español") << QStringLiteral("/tmp/x/51.Anual.html") << 1;
        QTest::newRow("English") << QStringLiteral("English") << QStringLiteral("Anual") << 0;
        QTest::newRow("cancelled") << QStringLiteral("Español") << QString() << 0;
    }

    void copyingAVariant()
    {
        QFETCH(QString, language);
        QFETCH(QString, answer);
        QFETCH(int, copies);
        ScopedFakeDialogs dialogs;
        // Every data row uses report 51, so the rows of the previous row's copy are removed first.
        m_dm->FDConnectionLocal->execute(QStringLiteral("DELETE FROM INFORMES WHERE Nombre LIKE '51.%'"));
        putRow(QStringLiteral("51.html"), QString(), QStringLiteral("base"), false);
        putRow(QStringLiteral("51.Semanal.html"), language, QStringLiteral("semanal"), false);
        TFormPreview *viewer = openViewer(QStringLiteral("51.html"));
        showList(viewer);
        viewer->UniTreeView->expandAll();
        clickItem(viewer, child(viewer, QStringLiteral("Semanal")));
        // The copy asks for a name through a save dialog, the only dialog shown. An empty answer
        // cancels, and a variant outside the Español language is not copied.
        dialogs->answerFile(answer);
        viewer->ActionCopiarInforme->trigger();
        QCOMPARE(dialogs->shown().size(), 1);
        QCOMPARE(dialogs->shown().first().what, QStringLiteral("save"));
        QCOMPARE(localValue(QStringLiteral("SELECT COUNT(*) FROM INFORMES WHERE Nombre = '51.Anual.html'")).toInt(), copies);
        QCOMPARE(localValue(QStringLiteral("SELECT COUNT(*) FROM INFORMES WHERE Nombre LIKE '%Anual.html.html'")).toInt(), 0);
        if (!copies) {
            QVERIFY(!child(viewer, QStringLiteral("Anual")));
            return;
        }
        QCOMPARE(localInforme(QStringLiteral("51.Anual.html")), QStringLiteral("semanal"));
        QTreeWidgetItem *copy = child(viewer, QStringLiteral("Anual"));
        QVERIFY(copy && copy->isSelected());
        // The row key is read from the viewer, or from the item's UserRole + 1 data when the
        // viewer reports none; the copy must exist as a cloud row.
        const QString rowKey = viewer->selectedVariantRowKey().isEmpty()
            ? copy->data(0, Qt::UserRole + 1).toString()
            : viewer->selectedVariantRowKey();
        QVERIFY(!rowKey.isEmpty());
        QVERIFY(cloudRow(allEntities(m_account, QStringLiteral("INFORMES"), m_user), rowKey));
        // The copy is what "Guardar" writes now.
        viewer->MemoCode->setPlainText(QStringLiteral("anual"));
        viewer->ActionGuardar->trigger();
        QCOMPARE(localInforme(QStringLiteral("51.Anual.html")), QStringLiteral("anual"));
        QCOMPARE(localInforme(QStringLiteral("51.Semanal.html")), QStringLiteral("semanal"));
    }

    // A template write the cloud does not take (the template deleted on another machine, or the
    // service out of reach) is told with the reason; nothing changes locally, the text typed
    // stays in the editor and the list as it was, and once the cloud answers again the same
    // button goes through.
    void refusedTemplateWritesAreTold_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("deletedElsewhere"); // else the service is out of reach
        QTest::addColumn<QString>("message");
        const QString gone = QStringLiteral("otro equipo ha eliminado el registro.");
        const QString down = QStringLiteral("no se pudo conectar con la nube.");
        QTest::newRow("Guardar, deleted") << "ButtonGuardar" << true << "No se pudo guardar el informe: " + gone;
        QTest::newRow("Guardar, down") << "ButtonGuardar" << false << "No se pudo guardar el informe: " + down;
        QTest::newRow("Predeterminar, deleted") << "ButtonPredeterminar" << true << "No se pudo guardar el informe: " + gone;
        QTest::newRow("Predeterminar, down") << "ButtonPredeterminar" << false << "No se pudo guardar el informe: " + down;
        QTest::newRow("Copiar, down") << "ButtonCopiarInforme" << false << "No se pudo copiar el informe: " + down;
        QTest::newRow("Eliminar, down") << "ButtonEliminarInforme" << false << "No se pudo eliminar el informe: " + down;
    }

    void refusedTemplateWritesAreTold()
    {
        QFETCH(QString, button);
        QFETCH(bool, deletedElsewhere);
        QFETCH(QString, message);
        ScopedFakeDialogs dialogs;
        // Static, so each data row gets a new report number (901, 902, ...), and rows from an
        // earlier data row never match.
        static int report = 900; // numbers no other test uses
        const QString n = QString::number(++report);
        const QString baseKey = putRow(n + QStringLiteral(".html"), QString(), QStringLiteral("base"));
        const QString variantKey = putRow(n + QStringLiteral(".Trimestral.html"), QStringLiteral("Español"),
                                          QStringLiteral("trimestral"));
        TFormPreview *viewer = openViewer(n + QStringLiteral(".html"));
        QVERIFY(viewer);
        // Finds the real button by object name and requires it to be visible and enabled, so each
        // step goes through the same path a user click takes.
        const auto press = [viewer](const QString &name) {
            QAbstractButton *b = viewer->findChild<QAbstractButton *>(name);
            QVERIFY2(b && b->isVisible() && b->isEnabled(), qPrintable(name));
            QTest::mouseClick(b, Qt::LeftButton);
        };
        press(QStringLiteral("ButtonInformes"));
        viewer->UniTreeView->expandAll();
        clickItem(viewer, child(viewer, QStringLiteral("Trimestral")));
        press(QStringLiteral("ButtonEditar"));
        // Ctrl+A selects the whole memo so that the typed text replaces it.
        QTest::keyClick(viewer->MemoCode, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(viewer->MemoCode, QStringLiteral("<p>Mi trimestre</p>"));
        // Only Guardar is pressed while editing; for the other buttons the editor is closed first,
        // and press() checks that they are visible.
        if (button != QLatin1String("ButtonGuardar"))
            press(QStringLiteral("ButtonCerrarEditor"));

        std::optional<ScopedTableEndpoint> unreachable;
        if (deletedElsewhere) {
            // Guardar writes into the variant and Predeterminar into the base, so the row made
            // deleted elsewhere is the one that button would write.
            const QString key = button == QLatin1String("ButtonGuardar") ? variantKey : baseKey;
            cloud::CloudRow theirs = *cloudRow(allEntities(m_account, QStringLiteral("INFORMES"), m_user), key);
            theirs.deleteColumn(QStringLiteral("Timestamp"));
            theirs.setColumn(QStringLiteral("Deleted"), QStringLiteral("true"), QStringLiteral("Edm.Boolean"));
            QVERIFY(cloud::TableClient(m_account).updateEntity(QStringLiteral("INFORMES"), theirs));
        } else {
            // Redirects the module's table endpoint to an address where nothing answers, until the
            // optional is reset.
            unreachable.emplace(*m_dm, QStringLiteral("http://127.0.0.1:9/nadie"));
        }
        // Answers are queued in the order the dialogs appear: the copy's file name, the delete
        // confirmation, and then the Ok for the error message.
        if (button == QLatin1String("ButtonCopiarInforme"))
            dialogs->answerFile(QStringLiteral("Anual"));
        if (button == QLatin1String("ButtonEliminarInforme"))
            dialogs->answer(ui::ModalResult::Yes);
        dialogs->answer(ui::ModalResult::Ok);
        press(button);

        // Every queued answer was used, so each expected dialog appeared and the error came last.
        QCOMPARE(dialogs->pendingAnswers(), 0);
        QCOMPARE(dialogs->shown().last().text, message);
        QCOMPARE(dialogs->shown().last().what, QStringLiteral("message:error"));
        QCOMPARE(viewer->MemoCode->toPlainText(), QStringLiteral("<p>Mi trimestre</p>"));
        // Neither local row changed, no row was added for the report, and the tree, the loaded
        // template and the cloud text are as before the refused write.
        QCOMPARE(localInforme(n + QStringLiteral(".Trimestral.html")), QStringLiteral("trimestral"));
        QCOMPARE(localInforme(n + QStringLiteral(".html")), QStringLiteral("base"));
        QCOMPARE(localValue(QStringLiteral("SELECT COUNT(*) FROM INFORMES WHERE Nombre LIKE ?"), {n + QStringLiteral(".%")}).toInt(), 2);
        QVERIFY(child(viewer, QStringLiteral("Trimestral")));
        QVERIFY(!child(viewer, QStringLiteral("Anual")));
        QVERIFY(viewer->hasCurrentTemplate());
        const auto rows = allEntities(m_account, QStringLiteral("INFORMES"), m_user);
        for (const QString &key : {baseKey, variantKey})
            QVERIFY(cloudRow(rows, key)->value(QStringLiteral("Informe")) != QStringLiteral("<p>Mi trimestre</p>"));
        if (deletedElsewhere)
            return;

        // Restores the real endpoint; the same button now succeeds. It shows no further dialog for
        // Guardar and Predeterminar, and one (the file name or the question) for the others.
        unreachable.reset();
        if (button == QLatin1String("ButtonCopiarInforme"))
            dialogs->answerFile(QStringLiteral("Anual"));
        if (button == QLatin1String("ButtonEliminarInforme"))
            dialogs->answer(ui::ModalResult::Yes);
        const int shown = int(dialogs->shown().size());
        press(button);
        QCOMPARE(dialogs->shown().size(), button == QLatin1String("ButtonGuardar") || button == QLatin1String("ButtonPredeterminar")
                                              ? shown
                                              : shown + 1); // the file name or the question
        if (button == QLatin1String("ButtonGuardar"))
            QCOMPARE(localInforme(n + QStringLiteral(".Trimestral.html")), QStringLiteral("<p>Mi trimestre</p>"));
        else if (button == QLatin1String("ButtonPredeterminar"))
            QCOMPARE(localInforme(n + QStringLiteral(".html")), QStringLiteral("<p>Mi trimestre</p>"));
        else if (button == QLatin1String("ButtonCopiarInforme"))
            QCOMPARE(localInforme(n + QStringLiteral(".Anual.html")), QStringLiteral("<p>Mi trimestre</p>"));
        else
            QVERIFY(!child(viewer, QStringLiteral("Trimestral")));
    }

    // Two viewers of the same report each save into the row they loaded.
    void twoViewersSaveIntoTheirOwnRows()
    {
        putRow(QStringLiteral("61.html"), QString(), QStringLiteral("base"));
        putRow(QStringLiteral("61.A.html"), QStringLiteral("Español"), QStringLiteral("a"));
        putRow(QStringLiteral("61.B.html"), QStringLiteral("Español"), QStringLiteral("b"));
        TFormPreview *one = openViewer(QStringLiteral("61.html"));
        TFormPreview *two = openViewer(QStringLiteral("61.html"));
        QVERIFY(one && two && one != two);
        // Each viewer loads a different variant of the same report, so each Guardar must write the
        // row its own viewer loaded.
        for (auto [viewer, name] : {std::pair{one, QStringLiteral("A")}, std::pair{two, QStringLiteral("B")}}) {
            showList(viewer);
            viewer->UniTreeView->expandAll();
            clickItem(viewer, child(viewer, name));
        }
        one->MemoCode->setPlainText(QStringLiteral("uno"));
        two->MemoCode->setPlainText(QStringLiteral("dos"));
        one->ActionGuardar->trigger();
        two->ActionGuardar->trigger();
        QCOMPARE(localInforme(QStringLiteral("61.A.html")), QStringLiteral("uno"));
        QCOMPARE(localInforme(QStringLiteral("61.B.html")), QStringLiteral("dos"));
        QCOMPARE(localInforme(QStringLiteral("61.html")), QStringLiteral("base"));
    }

    // Printing lays the report out into pages (here a PDF file); "Opciones" asks first.
    // Exporting writes the shown HTML where the user chose (".html" added to a bare name);
    // "Enviar" mails that file with the account's subject; a cancelled export writes nothing.
    void printExportAndMail()
    {
        ScopedFakeDialogs dialogs;
        putRow(QStringLiteral("71.html"), QString(), QStringLiteral("<h1>Informe de prueba</h1><p>línea</p>"), false);
        TFormPreview *viewer = openViewer(QStringLiteral("71.html"));
        QVERIFY(viewer);
        const QString pdf = m_folder.filePath(QStringLiteral("informe.pdf"));
        QList<bool> asked;
        // Records whether each print asked the user and sends the output to a PDF file; returning
        // true lets printing go on.
        TFormPreview::setPrinterSetUp([&](QPrinter &printer, bool askUser) {
            asked << askUser;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        // Printing completes asynchronously and reports through printed(bool), so each action is
        // awaited for up to 20 seconds.
        QSignalSpy printed(viewer, &TFormPreview::printed);
        viewer->ActionImprimir->trigger();
        QVERIFY(printed.wait(20000));
        QCOMPARE(printed.first().first().toBool(), true);
        QVERIFY(pdfText(pdf).contains(QStringLiteral("Informe de prueba")));
        // Removed so that its existence after Guardar y abrir proves that the second action wrote
        // it. Imprimir does not ask and that action does, giving {false, true}.
        QFile::remove(pdf);
        viewer->ActionGuardaryAbrir->trigger();
        QVERIFY(printed.wait(20000));
        QCOMPARE(asked, (QList<bool>{false, true}));
        QVERIFY(QFile::exists(pdf));

        // A bare name gets ".html" appended, and the file holds exactly the HTML the viewer shows.
        const QString target = m_folder.filePath(QStringLiteral("exportado"));
        dialogs->answerFile(target);
        viewer->ActionExportar->trigger();
        QCOMPARE(dialogs->shown().last().title, QStringLiteral("Guardar como..."));
        QFile exported(target + QStringLiteral(".html"));
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(exported.readAll()), viewer->reportHtml());

        const QString mailed = m_folder.filePath(QStringLiteral("correo.html"));
        dialogs->answerFile(mailed);
        // Enviar first saves to a chosen file, then opens the mail form with no recipient, the
        // account's configured subject and that file as the only attachment.
        viewer->ActionEnviar->trigger();
        QVERIFY(FormHTML);
        QCOMPARE(FormHTML->EditPara->text(), QString());
        QCOMPARE(FormHTML->EditAsunto->text(),
                 m_dm->Configuracion->FieldByName(QStringLiteral("EmailAsunto"))->AsString());
        QCOMPARE(FormHTML->attachmentValues(), QStringList{mailed});
        // FormHTML is compared with null below, so deleting the form must clear it.
        delete FormHTML.data();

        dialogs->answerFile(QString());
        // An export with no file name returns false and writes nothing.
        QVERIFY(!viewer->ActionExportarExecute(false));
        dialogs->answerFile(QString());
        viewer->ActionEnviar->trigger(); // no "exp" in the current folder: nothing to send
        QVERIFY(!FormHTML);
    }

    // The report is a web page: CSS and inline SVG draw a chart. Where the machine has no
    // printer, "Imprimir" offers a PDF file instead ("informe.pdf" proposed); declining it
    // prints nothing.
    void chartAndPdfWithoutPrinter()
    {
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("this machine has a printer");
        ScopedFakeDialogs dialogs;
        putRow(QStringLiteral("73.html"), QString(),
               QStringLiteral("<html><head><style>h2{color:rgb(0,102,204)}</style></head><body><h2>Gráfico</h2>"
                              "<svg width='200' height='100'><rect id='barra' width='120' height='40' fill='teal'/>"
                              "<text x='5' y='80'>Tareas</text></svg></body></html>"),
               false);
        TFormPreview *viewer = openViewer(QStringLiteral("73.html"));
        QVERIFY(viewer);
        // The inline SVG and the stylesheet take effect in the page: the bar's box is 120 wide and
        // the heading has the colour set in CSS.
        QCOMPARE(pageValue(viewer->HtPanelReport, QStringLiteral("document.getElementById('barra').getBBox().width")).toInt(),
                 120);
        QCOMPARE(pageValue(viewer->HtPanelReport,
                           QStringLiteral("getComputedStyle(document.querySelector('h2')).color"))
                     .toString(),
                 QStringLiteral("rgb(0, 102, 204)"));

        // Without a printer, Imprimir asks for a PDF file name through a save dialog; a name
        // without an extension gets ".pdf".
        const QString pdf = m_folder.filePath(QStringLiteral("grafico"));
        dialogs->answerFile(pdf);
        QSignalSpy printed(viewer, &TFormPreview::printed);
        viewer->ActionImprimir->trigger();
        QCOMPARE(dialogs->shown().last().what, QStringLiteral("save"));
        QCOMPARE(dialogs->shown().last().title, QStringLiteral("Guardar como PDF"));
        QVERIFY(printed.wait(20000));
        QCOMPARE(printed.first().first().toBool(), true);
        const QString text = pdfText(pdf + QStringLiteral(".pdf"));
        QVERIFY2(text.contains(QStringLiteral("Gráfico")) && text.contains(QStringLiteral("Tareas")), qPrintable(text));

        // Declining the file name prints nothing, so no printed signal arrives within one second.
        dialogs->answerFile(QString());
        viewer->ActionGuardaryAbrir->trigger();
        QVERIFY(!printed.wait(1000));
    }

    // A release in the lower half of "Exportar" drops the menu; in the upper half it exports.
    void exportButtonHalves()
    {
        ScopedFakeDialogs dialogs;
        putRow(QStringLiteral("72.html"), QString(), QStringLiteral("x"), false);
        TFormPreview *viewer = openViewer(QStringLiteral("72.html"));
        QToolButton *button = viewer->ButtonExportar;
        QVERIFY(button->isVisible());
        // A release 3 pixels above the bottom edge opens the drop-down menu without any dialog; 3
        // pixels below the top edge exports, showing the save dialog.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() - 3));
        QVERIFY(viewer->PopupMenuExportar->isVisible());
        QCOMPARE(dialogs->shown().size(), 0);
        viewer->PopupMenuExportar->hide();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, 3));
        QCOMPARE(dialogs->shown().size(), 1);
        QCOMPARE(dialogs->shown().first().what, QStringLiteral("save"));

        QPointer<TFormPreview> closing = viewer;
        QApplication::setActiveWindow(viewer);
        // Escape closes the viewer, and the deferred deletion completes in flushDeletes.
        QTest::keyClick(viewer, Qt::Key_Escape);
        flushDeletes();
        QVERIFY(closing.isNull());
    }
};

// Generates main(), which calls initMain, creates the application and runs the slots. The moc
// include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
