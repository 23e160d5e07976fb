// The general settings dialog on a fresh account: creation from the CONFIGURACION row, the
// signature in text or HTML mode with the embedded composer, the integer colours, the pictures,
// the caption preview, the keys, the modal results and the round trip through the cloud save.

#include "support/AccountFixture.h"
#include "support/CloudTestEnv.h"
#include "support/FakeDialogs.h"
#include "support/MailFixtures.h"

#include "data/TDataModuleMain.h"
#include "platform/cloud/TableClient.h"
#include "platform/component/Ownership.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/ui/ImageList.h"
#include "platform/util/SecretBox.h"
#include "platform/widgets/ComboEdit.h"
#include "platform/widgets/CustomEdit.h"
#include "platform/widgets/DataCheckBox.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/SpeedButton.h"
#include "platform/widgets/TabControl.h"
#include "shell/ShellServices.h"
#include "shell/TFormConfiguracion.h"
#include "shell/UnitFormHTML.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QUuid>

#include <memory>

using namespace tarvelo;
using namespace tarvelo::test;
using tarvelo::dataset::Field;

namespace {

QByteArray png(int width, int height, Qt::GlobalColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The bytes of the image parts of a delivered message, depth first.
QList<QByteArray> imagePartsOf(const QJsonObject &node)
{
    QList<QByteArray> images;
    if (node.value(QStringLiteral("type")).toString().startsWith(QStringLiteral("image/")))
        images << QByteArray::fromBase64(node.value(QStringLiteral("base64")).toString().toLatin1());
    for (const QJsonValue &part : node.value(QStringLiteral("parts")).toArray())
        images << imagePartsOf(part.toObject());
    return images;
}

} // namespace

class TestSettingsDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    DataModulePtr m_dm;
    cloud::StorageAccount m_account;
    QString m_user;
    std::unique_ptr<QWidget> m_owner;

    Field *config(const char *name) const { return m_dm->Configuracion->FieldByName(QString::fromLatin1(name)); }

    // As the main window does: the row pulled and in edit state, then the dialog.
    std::unique_ptr<TFormConfiguracion> open(const std::function<void()> &beforeCreate = {})
    {
        m_dm->QueryEntities(QStringLiteral("CONFIGURACION"), m_dm->Configuracion);
        m_dm->Configuracion->Edit();
        if (beforeCreate)
            beforeCreate();
        return std::make_unique<TFormConfiguracion>(m_owner.get());
    }

    static void showActive(QWidget *window)
    {
        window->show();
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return path;
    }

private slots:
    void initTestCase()
    {
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_account = account;
        m_dm = createDataModule(m_folder.path());
        DataModuleMain = m_dm.get();
        m_user = uniqueUserName(QStringLiteral("ajustes"));
        QVERIFY(loginToNewAccount(*m_dm, m_user));
        m_owner = std::make_unique<QWidget>();
    }

    void cleanup()
    {
        TFormConfiguracion::setFieldEditorSetUp({});
        if (m_dm->Configuracion->Active())
            m_dm->Configuracion->Cancel();
    }

    void cleanupTestCase()
    {
        m_owner.reset();
        DataModuleMain = nullptr;
        m_dm.reset();
    }

    // The dialog as it opens on the template's settings: tabs, values shown from the row, the
    // pictures and colours, the masked password, the key handler on the data-aware controls,
    // the pull of CAMPOS before the field editor's set-up, and the signature (HTML in the
    // template) in the embedded composer without its address area.
    void creation()
    {
        // A CAMPOS row only the cloud has: the dialog's pull brings it before the editor's set-up.
        const int before = localRowCount(*m_dm, QStringLiteral("CAMPOS"));
        QCOMPARE(insertEntities(m_account, QStringLiteral("CAMPOS"), m_user, 1, [&](int, cloud::CloudRow &row) {
                     row.setColumn(QStringLiteral("RowKey"), m_dm->GenRowOrderedDesc());
                     row.setColumn(QStringLiteral("Tabla"), QStringLiteral("CONTACTOS"));
                     row.setColumn(QStringLiteral("Campo"), QStringLiteral("Aficiones"));
                 }),
                 1);
        int seenByEditor = -1;
        QWidget *host = nullptr;
        TFormConfiguracion::setFieldEditorSetUp([&](TFormConfiguracion &form) {
            seenByEditor = localRowCount(*m_dm, QStringLiteral("CAMPOS"));
            host = form.PanelCampos;
        });

        auto form = open();
        QCOMPARE(form->windowTitle(), QStringLiteral("Configuración general"));
        QCOMPARE(form->size(), QSize(900, 589));
        QCOMPARE(component::ownerOf(form.get()), m_owner.get());
        QStringList tabs;
        for (int i = 0; i < form->TabControl->count(); ++i)
            tabs << form->TabControl->tabText(i);
        QCOMPARE(tabs, (QStringList{QStringLiteral("Sistema"), QStringLiteral("Firma de correo"),
                                    QStringLiteral("Apariencia"), QStringLiteral("Campos adicionales")}));
        QCOMPARE(form->TabControl->currentWidget(), form->TabItemSistema);
        QCOMPARE(seenByEditor, before + 1);
        QCOMPARE(host, form->PanelCampos);
        QCOMPARE(component::findComponent(form.get(), u"PanelCampos"), form->PanelCampos);

        QCOMPARE(form->EditNombre->text(), config("Nombre")->AsString());
        QCOMPARE(form->ComboEditIniciarCon->text(), QStringLiteral("Contactos"));
        QCOMPARE(form->ComboEditCalendarioIntervalo->text(), QStringLiteral("30"));
        QVERIFY(!form->ComboEditIdioma->isEnabled());
        QVERIFY(!form->CheckBoxAparienciaNativa->isEnabled());
        QVERIFY(form->GroupBoxPDF->isHidden());
        QVERIFY(form->CheckBoxSMTPNativo->isHidden());
        QVERIFY(!form->CheckBoxDeleteCache->isChecked());
        QVERIFY(form->CheckBoxFuenteCabeceraBold->isChecked()); // -1 in the template

        // The template's server, but no login of anybody's; a password typed is never on screen
        // (roundTripToCloud).
        QCOMPARE(form->EditSMTPServidor->text(), config("SMTPServidor")->AsString());
        QVERIFY(!form->EditSMTPServidor->text().isEmpty());
        QCOMPARE(form->EditSMTPUsuario->text(), QString());
        QCOMPARE(form->EditSMTPPassword->text(), QString());
        QCOMPARE(form->EditSMTPPassword->echoMode(), QLineEdit::Password);

        QVERIFY(!form->ImageLogo->pixmap().isNull());
        QVERIFY(!form->ImageFondo->pixmap().isNull());
        // 16777215 (white), 16115414 = 0xF5E6D6 and 7949855 = 0x794E1F, red in the lowest byte.
        QCOMPARE(form->ColorBoxA->color().rgba(), 0xFFFFFFFFu);
        QCOMPARE(form->ColorBoxB->color().rgba(), 0xFFD6E6F5u);
        QCOMPARE(form->ColorBoxFuente->color().rgba(), 0xFF1F4E79u);

        QVERIFY(widgets::keyDownHandlerOf(form->EditNombre));
        QVERIFY(widgets::keyDownHandlerOf(form->ComboEditSMTPTLS));
        QVERIFY(widgets::keyDownHandlerOf(form->CheckBoxSMTPConfirmacion));

        QCOMPARE(form->componentTagString(), QStringLiteral("EmailCuerpo"));
        QVERIFY(form->RadioButtonHTML->isChecked());
        TFormHTML *editor = form->editor();
        QVERIFY(editor);
        QCOMPARE(component::ownerOf(editor), form.get());
        QVERIFY(form->PanelHTML->isAncestorOf(editor->PanelContainer));
        QVERIFY(editor->PanelEmail->isHidden());
        QVERIFY(!editor->ActionAdjunto->isVisible());
        QVERIFY(editor->SpeedButtonAdjuntar->isHidden());
        QVERIFY(!editor->TabControlRibbon->isTabVisible(editor->TabControlRibbon->indexOf(editor->dxRibbon1TabHTML)));
        QVERIFY(editor->GetHTML().contains(QStringLiteral("Un cordial saludo")));

        // Destroying the dialog frees the editor.
        QPointer<TFormHTML> alive(editor);
        form.reset();
        QVERIFY(alive.isNull());
    }

    // The stored body decides the mode at opening: "</" anywhere means HTML.
    void signatureModeAtOpening_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("html");
        QTest::newRow("closing tag") << QStringLiteral("Hola <i>x</i>") << true;
        QTest::newRow("closing tag only") << QStringLiteral("</") << true;
        QTest::newRow("opening tag only") << QStringLiteral("<b>Hola") << false;
        QTest::newRow("plain") << QStringLiteral("Saludos") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void signatureModeAtOpening()
    {
        QFETCH(QString, body);
        QFETCH(bool, html);
        auto form = open([&] { config("EmailCuerpo")->setAsString(body); });
        QCOMPARE(form->RadioButtonHTML->isChecked(), html);
        QCOMPARE(form->RadioButtonTexto->isChecked(), !html);
        QCOMPARE(form->editor() != nullptr, html);
        QCOMPARE(form->MemoEmailCuerpo->toPlainText(), body);
        QCOMPARE(config("EmailCuerpo")->AsString(), body);
    }

    // An empty body opens as text; "HTML" creates the editor empty; "Aceptar" stores its HTML.
    void emptyBodyThroughHtmlIntoRow()
    {
        auto form = open([&] { config("EmailCuerpo")->setAsString(QString()); });
        QVERIFY(!form->editor());
        form->RadioButtonHTML->click();
        TFormHTML *editor = form->editor();
        QVERIFY(editor);
        QVERIFY(!editor->PanelContainer->isHidden());
        QVERIFY(editor->HtmlEditor->toPlainText().trimmed().isEmpty());
        editor->HtmlEditor->insertPlainText(QStringLiteral("Firma nueva"));
        form->ButtonAceptarClick();
        QCOMPARE(form->result(), TFormConfiguracion::mrOk);
        const QString stored = config("EmailCuerpo")->AsString();
        QVERIFY(stored.contains(QStringLiteral("Firma nueva")));
        QVERIFY(stored.contains(QStringLiteral("</")));
    }

    // Back to "Texto" shows the stored body, and the editor's unsaved content is not kept; it is
    // kept once the mode step has run (leaving and entering the signature tab).
    void switchingModes()
    {
        const QString body = QStringLiteral("<p>Original</p>");
        {
            auto form = open([&] { config("EmailCuerpo")->setAsString(body); });
            form->editor()->SetHTML(QStringLiteral("<p>Cambiada</p>"));
            form->RadioButtonTexto->click();
            QVERIFY(form->editor()->PanelContainer->isHidden());
            QCOMPARE(form->MemoEmailCuerpo->toPlainText(), body);
            form->ButtonAceptarClick();
            QCOMPARE(config("EmailCuerpo")->AsString(), body);
            m_dm->Configuracion->Cancel();
        }
        {
            auto form = open([&] { config("EmailCuerpo")->setAsString(body); });
            form->editor()->SetHTML(QStringLiteral("<p>Cambiada</p>"));
            form->TabControl->setCurrentWidget(form->TabItemFirma);
            form->TabControl->setCurrentWidget(form->TabItemSistema);
            form->TabControl->setCurrentWidget(form->TabItemFirma);
            QVERIFY(config("EmailCuerpo")->AsString().contains(QStringLiteral("Cambiada")));
            form->RadioButtonTexto->click();
            QVERIFY(form->MemoEmailCuerpo->toPlainText().contains(QStringLiteral("Cambiada")));
            // The same editor comes back, showing the row.
            TFormHTML *editor = form->editor();
            form->RadioButtonHTML->click();
            QCOMPARE(form->editor(), editor);
            QVERIFY(!editor->PanelContainer->isHidden());
            QVERIFY(editor->GetHTML().contains(QStringLiteral("Cambiada")));
        }
    }

    // Colours: shown opaque with red and blue exchanged, stored back without alpha.
    void colours_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<QRgb>("shown");
        QTest::addColumn<QRgb>("chosen");
        QTest::addColumn<qint64>("storedBack");
        QTest::newRow("black kept") << qint64(0) << QRgb(0xFF000000) << QRgb(0) << qint64(0);
        QTest::newRow("red") << qint64(0x0000FF) << QRgb(0xFFFF0000) << QRgb(0) << qint64(0x0000FF);
        QTest::newRow("chosen with alpha") << qint64(0) << QRgb(0xFF000000) << QRgb(0x80112233) << qint64(0x332211);
        QTest::newRow("chosen opaque blue") << qint64(0x00FF00) << QRgb(0xFF00FF00) << QRgb(0xFF0000FF)
                                            << qint64(0xFF0000);
    }

    void colours()
    {
        QFETCH(qint64, stored);
        QFETCH(QRgb, shown);
        QFETCH(QRgb, chosen);
        QFETCH(qint64, storedBack);
        ScopedFakeDialogs dialogs;
        auto form = open([&] {
            for (const char *name : {"ColorCabeceraA", "ColorCabeceraB", "FuenteCabeceraColor"})
                config(name)->setAsInteger(stored);
        });
        for (TColorBox *box : {form->ColorBoxA, form->ColorBoxB, form->ColorBoxFuente})
            QCOMPARE(box->color().rgba(), shown);
        if (chosen != 0) {
            dialogs->answerColor(QColor::fromRgba(chosen));
            form->ColorBoxB->click();
        }
        dialogs->answerColor(std::nullopt); // a cancelled choice changes nothing
        form->ColorBoxA->click();
        QCOMPARE(dialogs->unanswered(), 0);
        form->ButtonAceptarClick();
        QCOMPARE(config("ColorCabeceraA")->AsLargeInt(), stored);
        QCOMPARE(config("FuenteCabeceraColor")->AsLargeInt(), stored);
        QCOMPARE(config("ColorCabeceraB")->AsLargeInt(), chosen != 0 ? storedBack : stored);
    }

    // "Cambiar" cancelled, with a picture, with a file that is no picture; "Eliminar".
    void pictures()
    {
        ScopedFakeDialogs dialogs;
        auto form = open();
        const QByteArray original = config("ImagenCabecera")->AsBytes();
        QVERIFY(!original.isEmpty());

        dialogs->answerFile(QString());
        form->ButtonCambiarLogo->click();
        QCOMPARE(config("ImagenCabecera")->AsBytes(), original);
        QVERIFY(!form->ImageLogo->pixmap().isNull());
        QCOMPARE(dialogs->shown().constLast().what, QStringLiteral("open"));

        const QByteArray picture = png(7, 5, Qt::red);
        dialogs->answerFile(writeFile(QStringLiteral("logo.png"), picture));
        form->ButtonCambiarLogo->click();
        QCOMPARE(config("ImagenCabecera")->AsBytes(), picture);
        QCOMPARE(form->ImageLogo->pixmap().toImage().pixelColor(0, 0), QColor(Qt::red));

        // Bytes that are no picture are refused with a message; the column keeps its picture.
        dialogs->answerFile(writeFile(QStringLiteral("roto.png"), QByteArrayLiteral("no es una imagen")));
        dialogs->answer(ui::ModalResult::Ok);
        form->ButtonCambiarLogo->click();
        QCOMPARE(config("ImagenCabecera")->AsBytes(), picture);
        QCOMPARE(dialogs->shown().constLast().what, QStringLiteral("message:error"));
        QVERIFY(dialogs->shown().constLast().text.contains(QStringLiteral("roto.png")));

        form->ButtonEliminarFondo->click();
        QVERIFY(config("ImagenFondo")->IsNull());
        QVERIFY(form->ImageFondo->pixmap().isNull());
        form->ButtonAceptarClick();
        QVERIFY(config("ImagenFondo")->IsNull());
        QCOMPARE(dialogs->unanswered(), 0);
    }

    // A stored picture that cannot be read does not keep the dialog from opening.
    void unreadableStoredPicture()
    {
        auto form = open([&] { config("ImagenCabecera")->setAsBytes(QByteArrayLiteral("basura")); });
        QVERIFY(form->ImageLogo->pixmap().isNull());
        QVERIFY(!form->ImageFondo->pixmap().isNull());
    }

    // The sample caption follows the colour box, the size and the bold box.
    void fontPreview()
    {
        ScopedFakeDialogs dialogs;
        auto form = open([&] {
            config("FuenteCabeceraSize")->setAsInteger(20);
            config("FuenteCabeceraBold")->setAsInteger(0);
        });
        QCOMPARE(form->LabelFuente->font().pixelSize(), 20);
        QVERIFY(!form->LabelFuente->font().bold());
        dialogs->answerColor(QColor(0x12, 0x34, 0x56));
        form->ColorBoxFuente->click();
        QCOMPARE(form->LabelFuente->palette().color(QPalette::WindowText), QColor(0x12, 0x34, 0x56));
        form->CheckBoxFuenteCabeceraBold->click();
        QCOMPARE(config("FuenteCabeceraBold")->AsInteger(), -1);
        QVERIFY(form->LabelFuente->font().bold());
        config("FuenteCabeceraSize")->setAsInteger(31);
        QCOMPARE(form->LabelFuente->font().pixelSize(), 31);
        form->CheckBoxFuenteCabeceraBold->click();
        QCOMPARE(config("FuenteCabeceraBold")->AsInteger(), 0);
        QVERIFY(!form->LabelFuente->font().bold());
    }

    // Enter moves on exactly as Tab does, from a data-aware edit and from a plain check box,
    // and never presses a button; "." becomes "," where numbers are typed with a format.
    void keys()
    {
        auto form = open();
        showActive(form.get());
        QCOMPARE(form->size(), QSize(900, 589)); // no control asks for more room than the design
        form->TabControl->setCurrentWidget(form->TabItemApariencia);

        form->EditImagenFondoHeight->setFocus();
        QTest::keyClick(form->EditImagenFondoHeight, Qt::Key_Tab);
        QWidget *afterTab = QApplication::focusWidget();
        QVERIFY(afterTab && afterTab != form->EditImagenFondoHeight);
        form->EditImagenFondoHeight->setFocus();
        QTest::keyClick(form->EditImagenFondoHeight, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), afterTab);

        form->CheckBoxFuenteCabeceraBold->setFocus();
        QTest::keyClick(form->CheckBoxFuenteCabeceraBold, Qt::Key_Tab);
        afterTab = QApplication::focusWidget();
        form->CheckBoxFuenteCabeceraBold->setFocus();
        QTest::keyClick(form->CheckBoxFuenteCabeceraBold, Qt::Key_Enter);
        QCOMPARE(QApplication::focusWidget(), afterTab);
        QVERIFY(form->isVisible());
        QCOMPARE(form->result(), 0);

        // An edit with a display format gets "," for "."; one without keeps ".".
        form->EditImagenFondoHeight->setDisplayFormat(QStringLiteral("0.00"));
        form->EditImagenFondoHeight->setFocus();
        form->EditImagenFondoHeight->selectAll();
        QTest::keyClicks(form->EditImagenFondoHeight, QStringLiteral("1.5"));
        QCOMPARE(form->EditImagenFondoHeight->text(), QStringLiteral("1,5"));
        form->EditSMTPServidor->setFocus();
        form->EditSMTPServidor->selectAll();
        QTest::keyClicks(form->EditSMTPServidor, QStringLiteral("smtp.example.org"));
        QCOMPARE(form->EditSMTPServidor->text(), QStringLiteral("smtp.example.org"));

        // A grid given the dialog's handler: a floating-point column turns "." into ",", a text
        // column does not.
        auto *query = new dataset::Query(m_dm->FDConnectionLocal, form.get());
        query->setSQL(QStringLiteral("SELECT Nombre, DecimalesMoneda FROM CONFIGURACION"));
        query->Open();
        dataset::DataSource source;
        source.setDataSet(query);
        widgets::DataGrid grid;
        grid.setDataSource(&source);
        grid.addColumn(QStringLiteral("Nombre"));
        grid.addColumn(QStringLiteral("DecimalesMoneda"));
        grid.setOnKeyDown(widgets::keyDownHandlerOf(form.get()));
        auto press = [&](int column) {
            grid.setSelectedColumn(column);
            int key = Qt::Key_Period;
            QChar ch = QLatin1Char('.');
            grid.onKeyDown()(&grid, key, ch, {});
            return ch;
        };
        QCOMPARE(press(1), QLatin1Char(','));
        QCOMPARE(press(0), QLatin1Char('.'));
    }

    // "Cancelar", the close box and Escape end with 2; "Aceptar" with 1.
    void results()
    {
        {
            auto form = open();
            QTimer::singleShot(0, form.get(), [&] { form->ButtonCancel->click(); });
            QCOMPARE(form->exec(), TFormConfiguracion::mrCancel);
        }
        {
            auto form = open();
            QTimer::singleShot(0, form.get(), [&] { form->close(); });
            QCOMPARE(form->exec(), TFormConfiguracion::mrCancel);
        }
        {
            auto form = open();
            QTimer::singleShot(0, form.get(), [&] { QTest::keyClick(form.get(), Qt::Key_Escape); });
            QCOMPARE(form->exec(), TFormConfiguracion::mrCancel);
        }
        {
            auto form = open();
            QTimer::singleShot(0, form.get(), [&] { form->ButtonAceptar->click(); });
            QCOMPARE(form->exec(), TFormConfiguracion::mrOk);
        }
    }

    // A mail password sealed under a key this login cannot derive (the login password was reset),
    // or damaged (cut short, not Base64), shows as an empty box asking for it again; "Aceptar"
    // with the box left empty keeps the stored value, and a password typed in its place is
    // sealed under this login's key.
    void lostMailPasswordIsEnteredAgain()
    {
        const QString foreign =
            util::SecretBox::forSealedText(QStringLiteral("clave anterior"), QString()).seal(QStringLiteral("vieja"));
        QString badBase64 = foreign;
        badBase64[badBase64.size() / 2] = u'*';
        for (const QString &lost : {foreign, foreign.left(30), badBase64}) {
            auto form = open([&] { config("SMTPPassword")->setAsString(lost); });
            QCOMPARE(form->EditSMTPPassword->text(), QString());
            QCOMPARE(form->EditSMTPPassword->placeholderText(), QStringLiteral("Introdúzcala de nuevo"));
            QTimer::singleShot(0, form.get(), [&] { form->ButtonAceptar->click(); });
            QCOMPARE(form->exec(), TFormConfiguracion::mrOk);
            QCOMPARE(config("SMTPPassword")->AsString(), lost);
            QVERIFY(m_dm->MailPasswordLost());
            form.reset();
            m_dm->Configuracion->Cancel();
        }
        auto form = open([&] { config("SMTPPassword")->setAsString(badBase64); });
        showActive(form.get());
        form->EditSMTPPassword->setFocus();
        QTest::keyClicks(form->EditSMTPPassword, QStringLiteral("nueva"));
        QTimer::singleShot(0, form.get(), [&] { form->ButtonAceptar->click(); });
        QCOMPARE(form->exec(), TFormConfiguracion::mrOk);
        QCOMPARE(m_dm->MailPassword(), std::optional<QString>(QStringLiteral("nueva")));
    }

    // A signature image chosen with the signature editor's image dialog is kept on this machine,
    // and goes out inline with the signature after the program starts again and logs in anew.
    void signatureImageGoesInlineAfterANewLogin()
    {
        MailServices services;
        TARVELO_REQUIRE_MAIL(services);
        const QByteArray picture = png(6, 4, Qt::darkGreen);
        const QString file = writeFile(QStringLiteral("firma.png"), picture);
        {
            auto form = open([&] { config("EmailCuerpo")->setAsString(QStringLiteral("<p>Saludos</p>")); });
            showActive(form.get());
            form->TabControl->setCurrentWidget(form->TabItemFirma);
            TFormHTML *editor = form->editor();
            QVERIFY(editor);
            QTextCursor cursor = editor->HtmlEditor->textCursor();
            cursor.movePosition(QTextCursor::End);
            editor->HtmlEditor->setTextCursor(cursor);
            editor->ActionImagen->trigger();
            auto *dialog = component::findComponent<TFormInsertImage>(editor, u"FormInsertImage");
            QVERIFY(dialog);
            {
                ScopedFakeDialogs fake;
                fake->answerFile(file);
                QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("ButtonFile")), Qt::LeftButton);
            }
            QTest::mouseClick(dialog->ButtonOK, Qt::LeftButton);
            QTimer::singleShot(0, form.get(), [&] { form->ButtonAceptar->click(); });
            QCOMPARE(form->exec(), TFormConfiguracion::mrOk);
        }
        QVERIFY(m_dm->SaveEntities(m_dm->Configuracion, QStringLiteral("CONFIGURACION"), QStringLiteral("UPDATE")));
        m_dm->Configuracion->Post();
        QVERIFY2(config("EmailCuerpo")->AsString().contains(m_dm->ChosenMailImages().folder()),
                 qPrintable(config("EmailCuerpo")->AsString()));

        // The program starts again on the same data folder; the user logs in and mails with the
        // signature as the body, as the report viewer's "Enviar" does.
        DataModulePtr next = createDataModule(m_folder.path());
        QVERIFY(next->Login(m_user, QStringLiteral("clave"), QString()));
        QVERIFY(waitForSync(*next));
        ShellServices shell;
        next->setShellHooks(&shell);
        DataModuleMain = next.get();
        const auto restore = qScopeGuard([&] {
            next->setShellHooks(nullptr);
            DataModuleMain = m_dm.get();
        });
        const QString subject = QStringLiteral("Firma ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        FormHTML = nullptr;
        next->SendEmail(QStringLiteral("ana@example.com"), subject,
                        next->Configuracion->FieldByName(QStringLiteral("EmailCuerpo"))->AsString(), QString());
        QPointer<TFormHTML> composer = FormHTML.data();
        QVERIFY(composer);
        QTest::mouseClick(composer->ButtonEnviar, Qt::LeftButton);
        QTRY_VERIFY(composer.isNull());
        QString error;
        const QJsonArray messages = deliveredMessages(services.mailDir, subject, error);
        QVERIFY2(messages.size() == 1, qPrintable(error));
        const QJsonObject message = messages.first().toObject();
        QVERIFY(message.value(QStringLiteral("structure")).toString().contains(QStringLiteral("multipart/related")));
        QCOMPARE(imagePartsOf(message.value(QStringLiteral("tree")).toObject()), QList<QByteArray>{picture});
    }

    // The main window's round trip on an accepted dialog: typed values, the account's own mail
    // login, the colours and the HTML signature reach the cloud entity through the save and the
    // local row after it.
    void roundTripToCloud()
    {
        auto form = open();
        showActive(form.get());
        form->EditNombre->setFocus();
        form->EditNombre->selectAll();
        QTest::keyClicks(form->EditNombre, QStringLiteral("Agenda de pruebas"));
        form->EditSMTPUsuario->setFocus();
        QTest::keyClicks(form->EditSMTPUsuario, QStringLiteral("ana@correo.example"));
        form->EditSMTPPassword->setFocus();
        form->EditSMTPPassword->selectAll();
        QTest::keyClicks(form->EditSMTPPassword, QStringLiteral("n'ueva\"clave"));
        QVERIFY(!form->EditSMTPPassword->displayText().contains(QStringLiteral("clave")));
        form->ComboEditIniciarCon->setFocus();
        form->ComboEditIniciarCon->selectAll();
        QTest::keyClicks(form->ComboEditIniciarCon, QStringLiteral("Tareas"));
        form->CheckBoxSMTPPrioridadAlta->click();
        form->CheckBoxDeleteCache->click();
        form->editor()->SetHTML(QStringLiteral("<p>Firma <b>nueva</b></p>"));
        ScopedFakeDialogs dialogs;
        dialogs->answerColor(QColor(0x10, 0x20, 0x30));
        form->ColorBoxA->click();

        QTimer::singleShot(0, form.get(), [&] { form->ButtonAceptar->click(); });
        QCOMPARE(form->exec(), TFormConfiguracion::mrOk);
        QVERIFY(form->CheckBoxDeleteCache->isChecked());
        form.reset();

        QVERIFY(m_dm->SaveEntities(m_dm->Configuracion, QStringLiteral("CONFIGURACION"), QStringLiteral("UPDATE")));
        m_dm->Configuracion->Post();

        const cloud::CloudRowList rows = allEntities(m_account, QStringLiteral("CONFIGURACION"), m_user);
        QCOMPARE(rows.size(), 1);
        const cloud::CloudRow &row = rows.first();
        QCOMPARE(row.value(QStringLiteral("Nombre")), QStringLiteral("Agenda de pruebas"));
        QCOMPARE(row.value(QStringLiteral("SMTPUsuario")), QStringLiteral("ana@correo.example"));
        // The mail password reaches the cloud sealed, never as typed; the dialog shows it opened,
        // and the next login, elsewhere, opens it too.
        const QString typed = QStringLiteral("n'ueva\"clave");
        QVERIFY(row.value(QStringLiteral("SMTPPassword")).startsWith(QStringLiteral("sbx1:")));
        QVERIFY(!row.value(QStringLiteral("SMTPPassword")).contains(typed));
        QCOMPARE(m_dm->MailPassword(), std::optional<QString>(typed));
        QCOMPARE(open()->EditSMTPPassword->text(), typed);
        m_dm->Configuracion->Cancel();
        QTemporaryDir elsewhere;
        DataModulePtr next = createDataModule(elsewhere.path());
        QVERIFY(next->Login(m_user, QStringLiteral("clave"), QString()));
        QCOMPARE(next->MailPassword(), std::optional<QString>(typed));
        QVERIFY(waitForSync(*next));
        QCOMPARE(row.value(QStringLiteral("IniciarCon")), QStringLiteral("Tareas"));
        QCOMPARE(row.value(QStringLiteral("SMTPPrioridadAlta")), QStringLiteral("true"));
        QCOMPARE(row.value(QStringLiteral("ColorCabeceraA")).toDouble(), double(0x302010));
        QCOMPARE(row.value(QStringLiteral("ColorCabeceraB")).toDouble(), 16115414.0);
        QVERIFY(row.value(QStringLiteral("EmailCuerpo")).contains(QStringLiteral("nueva")));
        QCOMPARE(config("Nombre")->AsString(), QStringLiteral("Agenda de pruebas"));
    }

    // Another machine saves the settings while this dialog is open (its entity replaced in the
    // cloud): its change of a field this dialog left alone stays, and the field both changed is
    // put to the user, who here takes the other machine's value. The local row shows the result.
    void settingsSavedMeanwhileElsewhere()
    {
        auto form = open();
        showActive(form.get());
        form->EditNombre->setFocus();
        form->EditNombre->selectAll();
        QTest::keyClicks(form->EditNombre, QStringLiteral("Agenda de aqui"));

        cloud::CloudRow theirs = allEntities(m_account, QStringLiteral("CONFIGURACION"), m_user).first();
        theirs.deleteColumn(QStringLiteral("Timestamp"));
        theirs.setColumn(QStringLiteral("Nombre"), QStringLiteral("Agenda de alli"));
        theirs.setColumn(QStringLiteral("Email"), QStringLiteral("otra@correo.example"));
        QVERIFY(cloud::TableClient(m_account).updateEntity(QStringLiteral("CONFIGURACION"), theirs));

        QTimer::singleShot(0, form.get(), [&] { form->ButtonAceptar->click(); });
        QCOMPARE(form->exec(), TFormConfiguracion::mrOk);
        form.reset();
        ScopedFakeDialogs dialogs;
        dialogs->answerChoice(1);
        QVERIFY(m_dm->SaveEntities(m_dm->Configuracion, QStringLiteral("CONFIGURACION"), QStringLiteral("UPDATE")));
        m_dm->Configuracion->Post();

        const cloud::CloudRow row = allEntities(m_account, QStringLiteral("CONFIGURACION"), m_user).first();
        QCOMPARE(row.value(QStringLiteral("Nombre")), QStringLiteral("Agenda de alli"));
        QCOMPARE(row.value(QStringLiteral("Email")), QStringLiteral("otra@correo.example"));
        QCOMPARE(config("Nombre")->AsString(), QStringLiteral("Agenda de alli"));
        QCOMPARE(config("Email")->AsString(), QStringLiteral("otra@correo.example"));
        QCOMPARE(dialogs->shown().size(), 1);
        QVERIFY2(dialogs->shown().first().text.contains(
                     QStringLiteral("Nombre: su valor «Agenda de aqui» / el otro equipo «Agenda de alli»")),
                 qPrintable(dialogs->shown().first().text));
    }
};

QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
