// The mail composer as the shell opens it through the data module's SendEmail: real widgets, the
// guest account's SMTP settings and the local SMTP server that receives what "Enviar" sends.

#include "support/AccountFixture.h"
#include "support/FakeDialogs.h"
#include "support/MailFixtures.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Ownership.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/TableObject.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Platform.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/SpeedButton.h"
#include "platform/widgets/TabControl.h"
#include "shell/ShellServices.h"
#include "shell/UnitFormHTML.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QImage>
#include <QSpinBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QUuid>

using namespace tarvelo::test;
using tarvelo::widgets::SpeedButton;

namespace {

QString unique(const QString &stem)
{
    return QStringLiteral("%1 [%2]").arg(stem, QUuid::createUuid().toString(QUuid::Id128).left(12));
}

void collectLeaves(const QJsonObject &node, QList<QJsonObject> &leaves)
{
    const QJsonArray parts = node.value(QStringLiteral("parts")).toArray();
    if (parts.isEmpty())
        leaves.append(node);
    for (const QJsonValue &part : parts)
        collectLeaves(part.toObject(), leaves);
}

// The text of the message's leaves of that type.
QStringList textsOf(const QJsonObject &message, const QString &type)
{
    QList<QJsonObject> leaves;
    collectLeaves(message.value(QStringLiteral("tree")).toObject(), leaves);
    QStringList texts;
    for (const QJsonObject &leaf : leaves)
        if (leaf.value(QStringLiteral("type")).toString() == type)
            texts << leaf.value(QStringLiteral("text")).toString();
    return texts;
}

QStringList attachedNames(const QJsonObject &message)
{
    QList<QJsonObject> leaves;
    collectLeaves(message.value(QStringLiteral("tree")).toObject(), leaves);
    QStringList names;
    for (const QJsonObject &leaf : leaves)
        if (leaf.value(QStringLiteral("disposition")).toString() == QLatin1String("attachment"))
            names << leaf.value(QStringLiteral("filename")).toString();
    return names;
}

// Edits the settings row for the length of a test and throws the edit away afterwards.
class SettingsEdit {
public:
    explicit SettingsEdit(TDataModuleMain &dm) : m_table(dm.Configuracion) { m_table->Edit(); }
    ~SettingsEdit() { m_table->Cancel(); }
    SettingsEdit &set(const char *field, const QVariant &value)
    {
        m_table->FieldByName(QString::fromLatin1(field))->setValue(value);
        return *this;
    }

private:
    tarvelo::dataset::TableObject *m_table;
};

// Receives what the composer hands the desktop to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

template <typename T>
T *part(TFormHTML *composer, const char *name)
{
    T *found = composer->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("the composer has no %s", name);
    return found;
}

} // namespace

class TestMailComposer : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    DataModulePtr m_dm;
    MailServices m_services;
    ShellServices m_shell;

    TFormHTML *open(const QString &to, const QString &subject, const QString &body,
                    const QString &attachment = QString())
    {
        FormHTML = nullptr;
        m_dm->SendEmail(to, subject, body, attachment);
        return FormHTML.data();
    }

    QString fileWith(const QString &name, const QByteArray &content)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    QJsonObject deliveredOne(const QString &marker)
    {
        QString error;
        const QJsonArray messages = deliveredMessages(m_services.mailDir, marker, error);
        if (!error.isEmpty())
            qWarning("%s", qPrintable(error));
        return messages.size() == 1 ? messages.first().toObject() : QJsonObject();
    }

    // Sends as the user does, and waits until the window has freed itself.
    static bool sendAndClose(TFormHTML *composer)
    {
        QPointer<TFormHTML> window(composer);
        QTest::mouseClick(composer->ButtonEnviar, Qt::LeftButton);
        for (int i = 0; i < 100 && window; ++i)
            QTest::qWait(10);
        return window.isNull();
    }

private slots:
    void initTestCase()
    {
        TARVELO_REQUIRE_MAIL(m_services);
        m_dm = createDataModule(m_folder.path());
        QVERIFY(m_dm->Login(QStringLiteral("vask"), QStringLiteral("vask"), QString()));
        QVERIFY(waitForSync(*m_dm));
        DataModuleMain = m_dm.get();
        m_dm->setShellHooks(&m_shell);
    }

    void cleanup()
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<TFormHTML *>(window))
                delete window;
    }

    void cleanupTestCase()
    {
        if (m_dm)
            m_dm->setShellHooks(nullptr);
        DataModuleMain = nullptr;
        m_dm.reset();
    }

    // SendEmail opens a window filled from the caller and the settings row; the body decides the
    // mode: HTML with both tabs, or plain text with one tab "Inicio" holding the memo's tools.
    void opensFilledInTheModeOfItsBody_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("html");
        QTest::addColumn<bool>("flags");
        QTest::newRow("HTML") << QStringLiteral("<p>Hola <b>Ana</b></p>") << true << true;
        QTest::newRow("plain text") << QStringLiteral("Hola Ana") << false << false;
        QTest::newRow("'</' in prose is HTML") << QStringLiteral("Ana dice: escriba </ para cerrar") << true << false;
    }

    void opensFilledInTheModeOfItsBody()
    {
        QFETCH(QString, body);
        QFETCH(bool, html);
        QFETCH(bool, flags);
        const QString attachment = fileWith(QStringLiteral("informe ñ.pdf"), "%PDF-1.4");
        TFormHTML *composer = nullptr;
        {
            SettingsEdit settings(*m_dm);
            settings.set("SMTPEmailCC", QStringLiteral("copia@example.com"))
                .set("SMTPEmailBCC", QStringLiteral("oculta@example.com"))
                .set("SMTPPrioridadAlta", flags)
                .set("SMTPConfirmacion", flags);
            composer = open(QStringLiteral("ana@example.com"), QStringLiteral("Informe"), body, attachment);
        }
        QVERIFY(composer);
        QVERIFY(composer->isVisible());
        QCOMPARE(composer->windowTitle(), QStringLiteral("Enviar"));
        QCOMPARE(composer->EditPara->text(), QStringLiteral("ana@example.com"));
        QCOMPARE(composer->EditCC->text(), QStringLiteral("copia@example.com"));
        QCOMPARE(composer->EditBCC->text(), QStringLiteral("oculta@example.com"));
        QCOMPARE(composer->EditAsunto->text(), QStringLiteral("Informe"));
        QCOMPARE(composer->EditAdjunto->count(), 1);
        QCOMPARE(composer->EditAdjunto->item(0)->text(), QStringLiteral("informe ñ.pdf"));
        QCOMPARE(composer->attachmentValues(), QStringList{attachment});

        auto *tabs = composer->TabControlRibbon;
        QCOMPARE(composer->bPlainText, !html);
        QCOMPARE(tabs->isTabVisible(tabs->indexOf(composer->dxRibbonEditor)), html);
        QVERIFY(tabs->isTabVisible(tabs->indexOf(composer->dxRibbon1TabHTML)));
        QVERIFY(!tabs->isTabVisible(tabs->indexOf(composer->TabItemPreview)));
        QCOMPARE(composer->HtmlEditor->isVisible(), html);
        QCOMPARE(composer->MemoHTML->isVisible(), !html);
        if (html) {
            QCOMPARE(tabs->tabText(tabs->indexOf(composer->dxRibbon1TabHTML)), QStringLiteral("Sólo texto"));
            QCOMPARE(tabs->currentWidget(), composer->dxRibbonEditor);
            QVERIFY(composer->GetHTML().contains(QStringLiteral("Ana")));
        } else {
            QCOMPARE(tabs->tabText(tabs->indexOf(composer->dxRibbon1TabHTML)), QStringLiteral("Inicio"));
            QCOMPARE(tabs->currentWidget(), composer->dxRibbon1TabHTML);
            QCOMPARE(composer->MemoHTML->toPlainText(), body);
        }

        // The priority and receipt buttons carry the settings but stay hidden; nothing can add
        // another attachment.
        QCOMPARE(composer->dxBarButtonImportanciaAlta->isChecked(), flags);
        QCOMPARE(composer->dxBarButtonConfirmar->isChecked(), flags);
        QVERIFY(!composer->SpeedButtonImportanciaBaja->isChecked());
        QVERIFY(composer->dxBarButtonImportanciaAlta->isHidden());
        QVERIFY(composer->dxBarButtonConfirmar->isHidden());
        QVERIFY(composer->SpeedButtonImportanciaBaja->isHidden());
        QVERIFY(!composer->ActionAdjunto->isVisible());
        QVERIFY(composer->SpeedButtonAdjuntar->isHidden());
        QVERIFY(part<SpeedButton>(composer, "SpeedButtonAdjuntarTexto")->isHidden());
    }

    // What reaches the server is what the window holds: its addresses, its body in its mode and
    // its attachment; the hidden priority and receipt buttons change nothing.
    void sendsWhatTheWindowHolds_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("structure");
        QTest::newRow("plain") << QStringLiteral("Hola Ana, adjunto el informe.")
                               << QStringLiteral("multipart/mixed(text/plain,application/octet-stream)");
        QTest::newRow("HTML") << QStringLiteral("<p>Hola <b>Ana</b>, adjunto el informe.</p>")
                              << QStringLiteral("multipart/mixed(multipart/alternative(text/plain,text/html),"
                                                "application/octet-stream)");
    }

    void sendsWhatTheWindowHolds()
    {
        QFETCH(QString, body);
        QFETCH(QString, structure);
        const QString subject = unique(QStringLiteral("Informe"));
        const QString attachment = fileWith(QStringLiteral("datos.bin"), QByteArray("\x01\x02\x03", 3));
        SettingsEdit settings(*m_dm);
        settings.set("SMTPEmailCC", QStringLiteral("copia@example.com"))
            .set("SMTPEmailBCC", QString())
            .set("SMTPPrioridadAlta", false)
            .set("SMTPConfirmacion", false);
        TFormHTML *composer = open(QStringLiteral("ana@example.com"), subject, body, attachment);
        QVERIFY(composer);
        composer->dxBarButtonImportanciaAlta->setChecked(true);
        composer->dxBarButtonConfirmar->setChecked(true);
        QVERIFY(sendAndClose(composer));

        const QJsonObject message = deliveredOne(subject);
        QVERIFY(!message.isEmpty());
        QCOMPARE(message.value(QStringLiteral("structure")).toString().replace(QLatin1String(" "), QString()),
                 structure);
        QCOMPARE(headerValue(message, QStringLiteral("To")), QStringLiteral("ana@example.com"));
        QCOMPARE(headerValue(message, QStringLiteral("Cc")), QStringLiteral("copia@example.com"));
        QCOMPARE(attachedNames(message), QStringList{QStringLiteral("datos.bin")});
        const QStringList plain = textsOf(message, QStringLiteral("text/plain"));
        QCOMPARE(plain.size(), 1);
        QVERIFY2(plain.first().contains(QStringLiteral("adjunto el informe")), qPrintable(plain.first()));
        for (const char *header : {"X-Priority", "Priority", "Importance", "Disposition-Notification-To",
                                   "Return-Receipt-To"})
            QCOMPARE(headerCount(message, QLatin1String(header)), 0);
    }

    // Each window sends its own body and its own attachment, whichever is sent first.
    void twoWindowsSendTheirOwnMail()
    {
        const QString first = unique(QStringLiteral("Primero"));
        const QString second = unique(QStringLiteral("Segundo"));
        const QString fileA = fileWith(QStringLiteral("a.txt"), "A");
        const QString fileB = fileWith(QStringLiteral("b.txt"), "B");
        QPointer<TFormHTML> one = open(QStringLiteral("uno@example.com"), first, QStringLiteral("<p>Cuerpo uno</p>"), fileA);
        QPointer<TFormHTML> two = open(QStringLiteral("dos@example.com"), second, QStringLiteral("Cuerpo dos"), fileB);
        QVERIFY(one && two && one != two);
        QCOMPARE(FormHTML.data(), two.data());

        QVERIFY(sendAndClose(two));
        QVERIFY(one);
        QVERIFY(sendAndClose(one));

        const QJsonObject mailOne = deliveredOne(first);
        const QJsonObject mailTwo = deliveredOne(second);
        QVERIFY(!mailOne.isEmpty() && !mailTwo.isEmpty());
        QCOMPARE(attachedNames(mailOne), QStringList{QStringLiteral("a.txt")});
        QCOMPARE(attachedNames(mailTwo), QStringList{QStringLiteral("b.txt")});
        QVERIFY(textsOf(mailOne, QStringLiteral("text/html")).value(0).contains(QStringLiteral("Cuerpo uno")));
        QVERIFY(textsOf(mailTwo, QStringLiteral("text/html")).isEmpty());
        QVERIFY(textsOf(mailTwo, QStringLiteral("text/plain")).value(0).contains(QStringLiteral("Cuerpo dos")));
        QCOMPARE(headerValue(mailTwo, QStringLiteral("To")), QStringLiteral("dos@example.com"));
    }

    // In HTML mode "Sólo texto" is a source view: its edits reach the editor when "Inicio" is
    // selected again, and a mail sent from the source view carries the editor's HTML.
    void sourceViewEditsReachTheEditorOnlyThroughInicio()
    {
        const QString subject = unique(QStringLiteral("Fuente"));
        TFormHTML *composer = open(QStringLiteral("ana@example.com"), subject, QStringLiteral("<p>Original</p>"));
        QVERIFY(composer);
        auto *tabs = composer->TabControlRibbon;
        tabs->setCurrentWidget(composer->dxRibbon1TabHTML);
        QCOMPARE(composer->MemoHTML->toPlainText(), composer->GetHTML());
        QVERIFY(composer->MemoHTML->isVisible());
        QVERIFY(!composer->HtmlEditor->isVisible());
        composer->MemoHTML->setPlainText(
            composer->MemoHTML->toPlainText().replace(QStringLiteral("Original"), QStringLiteral("Cambiado")));

        tabs->setCurrentWidget(composer->dxRibbonEditor);
        QVERIFY(composer->HtmlEditor->isVisible());
        QVERIFY(!composer->MemoHTML->isVisible());
        QVERIFY(composer->GetHTML().contains(QStringLiteral("Cambiado")));

        // Back in the source view, an edit that is sent without returning to "Inicio" is lost.
        tabs->setCurrentWidget(composer->dxRibbon1TabHTML);
        composer->MemoHTML->setPlainText(
            composer->MemoHTML->toPlainText().replace(QStringLiteral("Cambiado"), QStringLiteral("Perdido")));
        QVERIFY(sendAndClose(composer));
        const QString html = textsOf(deliveredOne(subject), QStringLiteral("text/html")).value(0);
        QVERIFY2(html.contains(QStringLiteral("Cambiado")), qPrintable(html));
        QVERIFY(!html.contains(QStringLiteral("Perdido")));
    }

    // A refused send shows its message, and the window stays open with everything in it.
    void failedSendKeepsTheWindow()
    {
        ScopedFakeDialogs fake;
        fake->answer(tarvelo::ui::ModalResult::Ok);
        SettingsEdit settings(*m_dm);
        settings.set("SMTPPuerto", unusedLoopbackPort());
        const QString attachment = fileWith(QStringLiteral("c.txt"), "C");
        QPointer<TFormHTML> composer =
            open(QStringLiteral("ana@example.com"), QStringLiteral("No llega"), QStringLiteral("<p>Texto</p>"), attachment);
        QVERIFY(composer);
        QVERIFY(!sendAndClose(composer));
        QVERIFY(composer && composer->isVisible());
        QCOMPARE(fake->shown().size(), 1);
        QCOMPARE(fake->shown().first().what, QStringLiteral("message:error"));
        QVERIFY(!fake->shown().first().text.isEmpty());
        QCOMPARE(composer->EditPara->text(), QStringLiteral("ana@example.com"));
        QCOMPARE(composer->attachmentValues(), QStringList{attachment});
        QVERIFY(composer->GetHTML().contains(QStringLiteral("Texto")));
        QCOMPARE(composer->LabelAdjuntos->text(), attachment);
    }

    // The size combo follows the caret in points (pixels × 72 / 96, a half to the even side),
    // adding a size it lacks at the end; following the caret changes nothing in the text.
    void sizeComboFollowsTheCaret_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<QString>("points");
        QTest::addColumn<bool>("appended");
        QTest::newRow("13 px") << 13 << QStringLiteral("10") << false;
        QTest::newRow("14 px, half down to even") << 14 << QStringLiteral("10") << false;
        QTest::newRow("18 px, half up to even") << 18 << QStringLiteral("14") << false;
        QTest::newRow("28 px, not listed") << 28 << QStringLiteral("21") << true;
    }

    void sizeComboFollowsTheCaret()
    {
        QFETCH(int, pixels);
        QFETCH(QString, points);
        QFETCH(bool, appended);
        TFormHTML composer;
        const int sizes = composer.FontSizeCombo->count();
        composer.SetHTML(QStringLiteral("<p>llano <span style=\"font-size:%1px\">grande</span></p>").arg(pixels));
        QTextCursor cursor = composer.HtmlEditor->textCursor();
        cursor.setPosition(9);
        composer.HtmlEditor->setTextCursor(cursor);
        QCOMPARE(composer.FontSizeCombo->currentText(), points);
        QCOMPARE(composer.FontSizeCombo->count(), sizes + (appended ? 1 : 0));
        if (appended)
            QCOMPARE(composer.FontSizeCombo->currentIndex(), sizes);
        QVERIFY(composer.GetHTML().contains(QStringLiteral("font-size:%1px").arg(pixels)));
    }

    // Choosing a size in points sets it in pixels; colours and fonts come back when the caret
    // returns to them.
    void formattingToolsSetTheTextStyle()
    {
        QCOMPARE(TFormHTML::pointsToPixels(11), 15);
        TFormHTML composer;
        composer.SetHTML(QStringLiteral("<p>uno dos</p>"));
        QTextCursor cursor = composer.HtmlEditor->textCursor();
        cursor.setPosition(0);
        cursor.setPosition(3, QTextCursor::KeepAnchor);
        composer.HtmlEditor->setTextCursor(cursor);
        composer.FontSizeCombo->setCurrentIndex(composer.FontSizeCombo->findText(QStringLiteral("11")));
        const int red = composer.ColorCombo->findText(QStringLiteral("Rojo"));
        QVERIFY(red > 0);
        composer.ColorCombo->setCurrentIndex(red);
        QVERIFY(!composer.FontNames.isEmpty());
        const QString family = composer.FontNames.last();
        composer.FontCombo->setCurrentIndex(composer.FontNames.size() - 1);

        const QString html = composer.GetHTML();
        QVERIFY2(html.contains(QStringLiteral("font-size:15px")), qPrintable(html));
        QVERIFY2(html.contains(QStringLiteral("color:#ff0000")), qPrintable(html));

        // The caret in the unformatted word, then back in the formatted one.
        cursor.setPosition(6);
        composer.HtmlEditor->setTextCursor(cursor);
        QCOMPARE(composer.ColorCombo->currentIndex(), 0);
        cursor.setPosition(2);
        composer.HtmlEditor->setTextCursor(cursor);
        QCOMPARE(composer.ColorCombo->currentIndex(), red);
        QCOMPARE(composer.FontSizeCombo->currentText(), QStringLiteral("11"));
        QCOMPARE(composer.FontCombo->currentText(), family);
        QCOMPARE(composer.GetHTML(), html);
    }

    // The HTML handed out is taken back unchanged, as the settings dialog's embedded editor
    // relies on; the window goes with the owner that embeds it.
    void embeddedEditorKeepsItsHtml()
    {
        auto *owner = new QObject;
        QPointer<TFormHTML> composer = new TFormHTML(owner);
        QCOMPARE(composer->SetHTML(QStringLiteral("<p>Firma de <b>Ana</b></p><p>Saludos</p>")), QString());
        const QString html = composer->GetHTML();
        QVERIFY(html.contains(QStringLiteral("</")));
        QVERIFY(!html.contains(QStringLiteral("<html"), Qt::CaseInsensitive));
        composer->SetHTML(html);
        QCOMPARE(composer->GetHTML(), html);
        m_dm->SetMainConfig(composer); // as the settings dialog dresses it
        QCOMPARE(composer->GetHTML(), html);
        QCOMPARE(composer->HtmlEditor->document()->toPlainText(), QStringLiteral("Firma de Ana\nSaludos"));
        delete owner;
        QVERIFY(composer.isNull());
    }

    void toOfOneBlankIsEmptiedOnShow_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one blank") << QStringLiteral(" ") << QString();
        QTest::newRow("two blanks") << QStringLiteral("  ") << QStringLiteral("  ");
        QTest::newRow("address") << QStringLiteral(" ana@example.com") << QStringLiteral(" ana@example.com");
    }

    void toOfOneBlankIsEmptiedOnShow()
    {
        QFETCH(QString, to);
        QFETCH(QString, shown);
        TFormHTML *composer = open(to, QStringLiteral("Asunto"), QStringLiteral("Hola"));
        QVERIFY(composer);
        QCOMPARE(composer->EditPara->text(), shown);
    }

    // A composer started from a window of the main window (the report viewer) belongs to the main
    // window, so closing the viewer leaves the unsent mail open.
    void composerOutlivesTheWindowItWasStartedFrom()
    {
        QWidget mainWindow;
        auto *viewer = new QWidget(&mainWindow, Qt::Window);
        MailComposerFill fill;
        fill.sPara = QStringLiteral("ana@example.com");
        fill.sEmail = QStringLiteral("<p>Informe</p>");
        m_shell.openMailComposer(viewer, fill);
        QPointer<TFormHTML> composer = FormHTML.data();
        QVERIFY(composer);
        QVERIFY(composer->isWindow());
        QCOMPARE(composer->parentWidget(), &mainWindow);
        delete viewer;
        QVERIFY(composer);
        QCOMPARE(composer->EditPara->text(), QStringLiteral("ana@example.com"));
    }

    // The attachment opens with the desktop on a double click; nothing opens without a selection.
    void attachmentOpensWithTheDesktop()
    {
        OpenedUrls opened;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        const QString attachment = fileWith(QStringLiteral("abrir.txt"), "abrir");
        TFormHTML *composer = open(QStringLiteral("ana@example.com"), QStringLiteral("Adjunto"), QStringLiteral("Hola"),
                                   attachment);
        QVERIFY(composer);
        composer->EditAdjunto->setCurrentItem(nullptr);
        composer->EditAdjunto->clearSelection();
        composer->EditAdjuntoDblClick();
        QVERIFY(opened.urls.isEmpty());

        QListWidget *list = composer->EditAdjunto;
        const QPoint at = list->visualItemRect(list->item(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(attachment)});
    }

    // The memo's open and save tools read and write text files, in plain-text mode only.
    void plainTextFileTools()
    {
        ScopedFakeDialogs fake;
        TFormHTML *html = open(QStringLiteral("a@example.com"), QStringLiteral("A"), QStringLiteral("<p>x</p>"));
        QVERIFY(html);
        part<SpeedButton>(html, "SpeedButtonGuardarTexto")->click();
        part<SpeedButton>(html, "SpeedButtonAbrirTexto")->click();
        QVERIFY(fake->shown().isEmpty());

        TFormHTML *plain = open(QStringLiteral("a@example.com"), QStringLiteral("A"), QStringLiteral("Línea uno\nLínea dos"));
        QVERIFY(plain);
        const QString target = m_folder.filePath(QStringLiteral("nota"));
        fake->answerFile(target);
        part<SpeedButton>(plain, "SpeedButtonGuardarTexto")->click();
        QFile saved(target + QStringLiteral(".txt"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), QStringLiteral("Línea uno\nLínea dos"));

        part<SpeedButton>(plain, "SpeedButtonNuevoTexto")->click();
        QVERIFY(plain->MemoHTML->toPlainText().isEmpty());
        fake->answerFile(saved.fileName());
        part<SpeedButton>(plain, "SpeedButtonAbrirTexto")->click();
        QCOMPARE(plain->MemoHTML->toPlainText(), QStringLiteral("Línea uno\nLínea dos"));
        QCOMPARE(fake->shown().size(), 2);
        QCOMPARE(fake->shown().at(0).title, QStringLiteral("Guardar"));
        QCOMPARE(fake->shown().at(1).title, QStringLiteral("Abrir"));
    }

    // Ctrl+K asks for an address and links it, although the text editor claims the key itself.
    void linkShortcutWinsOverTheEditor()
    {
        ScopedFakeDialogs fake;
        TFormHTML *composer = open(QStringLiteral("a@example.com"), QStringLiteral("A"), QStringLiteral("<p>Web</p>"));
        QVERIFY(composer);
        QApplication::setActiveWindow(composer);
        composer->HtmlEditor->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(composer));
        fake->answerInput(QStringLiteral("https://example.com/a?b=1&c=\"2\""));
        QTest::keyClick(composer->HtmlEditor, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(fake->shown().size(), 1);
        QCOMPARE(fake->shown().first().title, QStringLiteral("Insertar enlace"));
        const QString html = composer->GetHTML();
        QVERIFY2(html.contains(QStringLiteral("href=\"https://example.com/a?b=1&amp;c=&quot;2&quot;\"")),
                 qPrintable(html));
    }

    // "Insertar imagen" opens the image dialog on the caret's elements; its OK puts the image at
    // the caret, and the local file travels inline when the mail is sent.
    void insertedImageIsSentInline()
    {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString file = m_folder.filePath(QStringLiteral("punto.png"));
        QVERIFY(picture.save(file));
        const QString subject = unique(QStringLiteral("Imagen"));
        TFormHTML *composer = open(QStringLiteral("ana@example.com"), subject, QStringLiteral("<p>Mire:</p>"));
        QVERIFY(composer);
        QTextCursor cursor = composer->HtmlEditor->textCursor();
        cursor.movePosition(QTextCursor::End);
        composer->HtmlEditor->setTextCursor(cursor);
        composer->ActionImagen->trigger();
        auto *dialog = tarvelo::component::findComponent<TFormInsertImage>(composer, u"FormInsertImage");
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Insertar imagen"));
        QCOMPARE(dialog->ComboElement->currentText(), QStringLiteral("p"));
        QCOMPARE(dialog->ComboElement->count(), 2);
        dialog->EditFile->setText(file);
        dialog->SpinWidth->setValue(40);
        QTest::mouseClick(dialog->ButtonOK, Qt::LeftButton);
        QVERIFY2(composer->GetHTML().contains(QStringLiteral("<img src=\"%1\"").arg(file)), qPrintable(composer->GetHTML()));

        QVERIFY(sendAndClose(composer));
        const QJsonObject message = deliveredOne(subject);
        QVERIFY(!message.isEmpty());
        QVERIFY(message.value(QStringLiteral("structure")).toString().contains(QStringLiteral("image/png")));
        QVERIFY(textsOf(message, QStringLiteral("text/html")).value(0).contains(QStringLiteral("src=\"cid:")));
    }

    // On a scaled screen the buttons take the larger twin of their image list.
    void scaledScreenTakesLargerImages_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("large");
        QTest::addColumn<QString>("small");
        QTest::newRow("unscaled") << 1.0 << QStringLiteral("ImageListLarge32x32") << QStringLiteral("ImageListSmall16x16");
        QTest::newRow("scaled") << 2.0 << QStringLiteral("ImageListLarge64x64") << QStringLiteral("ImageListSmall32x32");
    }

    void scaledScreenTakesLargerImages()
    {
        QFETCH(double, scale);
        QFETCH(QString, large);
        QFETCH(QString, small);
        tarvelo::ui::Platform::setScreenScaleOverride(scale);
        TFormHTML composer;
        tarvelo::ui::Platform::setScreenScaleOverride(std::nullopt);
        QCOMPARE(part<SpeedButton>(&composer, "SpeedButtonImagen")->images()->objectName(), large);
        QCOMPARE(part<SpeedButton>(&composer, "SpeedButtonNegrita")->images()->objectName(), small);
        QVERIFY(!part<SpeedButton>(&composer, "SpeedButtonNegrita")->icon().isNull());
    }
};

QTEST_MAIN(TestMailComposer)
#include "tst_mailcomposer.moc"
