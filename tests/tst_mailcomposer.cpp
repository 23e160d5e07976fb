// The mail composer as the shell opens it through the data module's SendEmail: real widgets, the
// guest account's SMTP settings and the local SMTP server that receives what "Enviar" sends.

#include "support/AccountFixture.h"
#include "support/DesktopOpener.h"
#include "support/FakeDialogs.h"
#include "support/FaultProxy.h"
#include "support/MailFixtures.h"
#include "support/TopLevelWindows.h"
#include "support/WaitWatch.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Ownership.h"
#include "platform/dataset/Database.h"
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
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSpinBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QUuid>

using namespace tarvelo::test;
using tarvelo::widgets::SpeedButton;

namespace {

// Appends the first 12 hex digits of a fresh UUID, in brackets, to the stem. Each test's subject
// or marker is then distinct, so deliveredOne and deliveredMessages find only the mail this run
// sent, even when the mail folder holds messages from earlier tests or runs.
QString unique(const QString &stem)
{
    return QStringLiteral("%1 [%2]").arg(stem, QUuid::createUuid().toString(QUuid::Id128).left(12));
}

// Walks the parsed message tree depth first and keeps only leaves, in document order. A node whose
// "parts" array is missing or empty is a leaf and is appended. A node with parts is never appended
// itself; only its descendants are.
void collectLeaves(const QJsonObject &node, QList<QJsonObject> &leaves)
{
    // A node without a "parts" key yields an undefined value, and toArray() turns that into an
    // empty array, so such a node counts as a leaf in the same way as one with "parts": [].
    const QJsonArray parts = node.value(QStringLiteral("parts")).toArray();
    if (parts.isEmpty())
        leaves.append(node);
    for (const QJsonValue &part : parts)
        collectLeaves(part.toObject(), leaves);
}

// The text of the message's leaves of that type.
QStringList textsOf(const QJsonObject &message, const QString &type)
{
    // Flattens the tree under "tree" and keeps the "text" of each leaf whose type matches exactly.
    // A multipart/alternative body therefore gives one text/plain entry and one text/html entry. A
    // message with no matching leaf gives an empty list, which is why callers use value(0),
    // yielding an empty string, instead of first().
    QList<QJsonObject> leaves;
    collectLeaves(message.value(QStringLiteral("tree")).toObject(), leaves);
    QStringList texts;
    for (const QJsonObject &leaf : leaves)
        if (leaf.value(QStringLiteral("type")).toString() == type)
            texts << leaf.value(QStringLiteral("text")).toString();
    return texts;
}

// The bytes of the message's images, in order.
QList<QByteArray> imageBytesOf(const QJsonObject &message)
{
    // Every leaf whose type starts with "image/" counts, inline or not. Its base64 text is decoded
    // in tree order. A leaf without a "base64" key still adds an entry, an empty array, instead of
    // being skipped.
    QList<QJsonObject> leaves;
    collectLeaves(message.value(QStringLiteral("tree")).toObject(), leaves);
    QList<QByteArray> images;
    for (const QJsonObject &leaf : leaves)
        if (leaf.value(QStringLiteral("type")).toString().startsWith(QStringLiteral("image/")))
            images << QByteArray::fromBase64(leaf.value(QStringLiteral("base64")).toString().toLatin1());
    return images;
}

// Checks the visibility of the tab that holds the page, not of the page widget. A page can be
// hidden simply because another tab is current. The mail-merge tests need to know which tabs the
// ribbon offers at all.
bool tabShown(TFormHTML *composer, QWidget *tab)
{
    return composer->TabControlRibbon->isTabVisible(composer->TabControlRibbon->indexOf(tab));
}

QStringList attachedNames(const QJsonObject &message)
{
    // Only leaves whose disposition is exactly "attachment" are named. Inline image parts and the
    // body texts are therefore left out, and a mail with only its body gives an empty list.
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
    // Opening the edit here and cancelling it in the destructor is what makes the changed values
    // visible only while the object lives. open() must therefore run inside its lifetime.
    // opensFilledInTheModeOfItsBody closes the scope right after open() and then checks the window
    // still holds the values, which shows the window copies them when it opens.
    explicit SettingsEdit(TDataModuleMain &dm) : m_table(dm.Configuracion) { m_table->Edit(); }
    // Cancel throws away every value changed through set(), so the next test reads the settings
    // row as it is stored, whatever this test put there.
    ~SettingsEdit() { m_table->Cancel(); }
    SettingsEdit &set(const char *field, const QVariant &value)
    {
        // Returns *this so several fields can be set in one chained statement. The value goes
        // through the field as given, with no conversion here.
        m_table->FieldByName(QString::fromLatin1(field))->setValue(value);
        return *this;
    }

private:
    // Borrowed from the module's Configuracion table, not owned. The module must outlive the edit,
    // which holds for every test because m_dm lives until cleanupTestCase.
    tarvelo::dataset::TableObject *m_table;
};

// Answers the next real message box with `key`, as the user does, once it shows, for as long
// as it lives; text() is the box's text, null while none showed.
class MessageAnswer {
public:
    // The timer runs only while the event loop spins: inside a message box's own modal loop, or
    // during QTest waits. A box opened by a click is therefore answered from within that box's
    // loop. Each object answers at most one box, because the poll stops at the first one it sees.
    explicit MessageAnswer(Qt::Key key)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, key] {
            // Any other modal widget, such as a file or input dialog, gives a null cast. Polling
            // then simply continues until a real QMessageBox becomes the active modal widget.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Stops before sending the key, because the key can close the box and return control
            // to the code that opened it. Stopping first guarantees a single answer even if
            // another box follows at once.
            m_poll.stop();
            m_text = box->text();
            // With a QMessageBox, Escape activates its escape button and Return its default
            // button. The tests use these two keys to go back or to accept the default answer.
            QTest::keyClick(box, key);
        });
        // Every 10 ms. The timer is a member, so it stops polling when the object goes out of
        // scope, even if no box ever showed.
        m_poll.start(10);
    }
    // Null until a box has been answered. A box whose text is empty would give an empty string,
    // not a null one, so isNull() tells "no box" apart from "box with no text".
    QString text() const { return m_text; }

private:
    QTimer m_poll;
    QString m_text;
};

// Puts the caret at the end of the editor, as a click there does, and gives it the focus.
void caretAtEnd(TFormHTML *composer)
{
    // Activating the window first is needed for the focus and the following Ctrl+V to reach the
    // editor. Without it the key event can go to another window. Setting the cursor to the
    // document's end puts pasted content after the existing text.
    QApplication::setActiveWindow(composer);
    composer->HtmlEditor->setFocus();
    QTextCursor cursor = composer->HtmlEditor->textCursor();
    cursor.movePosition(QTextCursor::End);
    composer->HtmlEditor->setTextCursor(cursor);
}

// Looks the widget up by object name among all descendants, for tools that the composer does not
// expose as public members. A missing name ends the whole run through qFatal, so callers
// dereference the result without checking it.
template <typename T>
T *part(TFormHTML *composer, const char *name)
{
    T *found = composer->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("the composer has no %s", name);
    return found;
}

} // namespace

// Runs against one module, one temporary folder and one shell for the whole run. open() goes
// through SendEmail and reads the window back from the global FormHTML. cleanup deletes every
// composer after each test or data row. initTestCase must run first so that DataModuleMain and the
// shell hooks are set before any composer opens. Mail sent with "Enviar" is read back from
// m_services.mailDir as parsed JSON trees.
class TestMailComposer : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    // Created over m_folder's path in initTestCase and reset in cleanupTestCase. It is declared
    // after m_folder, so if it still exists at destruction it is destroyed before the folder that
    // holds its files is removed.
    DataModulePtr m_dm;
    // Filled by TARVELO_REQUIRE_MAIL. Its mailDir is where deliveredOne and deliveredMessages read
    // what the local SMTP server received.
    MailServices m_services;
    // Handed to the module through setShellHooks. cleanupTestCase detaches it before the test
    // object, and with it this member, is destroyed.
    ShellServices m_shell;

    // Clears FormHTML first, so that if SendEmail opens nothing the result is null, not a window
    // left over from an earlier call. FormHTML holds only the latest window, so a second open()
    // makes it point at the new one while the first stays open.
    TFormHTML *open(const QString &to, const QString &subject, const QString &body,
                    const QString &attachment = QString())
    {
        FormHTML = nullptr;
        m_dm->SendEmail(to, subject, body, attachment);
        return FormHTML.data();
    }

    // WriteOnly truncates, so a name reused by a later test gets the new content. A failed open or
    // a short write ends the run with qFatal, because every caller needs the file to exist with
    // exactly these bytes.
    QString fileWith(const QString &name, const QByteArray &content)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Returns an empty object unless exactly one delivered message carries the marker. No delivery
    // and a duplicate delivery both fail the caller's isEmpty() check. A read error is only
    // logged, so it also shows up as an empty result.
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
        // The QPointer becomes null when the window is deleted, which is how the wait loop sees it
        // free itself after a successful send.
        QPointer<TFormHTML> window(composer);
        QTest::mouseClick(composer->ButtonEnviar, Qt::LeftButton);
        // Waits at most 100 × 10 ms, about one second, counted from when the click returns. A
        // window still alive after that gives false, which failedSendKeepsTheWindow expects when
        // the send is refused.
        for (int i = 0; i < 100 && window; ++i)
            QTest::qWait(10);
        return window.isNull();
    }

    // Three contacts to merge: one whose name needs escaping in HTML and one without an address.
    static const char *mergeQuery()
    {
        // Returns the three contacts with RowKey "merge-…", sorted by ID_CONTACTOS. The order
        // fixes which row the preview shows at each position. The three selected columns, in this
        // order, are the field names insertFieldGoesWhereTheCaretIs expects in the "Insertar
        // campo" menu.
        return "SELECT ID_CONTACTOS, Nombre, Email FROM CONTACTOS WHERE RowKey LIKE 'merge-%' ORDER BY ID_CONTACTOS";
    }

    void addMergeContacts()
    {
        // Deletes any earlier merge rows first, so several tests can call this without duplicating
        // contacts. The third row's Email is NULL; that row is the one whose preview recipient is
        // empty. The IDs share the prefix 90000, which the preview check matches for every row.
        m_dm->FDConnectionLocal->exec(QStringLiteral(
            "DELETE FROM CONTACTOS WHERE RowKey LIKE 'merge-%';"
            "INSERT INTO CONTACTOS(PartitionKey, RowKey, ID_CONTACTOS, Nombre, Email) VALUES "
            "('vask', 'merge-1', '900001', 'Ana López', 'ana@example.com'), "
            "('vask', 'merge-2', '900002', 'Luis <Tom> & Cía', 'luis@example.com'), "
            "('vask', 'merge-3', '900003', 'Zoe', NULL);"));
    }

    // The dialog opened on the caret's elements, filled as the user fills it, then "OK".
    TFormInsertImage *imageDialog(TFormHTML *composer, int caret)
    {
        // The caret is placed before the action fires, so the dialog sees the elements at that
        // position. The dialog is found by its component name under the composer; if the action
        // opened none, null comes back. The exposure wait's result is ignored, so a dialog that
        // never exposes is still returned.
        QTextCursor cursor = composer->HtmlEditor->textCursor();
        cursor.setPosition(caret);
        composer->HtmlEditor->setTextCursor(cursor);
        composer->ActionImagen->trigger();
        auto *dialog = tarvelo::component::findComponent<TFormInsertImage>(composer, u"FormInsertImage");
        if (dialog)
            (void)QTest::qWaitForWindowExposed(dialog);
        return dialog;
    }

    QString redPicture()
    {
        // The picture is created once per run, a 4 × 4 red image, and reused by later tests. The
        // warnings about images that will not travel name it as "fondo.png", which is what their
        // checks look for.
        const QString file = m_folder.filePath(QStringLiteral("fondo.png"));
        if (!QFile::exists(file)) {
            QImage picture(4, 4, QImage::Format_RGB32);
            picture.fill(Qt::red);
            picture.save(file);
        }
        return file;
    }

private slots:
    void initTestCase()
    {
        // Everything after this needs the mail services that TARVELO_REQUIRE_MAIL fills.
        TARVELO_REQUIRE_MAIL(m_services);
        // The module is logged in and synchronised before it becomes the global DataModuleMain and
        // gets the shell hooks. Composers opened later read their settings and contacts from this
        // state.
        m_dm = createDataModule(m_folder.path());
        QVERIFY(m_dm->Login(QStringLiteral("vask"), QStringLiteral("vask"), QString()));
        QVERIFY(waitForSync(*m_dm));
        DataModuleMain = m_dm.get();
        m_dm->setShellHooks(&m_shell);
    }

    // Runs after every test function and every data row. A window left open by a failing check
    // therefore cannot leak into the next row, where open() and FormHTML would otherwise see it.
    void cleanup()
    {
        // A composer takes its own windows (menus, dialogs) with it.
        deleteWindowsOf<TFormHTML>();
    }

    void cleanupTestCase()
    {
        // Detaches the hooks and clears the global before resetting the module, so nothing reached
        // through DataModuleMain can point at a destroyed module.
        if (m_dm)
            m_dm->setShellHooks(nullptr);
        DataModuleMain = nullptr;
        m_dm.reset();
    }

    // SendEmail opens a window filled from the caller and the settings row; the body decides the
    // mode: HTML with both tabs, or plain text with one tab "Inicio" holding the memo's tools.
    void opensFilledInTheModeOfItsBody_data()
    {
        // "flags" sets both the priority setting and the receipt setting, so one row checks that
        // both buttons carry the stored values. The third row shows that a body whose only markup
        // is "</" still opens in HTML mode.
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
        // The file name has a space and a non-ASCII letter. The list shows only the bare name,
        // while attachmentValues() keeps the full path that was passed in.
        const QString attachment = fileWith(QStringLiteral("informe ñ.pdf"), "%PDF-1.4");
        TFormHTML *composer = nullptr;
        {
            // The edit ends at the closing brace, before any check. The checks on EditCC and
            // EditBCC therefore prove the values were copied into the window at open time.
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
        // In HTML mode both the editor tab and the source tab are offered. In plain mode only the
        // second tab remains, and the memo replaces the editor. The preview tab is never offered
        // outside mail-merge mode.
        QCOMPARE(composer->bPlainText, !html);
        QCOMPARE(tabs->isTabVisible(tabs->indexOf(composer->dxRibbonEditor)), html);
        QVERIFY(tabs->isTabVisible(tabs->indexOf(composer->dxRibbon1TabHTML)));
        QVERIFY(!tabs->isTabVisible(tabs->indexOf(composer->TabItemPreview)));
        QCOMPARE(composer->HtmlEditor->isVisible(), html);
        QCOMPARE(composer->MemoHTML->isVisible(), !html);
        // The same tab carries two labels: "Sólo texto" when it is the source view of an HTML
        // mail, "Inicio" when it holds the memo's tools for a plain mail. It is current only in
        // plain mode.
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
        // QAction::isVisible, so the attach action is also gone from any menu or toolbar that
        // shows it, not just from the buttons checked next.
        QVERIFY(!composer->ActionAdjunto->isVisible());
        QVERIFY(composer->SpeedButtonAdjuntar->isHidden());
        QVERIFY(part<SpeedButton>(composer, "SpeedButtonAdjuntarTexto")->isHidden());
    }

    // What reaches the server is what the window holds: its addresses, its body in its mode and
    // its attachment; the hidden priority and receipt buttons change nothing.
    void sendsWhatTheWindowHolds_data()
    {
        // The structure strings are compared after every space is removed at the check. An HTML
        // body is expected to travel with a plain alternative, while a plain body is a single text
        // part.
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
        // Three raw bytes with a .bin name. The expected structure shows that such a file travels
        // as application/octet-stream.
        const QString attachment = fileWith(QStringLiteral("datos.bin"), QByteArray("\x01\x02\x03", 3));
        // The edit lives until the function returns, so the send also happens with these values.
        // CC is set and BCC is emptied, so the check expects exactly one Cc header value and says
        // nothing about Bcc.
        SettingsEdit settings(*m_dm);
        settings.set("SMTPEmailCC", QStringLiteral("copia@example.com"))
            .set("SMTPEmailBCC", QString())
            .set("SMTPPrioridadAlta", false)
            .set("SMTPConfirmacion", false);
        TFormHTML *composer = open(QStringLiteral("ana@example.com"), subject, body, attachment);
        QVERIFY(composer);
        // The hidden buttons are checked after opening, as a user cannot do. The header loop below
        // then shows that neither the priority headers nor the receipt headers come out.
        composer->dxBarButtonImportanciaAlta->setChecked(true);
        composer->dxBarButtonConfirmar->setChecked(true);
        QVERIFY(sendAndClose(composer));

        const QJsonObject message = deliveredOne(subject);
        QVERIFY(!message.isEmpty());
        // The replace works on a temporary copy returned by toString(), so the stored message is
        // untouched.
        QCOMPARE(message.value(QStringLiteral("structure")).toString().replace(QLatin1String(" "), QString()),
                 structure);
        QCOMPARE(headerValue(message, QStringLiteral("To")), QStringLiteral("ana@example.com"));
        QCOMPARE(headerValue(message, QStringLiteral("Cc")), QStringLiteral("copia@example.com"));
        QCOMPARE(attachedNames(message), QStringList{QStringLiteral("datos.bin")});
        const QStringList plain = textsOf(message, QStringLiteral("text/plain"));
        QCOMPARE(plain.size(), 1);
        QVERIFY2(plain.first().contains(QStringLiteral("adjunto el informe")), qPrintable(plain.first()));
        // Each of these headers must appear zero times, whichever way priority or a receipt could
        // be requested.
        for (const char *header : {"X-Priority", "Priority", "Importance", "Disposition-Notification-To",
                                   "Return-Receipt-To"})
            QCOMPARE(headerCount(message, QLatin1String(header)), 0);
    }

    // Each window sends its own body and its own attachment, whichever is sent first.
    void twoWindowsSendTheirOwnMail()
    {
        // Both subjects are unique, so deliveredOne can find each window's mail on its own,
        // whatever the order in which the server stores them.
        const QString first = unique(QStringLiteral("Primero"));
        const QString second = unique(QStringLiteral("Segundo"));
        const QString fileA = fileWith(QStringLiteral("a.txt"), "A");
        const QString fileB = fileWith(QStringLiteral("b.txt"), "B");
        QPointer<TFormHTML> one = open(QStringLiteral("uno@example.com"), first, QStringLiteral("<p>Cuerpo uno</p>"), fileA);
        QPointer<TFormHTML> two = open(QStringLiteral("dos@example.com"), second, QStringLiteral("Cuerpo dos"), fileB);
        QVERIFY(one && two && one != two);
        // FormHTML tracks only the latest window. Sending that one first shows that the earlier
        // window kept its own body and attachment after the second open().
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
        // The second window has a plain body, so its mail carries no HTML part at all, only the
        // plain text checked next.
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
        // Switching to the source tab fills the memo with exactly what GetHTML() returns. This
        // equality is what lets the plain-text replace below edit the real HTML.
        tabs->setCurrentWidget(composer->dxRibbon1TabHTML);
        QCOMPARE(composer->MemoHTML->toPlainText(), composer->GetHTML());
        QVERIFY(composer->MemoHTML->isVisible());
        QVERIFY(!composer->HtmlEditor->isVisible());
        // Edited directly in the memo. Nothing reaches the editor until the tab changes, which is
        // what the next switch tests.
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

    // A refused send shows its message, and the window stays open with everything in it. A server
    // that takes the connection and never answers ends the send at the time limit, while the
    // window keeps painting under a window that names the step.
    void failedSendKeepsTheWindow_data()
    {
        QTest::addColumn<bool>("hangs");
        QTest::addColumn<QString>("reason");
        QTest::newRow("nothing listening") << false << QStringLiteral("no se pudo conectar con el servidor de correo");
        QTest::newRow("server hangs") << true << QStringLiteral("el servidor de correo «127.0.0.1» no respondió a tiempo");
    }

    void failedSendKeepsTheWindow()
    {
        QFETCH(bool, hangs);
        QFETCH(QString, reason);
        // Limits the network waits for the length of this test, so the hanging row ends well
        // inside the ten-second bound checked below.
        const ScopedNetworkLimits limits(2);
        // The error message goes through the fake dialogs, not a real QMessageBox. The fake
        // answers it with Ok and records its kind and text for the checks.
        ScopedFakeDialogs fake;
        fake->answer(tarvelo::ui::ModalResult::Ok);
        // The proxy accepts connections and never replies. It is created in both rows but only
        // used by the hanging one, through its endpoint's port.
        FaultProxy hung;
        hung.hangConnections();
        SettingsEdit settings(*m_dm);
        settings.set("SMTPServidor", QStringLiteral("127.0.0.1"));
        // The hanging row points at the proxy. The other row points at a loopback port with
        // nothing listening, so the connection is refused at once.
        settings.set("SMTPPuerto", hangs ? QUrl(hung.endpoint()).port() : unusedLoopbackPort());
        const QString attachment = fileWith(QStringLiteral("c.txt"), "C");
        QPointer<TFormHTML> composer =
            open(QStringLiteral("ana@example.com"), QStringLiteral("No llega"), QStringLiteral("<p>Texto</p>"), attachment);
        QVERIFY(composer);
        // Counts paints of the window and records the step texts shown while the send waits. These
        // show the event loop kept running during the hang.
        WaitWatch watch(composer);
        QElapsedTimer clock;
        clock.start();
        // Expects false: after the refused send the window must still exist once the one-second
        // wait of sendAndClose is over.
        QVERIFY(!sendAndClose(composer));
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed()))); // the program's own: 30 s
        QVERIFY(composer && composer->isVisible());
        QCOMPARE(fake->shown().size(), 1);
        QCOMPARE(fake->shown().first().what, QStringLiteral("message:error"));
        QVERIFY2(fake->shown().first().text.contains(reason), qPrintable(fake->shown().first().text));
        QCOMPARE(composer->EditPara->text(), QStringLiteral("ana@example.com"));
        QCOMPARE(composer->attachmentValues(), QStringList{attachment});
        QVERIFY(composer->GetHTML().contains(QStringLiteral("Texto")));
        // After a failed send, the label still shows the attachment's full path, not just its
        // name.
        QCOMPARE(composer->LabelAdjuntos->text(), attachment);
        if (hangs) {
            // At least three paints during the wait. A send that blocked the event loop would give
            // none.
            QVERIFY2(watch.paintsWhileWaiting() >= 3, qPrintable(QString::number(watch.paintsWhileWaiting())));
            QCOMPARE(watch.stepsShown(), QStringList{QStringLiteral("Enviando el correo…")});
        }
    }

    // The size combo follows the caret in points (pixels × 72 / 96, a half to the even side),
    // adding a size it lacks at the end; following the caret changes nothing in the text.
    void sizeComboFollowsTheCaret_data()
    {
        // Worked values for pixels × 72 / 96 with a half rounded to the even neighbour: 13 gives
        // 9.75, so 10; 14 gives 10.5, so 10; 18 gives 13.5, so 14; 28 gives exactly 21, which the
        // combo lacks, so it is appended.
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
        // Built directly on the stack, without SendEmail, so the combos can be checked on their
        // own. The window is never shown and is destroyed at the end of the test.
        TFormHTML composer;
        const int sizes = composer.FontSizeCombo->count();
        composer.SetHTML(QStringLiteral("<p>llano <span style=\"font-size:%1px\">grande</span></p>").arg(pixels));
        QTextCursor cursor = composer.HtmlEditor->textCursor();
        // "llano " is six characters, so position 9 falls inside the sized word. The cursor takes
        // the format of the character before it, here a character of the span.
        cursor.setPosition(9);
        composer.HtmlEditor->setTextCursor(cursor);
        QCOMPARE(composer.FontSizeCombo->currentText(), points);
        // The combo grows by one only in the appended row. There the new entry is at the old
        // count, that is, at the end of the list.
        QCOMPARE(composer.FontSizeCombo->count(), sizes + (appended ? 1 : 0));
        if (appended)
            QCOMPARE(composer.FontSizeCombo->currentIndex(), sizes);
        // Reading the size for the caret must not rewrite the span, so the pixel value is still in
        // the HTML.
        QVERIFY(composer.GetHTML().contains(QStringLiteral("font-size:%1px").arg(pixels)));
    }

    // Choosing a size in points sets it in pixels; colours and fonts come back when the caret
    // returns to them.
    void formattingToolsSetTheTextStyle()
    {
        // 11 points × 96 / 72 is about 14.67 pixels, which rounds to 15, the size the HTML must
        // carry after choosing 11.
        QCOMPARE(TFormHTML::pointsToPixels(11), 15);
        TFormHTML composer;
        composer.SetHTML(QStringLiteral("<p>uno dos</p>"));
        QTextCursor cursor = composer.HtmlEditor->textCursor();
        // Selects the first word, positions 0 to 3, so size, colour and family apply to it alone.
        cursor.setPosition(0);
        cursor.setPosition(3, QTextCursor::KeepAnchor);
        composer.HtmlEditor->setTextCursor(cursor);
        composer.FontSizeCombo->setCurrentIndex(composer.FontSizeCombo->findText(QStringLiteral("11")));
        const int red = composer.ColorCombo->findText(QStringLiteral("Rojo"));
        // The colour must be found at an index greater than 0. Index 0 is what the combo shows for
        // text without a colour, as the check with the caret in the second word confirms.
        QVERIFY(red > 0);
        composer.ColorCombo->setCurrentIndex(red);
        QVERIFY(!composer.FontNames.isEmpty());
        const QString family = composer.FontNames.last();
        // FontNames and the combo's entries share their indices, so the last index picks the
        // family saved just before.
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
        // Moving the caret and letting the combos follow it leaves the HTML exactly as it was.
        QCOMPARE(composer.GetHTML(), html);
    }

    // The HTML handed out is taken back unchanged, as the settings dialog's embedded editor
    // relies on; the window goes with the owner that embeds it.
    void embeddedEditorKeepsItsHtml()
    {
        // The composer is created with a plain QObject as its owner. Deleting the owner must
        // delete the composer, which the QPointer shows by becoming null.
        auto *owner = new QObject;
        QPointer<TFormHTML> composer = new TFormHTML(owner);
        // An empty return means SetHTML took the fragment without complaint.
        QCOMPARE(composer->SetHTML(QStringLiteral("<p>Firma de <b>Ana</b></p><p>Saludos</p>")), QString());
        const QString html = composer->GetHTML();
        // The handed-out fragment has no <html> wrapper but keeps closing tags. Taken back, it
        // therefore still reads as HTML, as the "</" row of opensFilledInTheModeOfItsBody shows
        // for bodies.
        QVERIFY(html.contains(QStringLiteral("</")));
        QVERIFY(!html.contains(QStringLiteral("<html"), Qt::CaseInsensitive));
        composer->SetHTML(html);
        QCOMPARE(composer->GetHTML(), html);
        m_dm->SetMainConfig(composer); // as the settings dialog dresses it
        QCOMPARE(composer->GetHTML(), html);
        // Two paragraphs become two text blocks, which toPlainText joins with a newline. The bold
        // tag leaves no trace in the plain text.
        QCOMPARE(composer->HtmlEditor->document()->toPlainText(), QStringLiteral("Firma de Ana\nSaludos"));
        delete owner;
        QVERIFY(composer.isNull());
    }

    void toOfOneBlankIsEmptiedOnShow_data()
    {
        // Only a "Para" of exactly one blank is emptied. Two blanks, or a blank before an address,
        // are shown exactly as given.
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
        // The main window lives on the stack. When the test returns it deletes the composer, its
        // child, with it.
        QWidget mainWindow;
        auto *viewer = new QWidget(&mainWindow, Qt::Window);
        MailComposerFill fill;
        fill.sPara = QStringLiteral("ana@example.com");
        fill.sEmail = QStringLiteral("<p>Informe</p>");
        // The composer is opened from the viewer, a top-level window whose parent is the main
        // window. The checks show the composer is parented to the viewer's parent, not to the
        // viewer.
        m_shell.openMailComposer(viewer, fill);
        QPointer<TFormHTML> composer = FormHTML.data();
        QVERIFY(composer);
        QVERIFY(composer->isWindow());
        QCOMPARE(composer->parentWidget(), &mainWindow);
        // Deleting the viewer must leave the composer alive with its recipient, since it does not
        // belong to the viewer.
        delete viewer;
        QVERIFY(composer);
        QCOMPARE(composer->EditPara->text(), QStringLiteral("ana@example.com"));
    }

    // The attachment opens with the desktop on a double click; nothing opens without a selection.
    void attachmentOpensWithTheDesktop()
    {
        // Records the paths the module would hand to the desktop instead of opening them, for as
        // long as the object lives.
        ScopedDesktopOpener desktop(m_dm.get());
        const QString attachment = fileWith(QStringLiteral("abrir.txt"), "abrir");
        TFormHTML *composer = open(QStringLiteral("ana@example.com"), QStringLiteral("Adjunto"), QStringLiteral("Hola"),
                                   attachment);
        QVERIFY(composer);
        // With no current item and no selection, calling the double-click handler directly must
        // open nothing.
        composer->EditAdjunto->setCurrentItem(nullptr);
        composer->EditAdjunto->clearSelection();
        composer->EditAdjuntoDblClick();
        QVERIFY(desktop.opened().isEmpty());

        QListWidget *list = composer->EditAdjunto;
        // The click first selects the item, then the double click at the same point opens it.
        // waitForOpeners waits for the opening, which may not happen within the click itself.
        const QPoint at = list->visualItemRect(list->item(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(desktop.waitForOpeners());
        QCOMPARE(desktop.opened(), QStringList{attachment});
    }

    // The memo's open and save tools read and write text files, in plain-text mode only.
    void plainTextFileTools()
    {
        // Records the file dialogs instead of showing them. The two clicks in HTML mode must show
        // none, because the memo's file tools act only in plain mode.
        ScopedFakeDialogs fake;
        TFormHTML *html = open(QStringLiteral("a@example.com"), QStringLiteral("A"), QStringLiteral("<p>x</p>"));
        QVERIFY(html);
        part<SpeedButton>(html, "SpeedButtonGuardarTexto")->click();
        part<SpeedButton>(html, "SpeedButtonAbrirTexto")->click();
        QVERIFY(fake->shown().isEmpty());

        TFormHTML *plain = open(QStringLiteral("a@example.com"), QStringLiteral("A"), QStringLiteral("Línea uno\nLínea dos"));
        QVERIFY(plain);
        const QString target = m_folder.filePath(QStringLiteral("nota"));
        // The answered path has no extension, and the saved file carries ".txt". That is why the
        // check opens target plus ".txt".
        fake->answerFile(target);
        part<SpeedButton>(plain, "SpeedButtonGuardarTexto")->click();
        QFile saved(target + QStringLiteral(".txt"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), QStringLiteral("Línea uno\nLínea dos"));

        // "Nuevo" empties the memo, so the text read back next can only come from the saved file.
        part<SpeedButton>(plain, "SpeedButtonNuevoTexto")->click();
        QVERIFY(plain->MemoHTML->toPlainText().isEmpty());
        fake->answerFile(saved.fileName());
        part<SpeedButton>(plain, "SpeedButtonAbrirTexto")->click();
        QCOMPARE(plain->MemoHTML->toPlainText(), QStringLiteral("Línea uno\nLínea dos"));
        // Only the two dialogs of the plain window were shown; the clicks in the HTML window added
        // none.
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
        // The window must be active and the editor focused for the shortcut to reach the composer
        // through the editor.
        QApplication::setActiveWindow(composer);
        composer->HtmlEditor->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(composer));
        // The answered address holds "&" and double quotes. In the href they must come out as
        // &amp; and &quot;.
        fake->answerInput(QStringLiteral("https://example.com/a?b=1&c=\"2\""));
        QTest::keyClick(composer->HtmlEditor, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(fake->shown().size(), 1);
        QCOMPARE(fake->shown().first().title, QStringLiteral("Insertar enlace"));
        const QString html = composer->GetHTML();
        QVERIFY2(html.contains(QStringLiteral("href=\"https://example.com/a?b=1&amp;c=&quot;2&quot;\"")),
                 qPrintable(html));
    }

    // "Insertar imagen" opens the image dialog on the caret's elements; the file picked with "..."
    // is kept among the images chosen for mails, its OK puts that copy at the caret, and the
    // image travels inline when the mail is sent.
    void insertedImageIsSentInline()
    {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString file = m_folder.filePath(QStringLiteral("punto.png"));
        QVERIFY(picture.save(file));
        // The saved PNG's bytes are read back once. Both the kept copy and the inline part that
        // arrives must equal them byte for byte.
        QFile original(file);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        const QString subject = unique(QStringLiteral("Imagen"));
        TFormHTML *composer = open(QStringLiteral("ana@example.com"), subject, QStringLiteral("<p>Mire:</p>"));
        QVERIFY(composer);
        QTextCursor cursor = composer->HtmlEditor->textCursor();
        // The caret goes to the end of the body, inside its only paragraph. The dialog therefore
        // opens with "p" as the current element among its two entries.
        cursor.movePosition(QTextCursor::End);
        composer->HtmlEditor->setTextCursor(cursor);
        composer->ActionImagen->trigger();
        auto *dialog = tarvelo::component::findComponent<TFormInsertImage>(composer, u"FormInsertImage");
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Insertar imagen"));
        QCOMPARE(dialog->ComboElement->currentText(), QStringLiteral("p"));
        QCOMPARE(dialog->ComboElement->count(), 2);
        {
            // The fake dialogs exist only around the "..." click, so only the file picker is
            // answered. They are gone before OK is clicked.
            ScopedFakeDialogs fake;
            fake->answerFile(file);
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("ButtonFile")), Qt::LeftButton);
        }
        QCOMPARE(dialog->EditFile->text(), file);
        dialog->SpinWidth->setValue(40);
        QTest::mouseClick(dialog->ButtonOK, Qt::LeftButton);
        // The copy sits in the chosen-images folder, with a name of 64 lowercase hex digits
        // followed by ".png". The folder is escaped, so its path is matched literally.
        const QRegularExpression copy(QStringLiteral("<img src=\"(%1/[0-9a-f]{64}\\.png)\"")
                                          .arg(QRegularExpression::escape(m_dm->ChosenMailImages().folder())));
        const QRegularExpressionMatch kept = copy.match(composer->GetHTML());
        QVERIFY2(kept.hasMatch(), qPrintable(composer->GetHTML()));
        QFile copied(kept.captured(1));
        QVERIFY(copied.open(QIODevice::ReadOnly));
        // The copy holds the picked file's bytes unchanged.
        QCOMPARE(copied.readAll(), bytes);

        QVERIFY(sendAndClose(composer));
        const QJsonObject message = deliveredOne(subject);
        QVERIFY(!message.isEmpty());
        QVERIFY(message.value(QStringLiteral("structure")).toString().contains(QStringLiteral("image/png")));
        // The local path is replaced by a content-id reference, and the image's bytes travel in
        // their own part.
        QVERIFY(textsOf(message, QStringLiteral("text/html")).value(0).contains(QStringLiteral("src=\"cid:")));
        QCOMPARE(imageBytesOf(message), QList<QByteArray>{bytes});
    }

    // A picture pasted from another program shows in the editor from a file of this machine, but
    // only pictures inserted with "Insertar imagen" travel: "Enviar" names it first and says how
    // to include it; Escape goes back with nothing sent, and the default answer sends without it.
    void picturesLeftOutAreNamedBeforeSending()
    {
        const QString picture = redPicture();
        const QString subject = unique(QStringLiteral("Pegada"));
        QPointer<TFormHTML> composer = open(QStringLiteral("ana@example.com"), subject, QStringLiteral("<p>Mire:</p>"));
        QVERIFY(composer);
        QVERIFY(QTest::qWaitForWindowExposed(composer));
        // HTML on the clipboard with an image given as a file URL, as another program might copy
        // it. Ctrl+V then pastes it into the editor.
        auto *copied = new QMimeData;
        copied->setHtml(QStringLiteral("<p>Copiado de otro programa: <img src=\"%1\"></p>")
                            .arg(QUrl::fromLocalFile(picture).toString()));
        QApplication::clipboard()->setMimeData(copied);
        caretAtEnd(composer);
        QTest::keyClick(composer->HtmlEditor, Qt::Key_V, Qt::ControlModifier);
        QVERIFY2(composer->GetHTML().contains(QStringLiteral("fondo.png")), qPrintable(composer->GetHTML()));

        {
            // Escape on the warning goes back: the window stays open and nothing is delivered. The
            // scope ends this answer before the next send.
            const MessageAnswer goBack(Qt::Key_Escape);
            QTest::mouseClick(composer->ButtonEnviar, Qt::LeftButton);
            const QString warning = goBack.text();
            QVERIFY2(warning.contains(QStringLiteral("no se enviarán")) && warning.contains(QStringLiteral("\nfondo.png\n"))
                         && warning.contains(QStringLiteral("«Insertar imagen»")),
                     qPrintable(warning));
        }
        QVERIFY(composer && composer->isVisible());
        QVERIFY(deliveredOne(subject).isEmpty());

        // Lives across the whole send. Return accepts the default answer on the warning, and the
        // send proceeds without the pasted picture.
        const MessageAnswer sendAnyway(Qt::Key_Return);
        QVERIFY(sendAndClose(composer));
        // A non-null text proves that the warning really showed again on this second send and was
        // answered.
        QVERIFY(!sendAnyway.text().isNull());
        const QJsonObject message = deliveredOne(subject);
        QVERIFY(!message.isEmpty());
        QVERIFY(imageBytesOf(message).isEmpty());
        const QString html = textsOf(message, QStringLiteral("text/html")).value(0);
        // The pasted text travels, but the picture and its file name are dropped from the HTML
        // that arrives.
        QVERIFY2(html.contains(QStringLiteral("Copiado de otro programa")) && !html.contains(QStringLiteral("fondo.png")),
                 qPrintable(html));
    }

    // Closing the window with a written, unsent mail asks first: Escape keeps it open with the
    // mail, "Sí" closes it. A window as it was opened closes without a question.
    void closingAWrittenMailAsksFirst_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("field"); // where the user types
        // Each row types into one widget, found by its object name. The last row types nothing and
        // expects the window to close with no question.
        QTest::newRow("subject") << QStringLiteral("<p>Hola</p>") << QStringLiteral("EditAsunto");
        QTest::newRow("recipient") << QStringLiteral("<p>Hola</p>") << QStringLiteral("EditPara");
        QTest::newRow("HTML body") << QStringLiteral("<p>Hola</p>") << QStringLiteral("HtmlEditor");
        QTest::newRow("plain body") << QStringLiteral("Hola") << QStringLiteral("MemoHTML");
        QTest::newRow("nothing") << QStringLiteral("<p>Hola</p>") << QString();
    }

    void closingAWrittenMailAsksFirst()
    {
        QFETCH(QString, body);
        QFETCH(QString, field);
        QPointer<TFormHTML> composer = open(QStringLiteral("ana@example.com"), QStringLiteral("Cita"), body);
        QVERIFY(composer);
        QVERIFY(QTest::qWaitForWindowExposed(composer));
        if (!field.isEmpty()) {
            auto *typed = composer->findChild<QWidget *>(field);
            QVERIFY(typed);
            QApplication::setActiveWindow(composer);
            typed->setFocus();
            // Keys go to the focused widget, so the text is added to that field or body and makes
            // the mail differ from how it was opened.
            QTest::keyClicks(typed, QStringLiteral(" hasta luego"));
        }

        {
            const MessageAnswer keep(Qt::Key_Escape);
            composer->close();
            // Processes deferred deletions, so the QPointer shows whether closing really deleted
            // the window.
            flushDeletes();
            // An untouched window closes at once: no box showed, the pointer is null, and the row
            // ends here.
            if (field.isEmpty()) {
                QVERIFY(keep.text().isNull());
                QVERIFY(!composer);
                return;
            }
            QCOMPARE(keep.text(), QStringLiteral("¿Desea descartar el mensaje?"));
        }
        QVERIFY(composer && composer->isVisible());
        const QString kept = composer->EditPara->text() + composer->EditAsunto->text() + composer->GetHTML()
                             + composer->MemoHTML->toPlainText();
        // The typed text survives in whichever field received it; joining all four checks every
        // row with one check.
        QVERIFY2(kept.contains(QStringLiteral("hasta luego")), qPrintable(kept));

        const MessageAnswer discard(Qt::Key_Return);
        composer->close();
        // Return accepts the default answer, "Sí", and the window is deleted on close.
        flushDeletes();
        QVERIFY(!composer);
        QCOMPARE(discard.text(), QStringLiteral("¿Desea descartar el mensaje?"));
    }

    // At the size the window opens with, the address fields end inside it, clear of its edge.
    void addressFieldsFitTheWindow()
    {
        // Opened with an attachment, so the attachment list is among the fields measured.
        TFormHTML *composer = open(QStringLiteral("ana@example.com"), QStringLiteral("Cita"), QStringLiteral("<p>Hola</p>"),
                                   fileWith(QStringLiteral("adjunto.txt"), "A"));
        QVERIFY(composer);
        QVERIFY(QTest::qWaitForWindowExposed(composer));
        // Its tools need no more room than the 850 pixels it is designed with.
        QVERIFY2(composer->width() <= 850, qPrintable(QString::number(composer->width())));
        for (QWidget *field : QList<QWidget *>{composer->EditPara, composer->EditCC, composer->EditBCC, composer->EditAsunto,
                                               composer->EditAdjunto}) {
            const QRect inWindow(field->mapTo(composer, QPoint(0, 0)), field->size());
            // QRect::right() is x + width − 1. Each field must end at least four pixels before the
            // window's right edge.
            QVERIFY2(inWindow.right() < composer->width() - 4,
                     qPrintable(QStringLiteral("%1 ends at %2 of %3").arg(field->objectName()).arg(inWindow.right()).arg(composer->width())));
        }
    }

    // A mail that carries more than a mail may (here the report a viewer attached) is refused with
    // its total when "Enviar" is clicked; the window stays as it was and nothing is sent.
    void tooLargeMailIsRefusedWithItsTotal()
    {
        QFile report(m_folder.filePath(QStringLiteral("informe-enorme.html")));
        // resize() gives the file 40 << 20 = 41,943,040 bytes without writing them. The refusal
        // reports this as "40 MB", over the 25 MB it names as a mail's limit.
        QVERIFY(report.open(QIODevice::WriteOnly) && report.resize(qint64(40) << 20));
        report.close();
        const QString subject = unique(QStringLiteral("Enorme"));
        QPointer<TFormHTML> composer =
            open(QStringLiteral("ana@example.com"), subject, QStringLiteral("<p>Informe</p>"), report.fileName());
        QVERIFY(composer);
        QVERIFY(QTest::qWaitForWindowExposed(composer));
        // Return closes the refusal. The box's text must give the total and the limit in full, and
        // say that nothing was sent.
        const MessageAnswer refusal(Qt::Key_Return);
        QTest::mouseClick(composer->ButtonEnviar, Qt::LeftButton);
        QCOMPARE(refusal.text(), QStringLiteral("No se pudo enviar el correo: sus adjuntos, imágenes y texto suman 40 MB, y un "
                                         "correo puede llevar como mucho 25 MB. Quite algún adjunto o imagen y vuelva a "
                                         "enviarlo. No se envió nada."));
        QVERIFY(composer && composer->isVisible());
        // After the refusal the attachment is still the same single file, and nothing arrived
        // under the subject.
        QCOMPARE(composer->attachmentValues(), QStringList{report.fileName()});
        QVERIFY(deliveredOne(subject).isEmpty());
    }

    // The mail-merge mode: the send button, the copies and the source view give way to the
    // campaign panel and "Insertar campo"; "Vista previa" is offered while "Para:" holds text.
    void massiveModeRearrangesTheWindow()
    {
        // Opened with an empty "Para", so the preview tab must be hidden until a table name is
        // typed.
        TFormHTML *composer = open(QString(), QStringLiteral("Asunto"), QStringLiteral("<p>Hola</p>"));
        QVERIFY(composer);
        composer->SetMassiveMode();
        QVERIFY(composer->bMassiveMode);
        QVERIFY(composer->PanelButtonSend->isHidden());
        QVERIFY(!composer->EditCC->isVisible() && !composer->EditBCC->isVisible());
        QVERIFY(composer->PanelCamp->isVisible());
        QVERIFY(composer->dxBarSubItemFields->isVisible());
        QVERIFY(!tabShown(composer, composer->dxRibbon1TabHTML));
        QVERIFY(!tabShown(composer, composer->TabItemPreview));
        QVERIFY(!composer->PanelPreview->isVisible());
        composer->EditPara->setText(QStringLiteral("CONTACTOS"));
        QVERIFY(tabShown(composer, composer->TabItemPreview));
        // A nonzero count is typed first. "Comenzar" must set the counter back to 0.
        composer->EditEnviados->setText(QStringLiteral("12"));
        QTest::mouseClick(composer->ButtonComenzar, Qt::LeftButton);
        QCOMPARE(composer->EditEnviados->text(), QStringLiteral("0"));
        composer->EditPara->clear();
        QVERIFY(!tabShown(composer, composer->TabItemPreview));
    }

    // The preview steps through the rows, each with its own values (escaped in HTML) and its own
    // recipient; a tag of no field stays as typed; the test mail goes to the test address alone.
    void mailMergePreviewAndTestMail()
    {
        // Fresh merge rows, and a unique marker in the subject, so deliveredMessages later finds
        // only this test's two test mails.
        addMergeContacts();
        const QString marker = unique(QStringLiteral("Campaña"));
        // "Para" holds the query itself. [Nombre] and [ID_CONTACTOS] are fields; [Otro] is not,
        // and must stay as typed.
        TFormHTML *composer = open(QString::fromLatin1(mergeQuery()), marker + QStringLiteral(" para [Nombre]"),
                                   QStringLiteral("<p>Estimado [Nombre], su código es [ID_CONTACTOS] [Otro].</p>"));
        QVERIFY(composer);
        composer->SetMassiveMode();
        composer->TabControlRibbon->setCurrentWidget(composer->TabItemPreview);
        QVERIFY(composer->PanelPreview->isVisible());
        QVERIFY(!composer->PanelBody->isVisible());
        // The preview's dataset exists only while the preview tab is current. It is null again
        // once the editor tab is back.
        QVERIFY(composer->pDSPreview);

        struct Row {
            QString position, recipient, subjectName, htmlName;
        };
        const Row rows[] = {
            {QStringLiteral("Posición 1 de 3"), QStringLiteral("ana@example.com"), QStringLiteral("Ana López"),
             QStringLiteral("Ana López")},
            {QStringLiteral("Posición 2 de 3"), QStringLiteral("luis@example.com"), QStringLiteral("Luis <Tom> & Cía"),
             QStringLiteral("Luis &lt;Tom&gt; &amp; Cía")},
            {QStringLiteral("Posición 3 de 3"), QString(), QStringLiteral("Zoe"), QStringLiteral("Zoe")},
        };
        // The subject and the plain text shown in the browser get the raw value, while the HTML
        // body gets it escaped. The "90000" prefix matches the ID of any of the three rows.
        auto check = [&](const Row &row) {
            QCOMPARE(composer->LabelPosicion->text(), row.position);
            QCOMPARE(composer->EditPreviewPara->text(), row.recipient);
            QCOMPARE(composer->EditPreviewAsunto->text(), marker + QStringLiteral(" para ") + row.subjectName);
            QVERIFY2(composer->previewBody().contains(QStringLiteral("Estimado %1, su código es 90000")
                                                          .arg(row.htmlName)),
                     qPrintable(composer->previewBody()));
            QVERIFY(composer->previewBody().contains(QStringLiteral("[Otro]")));
            QVERIFY(composer->BrowserPreview->toPlainText().contains(QStringLiteral("Estimado ") + row.subjectName));
        };
        check(rows[0]);
        // On the first row "Anterior" is disabled. After "Último", on the third row, "Siguiente"
        // is disabled.
        QVERIFY(!composer->ButtonAnterior->isEnabled());
        QTest::mouseClick(composer->ButtonSiguiente, Qt::LeftButton);
        check(rows[1]);
        QTest::mouseClick(composer->ButtonUltimo, Qt::LeftButton);
        check(rows[2]);
        QVERIFY(!composer->ButtonSiguiente->isEnabled());
        QTest::mouseClick(composer->ButtonAnterior, Qt::LeftButton);
        check(rows[1]);

        // The test mail of the second row, then of the row without an address.
        composer->EditEmailPrueba->setText(QStringLiteral("prueba@example.com"));
        // A test mail for the second row, then one for the third, which has no address. Each goes
        // to the test address alone, so a row without an email still yields one.
        QTest::mouseClick(composer->ButtonEnviarPrueba, Qt::LeftButton);
        QTest::mouseClick(composer->ButtonUltimo, Qt::LeftButton);
        QTest::mouseClick(composer->ButtonEnviarPrueba, Qt::LeftButton);
        QTest::mouseClick(composer->ButtonPrimero, Qt::LeftButton);
        check(rows[0]);
        QVERIFY(composer->isVisible());

        QString error;
        const QJsonArray sent = deliveredMessages(m_services.mailDir, marker, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Exactly the two test mails. Each has the test address as its only envelope recipient and
        // its To, and has no Cc header.
        QCOMPARE(sent.size(), 2);
        QStringList subjects;
        for (const QJsonValue &value : sent) {
            const QJsonObject message = value.toObject();
            QCOMPARE(envelopeTo(message), QStringList{QStringLiteral("prueba@example.com")});
            QCOMPARE(headerValue(message, QStringLiteral("To")), QStringLiteral("prueba@example.com"));
            QCOMPARE(headerCount(message, QStringLiteral("Cc")), 0);
            subjects << headerValue(message, QStringLiteral("Subject")).trimmed();
            const QString html = textsOf(message, QStringLiteral("text/html")).value(0);
            QVERIFY2(html.contains(QStringLiteral("Luis &lt;Tom&gt; &amp; Cía")) || html.contains(QStringLiteral("Estimado Zoe")),
                     qPrintable(html));
        }
        // Sorted, because the delivered order need not match the order of the clicks.
        subjects.sort();
        QCOMPARE(subjects, (QStringList{marker + QStringLiteral(" para Luis <Tom> & Cía"),
                                         marker + QStringLiteral(" para Zoe")}));

        // Back to editing: the tags are still there to merge.
        composer->TabControlRibbon->setCurrentWidget(composer->dxRibbonEditor);
        QVERIFY(!composer->PanelPreview->isVisible());
        QVERIFY(composer->PanelBody->isVisible());
        QVERIFY(composer->pDSPreview == nullptr);
        QVERIFY(composer->GetHTML().contains(QStringLiteral("[Nombre]")));
    }

    // A plain-text mail merges without escaping; a bare table name (any letter case) is read whole.
    void plainTextMergeOverATable()
    {
        addMergeContacts();
        // A bare table name in lower case selects the whole table. The position label therefore
        // counts every contact, not just the three merge rows.
        TFormHTML *composer = open(QStringLiteral("contactos"), QStringLiteral("Hola"),
                                   QStringLiteral("Hola [Nombre] <[Email]>"));
        QVERIFY(composer);
        composer->SetMassiveMode();
        // In plain mode the memo's own tab stays offered in mail-merge mode, whereas an HTML
        // mail's source tab is hidden there.
        QVERIFY(tabShown(composer, composer->dxRibbon1TabHTML)); // the memo's own "Inicio"
        composer->TabControlRibbon->setCurrentWidget(composer->TabItemPreview);
        QVERIFY(composer->pDSPreview);
        const int contacts = m_dm->FDConnectionLocal->scalar(QStringLiteral("SELECT COUNT(*) FROM CONTACTOS")).toInt();
        QCOMPARE(composer->LabelPosicion->text(), QStringLiteral("Posición 1 de %1").arg(contacts));
        // Moves the preview's dataset to the second merge row, and PreviewData refreshes the panel
        // for it. Plain text keeps "<", ">" and "&" as they are.
        QVERIFY(composer->pDSPreview->Locate(QStringLiteral("RowKey"), QStringLiteral("merge-2")));
        composer->PreviewData();
        QCOMPARE(composer->previewBody(), QStringLiteral("Hola Luis <Tom> & Cía <luis@example.com>"));
        QCOMPARE(composer->BrowserPreview->toPlainText(), composer->previewBody());
    }

    // What is not a local table or one statement that only reads shows why and leaves the
    // preview closed; nothing is changed in the database.
    void badMergeQueryLeavesThePreviewClosed_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("unknown table") << QStringLiteral("NO_EXISTE");
        QTest::newRow("write") << QStringLiteral("DELETE FROM CONTACTOS");
        QTest::newRow("two statements") << QStringLiteral("SELECT * FROM CONTACTOS; DELETE FROM CONTACTOS");
        QTest::newRow("table and more") << QStringLiteral("CONTACTOS; DROP TABLE CONTACTOS");
        QTest::newRow("broken SQL") << QStringLiteral("SELECT * FROM");
        QTest::newRow("pragma") << QStringLiteral("PRAGMA writable_schema = 1");
    }

    void badMergeQueryLeavesThePreviewClosed()
    {
        QFETCH(QString, query);
        addMergeContacts();
        // Counted before and after. The table must keep its rows and still exist, whichever
        // statement the row tried.
        const QVariant before = m_dm->FDConnectionLocal->scalar(QStringLiteral("SELECT COUNT(*) FROM CONTACTOS"));
        ScopedFakeDialogs fake;
        // The fake answers Ok to the single error message that each row must show.
        fake->answer(tarvelo::ui::ModalResult::Ok);
        TFormHTML *composer = open(query, QStringLiteral("Asunto"), QStringLiteral("<p>Hola [Nombre]</p>"));
        QVERIFY(composer);
        composer->SetMassiveMode();
        // Choosing the preview with a bad query shows the error and returns to the editor tab,
        // with no preview dataset.
        composer->TabControlRibbon->setCurrentWidget(composer->TabItemPreview);
        QCOMPARE(fake->shown().size(), 1);
        QCOMPARE(fake->shown().first().what, QStringLiteral("message:error"));
        QVERIFY(!fake->shown().first().text.isEmpty());
        QCOMPARE(composer->TabControlRibbon->currentWidget(), composer->dxRibbonEditor);
        QVERIFY(!composer->PanelPreview->isVisible());
        QVERIFY(composer->PanelBody->isVisible());
        QVERIFY(composer->pDSPreview == nullptr);
        QCOMPARE(m_dm->FDConnectionLocal->scalar(QStringLiteral("SELECT COUNT(*) FROM CONTACTOS")), before);
        QVERIFY(m_dm->FDConnectionLocal->hasTable(QStringLiteral("CONTACTOS")));
    }

    // "Insertar campo" lists the query's fields and writes the tag where the caret last was.
    void insertFieldGoesWhereTheCaretIs()
    {
        // The subject ends with a space, so cursor position 5 is its end and the tag lands after
        // "Hola ".
        TFormHTML *composer = open(QString::fromLatin1(mergeQuery()), QStringLiteral("Hola "), QStringLiteral("<p>Texto</p>"));
        QVERIFY(composer);
        composer->SetMassiveMode();
        QApplication::setActiveWindow(composer);
        QVERIFY(QTest::qWaitForWindowActive(composer));
        // Clicking the button fills the menu from the query's columns, in their order. The menu is
        // hidden afterwards so the popup does not stay open over the later steps.
        QTest::mouseClick(composer->dxBarSubItemFields, Qt::LeftButton);
        QStringList offered;
        for (const QAction *action : composer->MenuFields->actions())
            offered << action->text();
        QCOMPARE(offered, (QStringList{QStringLiteral("ID_CONTACTOS"), QStringLiteral("Nombre"), QStringLiteral("Email")}));
        composer->MenuFields->hide();

        composer->EditAsunto->setFocus();
        composer->EditAsunto->setCursorPosition(5);
        // The second action is "Nombre". With the subject focused and its cursor at 5, the tag
        // goes into the subject.
        composer->MenuFields->actions().at(1)->trigger();
        QCOMPARE(composer->EditAsunto->text(), QStringLiteral("Hola [Nombre]"));

        composer->HtmlEditor->setFocus();
        QTextCursor cursor = composer->HtmlEditor->textCursor();
        cursor.setPosition(5);
        composer->HtmlEditor->setTextCursor(cursor);
        // Called directly with the field's name after the editor took the focus. The tag goes to
        // the editor's caret at position 5, the end of "Texto", and the subject stays as it was.
        composer->MenuItemFieldClick(QStringLiteral("Email"));
        QCOMPARE(composer->HtmlEditor->toPlainText(), QStringLiteral("Texto[Email]"));
        QCOMPARE(composer->EditAsunto->text(), QStringLiteral("Hola [Nombre]"));
    }

    // Each placement, element and embedding choice gives its HTML, and the sent mail carries an
    // inline part exactly when an image tag is embedded.
    void imageOptionsGiveTheirHtmlAndParts_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("caretText"); // the caret goes into this text
        QTest::addColumn<int>("align");
        QTest::addColumn<QString>("element");
        QTest::addColumn<bool>("embed");
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // FILE and COPY are replaced with the escaped file path and with the pattern of the kept
        // copy before matching. sentHtml gets only FILE.
        QTest::addColumn<QString>("expected"); // a regular expression over GetHTML(); FILE is the file's
                                               // path, COPY the copy kept among the chosen images
        QTest::addColumn<QString>("sentHtml"); // the same over the HTML that arrives
        QTest::addColumn<bool>("inlinePart");

        // A list and a two-by-two table, so the element choices beyond "p" have something to apply
        // to.
        const QString list = QStringLiteral("<p>Intro</p><ul><li>uno</li><li>dos</li></ul><p>Fin</p>");
        const QString table = QStringLiteral("<p>Intro</p><table><tr><td>a1</td><td>a2</td></tr><tr><td>b1</td><td>b2</td></tr></table>");
        // A linked local file is left out of the mail, and its path with it.
        const QString noFile = QStringLiteral("^(?![\\s\\S]*(file:|FILE))[\\s\\S]*<td>");
        QTest::newRow("at the caret, embedded, sized")
            << QStringLiteral("<p>Mire aquí</p>") << QStringLiteral("aquí") << 0 << QStringLiteral("p") << true << true << 40 << 30
            << QStringLiteral("<img src=\"COPY\" width=\"40\" height=\"30\" />") << QStringLiteral("<img src=\"cid:\\d+\" width=\"40\" height=\"30\"")
            << true;
        // The sent-HTML pattern only asserts absence: no <img> and no file path anywhere in what
        // arrives.
        QTest::newRow("left, linked file, left out of the mail")
            << QStringLiteral("<p>Mire aquí</p>") << QStringLiteral("aquí") << 1 << QStringLiteral("p") << false << true << 0 << 0
            << QStringLiteral("<img src=\"file:FILE\" style=\"float: left;\" />") << QStringLiteral("^(?![\\s\\S]*(<img|FILE))")
            << false;
        QTest::newRow("right, linked address")
            << QStringLiteral("<p>Mire aquí</p>") << QStringLiteral("aquí") << 2 << QStringLiteral("p") << false << false << 0 << 20
            << QStringLiteral("<img src=\"https://example.com/logo.png\" height=\"20\" style=\"float: right;\" />")
            << QStringLiteral("<img src=\"https://example.com/logo.png\" height=\"20\" style=\"float: right;\"") << false;
        QTest::newRow("background of the mail, embedded")
            << QStringLiteral("<p>Mire aquí</p>") << QStringLiteral("aquí") << 3 << QStringLiteral("body") << true << true << 0 << 0
            << QStringLiteral("<body [^>]*background=\"data:image/png;base64,[A-Za-z0-9+/=]+\">")
            << QStringLiteral("<body [^>]*background=\"data:image/png;base64,") << false;
        QTest::newRow("background of the paragraph, linked")
            << QStringLiteral("<p>Intro</p><p>Mire aquí</p>") << QStringLiteral("aquí") << 3 << QStringLiteral("p") << false << true << 0 << 0
            << QStringLiteral("<p [^>]*>Intro</p>\\s*<table [^>]*>\\s*<tr>\\s*<td background=\"file:FILE\">\\s*<p [^>]*>Mire aquí</p></td></tr></table>")
            << noFile << false;
        QTest::newRow("background of a list, linked")
            << list << QStringLiteral("dos") << 3 << QStringLiteral("ul") << false << true << 0 << 0
            << QStringLiteral("<td background=\"file:FILE\">\\s*<ul[^>]*>\\s*<li[^>]*>uno</li>\\s*<li[^>]*>dos</li></ul></td>")
            << noFile << false;
        QTest::newRow("background of a cell")
            << table << QStringLiteral("b2") << 3 << QStringLiteral("td") << false << true << 0 << 0
            << QStringLiteral("<td>\\s*<p[^>]*>b1</p></td>\\s*<td background=\"file:FILE\">\\s*<p[^>]*>b2</p>")
            << noFile << false;
        QTest::newRow("background of a row")
            << table << QStringLiteral("b2") << 3 << QStringLiteral("tr") << false << true << 0 << 0
            << QStringLiteral("<td>\\s*<p[^>]*>a2</p></td></tr>\\s*<tr>\\s*<td background=\"file:FILE\">\\s*<p[^>]*>b1</p></td>\\s*<td background=\"file:FILE\">")
            << noFile << false;
        // {4} requires all four cells to carry the embedded background when the whole table is
        // chosen.
        QTest::newRow("background of a table, embedded")
            << table << QStringLiteral("a1") << 3 << QStringLiteral("table") << true << true << 0 << 0
            << QStringLiteral("(<td background=\"data:image/png;base64,[^\"]+\">\\s*<p[^>]*>(a1|a2|b1|b2)</p></td>[\\s\\S]*?){4}")
            << QStringLiteral("<td background=\"data:image/png;base64,") << false;
    }

    void imageOptionsGiveTheirHtmlAndParts()
    {
        QFETCH(QString, body);
        QFETCH(QString, caretText);
        QFETCH(int, align);
        QFETCH(QString, element);
        QFETCH(bool, embed);
        QFETCH(bool, fromFile);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, expected);
        QFETCH(QString, sentHtml);
        QFETCH(bool, inlinePart);
        const QString file = redPicture();
        const QString subject = unique(QStringLiteral("Imagen"));
        TFormHTML *composer = open(QStringLiteral("ana@example.com"), subject, body);
        QVERIFY(composer);
        // find() returns a cursor selecting the text, and selectionEnd() is just past it. A failed
        // search gives 0, which the next check rejects.
        const int caret = composer->HtmlEditor->document()->find(caretText).selectionEnd();
        QVERIFY(caret > 0);
        TFormInsertImage *dialog = imageDialog(composer, caret);
        QVERIFY(dialog);
        QVERIFY2(dialog->ComboElement->findText(element) >= 0, qPrintable(element));
        // The element combo starts disabled. The check below shows it is enabled only for the
        // Background placement.
        QVERIFY(!dialog->ComboElement->isEnabled());
        dialog->ComboAlign->setCurrentIndex(align);
        QCOMPARE(dialog->ComboElement->isEnabled(), align == TFormInsertImage::Background);
        dialog->ComboElement->setCurrentIndex(dialog->ComboElement->findText(element));
        dialog->CheckEmbed->setChecked(embed);
        if (fromFile)
            dialog->EditFile->setText(file);
        else
            dialog->EditURL->setText(QStringLiteral("https://example.com/logo.png"));
        dialog->SpinWidth->setValue(width);
        dialog->SpinHeight->setValue(height);
        // Becomes null if the dialog deletes itself on OK. The wait below accepts either deletion
        // or hiding.
        QPointer<TFormInsertImage> open(dialog);
        QTest::mouseClick(dialog->ButtonOK, Qt::LeftButton);
        QTRY_VERIFY(open.isNull() || !open->isVisible());
        // A linked file shows in the editor but does not travel; "Enviar" says so first.
        const bool leftOut = fromFile && !embed;
        // Installed after OK and before the send. It answers Yes to the warning shown for a linked
        // local file, which must be the only dialog in that case and absent otherwise.
        ScopedFakeDialogs fake;
        fake->answer(tarvelo::ui::ModalResult::Yes);

        const QString fileText = QRegularExpression::escape(file);
        const QString copyText = QRegularExpression::escape(m_dm->ChosenMailImages().folder()) + QStringLiteral("/[0-9a-f]{64}\\.png");
        const QRegularExpression inEditor(
            QString(expected).replace(QStringLiteral("FILE"), fileText).replace(QStringLiteral("COPY"), copyText));
        const QString html = composer->GetHTML();
        QVERIFY2(inEditor.match(html).hasMatch(), qPrintable(html));
        // The source view and back keep what was chosen.
        composer->TabControlRibbon->setCurrentWidget(composer->dxRibbon1TabHTML);
        composer->TabControlRibbon->setCurrentWidget(composer->dxRibbonEditor);
        QVERIFY2(inEditor.match(composer->GetHTML()).hasMatch(), qPrintable(composer->GetHTML()));

        QVERIFY(sendAndClose(composer));
        QCOMPARE(fake->shown().size(), leftOut ? 1 : 0);
        if (leftOut)
            QVERIFY2(fake->shown().first().text.contains(QStringLiteral("\nfondo.png\n")), qPrintable(fake->shown().first().text));
        const QJsonObject message = deliveredOne(subject);
        QVERIFY(!message.isEmpty());
        const QString structure = message.value(QStringLiteral("structure")).toString();
        // An inline image/png part and a multipart/related wrapper appear together, and only for
        // an embedded <img>. An embedded background travels as a data: URL inside the HTML
        // instead.
        QCOMPARE(structure.contains(QStringLiteral("image/png")), inlinePart);
        QCOMPARE(structure.contains(QStringLiteral("multipart/related")), inlinePart);
        const QString arrived = textsOf(message, QStringLiteral("text/html")).value(0);
        const QRegularExpression inMail(QString(sentHtml).replace(QStringLiteral("FILE"), fileText));
        QVERIFY2(inMail.match(arrived).hasMatch(), qPrintable(arrived));
    }

    // An embedded web image is downloaded, kept among the images chosen for mails and travels as
    // an inline part; an address that does not answer says why and inserts nothing.
    void embeddedWebImageIsDownloaded()
    {
        // A 3 × 3 blue picture is served from its own folder by Python's http.server, bound to
        // loopback on a port nothing else uses.
        const QString served = m_folder.filePath(QStringLiteral("web"));
        QVERIFY(QDir().mkpath(served));
        QImage picture(3, 3, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(served + QStringLiteral("/logo.png")));
        const int port = unusedLoopbackPort();
        QProcess server;
        server.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(port),
                                                 QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                                                 QStringLiteral("--directory"), served});
        QVERIFY(server.waitForStarted());
        bool listening = false;
        // Probes the port until it accepts a connection, up to 100 tries of at most 100 ms each
        // with a 50 ms pause between. The server needs a moment after the process starts.
        for (int i = 0; i < 100 && !listening; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
            listening = probe.waitForConnected(100);
            if (!listening)
                QTest::qWait(50);
        }
        QVERIFY(listening);

        ScopedFakeDialogs fake;
        // One Ok for the download error expected next.
        fake->answer(tarvelo::ui::ModalResult::Ok);
        const QString subject = unique(QStringLiteral("Web"));
        TFormHTML *composer = open(QStringLiteral("ana@example.com"), subject, QStringLiteral("<p>Logo:</p>"));
        QVERIFY(composer);
        // Position 5 is the end of "Logo:".
        TFormInsertImage *dialog = imageDialog(composer, 5);
        QVERIFY(dialog);
        // A path the server does not have: the error names the download, and nothing is inserted.
        dialog->EditURL->setText(QStringLiteral("http://127.0.0.1:%1/no-existe.png").arg(port));
        QTest::mouseClick(dialog->ButtonOK, Qt::LeftButton);
        QCOMPARE(fake->shown().size(), 1);
        QVERIFY(fake->shown().first().text.startsWith(QStringLiteral("No se puede descargar la imagen")));
        QVERIFY(!composer->GetHTML().contains(QStringLiteral("<img")));

        dialog->EditURL->setText(QStringLiteral("http://127.0.0.1:%1/logo.png").arg(port));
        QTest::mouseClick(dialog->ButtonOK, Qt::LeftButton);
        // The server stops right after OK. The checks that follow read the kept copy from disk,
        // not from the server.
        server.terminate();
        server.waitForFinished();
        const QRegularExpression copy(QStringLiteral("<img src=\"(%1/[0-9a-f]{64}\\.png)\"")
                                          .arg(QRegularExpression::escape(m_dm->ChosenMailImages().folder())));
        const QRegularExpressionMatch match = copy.match(composer->GetHTML());
        QVERIFY2(match.hasMatch(), qPrintable(composer->GetHTML()));
        // A blue pixel in the copy shows it holds the served picture, not some other file.
        QCOMPARE(QImage(match.captured(1)).pixelColor(1, 1), QColor(Qt::blue));

        QVERIFY(sendAndClose(composer));
        const QJsonObject message = deliveredOne(subject);
        QVERIFY(message.value(QStringLiteral("structure")).toString().contains(QStringLiteral("image/png")));
        QVERIFY(textsOf(message, QStringLiteral("text/html")).value(0).contains(QStringLiteral("src=\"cid:")));
    }

    // Without an image, or with a file that is not there, the dialog says why and stays open.
    void imageDialogRefusesWhatItCannotInsert()
    {
        ScopedFakeDialogs fake;
        // Two Ok answers, one for each refusal that follows.
        fake->answer(tarvelo::ui::ModalResult::Ok);
        fake->answer(tarvelo::ui::ModalResult::Ok);
        TFormHTML *composer = open(QStringLiteral("ana@example.com"), QStringLiteral("A"), QStringLiteral("<p>Texto</p>"));
        QVERIFY(composer);
        const QString before = composer->GetHTML();
        TFormInsertImage *dialog = imageDialog(composer, 2);
        QVERIFY(dialog);
        // OK with neither a file nor an address given, then with a file that does not exist. Both
        // are refused, and the editor's HTML is unchanged.
        QTest::mouseClick(dialog->ButtonOK, Qt::LeftButton);
        dialog->EditFile->setText(m_folder.filePath(QStringLiteral("no-existe.png")));
        QTest::mouseClick(dialog->ButtonOK, Qt::LeftButton);
        QCOMPARE(fake->shown().size(), 2);
        QCOMPARE(fake->shown().at(0).text, QStringLiteral("Elija un archivo de imagen o escriba su dirección."));
        QVERIFY(fake->shown().at(1).text.startsWith(QStringLiteral("No existe el archivo")));
        QVERIFY(dialog->isVisible());
        QCOMPARE(composer->GetHTML(), before);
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
        // The scale applies only while the composer is built and is cleared at once, so later
        // tests see the real screen. The checks show the buttons keep the lists they took when the
        // composer was constructed.
        tarvelo::ui::Platform::setScreenScaleOverride(scale);
        TFormHTML composer;
        tarvelo::ui::Platform::setScreenScaleOverride(std::nullopt);
        // The image button takes the large list and the bold button the small one, each at the
        // size for the scale.
        QCOMPARE(part<SpeedButton>(&composer, "SpeedButtonImagen")->images()->objectName(), large);
        QCOMPARE(part<SpeedButton>(&composer, "SpeedButtonNegrita")->images()->objectName(), small);
        QVERIFY(!part<SpeedButton>(&composer, "SpeedButtonNegrita")->icon().isNull());
    }
};

// Creates the application and runs every private slot in declaration order, once per data row. The
// .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMailComposer)
#include "tst_mailcomposer.moc"
