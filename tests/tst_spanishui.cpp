// The program in Spanish as a user meets it: Qt's own dialogs and buttons in Spanish, no caption
// or column title cut short in the main windows at 1280x1024, and actions that cannot be carried
// out say so, with the file they concern. Screenshots go to <build>/tests/screenshots/.

#include "support/AccountFixture.h"
#include "support/CloudTestEnv.h"
#include "support/DesktopOpener.h"
#include "support/FakeDialogs.h"
#include "support/ListForms.h"

#include "data/TDataModuleMain.h"
#include "forms/FormClasses.h"
#include "forms/TKelDBFormListContactos.h"
#include "forms/TKelDBFormListEventos.h"
#include "platform/component/Timer.h"
#include "platform/ui/Platform.h"
#include "platform/ui/QtTranslations.h"
#include "platform/util/FailureCause.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridHeader.h"
#include "platform/widgets/WebBrowser.h"
#include "shell/ShellServices.h"
#include "shell/UnitFormHTML.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <curl/curl.h>
#include <sqlite3.h>
#include <memory>

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

// Drops every '&' mnemonic marker, so texts compare and measure as they are drawn. For example,
// "&Guardar" becomes "Guardar".
QString plain(QString text)
{
    return text.remove(u'&');
}

// The width of a caption as drawn: its widest line.
int textWidth(const QFontMetrics &metrics, const QString &text)
{
    // Each line is measured on its own and the largest advance is kept. Lines of 40 and 70 pixels
    // give 70.
    int widest = 0;
    for (const QString &line : plain(text).split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// Texts the widgets under `root` cannot show whole: labels, buttons, the current text of combos
// and the column titles of grids.
QStringList clippedTexts(QWidget *root)
{
    QStringList clipped;
    // Labels that are hidden under root, wrap, are empty or hold rich text are skipped, since a
    // plain advance does not say whether those fit.
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(root) || label->wordWrap() || label->text().isEmpty() || Qt::mightBeRichText(label->text()))
            continue;
        // The label's contents rect is used, so its frame and margins do not count as room for the
        // text.
        if (textWidth(label->fontMetrics(), label->text()) > label->contentsRect().width())
            clipped << QStringLiteral("label %1 \"%2\"").arg(label->objectName(), label->text());
    }
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(root) || button->text().isEmpty())
            continue;
        // A button needs its text width plus 6 pixels, 20 more for a check box, and the icon width
        // plus 4 when the icon sits beside the text. For example, a check box with 60 pixels of
        // text and a 16-pixel icon needs 60 + 6 + 20 + 16 + 4 = 106.
        int needed = textWidth(button->fontMetrics(), button->text()) + 6;
        if (qobject_cast<QCheckBox *>(button))
            needed += 20;
        const auto *tool = qobject_cast<QToolButton *>(button);
        const bool besideIcon = !button->icon().isNull() && !(tool && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon);
        if (besideIcon)
            needed += button->iconSize().width() + 4;
        if (needed > button->width())
            clipped << QStringLiteral("button %1 \"%2\"").arg(button->objectName(), button->text());
    }
    for (QComboBox *combo : root->findChildren<QComboBox *>()) {
        if (!combo->isVisibleTo(root) || combo->currentText().isEmpty())
            continue;
        // The style is asked for the edit field of the combo, built from the same options the
        // combo is drawn with. The text and any icon must fit in that field, not in the whole
        // width.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        int needed = combo->fontMetrics().horizontalAdvance(combo->currentText());
        if (!combo->itemIcon(combo->currentIndex()).isNull())
            needed += combo->iconSize().width() + 4;
        if (needed > field.width())
            clipped << QStringLiteral("combo %1 \"%2\"").arg(combo->objectName(), combo->currentText());
    }
    for (widgets::DataGrid *grid : root->findChildren<widgets::DataGrid *>()) {
        if (!grid->isVisibleTo(root))
            continue;
        // Each visible column is clipped when its width is below the width its title needs
        // according to the grid's own header.
        auto *header = static_cast<widgets::DataGridHeader *>(grid->horizontalHeader());
        for (int i = 0; i < header->count(); ++i)
            if (!header->isSectionHidden(i) && header->sectionSize(i) < header->titleWidth(i))
                clipped << QStringLiteral("column \"%1\"").arg(grid->model()->headerData(i, Qt::Horizontal).toString());
    }
    return clipped;
}

// Screenshots go to a folder beside the test program, which is created when it is missing, under
// the given name with a .png extension.
void saveShot(QWidget *window, const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    window->grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

} // namespace

// initTestCase sets the Spanish locale and Qt's translations before any widget is shown, and logs
// a fresh account into a data module that the global DataModuleMain points at for the run.
class TestSpanishUi : public QObject {
    Q_OBJECT

public:
    // The document preview and the report viewer show their pages in the web engine.
    static void initMain() { widgets::WebBrowser::prepareApplication(); }

private:

    QTemporaryDir m_folder;
    DataModulePtr m_dm;

    // Shows `window` at the size of a 1280x1024 screen and lists what it cuts short.
    QStringList shownAtFullSize(QWidget *window, const QString &name)
    {
        // A window that is never exposed is reported as a single clipped item, so the caller's
        // empty-list check fails with that text.
        window->resize(1280, 1024);
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return {QStringLiteral("window not shown")};
        // The event loop gets 50 ms before the grab, so the layout has settled when the screenshot
        // is taken and the texts are measured.
        QTest::qWait(50);
        saveShot(window, name);
        return clippedTexts(window);
    }

private slots:
    void initTestCase()
    {
        // The locale is set first, because the translations are installed for QLocale(), which is
        // the default just set.
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        QVERIFY2(ui::installQtTranslations(QLocale()), "Qt's Spanish translations are not installed");
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_dm = createDataModule(m_folder.path());
        DataModuleMain = m_dm.get();
        // A unique user name gives each run an account of its own.
        QVERIFY(loginToNewAccount(*m_dm, uniqueUserName(QStringLiteral("captions"))));
        // Form classes are registered before openList looks them up by class name.
        forms::registerFormClasses();
    }

    void cleanupTestCase()
    {
        // The global is cleared before the module it points at is freed.
        DataModuleMain = nullptr;
        m_dm.reset();
    }

    // Qt's own texts: standard buttons, the file dialog and its overwrite question.
    void qtTextsInSpanish()
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Tarvelo Cloud"), QStringLiteral("¿Guardar los cambios?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Mnemonic markers are stripped, so "&Sí" compares equal to "Sí".
        QCOMPARE(plain(box.button(QMessageBox::Yes)->text()), QStringLiteral("Sí"));
        QCOMPARE(plain(box.button(QMessageBox::Cancel)->text()), QStringLiteral("Cancelar"));
        saveShot(&box, QStringLiteral("mensaje"));

        QFileDialog dialog(nullptr, QStringLiteral("Exportar"), QDir::tempPath(), QStringLiteral("HTML (*.html)"));
        // Qt's own dialog is forced, so its button box and fileNameLabel exist as widgets that can
        // be found and checked.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *buttons = dialog.findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QCOMPARE(plain(buttons->button(QDialogButtonBox::Save)->text()), QStringLiteral("Guardar"));
        QCOMPARE(plain(buttons->button(QDialogButtonBox::Cancel)->text()), QStringLiteral("Cancelar"));
        const auto *nameLabel = dialog.findChild<QLabel *>(QStringLiteral("fileNameLabel"));
        QVERIFY(nameLabel);
        QVERIFY2(!nameLabel->text().contains(QStringLiteral("File name")), qPrintable(nameLabel->text()));
        saveShot(&dialog, QStringLiteral("dialogo_guardar"));
        // The overwrite question is read through QFileDialog's translation context, as the dialog
        // itself uses it.
        QCOMPARE(QFileDialog::tr("%1 already exists.\nDo you want to replace it?"),
                 QStringLiteral("El fichero %1 ya existe.\n¿Desea reemplazarlo?"));
    }

    // The contacts and events lists and the mail composer show every caption and title whole.
    void nothingCutShort()
    {
        // Each list is freed before the next one opens, so only one main window is measured at a
        // time.
        auto contacts = openList<TKelDBFormListContactos>("TKelDBFormListContactos");
        QVERIFY(contacts);
        {
            // On failure, the clipped texts joined with "; " become the failure message.
            const QStringList clipped = shownAtFullSize(contacts.get(), QStringLiteral("lista_contactos"));
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
        }
        contacts.reset();

        auto events = openList<TKelDBFormListEventos>("TKelDBFormListEventos");
        QVERIFY(events);
        {
            const QStringList clipped = shownAtFullSize(events.get(), QStringLiteral("lista_eventos"));
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
        }
        events.reset();

        TFormHTML composer;
        {
            const QStringList clipped = shownAtFullSize(&composer, QStringLiteral("correo"));
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
        }
    }

    // The usual causes of a failure are told in Spanish whichever library reported them, by its
    // code or by its words; anything else is left to the sentence of what failed.
    void failureCausesInSpanish_data()
    {
        using Source = util::LibraryFailure::Source;
        // Each row gives the library that failed, its code, its own words and the expected Spanish
        // sentence. An empty sentence means no usual cause was recognized.
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sentence");
        const QString noConnection = QStringLiteral("No hay conexión con la nube (127.0.0.1:10002).");
        const QString timedOut = QStringLiteral("La nube (127.0.0.1:10002) no respondió a tiempo.");
        const QString full = QStringLiteral("El disco está lleno.");
        const QString readOnly = QStringLiteral("La carpeta es de sólo lectura.");
        const QString denied = QStringLiteral("No tiene permiso de acceso a la carpeta o al archivo.");
        QTest::newRow("libcurl: refused") << int(Source::Curl) << int(CURLE_COULDNT_CONNECT)
                                         << "Failed to connect to 127.0.0.1 port 10002 after 0 ms: Couldn't connect to server"
                                         << noConnection;
        QTest::newRow("libcurl: unknown host") << int(Source::Curl) << int(CURLE_COULDNT_RESOLVE_HOST)
                                               << "Could not resolve host: nube.invalid" << noConnection;
        QTest::newRow("libcurl: time-out") << int(Source::Curl) << int(CURLE_OPERATION_TIMEDOUT)
                                           << "Operation timed out after 30000 milliseconds with 0 bytes received"
                                           << timedOut;
        // With no code, the cause is recognized from libcurl's words alone.
        QTest::newRow("libcurl's words only: time-out")
            << int(Source::Text) << 0 << "Connection timed out after 10001 milliseconds" << timedOut;
        QTest::newRow("libcurl's words only: refused") << int(Source::Text) << 0 << "Couldn't connect to server"
                                                       << noConnection;
        QTest::newRow("SQLite: full") << int(Source::Sqlite) << SQLITE_FULL << "database or disk is full" << full;
        QTest::newRow("SQLite: extended read-only") << int(Source::Sqlite) << SQLITE_READONLY_DIRECTORY
                                                    << "attempt to write a readonly database" << readOnly;
        // The code alone does not name the cause here; the system's words "Read-only file system"
        // make it read-only.
        QTest::newRow("SQLite, the system's words") << int(Source::Sqlite) << SQLITE_CANTOPEN
                                                    << "Cannot write /datos/DB.db: Read-only file system" << readOnly;
        QTest::newRow("errno: no space") << int(Source::System) << ENOSPC << "" << full;
        // Running out of quota is told as a full disk, the same as ENOSPC.
        QTest::newRow("errno: quota") << int(Source::System) << EDQUOT << "" << full;
        QTest::newRow("errno: read-only") << int(Source::System) << EROFS << "" << readOnly;
        QTest::newRow("errno: access") << int(Source::System) << EACCES << "" << denied;
        QTest::newRow("errno: not permitted") << int(Source::System) << EPERM << "" << denied;
        // qt_error_string supplies the system's words for an errno; these rows pass only the
        // words, with no code.
        QTest::newRow("file error: no space") << int(Source::Text) << 0 << qt_error_string(ENOSPC) << full;
        QTest::newRow("file error: read-only") << int(Source::Text) << 0 << qt_error_string(EROFS) << readOnly;
        QTest::newRow("file error: access") << int(Source::Text) << 0 << qt_error_string(EACCES) << denied;
        // Words for a missing file, and a libcurl code with no words, give no cause, which leaves
        // only the sentence of what failed.
        QTest::newRow("anything else") << int(Source::Text) << 0 << qt_error_string(ENOENT) << QString();
        QTest::newRow("no words at all") << int(Source::Curl) << int(CURLE_SSL_CONNECT_ERROR) << "" << QString();
    }

    void failureCausesInSpanish()
    {
        QFETCH(int, source);
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QString, sentence);
        const util::FailureCause cause =
            util::failureCause({util::LibraryFailure::Source(source), code, text});
        // The place that failed is given in lower case. In the time-out sentence it opens the
        // sentence and is shown as "La nube".
        QCOMPARE(util::failureCauseSentence(cause, QStringLiteral("la nube (127.0.0.1:10002)")), sentence);
    }

    // An action that cannot be carried out tells the user what failed and with which file: a
    // desktop that opens the file says nothing, one that has no program for it (its opener ends
    // with a failure) or that has no opener at all is told, once the opener has answered.
    void failuresAreTold()
    {
        ScopedFakeDialogs fake;
        QTemporaryDir folder;
        const QString document = folder.filePath(QStringLiteral("contrato.xyz"));
        QFile file(document);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString missing = folder.filePath(QStringLiteral("no_esta.html"));
        const QString noProgram = QStringLiteral("No se puede abrir el archivo «%1»: el sistema no tiene ningún "
                                                 "programa asociado a este tipo de archivo.")
                                      .arg(document);
        {
            // The opener ends with 0 here: the file is recorded as opened and no message is shown.
            // The next block uses 3, a failing end.
            ScopedDesktopOpener opens(m_dm.get(), 0);
            m_dm->OpenShellFile(document);
            QVERIFY(opens.waitForOpeners());
            QCOMPARE(opens.opened(), QStringList{document});
            QCOMPARE(fake->texts(), QStringList());
        }
        {
            ScopedDesktopOpener refuses(m_dm.get(), 3);
            // One Ok answer is queued for each of the two messages expected from the failing
            // opener.
            fake->answer(ui::ModalResult::Ok);
            fake->answer(ui::ModalResult::Ok);
            // The existing file and the missing one both reach the opener, yet they are told
            // differently: no program for the type, and a file that does not exist.
            for (const QString &target : {document, missing}) {
                m_dm->OpenShellFile(target);
                QVERIFY(refuses.waitForOpeners());
            }
            QCOMPARE(refuses.opened(), QStringList({document, missing}));
        }
        QCOMPARE(fake->texts(),
                 QStringList({noProgram, QStringLiteral("No se puede abrir el archivo «%1»: no existe.").arg(missing)}));
        {
            ScopedDesktopOpener none(m_dm.get());
            // The document opener program is pointed at a path in the folder where nothing exists,
            // so no opener can run at all. The user is still told, with the same no-program
            // sentence.
            ui::Platform::setDocumentOpenerProgram(folder.filePath(QStringLiteral("no-hay-abridor")));
            fake->answer(ui::ModalResult::Ok);
            m_dm->OpenShellFile(document);
            QVERIFY(none.waitForOpeners());
        }
        // The third message, after the two told by the failing opener.
        QCOMPARE(fake->texts().value(2), noProgram);

        fake->answer(ui::ModalResult::Ok);
        ShellServices shell;
        // Previewing a report whose template cannot be found returns false and tells the user,
        // naming the template.
        QVERIFY(!shell.previewReport(nullptr, QStringLiteral("99.html"), false, QString(), QString(), true, 0, {}, false));
        QCOMPARE(fake->texts().value(3), QStringLiteral("No se puede abrir el informe: no se encuentra su plantilla «99.html»."));
    }
};

QTEST_MAIN(TestSpanishUi)
#include "tst_spanishui.moc"
