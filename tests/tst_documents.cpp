// Documents on a fresh account against the cloud emulator: adding one uploads its file as a blob
// and saves its row, opening one downloads it into "temp" and hands it to the desktop, replacing
// the content by a dropped file, deleting, the link new documents get, and local copies that
// stay inside "temp" whatever the document's name.

#include "support/AccountFixture.h"
#include "support/CloudTestEnv.h"
#include "support/DesktopOpener.h"
#include "support/FakeDialogs.h"
#include "support/FaultProxy.h"
#include "support/ProgramTestMain.h"
#include "support/WebFixtures.h"

#include "data/TDataModuleMain.h"
#include "forms/EditMode.h"
#include "forms/FormActionList.h"
#include "forms/FormClasses.h"
#include "forms/TKelDBFormBinarios.h"
#include "forms/TKelDBFormListBinarios.h"
#include "platform/cloud/BlobClient.h"
#include "platform/cloud/TableClient.h"
#include "platform/component/Component.h"
#include "platform/component/Tags.h"
#include "platform/component/Timer.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/util/WallClock.h"
#include "platform/widgets/ComboEdit.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/WebBrowser.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace tarvelo;
using namespace tarvelo::test;
using tarvelo::dataset::DataSet;

namespace {

QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// Raises in "FormCloseQuery" while the edit buffer's TagString is "rechazar".
constexpr char kRefusingScript[] =
    "function FormShow(a) {}\n"
    "function DataChange(a) {}\n"
    "function FormCloseQuery(a) {\n"
    "  if (ClientDataSetMaster.TagString == 'rechazar') throw new Error('Falta la firma del documento');\n"
    "}\n";

QString text(const DataSet *set, const char *field)
{
    return set->FieldByName(QString::fromLatin1(field))->AsString();
}

} // namespace

class TestDocuments : public QObject {
    Q_OBJECT

public:
    static void initMain() { widgets::WebBrowser::prepareApplication(); }

private:
    QTemporaryDir m_folder;
    QTemporaryDir m_files;
    DataModulePtr m_dm;
    cloud::StorageAccount m_account;
    QString m_user;
    FakeDialogs *m_dialogs = nullptr;
    std::unique_ptr<ui::Dialogs> m_realDialogs;
    bool m_scriptAdded = false;

    std::unique_ptr<TKelDBFormListBinarios> openList()
    {
        auto list = std::make_unique<TKelDBFormListBinarios>();
        if (!QTest::qWaitFor([&] { return !list->TimerAfterCreate->isEnabled(); }, 5000))
            return nullptr;
        return list;
    }

    // Runs the action and waits until the record form has shown its document.
    static TKelDBFormBinarios *start(TKelDBFormListBinarios *list, forms::FormAction *action)
    {
        TKelDBFormBinarios *record = list->formBinarios();
        action->Execute();
        if (!QTest::qWaitFor([&] { return record->WebBrowser && !record->TimerAfterShow->isEnabled(); }, 5000))
            return nullptr;
        return record;
    }

    static bool press(TKelDBFormBinarios *form, QPushButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        return QTest::qWaitFor([&] { return !form->isVisible(); }, 5000);
    }

    QString makeFile(const QString &name, const QByteArray &content)
    {
        return writeFile(m_files.filePath(name), content);
    }

    // The blob's bytes, or "<no blob>".
    QByteArray blob(const QString &name) const
    {
        QByteArray bytes;
        if (!cloud::BlobClient(m_account).getBlob(QStringLiteral("blob"), name, bytes))
            return QByteArrayLiteral("<no blob>");
        return bytes;
    }

    cloud::CloudRow cloudRow(const QString &rowKey) const
    {
        for (const cloud::CloudRow &row : allEntities(m_account, QStringLiteral("BINARIOS"), m_user))
            if (row.value(QStringLiteral("RowKey")) == rowKey)
                return row;
        return {};
    }

    // Adds a document through "Cargar..." and "Aceptar"; its list row stays current.
    void addDocument(TKelDBFormListBinarios *list, const QString &file, const QString &nombre = {})
    {
        TKelDBFormBinarios *record = start(list, list->DataSetInsert1);
        QVERIFY(record);
        m_dialogs->answerFile(file);
        QTest::mouseClick(record->ButtonCargar, Qt::LeftButton);
        if (!nombre.isEmpty())
            list->ClientDataSetMaster->FieldByName(QStringLiteral("Nombre"))->setAsString(nombre);
        QVERIFY(press(record, record->ButtonAceptar));
    }

private slots:
    void initTestCase()
    {
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_account = account;
        m_dm = createDataModule(m_folder.path());
        DataModuleMain = m_dm.get();
        m_user = uniqueUserName(QStringLiteral("docs"));
        QVERIFY(loginToNewAccount(*m_dm, m_user));
        auto fake = std::make_unique<FakeDialogs>();
        m_dialogs = fake.get();
        m_realDialogs = ui::setDialogs(std::move(fake));
    }

    void cleanupTestCase()
    {
        ui::setDialogs(std::move(m_realDialogs));
        DataModuleMain = nullptr;
        m_dm.reset();
    }

    // The main window finds the list by its class name; the grid shows the designed columns and
    // the list offers no copy.
    void listByClassName()
    {
        forms::registerFormClasses();
        std::unique_ptr<QWidget> made(forms::createFormByClassName(QStringLiteral("TKelDBFormListBinarios")));
        auto *list = qobject_cast<TKelDBFormListBinarios *>(made.get());
        QVERIFY(list);
        QCOMPARE(list->windowTitle(), QStringLiteral("Documentos"));
        QCOMPARE(list->sTabla, QStringLiteral("BINARIOS"));
        QCOMPARE(component::tagString(list->pFormEdit), QStringLiteral("FormBinarios"));
        QStringList titles;
        for (int i = 0; i < 7; ++i) {
            const widgets::DataGridColumn *column = list->wwDataGrid->column(i);
            QVERIFY(column);
            titles << column->fieldName() + QLatin1Char('=') + column->title() + QLatin1Char('/')
                          + QString::number(column->width()) + (column->isVisible() ? "" : "/oculta");
        }
        QCOMPARE(titles, QStringList({"ID_BINARIOS=Id./80", "Fecha=Fecha/100", "Nombre=Nombre/300", "Clase=Tipo/120",
                                      "ID_TABLA=Vinculado/120", "ID_CLAVE=Clave/120",
                                      "Documento=Documento/100/oculta"}));
        QVERIFY(!list->DataSetCopy->isVisible());
        QVERIFY(list->findChild<QWidget *>(QStringLiteral("SpeedButton9"))->isHidden());
    }

    // A new document shows the drop zone; "Cargar..." names it after the file and dates it
    // today; "Aceptar" uploads the file and saves the row with the blob's name. Cancelling after
    // choosing a file saves and uploads nothing.
    void addUploadsBlobAndRow()
    {
        auto list = openList();
        QVERIFY(list);
        const int before = list->QueryMaster->RecordCount();
        const QString file = makeFile(QStringLiteral("acta.txt"), "acta de la reunión");

        TKelDBFormBinarios *record = start(list.get(), list->DataSetInsert1);
        QVERIFY(record);
        QVERIFY(pageText(record->WebBrowser).contains(QStringLiteral("Arrastre su archivo y suelte aquí")));
        QCOMPARE(record->WebBrowser->currentAddress(), QStringLiteral("about:blank"));
        QVERIFY(!record->ButtonAbrir->isEnabled());
        m_dialogs->answerFile(file);
        QTest::mouseClick(record->ButtonCargar, Qt::LeftButton);
        DataSet *buffer = list->ClientDataSetMaster;
        QCOMPARE(text(buffer, "Nombre"), QStringLiteral("acta.txt"));
        QCOMPARE(buffer->FieldByName(QStringLiteral("Fecha"))->AsDateTime(), tarvelo::util::wallClock(QDate::currentDate(), QTime(0, 0)));
        QVERIFY(pageText(record->WebBrowser).contains(QStringLiteral("acta de la reunión")));
        QCOMPARE(record->WebBrowser->currentAddress(), file);
        QVERIFY(press(record, record->ButtonCancel));
        QCOMPARE(list->QueryMaster->RecordCount(), before);

        addDocument(list.get(), file);
        QCOMPARE(list->QueryMaster->RecordCount(), before + 1);
        const QString documento = text(list->QueryMaster, "Documento");
        QVERIFY(documento.startsWith(m_user + QLatin1Char('/')));
        QCOMPARE(blob(documento), QByteArray("acta de la reunión"));
        const cloud::CloudRow saved = cloudRow(text(list->QueryMaster, "RowKey"));
        QCOMPARE(saved.value(QStringLiteral("Documento")), documento);
        QCOMPARE(saved.value(QStringLiteral("Nombre")), QStringLiteral("acta.txt"));
        QCOMPARE(saved.value(QStringLiteral("ID_BINARIOS")), QStringLiteral("000001"));
        // In the main window's list a new document is linked to nothing.
        QCOMPARE(text(list->QueryMaster, "ID_TABLA"), QString());
        QCOMPARE(text(list->QueryMaster, "ID_CLAVE"), QString());
    }

    // Opening a document downloads it into "temp" and shows it; "Ver" hands that copy to the
    // desktop. Closing with "Aceptar" without a new file keeps the blob.
    void openDownloadsAndOpens()
    {
        auto list = openList();
        QVERIFY(list);
        addDocument(list.get(), makeFile(QStringLiteral("plano.txt"), "plano v1"));
        const QString documento = text(list->QueryMaster, "Documento");

        ScopedDesktopOpener desktop(m_dm.get());
        TKelDBFormBinarios *record = start(list.get(), list->DataSetEdit1);
        QVERIFY(record);
        const QString local = QDir(m_dm->sPath + QStringLiteral("temp")).filePath(QStringLiteral("plano.txt"));
        QCOMPARE(readAll(local), QByteArray("plano v1"));
        QCOMPARE(pageText(record->WebBrowser), QStringLiteral("plano v1"));
        QCOMPARE(record->WebBrowser->currentAddress(), local);
        QCOMPARE(record->sOldBlobId, documento);
        QVERIFY(record->ButtonAbrir->isEnabled());
        QTest::mouseClick(record->ButtonAbrir, Qt::LeftButton);
        QVERIFY(desktop.waitForOpeners());
        QCOMPARE(desktop.opened(), QStringList{local});
        // The form's own navigation to the copy is not a new file.
        QCOMPARE(component::tag(record->OpenDialog), 0);
        QVERIFY(press(record, record->ButtonAceptar));
        QCOMPARE(text(list->QueryMaster, "Documento"), documento);
        QCOMPARE(blob(documento), QByteArray("plano v1"));
    }

    // The preview cannot be fetched while the form opens (the blob service is gone): the real
    // box that says so belongs to the form and, as the form keeps itself above the other windows,
    // does the same, rather than wait unseen behind it while it holds the input.
    void failureWhileOpeningIsToldAboveTheForm()
    {
        auto list = openList();
        QVERIFY(list);
        addDocument(list.get(), makeFile(QStringLiteral("lejos.txt"), "lejos"));
        QWidget mainWindow; // the window the user was working in
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        mainWindow.activateWindow();

        std::unique_ptr<ui::Dialogs> fake = ui::setDialogs(nullptr);
        const auto restore = qScopeGuard([&] { ui::setDialogs(std::move(fake)); });
        struct Seen {
            int count = 0;
            QPointer<QWidget> owner;
            bool onTop = false;
            QString text;
            QString detail;
        } seen;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            ++seen.count;
            seen.owner = box->parentWidget() ? box->parentWidget()->window() : nullptr;
            seen.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            seen.text = box->text();
            seen.detail = box->detailedText();
            box->button(QMessageBox::Ok)->click();
        });
        watch.start(10);

        QString &blobEndpoint = m_dm->AzureConnectionInfo->account.blobEndpoint;
        const QString own = blobEndpoint;
        blobEndpoint = QStringLiteral("http://127.0.0.1:9/nadie");
        TKelDBFormBinarios *record = start(list.get(), list->DataSetEdit1);
        blobEndpoint = own;
        QVERIFY(record);
        QTRY_COMPARE(seen.count, 1);
        QCOMPARE(seen.owner.data(), static_cast<QWidget *>(record));
        QVERIFY(record->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(seen.onTop);
        QCOMPARE(seen.text, QStringLiteral("No se pudo traer el documento de la nube para verlo. "
                                          "No hay conexión con la nube (127.0.0.1:9)."));
        QVERIFY2(seen.detail.contains(QStringLiteral("onnect")), qPrintable(seen.detail));
        // Not the document the form showed when it was last open.
        QTRY_VERIFY(!pageText(record->WebBrowser).contains(QStringLiteral("lejos")));
        QVERIFY(!record->ButtonAbrir->isEnabled());
        QVERIFY(press(record, record->ButtonCancel));
    }

    // A PDF shows in the engine's PDF viewer, chosen or downloaded; a file of no known kind
    // shows nothing in the preview and is still offered through "Ver".
    void pdfAndUnknownKinds()
    {
        auto list = openList();
        QVERIFY(list);
        const QString pdf = m_files.filePath(QStringLiteral("presupuesto.pdf"));
        {
            QPdfWriter writer(pdf);
            QPainter painter(&writer);
            painter.drawText(QPointF(100, 100), QStringLiteral("Presupuesto"));
        }
        // Drawn by the viewer, although the preview runs no script of the document's.
        const auto showsPdf = [](widgets::WebBrowser *browser) {
            return QTest::qWaitFor([&] {
                return pageValue(browser, QStringLiteral("document.querySelectorAll('embed').length")).toInt() == 1;
            }, 10000) && showsPdfViewer(browser);
        };
        TKelDBFormBinarios *record = start(list.get(), list->DataSetInsert1);
        QVERIFY(record);
        m_dialogs->answerFile(pdf);
        QTest::mouseClick(record->ButtonCargar, Qt::LeftButton);
        QVERIFY(showsPdf(record->WebBrowser));
        QVERIFY(press(record, record->ButtonAceptar));

        record = start(list.get(), list->DataSetEdit1);
        QVERIFY(record);
        const QString local = QDir(m_dm->sPath + QStringLiteral("temp")).filePath(QStringLiteral("presupuesto.pdf"));
        QVERIFY(showsPdf(record->WebBrowser));
        QCOMPARE(record->WebBrowser->currentAddress(), local);
        QVERIFY(press(record, record->ButtonCancel));

        addDocument(list.get(), makeFile(QStringLiteral("datos.xyz"), "binario"));
        ScopedDesktopOpener desktop(m_dm.get());
        record = start(list.get(), list->DataSetEdit1);
        QVERIFY(record);
        QVERIFY(waitLoaded(record->WebBrowser));
        QVERIFY(record->ButtonAbrir->isEnabled());
        QTest::mouseClick(record->ButtonAbrir, Qt::LeftButton);
        QVERIFY(desktop.waitForOpeners());
        QCOMPARE(desktop.opened(),
                 QStringList{QDir(m_dm->sPath + QStringLiteral("temp")).filePath(QStringLiteral("datos.xyz"))});
        QCOMPARE(component::tag(record->OpenDialog), 0);
        QVERIFY(press(record, record->ButtonCancel));
    }

    // A document is account data: an HTML document that reads a local file (fetch, XHR, an
    // iframe) and sends it out (WebSocket, image, navigation) reaches nothing, neither when it
    // is chosen with "Cargar..." nor when its downloaded copy is shown; the form stays usable.
    void hostileDocumentSendsNothing()
    {
        auto list = openList();
        QVERIFY(list);
        ListenerTrap trap;
        QVERIFY(trap.port() > 0);
        const QByteArray secret = "clave-privada-del-usuario";
        const QString secretFile = makeFile(QStringLiteral("secreto.txt"), secret);
        const QString hostile = makeFile(QStringLiteral("a.html"), hostilePage(secretFile, trap.port()));

        addDocument(list.get(), hostile);
        QVERIFY2(trap.staysUntouched(), trap.received().constData());
        TKelDBFormBinarios *record = start(list.get(), list->DataSetEdit1);
        QVERIFY(record);
        const QString local = QDir(m_dm->sPath + QStringLiteral("temp")).filePath(QStringLiteral("a.html"));
        QVERIFY2(trap.staysUntouched(), trap.received().constData());
        QCOMPARE(pageText(record->WebBrowser).trimmed(), QStringLiteral("Documento de prueba"));
        QCOMPARE(record->WebBrowser->currentAddress(), local);
        QVERIFY(record->isVisible());
        QVERIFY(press(record, record->ButtonCancel));
    }

    // A file dropped onto the preview becomes the content: "Aceptar" uploads it and deletes the
    // old blob; "Cancelar" after a drop touches nothing.
    void dropReplacesContent()
    {
        auto list = openList();
        QVERIFY(list);
        addDocument(list.get(), makeFile(QStringLiteral("informe.txt"), "informe v1"));
        const QString oldBlob = text(list->QueryMaster, "Documento");
        const QString dropped = makeFile(QStringLiteral("informe-v2.txt"), "informe v2");

        for (bool accept : {false, true}) {
            TKelDBFormBinarios *record = start(list.get(), list->DataSetEdit1);
            QVERIFY(record);
            QVERIFY(waitLoaded(record->WebBrowser));
            QCOMPARE(component::tag(record->OpenDialog), 0);
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(dropped)});
            // The drag reaches the widget the engine draws the page into.
            QWidget *page = record->WebBrowser->dropTarget();
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(page, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(page, &drop);
            // The dropped file is shown, and its completed load makes it the new content.
            QCOMPARE(pageText(record->WebBrowser), QStringLiteral("informe v2"));
            QTRY_COMPARE(component::tag(record->OpenDialog), 1);
            QCOMPARE(record->OpenDialog->property("FileName").toString(), dropped);
            QVERIFY(press(record, accept ? record->ButtonAceptar : record->ButtonCancel));
            if (!accept) {
                QCOMPARE(text(list->QueryMaster, "Documento"), oldBlob);
                QCOMPARE(blob(oldBlob), QByteArray("informe v1"));
            }
        }
        const QString newBlob = text(list->QueryMaster, "Documento");
        QVERIFY(newBlob != oldBlob);
        QCOMPARE(blob(newBlob), QByteArray("informe v2"));
        QCOMPARE(blob(oldBlob), QByteArray("<no blob>"));
        QCOMPARE(cloudRow(text(list->QueryMaster, "RowKey")).value(QStringLiteral("Documento")), newBlob);
    }

    // Deleting in the read-only view: "Cancelar" deletes nothing, "Aceptar" deletes the blob and
    // then soft-deletes the row.
    void deleteRemovesBlobThenRow()
    {
        auto list = openList();
        QVERIFY(list);
        addDocument(list.get(), makeFile(QStringLiteral("borrar.txt"), "para borrar"));
        const QString documento = text(list->QueryMaster, "Documento");
        const QString rowKey = text(list->QueryMaster, "RowKey");
        const int count = list->QueryMaster->RecordCount();

        TKelDBFormBinarios *record = start(list.get(), list->DataSetDelete1);
        QVERIFY(record);
        QVERIFY(press(record, record->ButtonCancel));
        QCOMPARE(blob(documento), QByteArray("para borrar"));
        QCOMPARE(list->QueryMaster->RecordCount(), count);

        record = start(list.get(), list->DataSetDelete1);
        QVERIFY(record);
        QVERIFY(press(record, record->ButtonAceptar));
        QCOMPARE(blob(documento), QByteArray("<no blob>"));
        QCOMPARE(list->QueryMaster->RecordCount(), count - 1);
        QCOMPARE(cloudRow(rowKey).value(QStringLiteral("Deleted")), QStringLiteral("true"));
    }

    // A save the cloud refuses keeps the form open with the file chosen, and the blobs follow the
    // row: the old content stays until the row that stops naming it is taken, the new content is
    // stored once (a second try uses it), and giving the edit up deletes it again.
    void refusedSaveKeepsTheBlobs_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("giveUp");
        for (const char *word : {"insert", "update", "delete"}) {
            QTest::addRow("%s, saved on a second try", word) << QString::fromLatin1(word) << false;
            QTest::addRow("%s, given up", word) << QString::fromLatin1(word) << true;
        }
    }

    void refusedSaveKeepsTheBlobs()
    {
        QFETCH(QString, word);
        QFETCH(bool, giveUp);
        auto list = openList();
        QVERIFY(list);
        const bool insert = word == QLatin1String("insert");
        const bool remove = word == QLatin1String("delete");
        QString oldBlob;
        if (!insert) {
            addDocument(list.get(), makeFile(QStringLiteral("previo.txt"), "contenido previo"));
            oldBlob = text(list->QueryMaster, "Documento");
        }
        const QString rowKey = insert ? QString() : text(list->QueryMaster, "RowKey");
        const int count = list->QueryMaster->RecordCount();
        forms::FormAction *action =
            insert ? list->DataSetInsert1 : remove ? list->DataSetDelete1 : list->DataSetEdit1;
        TKelDBFormBinarios *record = start(list.get(), action);
        QVERIFY(record);
        if (!remove) {
            m_dialogs->answerFile(makeFile(QStringLiteral("nuevo.txt"), "contenido nuevo"));
            QTest::mouseClick(record->ButtonCargar, Qt::LeftButton);
        }
        const int shown = int(m_dialogs->shown().size());
        {
            const ScopedTableEndpoint unreachable(*m_dm, QStringLiteral("http://127.0.0.1:9/nadie"));
            QTest::mouseClick(record->ButtonAceptar, Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return int(m_dialogs->shown().size()) > shown; }, 5000));
        }
        QTest::qWait(300); // the form's poll has run again
        // A new document's code comes from the table as the cloud holds it: unread, nothing is sent.
        QCOMPARE(m_dialogs->texts().last(),
                 insert ? QStringLiteral("No se pudo consultar la nube para asignar el código siguiente, así que el "
                                         "registro no se ha guardado. Compruebe la conexión y vuelva a intentarlo.")
                        : QStringLiteral("No se pudo guardar el registro: no se pudo conectar con la nube."));
        QVERIFY(record->isVisible());
        QVERIFY(!list->PanelContainer->isEnabled());
        QCOMPARE(list->QueryMaster->RecordCount(), count);
        if (!insert)
            QCOMPARE(blob(oldBlob), QByteArray("contenido previo"));
        const QString newBlob = remove ? QString() : text(list->ClientDataSetMaster, "Documento");
        if (!remove) {
            QVERIFY(!newBlob.isEmpty() && newBlob != oldBlob);
            QCOMPARE(blob(newBlob), QByteArray("contenido nuevo"));
        }

        QVERIFY(press(record, giveUp ? record->ButtonCancel : record->ButtonAceptar));
        QVERIFY(list->PanelContainer->isEnabled());
        if (giveUp) {
            QCOMPARE(list->QueryMaster->RecordCount(), count);
            if (!remove)
                QCOMPARE(blob(newBlob), QByteArray("<no blob>"));
            if (!insert) {
                QCOMPARE(blob(oldBlob), QByteArray("contenido previo"));
                QCOMPARE(cloudRow(rowKey).value(QStringLiteral("Documento")), oldBlob);
            }
            return;
        }
        QCOMPARE(list->QueryMaster->RecordCount(), count + (insert ? 1 : remove ? -1 : 0));
        if (!insert)
            QCOMPARE(blob(oldBlob), QByteArray("<no blob>"));
        if (!remove) {
            // The blob of the refused try, not a second upload.
            QCOMPARE(text(list->QueryMaster, "Documento"), newBlob);
            QCOMPARE(cloudRow(text(list->QueryMaster, "RowKey")).value(QStringLiteral("Documento")), newBlob);
            QCOMPARE(blob(newBlob), QByteArray("contenido nuevo"));
        } else {
            QCOMPARE(cloudRow(rowKey).value(QStringLiteral("Deleted")), QStringLiteral("true"));
        }
    }

    // The list's script refuses to close while the buffer's TagString says so, as a script
    // that checks the record before it is saved does.
    void addRefusingScript()
    {
        if (m_scriptAdded)
            return;
        cloud::TableClient(m_account).createTable(QStringLiteral("SCRIPTS"));
        QCOMPARE(insertEntities(m_account, QStringLiteral("SCRIPTS"), m_user, 1,
                                [&](int, cloud::CloudRow &row) {
                                    row.setColumn(QStringLiteral("RowKey"), m_dm->GenRowOrderedDesc());
                                    row.setColumn(QStringLiteral("Nombre"), QStringLiteral("TKelDBFormListBinarios.tms"));
                                    row.setColumn(QStringLiteral("Script"), QString::fromLatin1(kRefusingScript));
                                }),
                 1);
        m_scriptAdded = true;
    }

    // Clicks "Aceptar" while the script refuses and waits for the message; the form stays.
    bool acceptWhileScriptRefuses(TKelDBFormListBinarios *list, TKelDBFormBinarios *record)
    {
        list->ClientDataSetMaster->setTagString(QStringLiteral("rechazar"));
        const int shown = int(m_dialogs->shown().size());
        QTest::mouseClick(record->ButtonAceptar, Qt::LeftButton);
        const bool told = QTest::qWaitFor([&] { return int(m_dialogs->shown().size()) > shown; }, 5000);
        list->ClientDataSetMaster->setTagString(QString());
        QTest::qWait(300); // the form's poll has run again
        return told && record->isVisible();
    }

    // A close step that the list's script stops with an error saves nothing, whatever the save
    // before it did: the row keeps naming its blob and that blob stays, the form keeps the edit
    // and shows the script's error, and giving up deletes the upload made for it. The list is
    // usable again afterwards.
    void scriptErrorKeepsTheBlobs_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("update") << false;
        QTest::newRow("delete") << true;
    }

    void scriptErrorKeepsTheBlobs()
    {
        QFETCH(bool, remove);
        addRefusingScript();
        auto list = openList();
        QVERIFY(list);
        QVERIFY(list->kelScript);
        addDocument(list.get(), makeFile(QStringLiteral("firmado.txt"), "versión firmada"));
        const QString oldBlob = text(list->QueryMaster, "Documento");
        const QString rowKey = text(list->QueryMaster, "RowKey");
        const int count = list->QueryMaster->RecordCount();
        forms::FormAction *action = remove ? list->DataSetDelete1 : list->DataSetEdit1;

        TKelDBFormBinarios *record = start(list.get(), action);
        QVERIFY(record);
        if (!remove) {
            m_dialogs->answerFile(makeFile(QStringLiteral("sin-firma.txt"), "versión sin firma"));
            QTest::mouseClick(record->ButtonCargar, Qt::LeftButton);
        }
        QVERIFY(acceptWhileScriptRefuses(list.get(), record));
        QVERIFY2(m_dialogs->texts().last().startsWith(
                     QStringLiteral("No se ha guardado el registro: el script de la lista dio un error al cerrar: ")),
                 qPrintable(m_dialogs->texts().last()));
        QVERIFY(m_dialogs->texts().last().contains(QStringLiteral("Falta la firma del documento")));
        QCOMPARE(component::tag(record), remove ? forms::kModeDelete : forms::kModeUpdate);
        QVERIFY(!list->PanelContainer->isEnabled());
        QCOMPARE(cloudRow(rowKey).value(QStringLiteral("Documento")), oldBlob);
        QVERIFY(cloudRow(rowKey).value(QStringLiteral("Deleted")) != QStringLiteral("true"));
        QCOMPARE(blob(oldBlob), QByteArray("versión firmada"));
        const QString newBlob = remove ? QString() : text(list->ClientDataSetMaster, "Documento");
        if (!remove) {
            QCOMPARE(text(list->ClientDataSetMaster, "Nombre"), QStringLiteral("sin-firma.txt"));
            QVERIFY(newBlob != oldBlob);
            QCOMPARE(blob(newBlob), QByteArray("versión sin firma"));
        }

        QVERIFY(press(record, record->ButtonCancel));
        QVERIFY(list->PanelContainer->isEnabled());
        QCOMPARE(component::tag(list.get()), forms::kModeIdle);
        QCOMPARE(list->QueryMaster->RecordCount(), count);
        QCOMPARE(cloudRow(rowKey).value(QStringLiteral("Documento")), oldBlob);
        QCOMPARE(blob(oldBlob), QByteArray("versión firmada"));
        if (!remove)
            QCOMPARE(blob(newBlob), QByteArray("<no blob>"));

        // The same action again, with nothing for the script to refuse, saves.
        record = start(list.get(), action);
        QVERIFY(record);
        if (!remove) {
            m_dialogs->answerFile(m_files.filePath(QStringLiteral("sin-firma.txt")));
            QTest::mouseClick(record->ButtonCargar, Qt::LeftButton);
        }
        QVERIFY(press(record, record->ButtonAceptar));
        QCOMPARE(blob(oldBlob), QByteArray("<no blob>"));
        if (remove) {
            QCOMPARE(list->QueryMaster->RecordCount(), count - 1);
            QCOMPARE(cloudRow(rowKey).value(QStringLiteral("Deleted")), QStringLiteral("true"));
        } else {
            const QString saved = cloudRow(rowKey).value(QStringLiteral("Documento"));
            QCOMPARE(text(list->QueryMaster, "Documento"), saved);
            QCOMPARE(blob(saved), QByteArray("versión sin firma"));
        }
    }

    // The upload kept from a stopped try stands for its file only while that file is unchanged:
    // a file changed on disk since is uploaded again, and the earlier upload goes.
    void changedFileIsUploadedAgain()
    {
        addRefusingScript();
        auto list = openList();
        QVERIFY(list);
        TKelDBFormBinarios *record = start(list.get(), list->DataSetInsert1);
        QVERIFY(record);
        const QString file = makeFile(QStringLiteral("borrador.txt"), "borrador 1");
        m_dialogs->answerFile(file);
        QTest::mouseClick(record->ButtonCargar, Qt::LeftButton);
        QVERIFY(acceptWhileScriptRefuses(list.get(), record));
        const QString firstTry = text(list->ClientDataSetMaster, "Documento");
        QCOMPARE(blob(firstTry), QByteArray("borrador 1"));

        writeFile(file, "borrador 2, corregido");
        QVERIFY(press(record, record->ButtonAceptar));
        const QString saved = text(list->QueryMaster, "Documento");
        QVERIFY(saved != firstTry);
        QCOMPARE(blob(saved), QByteArray("borrador 2, corregido"));
        QCOMPARE(cloudRow(text(list->QueryMaster, "RowKey")).value(QStringLiteral("Documento")), saved);
        QCOMPARE(blob(firstTry), QByteArray("<no blob>"));
    }

    // Opening a document downloads its blob once. One over the preview cap is not downloaded:
    // the form says so and shows the drop zone.
    void previewDownloadsOnceWithinTheCap()
    {
        auto list = openList();
        QVERIFY(list);
        addDocument(list.get(), makeFile(QStringLiteral("grande.txt"), QByteArray(100 * 1024, 'g')));
        FaultProxy proxy(m_account.blobEndpoint);
        proxy.failQueries("/blob/", 1, 0); // counts the downloads, fails none
        QString &endpoint = m_dm->AzureConnectionInfo->account.blobEndpoint;
        const QString own = endpoint;
        endpoint = proxy.endpoint();
        const auto restore = qScopeGuard([&] {
            endpoint = own;
            m_dm->setDownloadCaps(TDataModuleMain::kMaxBackupBytes, TDataModuleMain::kMaxPreviewBytes);
        });
        const QString local = QDir(m_dm->sPath + QStringLiteral("temp")).filePath(QStringLiteral("grande.txt"));

        TKelDBFormBinarios *record = start(list.get(), list->DataSetEdit1);
        QVERIFY(record);
        QCOMPARE(proxy.matchingQueries(), 1);
        QVERIFY(record->ButtonAbrir->isEnabled());
        QCOMPARE(QFileInfo(local).size(), 100 * 1024);
        QVERIFY(press(record, record->ButtonCancel));

        QVERIFY(QFile::remove(local));
        m_dm->setDownloadCaps(TDataModuleMain::kMaxBackupBytes, 64 * 1024);
        const int shown = int(m_dialogs->shown().size());
        record = start(list.get(), list->DataSetEdit1);
        QVERIFY(record);
        QCOMPARE(int(m_dialogs->shown().size()), shown + 1);
        QCOMPARE(m_dialogs->texts().last(), QStringLiteral("El documento ocupa más de 64 KB, el máximo que se "
                                                           "descarga para verlo; no se ha descargado."));
        QVERIFY(pageText(record->WebBrowser).contains(QStringLiteral("Arrastre su archivo y suelte aquí")));
        QVERIFY(!record->ButtonAbrir->isEnabled());
        QVERIFY(!QFile::exists(local));
        QCOMPARE(proxy.matchingQueries(), 2);
        QVERIFY(press(record, record->ButtonCancel));
    }

    // A file the blob service does not take is no document: the form says so and stays open
    // with the file chosen, and "Aceptar" once the service answers again saves it.
    void failedUploadKeepsTheForm()
    {
        auto list = openList();
        QVERIFY(list);
        const int count = list->QueryMaster->RecordCount();
        TKelDBFormBinarios *record = start(list.get(), list->DataSetInsert1);
        QVERIFY(record);
        m_dialogs->answerFile(makeFile(QStringLiteral("sin-nube.txt"), "sin nube"));
        QTest::mouseClick(record->ButtonCargar, Qt::LeftButton);
        const int shown = int(m_dialogs->shown().size());
        QString &blobEndpoint = m_dm->AzureConnectionInfo->account.blobEndpoint;
        const QString own = blobEndpoint;
        blobEndpoint = QStringLiteral("http://127.0.0.1:9/nadie");
        QTest::mouseClick(record->ButtonAceptar, Qt::LeftButton);
        const bool told = QTest::qWaitFor([&] { return int(m_dialogs->shown().size()) > shown; }, 5000);
        blobEndpoint = own;
        QVERIFY(told);
        QTest::qWait(300);
        QCOMPARE(m_dialogs->texts().last(),
                 QStringLiteral("No se pudo subir el archivo a la nube; el documento no se ha guardado. "
                                "No hay conexión con la nube (127.0.0.1:9)."));
        QVERIFY(record->isVisible());
        QCOMPARE(list->QueryMaster->RecordCount(), count);
        QCOMPARE(text(list->ClientDataSetMaster, "Nombre"), QStringLiteral("sin-nube.txt"));

        QVERIFY(press(record, record->ButtonAceptar));
        QCOMPARE(list->QueryMaster->RecordCount(), count + 1);
        QCOMPARE(blob(text(list->QueryMaster, "Documento")), QByteArray("sin nube"));
    }

    // A list embedded in a record form links each new document to that record; a document
    // opened for a change keeps its own link.
    void linkOfNewDocuments()
    {
        auto list = openList();
        QVERIFY(list);
        list->sTablaRef = QStringLiteral("EVENTOS");
        list->sClaveRef = QStringLiteral("00007");
        addDocument(list.get(), makeFile(QStringLiteral("vinculado.txt"), "del evento"));
        QCOMPARE(text(list->QueryMaster, "ID_TABLA"), QStringLiteral("EVENTOS"));
        QCOMPARE(text(list->QueryMaster, "ID_CLAVE"), QStringLiteral("00007"));
        const cloud::CloudRow saved = cloudRow(text(list->QueryMaster, "RowKey"));
        QCOMPARE(saved.value(QStringLiteral("ID_TABLA")), QStringLiteral("EVENTOS"));
        QCOMPARE(saved.value(QStringLiteral("ID_CLAVE")), QStringLiteral("00007"));

        list->sTablaRef = QStringLiteral("CONTACTOS");
        list->sClaveRef = QStringLiteral("000003");
        TKelDBFormBinarios *record = start(list.get(), list->DataSetEdit1);
        QVERIFY(record);
        QCOMPARE(text(list->ClientDataSetMaster, "ID_TABLA"), QStringLiteral("EVENTOS"));
        QCOMPARE(text(list->ClientDataSetMaster, "ID_CLAVE"), QStringLiteral("00007"));
        QVERIFY(press(record, record->ButtonCancel));
    }

    // The copy of a document is written and opened inside "temp" whatever its name holds.
    void localCopyName_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("copy");
        QTest::newRow("plain") << "nota.pdf" << "nota.pdf";
        QTest::newRow("parent folders") << "../../fuera.txt" << "fuera.txt";
        QTest::newRow("backslashes") << "..\\..\\fuera.txt" << "fuera.txt";
        QTest::newRow("absolute") << "/etc/passwd" << "passwd";
        QTest::newRow("drive") << "C:fuera.txt" << "C_fuera.txt";
        QTest::newRow("dots only") << ".." << "documento";
        QTest::newRow("folder only") << "carpeta/" << "documento";
        QTest::newRow("empty") << "" << "documento";
    }

    void localCopyName()
    {
        QFETCH(QString, nombre);
        QFETCH(QString, copy);
        QCOMPARE(TKelDBFormBinarios::localCopyName(nombre), m_dm->sPath + QStringLiteral("temp/") + copy);
    }

    // A name that climbs out of "temp", as a row from the cloud may hold, is downloaded and
    // opened inside "temp".
    void hostileNameStaysInTemp()
    {
        auto list = openList();
        QVERIFY(list);
        addDocument(list.get(), makeFile(QStringLiteral("escapa.txt"), "dentro"), QStringLiteral("../escapa.txt"));
        QCOMPARE(text(list->QueryMaster, "Nombre"), QStringLiteral("../escapa.txt"));

        ScopedDesktopOpener desktop(m_dm.get());
        TKelDBFormBinarios *record = start(list.get(), list->DataSetEdit1);
        QVERIFY(record);
        QTest::mouseClick(record->ButtonAbrir, Qt::LeftButton);
        QVERIFY(press(record, record->ButtonCancel));
        const QString inside = m_dm->sPath + QStringLiteral("temp/escapa.txt");
        QCOMPARE(readAll(inside), QByteArray("dentro"));
        QVERIFY(!QFile::exists(m_dm->sPath + QStringLiteral("escapa.txt")));
        QVERIFY(desktop.waitForOpeners());
        QCOMPARE(desktop.opened(), QStringList{inside});
    }

    // "Vinculado" and "Tipo" offer the values the local table holds when the list is made.
    void choicesFromLocalTable()
    {
        dataset::Query *q = m_dm->Query;
        q->Close();
        q->setSQL(QStringLiteral("UPDATE BINARIOS SET Clase = 'Factura' WHERE Nombre = 'acta.txt'"));
        q->ExecSQL();
        auto list = openList();
        QVERIFY(list);
        TKelDBFormBinarios *record = list->formBinarios();
        QStringList tablas, clases;
        for (int i = 0; i < record->wwEditTabla->itemCount(); ++i)
            tablas << record->wwEditTabla->itemText(i);
        for (int i = 0; i < record->wwEditClase->itemCount(); ++i)
            clases << record->wwEditClase->itemText(i);
        QVERIFY2(tablas.contains(QStringLiteral("EVENTOS")), qPrintable(tablas.join(u',')));
        QVERIFY2(clases.contains(QStringLiteral("Factura")), qPrintable(clases.join(u',')));
    }
};

TARVELO_PROGRAM_TEST_MAIN(TestDocuments)
#include "tst_documents.moc"
