// What every new account receives from the template partition, used as a user would on a fresh
// account: the three report definitions (parameter lines, base templates and their "Español"
// variants) rendered over events, activities and contacts written by the test; a template whose
// SQL fails; the events list's script that lets the contact search button of the event form pick
// a contact from the contacts list; and the help file the build makes.

#include "support/AccountFixture.h"
#include "support/CloudTestEnv.h"
#include "support/FakeDialogs.h"
#include "support/ListForms.h"
#include "support/TopLevelWindows.h"

#include "data/TDataModuleMain.h"
#include "data/TKelScript.h"
#include "forms/FormActionList.h"
#include "forms/FormClasses.h"
#include "forms/TKelDBFormEventos.h"
#include "forms/TKelDBFormListContactos.h"
#include "forms/TKelDBFormListEventos.h"
#include "platform/cloud/CloudRow.h"
#include "platform/component/Timer.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/widgets/ComboEdit.h"
#include "platform/widgets/DisplayFormat.h"
#include "platform/widgets/EditButton.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/WebBrowser.h"
#include "shell/ShellServices.h"
#include "shell/UnitFormInforme.h"
#include "shell/UnitFormPreview.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

// Checks what a fresh account gets from the template partition by using it as a user would: the
// stored report rows and variants, the events list's script, the contact search in the event form,
// and the help PDF. initTestCase logs into a new account and writes seven events and three
// contacts to the cloud, then loads them into the local tables. Every test reads that shared data
// through m_dm. Reports are opened through view and html, which fill the parameter form and press
// "Ver" as the ribbon does. After each test, cleanup closes every viewer and parameter form and
// sets bEdit back to true.
constexpr qint64 kLlamada = 4281239262; // the template's activities: their keys are their colours
constexpr qint64 kReunion = 4293295650;
constexpr qint64 kTarea = 4280790624;

// One EVENTOS row as initTestCase writes it; an empty start or end string is replaced by today's
// date at 12:00 or 12:30.
struct EventData {
    qint64 activity;
    const char *activityName;
    const char *start;
    const char *end;
    const char *subject;
    const char *contactId;
    const char *contactName;
    bool done;
};

// Two activities over two months, and one task today for the report's default range.
const EventData kEvents[] = {
    {kLlamada, "Llamada", "2025-01-10T09:00:00", "2025-01-10T09:30:00", "Llamar a Ana", "000001", "Ana Álvarez", true},
    {kReunion, "Reunión", "2025-01-10T11:00:00", "2025-01-10T12:00:00", "Revisión <trimestral>", "000002", "Beatriz Bravo", false},
    {kLlamada, "Llamada", "2025-01-20T16:00:00", "2025-01-20T16:15:00", "Seguimiento", "000003", "Carlos Castro", false},
    {kLlamada, "Llamada", "2025-02-03T10:00:00", "2025-02-03T10:30:00", "Presupuesto", "000001", "Ana Álvarez", true},
    {kReunion, "Reunión", "2025-02-14T12:00:00", "2025-02-14T13:00:00", "Comida de trabajo", "000003", "Carlos Castro", true},
    {kReunion, "Reunión", "2025-02-14T17:00:00", "2025-02-15T09:00:00", "Cierre", "000002", "Beatriz Bravo", false},
};

// One CONTACTOS row; the province is written to both Provincia and Ciudad, and the value is stored
// as Edm.Double with two decimals.
struct ContactData {
    const char *id;
    const char *name;
    const char *province;
    const char *phone;
    double value;
};

// Written out of name order, so that the report's own order shows.
const ContactData kContacts[] = {
    {"000003", "Carlos Castro", "Madrid", "910000003", 100.25},
    {"000001", "Ana Álvarez", "Madrid", "910000001", 1234.5},
    {"000002", "Beatriz Bravo", "Barcelona", "930000002", 250},
};

// Counts the non-overlapping matches of pattern read as a regular expression, so a pattern with
// regex metacharacters would need escaping; the patterns used here contain none.
int count(const QString &html, const QString &pattern)
{
    // QString::count returns qsizetype; it is narrowed to int so that QCOMPARE can compare it with
    // int literals.
    return int(html.count(QRegularExpression(pattern)));
}

} // namespace

// initMain is called by QTEST_MAIN before the QApplication exists, which lets the web engine be
// prepared in time.
class TestTemplateContent : public QObject {
    Q_OBJECT

public:
    // The report viewer shows its page in the web engine.
    static void initMain() { widgets::WebBrowser::prepareApplication(); }

private:

    // Temporary directory holding the local data module's files; it is removed when the test
    // object is destroyed.
    QTemporaryDir m_folder;
    // The data module all tests share; it is also published through the global DataModuleMain
    // until cleanupTestCase.
    DataModulePtr m_dm;
    // Shell hooks handed to the data module; cleanupTestCase detaches them before the module is
    // destroyed.
    ShellServices m_shell;
    // Copy of the storage account that insertEntities writes the test rows to.
    cloud::StorageAccount m_account;
    // User name made unique per run, so the login always creates a new account.
    QString m_user;

    // Formats with the data module's money format, or its total format when total is set, then
    // HTML-escapes the result so it matches the report page's text; e.g. 1584.75 as a total must
    // contain "1.584,75".
    QString money(double value, bool total = false) const
    {
        return widgets::displayformat::formatFloat(total ? m_dm->sMoneyTotalFormat : m_dm->sMoneyFormat, value)
            .toHtmlEscaped();
    }

    // The report as the ribbon opens it: its parameter form, the values set, "Ver"; the viewer.
    TFormPreview *view(const QString &report, const QList<std::pair<QString, QVariant>> &values = {})
    {
        // A null form means the report could not be opened; view then returns null as well.
        TKelFormInforme *form = TKelFormInforme::ShowNew(nullptr, QStringLiteral("Informe"), report);
        if (!form)
            return nullptr;
        auto *params = form->ClientDataSetParams;
        // The parameter dataset may be in Browse state, and it must be in edit mode before fields
        // can be set.
        if (params->State() == dataset::DataSet::DataSetState::Browse)
            params->Edit();
        for (const auto &[field, value] : values)
            params->FieldByName(field)->setValue(value);
        // Viewers that already exist are listed before "Ver", so the one it opens is found by
        // difference; no new viewer, or more than one, gives null.
        const QList<TFormPreview *> before = windowsOf<TFormPreview>();
        form->ButtonOkClick();
        QList<TFormPreview *> after = windowsOf<TFormPreview>();
        for (TFormPreview *viewer : before)
            after.removeAll(viewer);
        return after.size() == 1 ? after.first() : nullptr;
    }

    // Returns an empty string when no viewer opened, so later contains checks fail instead of
    // dereferencing null.
    QString html(const QString &report, const QList<std::pair<QString, QVariant>> &values = {})
    {
        TFormPreview *viewer = view(report, values);
        return viewer ? viewer->reportHtml() : QString();
    }

    // Deletes every preview and parameter form, so each step starts without leftover windows.
    static void closeWindows() { deleteWindowsOf<TFormPreview, TKelFormInforme>(); }

private slots:
    // Runs once before every test; all tests rely on the account and rows it creates.
    void initTestCase()
    {
        cloud::StorageAccount account;
        // The cloud account has to be usable before anything else is set up.
        TARVELO_REQUIRE_CLOUD(account);
        m_account = account;
        // The expected texts are Spanish dates, month names and numbers, such as "Viernes,
        // 10/01/2025" and "1.584,75".
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        forms::registerFormClasses();
        m_dm = createDataModule(m_folder.path());
        // Code that reaches the data module through the global DataModuleMain sees this test's
        // module.
        DataModuleMain = m_dm.get();
        m_dm->setShellHooks(&m_shell);
        m_user = uniqueUserName(QStringLiteral("plantilla"));
        QVERIFY(loginToNewAccount(*m_dm, m_user));

        // The extra row is today's task, which only the reports' default ranges include.
        const int events = int(std::size(kEvents));
        QCOMPARE(insertEntities(m_account, QStringLiteral("EVENTOS"), m_user, events + 1, [](int i, cloud::CloudRow &row) {
                     const QString today = QDate::currentDate().toString(Qt::ISODate);
                     // Index 6 is past the table, so it produces the Tarea row with empty dates.
                     const EventData e = i < int(std::size(kEvents))
                         ? kEvents[i]
                         : EventData{kTarea, "Tarea", "", "", "Tarea de hoy", "000001", "Ana Álvarez", false};
                     // Keys are zero-padded to five digits: i = 0 gives "00001".
                     row.setColumn(QStringLiteral("ID_EVENTOS"), QStringLiteral("%1").arg(i + 1, 5, 10, QLatin1Char('0')));
                     // The activity key is sent as Edm.Double text, e.g. the Llamada key followed
                     // by ".0".
                     row.setColumn(QStringLiteral("ID_ACTIVIDADES"), QString::number(e.activity) + QStringLiteral(".0"),
                                   QStringLiteral("Edm.Double"));
                     row.setColumn(QStringLiteral("Actividad"), QString::fromUtf8(e.activityName));
                     // Dates are sent in the form Edm.DateTime expects, with milliseconds and a Z
                     // suffix appended.
                     const QString start = *e.start ? QString::fromLatin1(e.start) : today + QStringLiteral("T12:00:00");
                     const QString end = *e.end ? QString::fromLatin1(e.end) : today + QStringLiteral("T12:30:00");
                     row.setColumn(QStringLiteral("Comienzo"), start + QStringLiteral(".000Z"), QStringLiteral("Edm.DateTime"));
                     row.setColumn(QStringLiteral("Fin"), end + QStringLiteral(".000Z"), QStringLiteral("Edm.DateTime"));
                     row.setColumn(QStringLiteral("Asunto"), QString::fromUtf8(e.subject));
                     row.setColumn(QStringLiteral("ID_CONTACTOS"), QString::fromLatin1(e.contactId));
                     row.setColumn(QStringLiteral("Nombre"), QString::fromUtf8(e.contactName));
                     row.setColumn(QStringLiteral("Realizado"), e.done ? QStringLiteral("true") : QStringLiteral("false"),
                                   QStringLiteral("Edm.Boolean"));
                 }),
                 events + 1);
        // Written in kContacts order, which is not name order.
        QCOMPARE(insertEntities(m_account, QStringLiteral("CONTACTOS"), m_user, 3, [](int i, cloud::CloudRow &row) {
                     const ContactData &c = kContacts[i];
                     row.setColumn(QStringLiteral("ID_CONTACTOS"), QString::fromLatin1(c.id));
                     row.setColumn(QStringLiteral("Nombre"), QString::fromUtf8(c.name));
                     row.setColumn(QStringLiteral("Provincia"), QString::fromUtf8(c.province));
                     row.setColumn(QStringLiteral("Pais"), QStringLiteral("España"));
                     row.setColumn(QStringLiteral("Ciudad"), QString::fromUtf8(c.province));
                     row.setColumn(QStringLiteral("Telefono"), QString::fromLatin1(c.phone));
                     row.setColumn(QStringLiteral("Valor"), QString::number(c.value, 'f', 2), QStringLiteral("Edm.Double"));
                 }),
                 3);
        // Pulls the cloud rows into the local tables that the reports query; the counts confirm 7
        // events and 3 contacts arrived.
        m_dm->QueryEntities(QStringLiteral("EVENTOS"), m_dm->Eventos);
        m_dm->QueryEntities(QStringLiteral("CONTACTOS"), m_dm->Contactos);
        QCOMPARE(localRowCount(*m_dm, QStringLiteral("EVENTOS")), events + 1);
        QCOMPARE(localRowCount(*m_dm, QStringLiteral("CONTACTOS")), 3);
    }

    // Runs after every test slot.
    void cleanup()
    {
        closeWindows();
        m_dm->bEdit = true;
    }

    // Hooks are detached and the global pointer cleared before the module is destroyed, so nothing
    // holds a dangling pointer.
    void cleanupTestCase()
    {
        if (m_dm)
            m_dm->setShellHooks(nullptr);
        DataModuleMain = nullptr;
        m_dm.reset();
    }

    // The new account got each report's base row, parameter row and an "Español" variant, and
    // the events list's script; the viewer lists the variant, which the designer can then use.
    void newAccountHasTheReportsAndTheScript()
    {
        // For each of reports 1–3, the base template, the parameter text and the "Estándar"
        // variant must exist with non-empty Informe text; the name is the failure message.
        for (const char *name : {"1.html", "1.txt", "1.Estándar.html", "2.html", "2.txt", "2.Estándar.html", "3.html",
                                 "3.txt", "3.Estándar.html"})
            QVERIFY2(!m_dm->FDConnectionLocal
                          ->scalar(QStringLiteral("SELECT Informe FROM INFORMES WHERE Nombre = ?"), {QString::fromUtf8(name)})
                          .toString()
                          .isEmpty(),
                     name);
        // The events list's script must be present exactly once.
        QCOMPARE(m_dm->FDConnectionLocal->scalar(QStringLiteral("SELECT COUNT(*) FROM SCRIPTS WHERE Nombre = ?"),
                                                 {QStringLiteral("TKelDBFormListEventos.tms")})
                     .toInt(),
                 1);

        TFormPreview *viewer = view(QStringLiteral("2"));
        QVERIFY(viewer);
        // The Informes action fills the tree: a single language node, "Español", already expanded,
        // whose only child is "Estándar".
        viewer->ActionInformes->trigger();
        QCOMPARE(viewer->UniTreeView->topLevelItemCount(), 1);
        QTreeWidgetItem *top = viewer->UniTreeView->topLevelItem(0);
        QCOMPARE(top->text(0), QStringLiteral("Español"));
        QVERIFY(top->isExpanded());
        QCOMPARE(top->childCount(), 1);
        QCOMPARE(top->child(0)->text(0), QStringLiteral("Estándar"));
        viewer->UniTreeView->setCurrentItem(top->child(0));
        // Calls the click timer's handler directly, which loads the selected variant; after that
        // the edit, default, copy and delete actions are enabled and the page shows the contacts
        // list.
        viewer->TimerClickTimer();
        QVERIFY(viewer->ActionEditar->isEnabled() && viewer->ActionPredeterminar->isEnabled()
                && viewer->ActionCopiarInforme->isEnabled() && viewer->ActionEliminarInforme->isEnabled());
        QVERIFY(viewer->reportHtml().contains(QStringLiteral("Lista de contactos")));
    }

    // Report 1: the parameter form as defined; the events in the range grouped by day with their
    // colour, times, subject, contact and state; a count per activity and the total.
    void tasksAndEventsList()
    {
        // The form is opened without viewing, only to inspect its parameters.
        TKelFormInforme *form = TKelFormInforme::ShowNew(nullptr, QStringLiteral("Lista de tareas y eventos"),
                                                        QStringLiteral("1"));
        QVERIFY(form);
        // Each parameter is followed by a LABEL companion field, as in Desde then DesdeLABEL.
        QStringList fields;
        for (const auto *field : form->ClientDataSetParams->fields())
            fields << field->FieldName();
        QCOMPARE(fields, (QStringList{"Desde", "DesdeLABEL", "Hasta", "HastaLABEL", "Actividad", "ActividadLABEL",
                                      "Estado", "EstadoLABEL"}));
        QCOMPARE(form->ClientDataSetParams->FieldByName(QStringLiteral("Estado"))->AsString(), QStringLiteral("Todas"));
        // The Actividad item is a lookup whose list holds every local activity plus one extra
        // entry.
        const ReportParamItem &actividad = form->items().at(3);
        QCOMPARE(actividad.kind, ReportParamItem::Kind::Lookup);
        QCOMPARE(actividad.lookup->RecordCount(), localRowCount(*m_dm, QStringLiteral("ACTIVIDADES")) + 1);
        closeWindows();

        // This range covers all six dated events and leaves out today's task.
        const QList<std::pair<QString, QVariant>> range = {{QStringLiteral("Desde"), QDate(2025, 1, 1)},
                                                          {QStringLiteral("Hasta"), QDate(2025, 2, 28)}};
        const QString all = html(QStringLiteral("1"), range);
        QVERIFY(all.contains(QStringLiteral("Del 01/01/2025 al 28/02/2025")));
        QVERIFY(all.contains(QStringLiteral("<img src=\"data:image/png;base64,iVBOR"))); // the agenda's logo
        QVERIFY(all.contains(QStringLiteral("Agenda Tarvelo")));
        // Six events fall on four days: 10/01 (two events), 20/01, 03/02 and 14/02 (two events).
        QCOMPARE(count(all, QStringLiteral("<tr class=\"evento\">")), 6);
        QCOMPARE(count(all, QStringLiteral("<tr class=\"dia\">")), 4);
        QVERIFY(all.contains(QStringLiteral("Viernes, 10/01/2025")));
        QVERIFY(all.contains(QStringLiteral("Viernes, 14/02/2025")));
        QVERIFY(all.contains(QStringLiteral("Revisión &lt;trimestral&gt;")));
        // "Cierre" starts on 14/02 and ends on 15/02, so its end time is shown with its date.
        QVERIFY(all.contains(QStringLiteral("17:00 – 15/02/2025 09:00"))); // ends another day
        // Within a day and across days, events appear in start-time order.
        QVERIFY(all.indexOf(QStringLiteral("Llamar a Ana")) < all.indexOf(QStringLiteral("Revisión")));
        QVERIFY(all.indexOf(QStringLiteral("Seguimiento")) < all.indexOf(QStringLiteral("Presupuesto")));
        // Each activity colour appears once for each of its three events and once more elsewhere
        // on the page.
        QCOMPARE(count(all, QStringLiteral("background: #2e86de")), 3 + 1);
        QCOMPARE(count(all, QStringLiteral("background: #e67e22")), 3 + 1);
        // Three events are done: Llamar a Ana, Presupuesto and Comida de trabajo.
        QCOMPARE(count(all, QStringLiteral("✔ Realizada")), 3);
        QVERIFY(!all.contains(QStringLiteral("Tarea de hoy")));
        // Captures an activity name and three counts from each row of the summary table.
        const QRegularExpression perActivity(QStringLiteral(
            "<td>([^<]+)</td>\\s*<td class=\"numero\">(\\d+)</td>\\s*<td class=\"numero\">(\\d+)</td>\\s*"
            "<td class=\"numero\">(\\d+)</td>"));
        QStringList summary;
        for (auto it = perActivity.globalMatch(all); it.hasNext();) {
            const auto m = it.next();
            summary << m.capturedTexts().mid(1).join(QLatin1Char(' '));
        }
        // The columns are total, done and pending: Llamada has 3 events, 2 done and 1 pending
        // (Seguimiento); Reunión has 3, 1 done and 2 pending.
        QCOMPARE(summary, (QStringList{"Llamada 3 2 1", "Reunión 3 1 2", "Total 6 3 3"}));

        // One activity, pending only.
        const QString pending = html(QStringLiteral("1"), range + QList<std::pair<QString, QVariant>>{
                                                                      {QStringLiteral("Actividad"), QString::number(kReunion)},
                                                                      {QStringLiteral("Estado"), QStringLiteral("Pendientes")}});
        // Pending Reunión events are Revisión and Cierre; the activity key is passed without the
        // ".0" suffix.
        QCOMPARE(count(pending, QStringLiteral("<tr class=\"evento\">")), 2);
        QVERIFY(pending.contains(QStringLiteral("Actividad: Reunión · Estado: pendientes")));
        QVERIFY(pending.contains(QStringLiteral("Cierre")) && !pending.contains(QStringLiteral("Comida de trabajo")));

        // No dates: this month.
        const QString thisMonth = html(QStringLiteral("1"));
        // With no dates, the report uses the range starting on the first day of the current month,
        // which holds only today's task.
        QCOMPARE(count(thisMonth, QStringLiteral("<tr class=\"evento\">")), 1);
        QVERIFY(thisMonth.contains(QStringLiteral("Tarea de hoy")));
        QVERIFY(thisMonth.contains(QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1)
                                       .toString(QStringLiteral("'Del 'dd/MM/yyyy"))));

        // Nothing in the range: said so, no table.
        const QString none = html(QStringLiteral("1"), {{QStringLiteral("Desde"), QDate(2000, 1, 1)},
                                                        {QStringLiteral("Hasta"), QDate(2000, 1, 31)}});
        // A year with no events produces the message and no table.
        QVERIFY(none.contains(QStringLiteral("No hay tareas ni eventos con estas condiciones.")));
        QCOMPARE(count(none, QStringLiteral("<table")), 0);
    }

    // Report 2: the contacts by name with their data and value in the money format, the total;
    // country, province and a text in the name narrow the list.
    void contactsList()
    {
        // With no parameters, all three contacts are listed.
        const QString all = html(QStringLiteral("2"));
        QCOMPARE(count(all, QStringLiteral("<tr class=\"contacto\">")), 3);
        const qsizetype ana = all.indexOf(QStringLiteral("Ana Álvarez"));
        const qsizetype beatriz = all.indexOf(QStringLiteral("Beatriz Bravo"));
        const qsizetype carlos = all.indexOf(QStringLiteral("Carlos Castro"));
        // ana > 0 also confirms the name was found; the page is in name order although the rows
        // were written Carlos, Ana, Beatriz.
        QVERIFY(ana > 0 && ana < beatriz && beatriz < carlos);
        QVERIFY(all.contains(QStringLiteral("910000001")));
        // Province and country are joined with " · ".
        QVERIFY(all.contains(QStringLiteral("Barcelona · España")));
        QVERIFY(all.contains(money(1234.5)));
        QVERIFY(all.contains(QStringLiteral("Total: 3 contactos")));
        // The total is 100.25 + 1234.5 + 250 = 1584.75, in the total format.
        QVERIFY(all.contains(money(1584.75, true)));
        QVERIFY(money(1584.75, true).contains(QStringLiteral("1.584,75")));

        const QString madrid = html(QStringLiteral("2"), {{QStringLiteral("Provincia"), QStringLiteral("Madrid")},
                                                          {QStringLiteral("Pais"), QStringLiteral("España")}});
        // Madrid holds Carlos and Ana, and the header states both filters.
        QCOMPARE(count(madrid, QStringLiteral("<tr class=\"contacto\">")), 2);
        QVERIFY(!madrid.contains(QStringLiteral("Beatriz")));
        QVERIFY(madrid.contains(QStringLiteral("País: España · Provincia: Madrid")));

        const QString search = html(QStringLiteral("2"), {{QStringLiteral("Buscar"), QStringLiteral("bea")}});
        // "bea" finds "Beatriz Bravo", so the name search ignores case.
        QCOMPARE(count(search, QStringLiteral("<tr class=\"contacto\">")), 1);
        // The trailing "<" checks for the singular "contacto", with no "s".
        QVERIFY(search.contains(QStringLiteral("Total: 1 contacto<")));

        // The quotes in the search text are treated as part of the text, so nothing matches and
        // the empty-list message appears.
        const QString quote = html(QStringLiteral("2"), {{QStringLiteral("Buscar"), QStringLiteral("x' OR '1'='1")}});
        QVERIFY(quote.contains(QStringLiteral("No hay contactos con estas condiciones.")));
    }

    // Report 3: one bar per activity and month in the activity's colour, scaled to the largest
    // month, and the table of the figures below it.
    void chartOfTasksAndEvents()
    {
        // Opened only to check the defaults: the whole current year.
        TKelFormInforme *form = TKelFormInforme::ShowNew(nullptr, QStringLiteral("Gráfico"), QStringLiteral("3"));
        QVERIFY(form);
        const int year = QDate::currentDate().year();
        QCOMPARE(form->ClientDataSetParams->FieldByName(QStringLiteral("Desde"))->Value().toDate(), QDate(year, 1, 1));
        QCOMPARE(form->ClientDataSetParams->FieldByName(QStringLiteral("Hasta"))->Value().toDate(), QDate(year, 12, 31));
        closeWindows();

        const QString chart = html(QStringLiteral("3"), {{QStringLiteral("Desde"), QDate(2025, 1, 1)},
                                                         {QStringLiteral("Hasta"), QDate(2025, 2, 28)}});
        QVERIFY(chart.contains(QStringLiteral("<svg")));
        // Captures activity, month, y, height and colour from each bar; the list below keeps all
        // but y.
        const QRegularExpression bar(QStringLiteral(
            "<rect class=\"barra\" data-actividad=\"([^\"]+)\" data-mes=\"([\\d-]+)\" x=\"[\\d.]+\" y=\"([\\d.]+)\" "
            "width=\"[\\d.]+\" height=\"([\\d.]+)\" fill=\"(#[0-9a-f]{6})\""));
        QStringList bars;
        for (auto it = bar.globalMatch(chart); it.hasNext();) {
            const auto m = it.next();
            bars << QStringLiteral("%1 %2 %3 %4").arg(m.captured(1), m.captured(2), m.captured(4), m.captured(5));
        }
        // The tallest month fills the scale (4 events high: 240 units); one event is 60.
        QCOMPARE(bars, (QStringList{"Llamada 2025-01 120.0 #2e86de", "Reunión 2025-01 60.0 #e67e22",
                                    "Llamada 2025-02 60.0 #2e86de", "Reunión 2025-02 120.0 #e67e22"}));
        // Axis labels are Spanish short month names with the year.
        QVERIFY(chart.contains(QStringLiteral(">ene 2025<")) && chart.contains(QStringLiteral(">feb 2025<")));
        // Per-activity rows: the January and February counts, then the total, e.g. Llamada 2 + 1 =
        // 3.
        const QRegularExpression row(QStringLiteral("</span>([^<]+)</td>\\s*<td class=\"numero \">(\\d+)</td>\\s*"
                                                    "<td class=\"numero \">(\\d+)</td>\\s*<td class=\"numero total\">(\\d+)</td>"));
        QStringList rows;
        for (auto it = row.globalMatch(chart); it.hasNext();)
            rows << it.next().capturedTexts().mid(1).join(QLatin1Char(' '));
        QCOMPARE(rows, (QStringList{"Llamada 2 1 3", "Reunión 1 2 3"}));
        // The total row adds the columns: 3 in January, 3 in February, 6 overall.
        QVERIFY(chart.contains(QStringLiteral("<td>Total</td><td class=\"numero\">3</td><td class=\"numero\">3</td>"
                                              "<td class=\"numero\">6</td>")));

        const QString empty = html(QStringLiteral("3"), {{QStringLiteral("Desde"), QDate(2000, 1, 1)},
                                                         {QStringLiteral("Hasta"), QDate(2000, 3, 31)}});
        // A range with no events draws no chart and shows a message instead.
        QVERIFY(!empty.contains(QStringLiteral("<svg")));
        QVERIFY(empty.contains(QStringLiteral("No hay tareas ni eventos entre estas fechas.")));
    }

    // A variant whose SQL the database refuses: its message is shown, the viewer stays with the
    // template in the editor, and a mended template renders.
    void templateWithFailingSql()
    {
        // Dialogs are intercepted for this test and each shown dialog is recorded.
        ScopedFakeDialogs dialogs;
        dataset::Query query(m_dm->FDConnectionLocal);
        // Comparing with NULL is never true in SQL, so this opens an empty result that has
        // INFORMES' columns, only so that a row can be appended.
        query.setSQL(QStringLiteral("SELECT * FROM INFORMES WHERE PartitionKey = NULL"));
        query.Open();
        query.Append();
        query.FieldByName(QStringLiteral("PartitionKey"))->setAsString(m_dm->sPartitionKey);
        query.FieldByName(QStringLiteral("RowKey"))->setAsString(m_dm->GenRowOrderedDesc());
        // A "Roto" variant of report 1 under the Español language, so it appears in the viewer's
        // tree.
        query.FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("1.Roto.html"));
        query.FieldByName(QStringLiteral("Idioma"))->setAsString(QStringLiteral("Español"));
        // The SQL block reads a table that does not exist, and the section repeats over its
        // result.
        const QString broken = QStringLiteral("<sql name=\"X\">SELECT Nada FROM NINGUNA</sql>{{#X}}{{Nada}}{{/X}}");
        query.FieldByName(QStringLiteral("Informe"))->setAsString(broken);
        query.Post();

        TFormPreview *viewer = view(QStringLiteral("1"));
        QVERIFY(viewer);
        // The page before the broken variant is chosen, to check that the failure leaves it
        // unchanged.
        const QString before = viewer->reportHtml();
        viewer->ActionInformes->trigger();
        QTreeWidgetItem *item = viewer->UniTreeView->findItems(QStringLiteral("Roto"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
        QVERIFY(item);
        viewer->UniTreeView->setCurrentItem(item);
        // The fake dialog will be answered with Ok when it appears.
        dialogs->answer(ui::ModalResult::Ok);
        // Starting the timer runs the load through the event loop, so QTRY waits for the single
        // error dialog.
        viewer->TimerClick->start();
        QTRY_COMPARE(dialogs->shown().size(), 1);
        // The database's message names the missing table and is shown to the user.
        QVERIFY2(dialogs->shown().first().text.contains(QStringLiteral("NINGUNA")), qPrintable(dialogs->shown().first().text));
        // The old page stays, the broken template is in the editor, and editing is still possible.
        QCOMPARE(viewer->reportHtml(), before);
        QCOMPARE(viewer->MemoCode->toPlainText(), broken);
        QVERIFY(viewer->isVisible() && viewer->ActionEditar->isEnabled());
        viewer->ActionEditar->trigger();
        // SQL that needs no table; running it renders "arreglado", and the dialog count staying at
        // 1 shows no new error.
        viewer->MemoCode->setPlainText(QStringLiteral("<sql name=\"X\">SELECT 'arreglado' AS Nada</sql>{{#X}}{{Nada}}{{/X}}"));
        viewer->ActionEjecutar->trigger();
        QCOMPARE(viewer->reportHtml(), QStringLiteral("arreglado"));
        QCOMPARE(dialogs->shown().size(), 1);
    }

    // The contact search button of the event form runs the events list's script, which opens the
    // contacts list as a selection list; "Seleccionar" puts the chosen contact into the event,
    // closing the list otherwise leaves the event as it was.
    void contactSearchButtonPicksAContact()
    {
        ScopedFakeDialogs dialogs;
        // Opens the events list by its class name; it must have loaded the account's script.
        auto events = openList<TKelDBFormListEventos>("TKelDBFormListEventos");
        QVERIFY(events);
        QVERIFY(events->kelScript);
        // Inserting opens the event form on a new row.
        events->DataSetInsert1->Execute();
        auto *form = qobject_cast<TKelDBFormEventos *>(events->pFormEdit);
        QVERIFY(form && QTest::qWaitForWindowActive(form));
        // The master dataset edited by the event form, where the chosen contact is written.
        dataset::DataSet *buffer = events->ClientDataSetMaster;

        // Clicks the search button and waits up to 10 seconds for exactly one visible contacts
        // list; returns null if the timers never stop or no list appears.
        const auto pick = [&]() -> TKelDBFormListContactos * {
            // After the form's own "FormShow" request, which would take the place of this one.
            if (!QTest::qWaitFor([&] { return !form->TimerAfterShow->isEnabled() && !events->TimerDataChanged->isEnabled(); }))
                return nullptr;
            // Activates the form before the simulated click on its search button.
            QApplication::setActiveWindow(form);
            QTest::mouseClick(form->SearchEditButton2, Qt::LeftButton);
            TKelDBFormListContactos *found = nullptr;
            (void)QTest::qWaitFor([&] {
                const auto lists = windowsOf<TKelDBFormListContactos>();
                found = lists.size() == 1 && lists.first()->isVisible() ? lists.first() : nullptr;
                return found != nullptr;
            }, 10000);
            return found;
        };

        // A QPointer becomes null once the list is deleted, which is how its closing is detected.
        QPointer<TKelDBFormListContactos> contacts = pick();
        // On failure, the texts of any dialogs shown explain why no list appeared.
        QVERIFY2(contacts, qPrintable(dialogs->texts().join(QLatin1Char('|'))));
        QCOMPARE(contacts->windowTitle(), QStringLiteral("Seleccionar contacto"));
        QCOMPARE(contacts->QueryMaster->RecordCount(), 3);
        QVERIFY(contacts->ActionSeleccionar->isEnabled());
        // Moves the list's cursor to Beatriz; Seleccionar takes the current row.
        QVERIFY(contacts->QueryMaster->Locate(QStringLiteral("ID_CONTACTOS"), QStringLiteral("000002")));
        contacts->ActionSeleccionar->Execute();
        QTRY_VERIFY(contacts.isNull());
        // Both the key and the name are copied into the event; the combo box catches up later,
        // hence QTRY.
        QCOMPARE(buffer->FieldByName(QStringLiteral("ID_CONTACTOS"))->AsString(), QStringLiteral("000002"));
        QCOMPARE(buffer->FieldByName(QStringLiteral("Nombre"))->AsString(), QStringLiteral("Beatriz Bravo"));
        QTRY_COMPARE(form->wwComboEditContacto->text(), QStringLiteral("Beatriz Bravo"));
        QVERIFY(form->isVisible());

        // Closed without choosing: nothing changes.
        contacts = pick();
        QVERIFY(contacts);
        QVERIFY(contacts->QueryMaster->Locate(QStringLiteral("ID_CONTACTOS"), QStringLiteral("000003")));
        contacts->close();
        QTRY_VERIFY(contacts.isNull());
        // The event keeps Beatriz, and no dialog was shown in either search.
        QCOMPARE(buffer->FieldByName(QStringLiteral("ID_CONTACTOS"))->AsString(), QStringLiteral("000002"));
        QCOMPARE(dialogs->shown().size(), 0);

        // Setting a modal result closes the event form, and the wait confirms it is hidden.
        form->setModalResult(2);
        QTRY_VERIFY(!form->isVisible());
    }

    // The build turned the user guide into a PDF of several pages with its Spanish text.
    void helpFileIsBuilt()
    {
        // The path is built at compile time from the build directory macro.
        QFile pdf(QStringLiteral(TARVELO_BUILD_DIR "/Ayuda.pdf"));
        QVERIFY2(pdf.open(QIODevice::ReadOnly), qPrintable(pdf.fileName()));
        const QByteArray bytes = pdf.readAll();
        // A PDF file starts with the "%PDF-" header.
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.contains("/Title")); // the document's information names it
        // Reading as Latin-1 maps every byte to a character; "[^s]" counts /Page objects and
        // excludes /Pages.
        const qsizetype pages = QString::fromLatin1(bytes).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]")));
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
    }
};

// Creates the application, calls initMain first, then runs the slots in declaration order; the moc
// include is needed because Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestTemplateContent)
#include "tst_templatecontent.moc"
