// The login dialog and the main window's part in a login, with real widgets, the local cloud
// (template partition loaded) and the mail web-service sink.

#include "support/AccountFixture.h"
#include "support/CloudTestEnv.h"
#include "support/FakeDialogs.h"
#include "support/MailFixtures.h"
#include "support/ProgramTestMain.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Timer.h"
#include "platform/dataset/DatabaseBackup.h"
#include "platform/util/IniFile.h"
#include "platform/util/PasswordHash.h"
#include "platform/util/SecretBox.h"
#include "platform/cloud/TableClient.h"
#include "platform/widgets/FormRoles.h"
#include "shell/BusyIndicator.h"
#include "shell/ConfirmationCode.h"
#include "shell/OneTimeCode.h"
#include "shell/TFormLogin.h"
#include "shell/TMainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace tarvelo::test;

namespace {

// Name of the guest account. On a first start the dialog fills both the user box and the password
// box with it. A new account or a reset is never allowed to take it as a password.
const QString kGuest = QStringLiteral("vask");
// Put into TARVELO_SCRAMBLE_KEY by initTestCase before any data module is created. It is used
// exactly as written.
const QByteArray kScrambleKey = "]lnnKkCri6*|:|CFYaP_hflTiMV5iY@Kx~+2PH^WBtSTO5k]CcNcmzJ4bQFcLBIs";
// Put into TARVELO_ACCOUNT_MAIL_COPY. The new-account mail must carry it in its CC field, while
// the password-reset mail must have an empty CC.
const QByteArray kCopyAddress = "altas@prueba.local";

// Replaces the file's contents with the given bytes. QVERIFY only returns from this helper, so if
// the file fails to open, the failure is recorded but the caller goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The dialog frees itself once it has closed.
void flushDeletes()
{
    // Delivers every pending DeferredDelete event at once. Objects queued with deleteLater, such
    // as a closed dialog, are destroyed here, so a QPointer to them reads null straight
    // afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The sink's posts to `to` whose subject contains `subject`, oldest first.
QList<QJsonObject> postsTo(const MailServices &services, const QString &subject, const QString &to)
{
    // On a read error the warning is printed and whatever posts came back are still filtered.
    // Callers then see an empty or short list rather than a hard failure.
    QString error;
    const QJsonArray posts = receivedPosts(services.sinkDir, subject, error);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    QList<QJsonObject> found;
    // A post is kept when one of its fields is named "Para" and holds `to`. A post with two such
    // fields would be appended twice, because each matching field appends.
    for (const QJsonValue &post : posts) {
        for (const QJsonValue &field : post.toObject()[QStringLiteral("fields")].toArray())
            if (field[QStringLiteral("name")].toString() == QLatin1String("Para")
                && field[QStringLiteral("value")].toString() == to)
                found.append(post.toObject());
    }
    return found;
}

// Returns the first field with that name, or a null QString when there is none. That is why
// comparing the BCC field to QString() passes when the post has no BCC at all.
QString fieldOf(const QJsonObject &post, const QString &name)
{
    for (const QJsonValue &field : post[QStringLiteral("fields")].toArray())
        if (field[QStringLiteral("name")].toString() == name)
            return field[QStringLiteral("value")].toString();
    return {};
}

QString bodyOf(const QJsonObject &post)
{
    // The "Texto" field holds Base64 of UTF-8 text. Base64 is plain ASCII, so toLatin1 loses
    // nothing before decoding.
    return QString::fromUtf8(QByteArray::fromBase64(fieldOf(post, QStringLiteral("Texto")).toLatin1()));
}

QString codeIn(const QString &body)
{
    // Takes the six digits at the end of the body. For a body ending "...aplicación: 012345" it
    // gives "012345", keeping the leading zero. When nothing matches it gives an empty string,
    // which the callers' size() == 6 checks catch.
    return QRegularExpression(QStringLiteral("(\\d{6})$")).match(body).captured(1);
}

// Answers the next modal login dialog with `act` as soon as it is up.
void whenLoginDialogShows(const std::function<void(TFormLogin *)> &act)
{
    // The timer has no parent and deletes itself once it finds the dialog. It is needed because
    // the main window runs the login dialog modally, so the test's own code cannot run until that
    // dialog ends. A timer still fires inside the modal event loop.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        // activeModalWidget may be another modal box, or none. qobject_cast then gives null and
        // the poll tries again 10 ms later.
        if (auto *dialog = qobject_cast<TFormLogin *>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            // Stopped before `act` runs, so that a nested event loop started by `act`, such as a
            // click that opens a message box, cannot fire the poll again for the same dialog.
            poll->stop();
            act(dialog);
        }
    });
    poll->start(10);
}

// Counts calls to Terminate instead of running the base version. This lets a cancelled login be
// observed without the program ending.
class CountingMainForm : public TMainForm {
public:
    int terminations = 0;

protected:
    void Terminate() override { ++terminations; }
};

} // namespace

// Each test installs its own data module through module() and clears the global DataModuleMain
// before that module is destroyed. The sink keeps every post across tests, so mail checks filter
// by subject and address, or compare against a count taken earlier. Slots run in declaration
// order, and the tests that use m_user depend on it.
class TestLoginDialog : public QObject {
    Q_OBJECT

private:
    MailServices m_mail;
    // Created once in initTestCase. resetsAForgottenPasswordWithAMailedCode changes its password
    // and then sets it back to m_pass, which spentCodesGoBackToTheFirstLayout, coming later,
    // checks.
    QString m_user; // an account made once for the tests that need one
    // Contains a bar and a non-ASCII letter, so a login, a hash and a sealed mail password are all
    // exercised with those characters.
    const QString m_pass = QStringLiteral("Antigua|clave ñ");

    // A data module whose program folder is `folder`, installed as the program's one.
    DataModulePtr module(const QString &folder)
    {
        // DataModuleMain is a plain pointer and does not own the module; the returned
        // DataModulePtr does. The global must be cleared before that pointer releases the module,
        // as finish and the tests do.
        DataModulePtr dm = createDataModule(folder);
        DataModuleMain = dm.get();
        return dm;
    }

    static void finish(DataModulePtr &dm)
    {
        // Destroys any closed dialog first, so nothing that refers to the module outlives it.
        flushDeletes();
        // Tag 0 means a pull is still running, as the poll test in mainWindowLogsInAndPollsTheSync
        // shows: 0 shows progress and 1 ends it. The module is only released after that pull is
        // done.
        if (dm->FDSQLiteBackup->Tag() == 0)
            QVERIFY(waitForSync(*dm));
        DataModuleMain = nullptr;
        dm.reset();
    }

private slots:
    void initTestCase()
    {
        tarvelo::cloud::StorageAccount account;
        // Both requirements are checked before anything else runs, so nothing below is tried
        // without a cloud and a mail sink.
        TARVELO_REQUIRE_CLOUD(account);
        TARVELO_REQUIRE_MAIL(m_mail);
        // Set before module() creates the first data module, so every module in the run sees the
        // same values.
        qputenv("TARVELO_SCRAMBLE_KEY", kScrambleKey);
        qputenv("TARVELO_ACCOUNT_MAIL_COPY", kCopyAddress);
        // The folder is removed when initTestCase returns. The account created in the cloud stays
        // for the other tests.
        QTemporaryDir folder;
        DataModulePtr dm = module(folder.path());
        m_user = uniqueUserName(QStringLiteral("dialogo"));
        QVERIFY(createAccountAndWait(*dm, m_user, m_pass));
        DataModuleMain = nullptr;
    }

    // Runs after every test function, including one that fails partway, so a module destroyed by
    // an early return never stays installed as the global.
    void cleanup() { DataModuleMain = nullptr; }

    void confirmationCodesAreSixUniformDigits()
    {
        // 2000 codes of 6 digits give 12,000 digits, about 1,200 of each. The bounds 1000 and 1400
        // allow for chance.
        int counts[10] = {};
        QSet<QString> codes;
        for (int i = 0; i < 2000; ++i) {
            const QString code = newConfirmationCode();
            // QVERIFY2 returns at the first malformed code, so digitValue below only ever sees the
            // digits 0 to 9 and always indexes inside counts.
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d{6}$")).match(code).hasMatch(), qPrintable(code));
            codes.insert(code);
            for (QChar c : code)
                ++counts[c.digitValue()];
        }
        // 12,000 digits: each near 1,200; leading zeros appear.
        for (int count : counts)
            QVERIFY2(count > 1000 && count < 1400, qPrintable(QString::number(count)));
        // With 10^6 possible codes, 2000 draws are expected to repeat about 2000·1999/2/10^6 ≈ 2
        // times. More than 1990 distinct codes allows up to 9 repeats.
        QVERIFY(codes.size() > 1990);
    }

    // What the boxes show at creation for what "cfg.ini" remembers.
    void opensWithTheRememberedLogin_data()
    {
        // Null means no cfg.ini is written. Empty but not null means a file is written whose User
        // is rawUser, which may itself be empty.
        QTest::addColumn<QString>("remembered"); // the text behind User; null: no file at all
        QTest::addColumn<QString>("rawUser");    // used as written when not empty
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("lastLogin");
        // Rows traced through the test. The text is split at its first bar, so "pa|ss|" stays
        // whole as the password. A text without a bar is all password and leaves the guest as
        // user. An empty password becomes the guest's only for the guest. An undecodable User
        // falls back to the guest but still reads Last. An empty User makes Last unread.
        QTest::newRow("first start") << QString() << "" << "" << kGuest << kGuest << "";
        QTest::newRow("user and password with bars") << "ana@x.es|pa|ss|" << "" << "ana@x.es" << "ana@x.es"
                                                     << "pa|ss|" << "ana@x.es";
        QTest::newRow("user only") << "ana@x.es|" << "" << "ana@x.es" << "ana@x.es" << "" << "ana@x.es";
        QTest::newRow("guest, no password") << "vask|" << "" << "vask" << kGuest << kGuest << "vask";
        QTest::newRow("no bar: all password") << "solo" << "" << "x" << kGuest << "solo" << "x";
        QTest::newRow("not Base64") << "" << "%%no%%" << "x" << kGuest << kGuest << "x";
        QTest::newRow("empty User, Last ignored") << "" << "" << "ana@x.es" << kGuest << kGuest << "";
    }

    void opensWithTheRememberedLogin()
    {
        QFETCH(QString, remembered);
        QFETCH(QString, rawUser);
        QFETCH(QString, last);
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QFETCH(QString, lastLogin);
        QTemporaryDir folder;
        DataModulePtr dm = module(folder.path());
        if (!remembered.isNull()) {
            // The dialog's own EncodeLogin writes the value, so the test reads back exactly what a
            // real login would have stored. rawUser bypasses it so that damaged or empty values
            // can be written.
            const QString value = rawUser.isEmpty() && !remembered.isEmpty()
                ? TFormLogin::EncodeLogin(*dm, remembered)
                : rawUser;
            // The file is written with CRLF line ends and a [Server] section holding User and
            // Last.
            writeFile(folder.filePath(QStringLiteral("cfg.ini")),
                      QStringLiteral("[Server]\r\nUser=%1\r\nLast=%2\r\n").arg(value, last).toUtf8());
        }
        // The dialog has no parent. The QPointer turns null if the dialog deletes itself, so the
        // delete at the end of the test never acts on a freed object.
        QPointer<TFormLogin> dialog = new TFormLogin(nullptr, folder.path());
        QCOMPARE(dialog->EditUser->text(), user);
        QCOMPARE(dialog->EditPass->text(), pass);
        QCOMPARE(dialog->sLastLogin, lastLogin);
        // The login layout, with the remember box hidden and ticked.
        QVERIFY(dialog->CheckBoxRecordar->isChecked());
        QVERIFY(dialog->CheckBoxRecordar->isHidden());
        QVERIFY(dialog->ButtonEnviarClave->isHidden());
        QVERIFY(dialog->EditCapcha->isHidden() && dialog->ButtonValidar->isHidden());
        QVERIFY(!dialog->ButtonLogon->isHidden() && !dialog->ButtonCrear->isHidden());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Login"));
        delete dialog;
        DataModuleMain = nullptr;
    }

    // A successful login is remembered in the cfg.ini beside the program when there is one,
    // else in the data folder's; the password is not part of it.
    void loginIsRememberedWithoutThePassword_data()
    {
        QTest::addColumn<bool>("besideProgram");
        QTest::newRow("data folder") << false;
        QTest::newRow("beside the program") << true;
    }

    void loginIsRememberedWithoutThePassword()
    {
        QFETCH(bool, besideProgram);
        QTemporaryDir program, data, elsewhere;
        const QString programCfg = program.filePath(QStringLiteral("cfg.ini"));
        // The program folder's cfg.ini sends the data folder, with a trailing slash, to the
        // module. The next check confirms the module read it.
        writeFile(programCfg, QStringLiteral("[Directory]\r\nPath=%1/\r\n").arg(data.path()).toUtf8());
        DataModulePtr dm = module(program.path());
        QCOMPARE(dm->sPath, data.path() + QLatin1Char('/'));

        // Given a folder with no cfg.ini, the dialog stores the login in the data folder's cfg.ini
        // instead.
        QPointer<TFormLogin> dialog = new TFormLogin(nullptr, besideProgram ? program.path() : elsewhere.path());
        QSignalSpy accepted(dialog.data(), &QDialog::accepted);
        // The boxes still hold the first-start guest login, so this click logs in as the guest.
        QTest::mouseClick(dialog->ButtonLogon, Qt::LeftButton);
        QCOMPARE(accepted.size(), 1);
        QCOMPARE(dm->sPartitionKey, kGuest);
        flushDeletes();
        QVERIFY(dialog.isNull());

        const QString written = besideProgram ? programCfg : data.filePath(QStringLiteral("cfg.ini"));
        const tarvelo::util::IniFile ini(written);
        // Decoding the stored User must give the guest with a null password: the password is not
        // written at all.
        const TFormLogin::Login login = TFormLogin::DecodeLogin(*dm, ini.value("Server", "User"));
        QCOMPARE(login.user, kGuest);
        QCOMPARE(login.pass, QString());
        QCOMPARE(ini.value("Server", "Last"), kGuest);
        // Writing beside the program keeps the [Directory] entry already there. Writing into the
        // data folder leaves the program's file without a [Server] User.
        if (besideProgram)
            QCOMPARE(ini.value("Directory", "Path"), data.path() + QLatin1Char('/'));
        else
            QVERIFY(!tarvelo::util::IniFile(programCfg).contains("Server", "User"));
        finish(dm);
    }

    // A refused login stays in the dialog; one that cannot be remembered still enters, with a
    // warning, so that no second login starts while its pull runs.
    void refusedAndUnrememberedLogins()
    {
        QTemporaryDir program;
        DataModulePtr dm = module(program.path());
        QPointer<TFormLogin> dialog = new TFormLogin(nullptr, program.path());
        QSignalSpy accepted(dialog.data(), &QDialog::accepted);
        // The guest with a different password is refused and the dialog stays open.
        dialog->EditPass->setText(QStringLiteral("otra"));
        QTest::mouseClick(dialog->ButtonLogon, Qt::LeftButton);
        QCOMPARE(dialog->LabelInfo->text(), QStringLiteral("Acceso denegado"));
        QCOMPARE(accepted.size(), 0);

        // A folder where cfg.ini should be: the file exists but cannot be written.
        QVERIFY(QDir(program.path()).mkdir(QStringLiteral("cfg.ini")));
        ScopedFakeDialogs dialogs;
        // Answers the warning box, so the login goes on. Exactly one box is expected, and its text
        // names the file.
        dialogs->answer(tarvelo::ui::ModalResult::Ok);
        dialog->EditUser->setText(m_user);
        dialog->EditPass->setText(m_pass);
        QTest::mouseClick(dialog->ButtonLogon, Qt::LeftButton);
        QCOMPARE(accepted.size(), 1);
        QCOMPARE(dm->sPartitionKey, m_user);
        QCOMPARE(dialogs->shown().size(), 1);
        QVERIFY(dialogs->shown().first().text.contains(QStringLiteral("cfg.ini")));
        finish(dm);
    }

    // With the cloud down, an address typed and Return at once tells it once, as a click on
    // "Acceder" does, in Spanish and with the cause: the look-up behind "Enviar clave" that the
    // typing started adds no second box. The dialog stays for another try.
    void cloudDownIsToldOnce_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Return") << true;
        QTest::newRow("click on Acceder") << false;
    }

    void cloudDownIsToldOnce()
    {
        QFETCH(bool, byKey);
        QTemporaryDir program;
        DataModulePtr dm = module(program.path());
        QPointer<TFormLogin> dialog = new TFormLogin(nullptr, program.path());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        QSignalSpy accepted(dialog.data(), &QDialog::accepted);
        ScopedFakeDialogs dialogs;
        // For the rest of this test the table client talks to a loopback port taken from
        // unusedLoopbackPort, so every cloud call fails.
        const int port = unusedLoopbackPort();
        const ScopedTableEndpoint down(*dm, QStringLiteral("http://127.0.0.1:%1/tarvelo").arg(port));
        // The window must be active for the Return sent through windowHandle to reach the dialog
        // as a desktop key press would.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.data()));
        dialog->EditUser->clear();
        QTest::keyClicks(dialog->EditUser, QStringLiteral("ana@prueba.local"));
        if (byKey)
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Return); // through the window, as the desktop delivers it
        else
            QTest::mouseClick(dialog->ButtonLogon, Qt::LeftButton);
        // Waits longer than the 750 ms pause after typing, so the "Enviar clave" look-up has run
        // before the boxes are counted. That look-up must not add a second box.
        QTest::qWait(1200); // past the look-up the typing started
        // Exactly one box, naming the host and port, with a non-empty detail holding the cause.
        QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("No hay conexión con la nube (127.0.0.1:%1).").arg(port)});
        QVERIFY(!dialogs->shown().first().detail.isEmpty());
        QCOMPARE(accepted.size(), 0);
        QVERIFY(dialog && dialog->isVisible() && dialog->LayoutContainer->isEnabled());
        delete dialog;
        DataModuleMain = nullptr;
    }

    void refusalsShowTheirMessage_data()
    {
        // The handlers are called directly, with no widget event, so no typing pause or look-up is
        // involved.
        QTest::addColumn<QString>("button"); // "crear" or "clave"
        QTest::addColumn<QString>("user");   // "*" is the existing account
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("userAfter");
        // "Ana.Perez" comes back as "ana.perez": the user box lower-cases its text even when an
        // address is refused.
        QTest::newRow("create: no at sign") << "crear" << "Ana.Perez" << "x" << "Debe especificar un email válido"
                                            << "ana.perez";
        QTest::newRow("create: no full stop") << "crear" << "ana@local" << "x" << "Debe especificar un email válido"
                                              << "ana@local";
        QTest::newRow("create: empty password") << "crear" << "ana@x.es" << "" << "Debe especificar una clave válida"
                                                << "ana@x.es";
        QTest::newRow("create: apostrophe") << "crear" << "ana@x.es" << "a'b" << "Debe especificar una clave válida"
                                            << "ana@x.es";
        QTest::newRow("create: account exists") << "crear" << "*" << "x" << "La cuenta ya existe." << "*";
        QTest::newRow("password: no address") << "clave" << "ana" << "x" << "Debe especificar un email válido"
                                              << "ana";
        QTest::newRow("password: no account") << "clave" << "nadie@prueba.local" << "x"
                                              << "La cuenta no existe para este usuario" << "nadie@prueba.local";
    }

    void refusalsShowTheirMessage()
    {
        QFETCH(QString, button);
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QFETCH(QString, message);
        QFETCH(QString, userAfter);
        // "*" stands for the account made in initTestCase, for both the typed and the expected
        // user.
        if (user == QLatin1String("*"))
            user = userAfter = m_user;
        QTemporaryDir program;
        DataModulePtr dm = module(program.path());
        auto *dialog = new TFormLogin(nullptr, program.path());
        dialog->EditUser->setText(user);
        dialog->EditPass->setText(pass);
        if (button == QLatin1String("crear"))
            dialog->ButtonCrearClick();
        else
            dialog->ButtonEnviarClaveClick();
        QCOMPARE(dialog->LabelInfo->text(), message);
        QCOMPARE(dialog->EditUser->text(), userAfter);
        // Still the login layout, nothing mailed.
        QVERIFY(!dialog->ButtonLogon->isHidden());
        QVERIFY(dialog->EditCapcha->isHidden());
        QVERIFY(dialog->EditUser->isEnabled() && dialog->LayoutContainer->isEnabled());
        // The sink keeps posts from every earlier test. This check therefore holds only while no
        // earlier slot has mailed these addresses, and slots run in declaration order.
        QVERIFY(postsTo(m_mail, QStringLiteral("Tarvelo Cloud"), userAfter).isEmpty());
        delete dialog;
        DataModuleMain = nullptr;
    }

    // The guest's published password never becomes a new account's: left in the box from the
    // first start or typed, "Crear una cuenta gratis" asks for one of the user's own and mails
    // no code.
    void guestPasswordMakesNoAccount_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("left in the box") << false;
        QTest::newRow("typed") << true;
    }

    void guestPasswordMakesNoAccount()
    {
        QFETCH(bool, typed);
        QTemporaryDir program;
        DataModulePtr dm = module(program.path());
        const QString user = uniqueUserName(QStringLiteral("invitado"));
        auto *dialog = new TFormLogin(nullptr, program.path());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // A first start leaves the guest password in the box, which the "left in the box" row
        // sends as it is.
        QCOMPARE(dialog->EditPass->text(), kGuest); // what a first start offers
        // Selecting all first makes the typed text replace the guest name rather than add to it.
        dialog->EditUser->selectAll();
        QTest::keyClicks(dialog->EditUser, user);
        if (typed) {
            dialog->EditPass->selectAll();
            QTest::keyClick(dialog->EditPass, Qt::Key_Delete);
            QTest::keyClicks(dialog->EditPass, kGuest);
        }
        QTest::mouseClick(dialog->ButtonCrear, Qt::LeftButton);
        QCOMPARE(dialog->LabelInfo->text(), QStringLiteral("La clave «vask» es pública. Escriba una clave propia."));
        QVERIFY(!dialog->ButtonCrear->isHidden() && dialog->EditCapcha->isHidden());
        QVERIFY(dialog->EditPass->isEnabled());
        QVERIFY(postsTo(m_mail, QStringLiteral("Tarvelo Cloud"), user).isEmpty());
        // An empty stored password means no account row was made for this user.
        QVERIFY(dm->FindPassFromUser(user).isEmpty());
        delete dialog;
        DataModuleMain = nullptr;
    }

    // "Enviar clave" appears 750 ms after the last keystroke when the typed address has an
    // account, and a text without an at sign leaves it as it was.
    void sendPasswordButtonFollowsTheTypedAddress()
    {
        QTemporaryDir program;
        DataModulePtr dm = module(program.path());
        auto *dialog = new TFormLogin(nullptr, program.path());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->EditUser->clear();
        // Typed in upper case and read back in lower case: the box changes each key as it arrives.
        QTest::keyClicks(dialog->EditUser, m_user.toUpper());
        QCOMPARE(dialog->EditUser->text(), m_user); // typed text turns lower case
        // 300 ms is inside the 750 ms pause, so the look-up has not run yet and the button must
        // still be hidden.
        QTest::qWait(300);
        QVERIFY(dialog->ButtonEnviarClave->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->ButtonEnviarClave->isHidden(), 5000);

        // A text without an at sign leaves the button as the last look-up left it, and a click
        // reports the invalid address instead.
        dialog->EditUser->setText(QStringLiteral("sin-arroba"));
        QTest::qWait(1000);
        QVERIFY(!dialog->ButtonEnviarClave->isHidden());
        dialog->ButtonEnviarClave->click();
        QCOMPARE(dialog->LabelInfo->text(), QStringLiteral("Debe especificar un email válido"));

        dialog->EditUser->setText(QStringLiteral("nadie@prueba.local"));
        // An address with no account hides the button again once its look-up ends.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->ButtonEnviarClave->isHidden(), 5000);
        delete dialog;
        DataModuleMain = nullptr;
    }

    // The whole creation: the code is mailed (with the operator's copy) to the lower-case
    // address, a wrong code is refused, the right one creates the account while the dialog
    // cannot be closed, and the new account logs in and is remembered.
    void createsAnAccountWithTheMailedCode()
    {
        QTemporaryDir program;
        DataModulePtr dm = module(program.path());
        const QString user = uniqueUserName(QStringLiteral("alta"));
        const QString pass = QStringLiteral("Nueva|clave ñ");
        QPointer<TFormLogin> dialog = new TFormLogin(nullptr, program.path());
        dialog->show();
        QSignalSpy accepted(dialog.data(), &QDialog::accepted);
        // Entered in upper case. After "Crear" the box shows it lower-cased, and the mail goes to
        // the lower-case address.
        dialog->EditUser->setText(user.toUpper());
        dialog->EditPass->setText(pass);
        QTest::mouseClick(dialog->ButtonCrear, Qt::LeftButton);
        QCOMPARE(dialog->LabelInfo->text(),
                 QStringLiteral("Revise su email e introduzca el código suministrado para validarlo"));
        QCOMPARE(dialog->EditUser->text(), user);
        QVERIFY(!dialog->EditUser->isEnabled() && !dialog->EditPass->isEnabled());
        QVERIFY(dialog->ButtonLogon->isHidden() && dialog->ButtonCrear->isHidden());
        QVERIFY(!dialog->EditCapcha->isHidden() && !dialog->ButtonValidar->isHidden());
        QVERIFY(dialog->LayoutContainer->isEnabled());

        // This test makes a fresh user, so exactly one new-account post is expected for it.
        const QList<QJsonObject> posts = postsTo(m_mail, QStringLiteral("Tarvelo Cloud - Nueva cuenta"), user);
        QCOMPARE(posts.size(), 1);
        QCOMPARE(fieldOf(posts[0], QStringLiteral("CC")), QString::fromLatin1(kCopyAddress));
        QCOMPARE(fieldOf(posts[0], QStringLiteral("BCC")), QString());
        const QString body = bodyOf(posts[0]);
        QVERIFY2(body.startsWith(QStringLiteral("Para completar el alta de su cuenta introduzca el siguiente "
                                                "código en la aplicación: ")),
                 qPrintable(body));
        const QString code = codeIn(body);
        QCOMPARE(code.size(), 6);

        // Three wrong codes: empty, the right code with a trailing space, and the right code with
        // its last digit changed (a last digit of 0 becomes 1, anything else becomes 0), so it
        // always differs. The right code below must still fall within the wrong-try limit.
        for (const QString &wrong : {QString(), code + QLatin1Char(' '), QString(code).replace(5, 1, code[5] == '0' ? "1" : "0")}) {
            dialog->EditCapcha->setText(wrong);
            QTest::mouseClick(dialog->ButtonValidar, Qt::LeftButton);
            QCOMPARE(dialog->LabelInfo->text(), QStringLiteral("El código no es correcto."));
            QVERIFY(!dm->bOnProcess);
        }

        QStringList progress;
        // Records every text of the code box. The first entry is the code set just below, which is
        // why only the later entries are matched as progress ticks. The connection ends when
        // finish destroys the dialog, before `progress` leaves scope.
        connect(dialog->EditCapcha, &QLineEdit::textChanged, this, [&progress](const QString &text) { progress << text; });
        dialog->EditCapcha->setText(code);
        QTest::mouseClick(dialog->ButtonValidar, Qt::LeftButton);
        // From here the account is being copied: the container is disabled, the indicator runs,
        // and the labels and the button text are blank.
        QVERIFY(dm->bOnProcess);
        QVERIFY(!dialog->LayoutContainer->isEnabled());
        QVERIFY(!dialog->AniIndicator->isHidden() && dialog->AniIndicator->isRunning());
        QVERIFY(dialog->LabelValidar->isHidden());
        QCOMPARE(dialog->ButtonValidar->text(), QString());
        QCOMPARE(dialog->LabelInfo->text(), QString());
        // Neither the close button nor Escape ends the dialog while the account is copied.
        QVERIFY(!dialog->close());
        dialog->reject();
        QVERIFY(dialog->isVisible());

        // The copy can be long, so the wait allows up to two minutes.
        QTRY_COMPARE_WITH_TIMEOUT(accepted.size(), 1, 120000);
        // Each tick shows the table being copied and its rows.
        QVERIFY(progress.size() >= 2);
        // Each tick after the first reads "Creando <table> (<rows>) ...".
        const QRegularExpression tick(QStringLiteral("^Creando [A-Za-z]* \\(\\d+\\) \\.\\.\\.$"));
        for (const QString &text : progress.mid(1))
            QVERIFY2(tick.match(text).hasMatch(), qPrintable(text));
        QCOMPARE(dm->sPartitionKey, user);
        QVERIFY(tarvelo::util::password_hash::verify(dm->FindPassFromUser(user), pass));
        const tarvelo::util::IniFile ini(program.filePath(QStringLiteral("cfg.ini")));
        QCOMPARE(TFormLogin::DecodeLogin(*dm, ini.value("Server", "User")).user, user);
        finish(dm);
        // finish delivers the dialog's deferred delete, so the pointer must be null by now.
        QVERIFY(dialog.isNull());
    }

    // A forgotten password is never mailed: the mail carries a one-time code with which the user
    // sets a new password and enters.
    void resetsAForgottenPasswordWithAMailedCode()
    {
        // The account's mail password, sealed under the password that is about to be forgotten.
        {
            // A separate module logs in with the current password and stores a mail password. That
            // mail password is the one expected to become unreadable after the reset.
            QTemporaryDir before;
            DataModulePtr owner = module(before.path());
            QVERIFY(owner->Login(m_user, m_pass, QString()));
            QVERIFY(saveMailPassword(*owner, QStringLiteral("correo secreto")));
            finish(owner);
        }
        QTemporaryDir program;
        DataModulePtr dm = module(program.path());
        // The stored hash is kept so that each refused attempt below can be shown to leave it
        // untouched.
        const QString storedBefore = dm->FindPassFromUser(m_user);
        QPointer<TFormLogin> dialog = new TFormLogin(nullptr, program.path());
        QSignalSpy accepted(dialog.data(), &QDialog::accepted);
        dialog->EditUser->setText(m_user);
        // setText also starts the look-up, so the test waits for the button to appear before
        // clicking it.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->ButtonEnviarClave->isHidden(), 5000);
        QTest::mouseClick(dialog->ButtonEnviarClave, Qt::LeftButton);
        QCOMPARE(dialog->LabelInfo->text(),
                 QStringLiteral("Revise su email e introduzca el código suministrado y su nueva clave"));
        QVERIFY(!dialog->EditUser->isEnabled() && dialog->EditPass->isEnabled());
        QCOMPARE(dialog->EditPass->text(), QString());
        QVERIFY(dialog->ButtonLogon->isHidden() && !dialog->ButtonValidar->isHidden());

        // The first reset mail to this account in the run, so exactly one is expected. The later
        // test takes its own count first.
        const QList<QJsonObject> posts = postsTo(m_mail, QStringLiteral("Tarvelo Cloud - Recuperar clave"), m_user);
        QCOMPARE(posts.size(), 1);
        const QString body = bodyOf(posts[0]);
        // Neither the old password nor its first word may appear in the mail.
        QVERIFY2(!body.contains(m_pass) && !body.contains(QStringLiteral("Antigua")), qPrintable(body));
        QCOMPARE(fieldOf(posts[0], QStringLiteral("CC")), QString());
        const QString code = codeIn(body);
        QCOMPARE(code.size(), 6);

        const QString newPass = QStringLiteral("Renovada|ñ 2");
        // The first attempt uses a wrong code. The rest use the right code with a refused
        // password: empty, containing an apostrophe, or the guest's.
        struct Attempt { QString code, pass, message; };
        const Attempt attempts[] = {
            {code + QLatin1Char(' '), newPass, QStringLiteral("El código no es correcto.")},
            {code, QString(), QStringLiteral("Debe especificar una clave válida")},
            {code, QStringLiteral("con'comilla"), QStringLiteral("Debe especificar una clave válida")},
            {code, kGuest, QStringLiteral("La clave «vask» es pública. Escriba una clave propia.")},
        };
        for (const Attempt &attempt : attempts) {
            dialog->EditCapcha->setText(attempt.code);
            dialog->EditPass->setText(attempt.pass);
            QTest::mouseClick(dialog->ButtonValidar, Qt::LeftButton);
            QCOMPARE(dialog->LabelInfo->text(), attempt.message);
            QCOMPARE(dm->FindPassFromUser(m_user), storedBefore);
        }

        ScopedFakeDialogs dialogs;
        // Answers the box that says the mail password is lost, so the login finishes.
        dialogs->answer(tarvelo::ui::ModalResult::Ok);
        dialog->EditCapcha->setText(code);
        dialog->EditPass->setText(newPass);
        QTest::mouseClick(dialog->ButtonValidar, Qt::LeftButton);
        QCOMPARE(accepted.size(), 1);
        QCOMPARE(dm->sPartitionKey, m_user);
        QVERIFY(tarvelo::util::password_hash::verify(dm->FindPassFromUser(m_user), newPass));
        // The mail password's key went with the old password: the user is told to enter it again.
        QCOMPARE(dialogs->texts(), QStringList{QString::fromUtf8(TDataModuleMain::kMailPasswordLostMessage)});
        QVERIFY(dm->MailPasswordLost());
        finish(dm);
        QVERIFY(dialog.isNull());

        // The old password no longer opens the account.
        QTemporaryDir again;
        DataModulePtr second = module(again.path());
        // A new module in a new folder shows that the old password no longer opens the account.
        QVERIFY(!second->Login(m_user, m_pass, QString()));
        // Nor is the guest's password set any other way.
        QVERIFY(!second->ChangePassword(m_user, kGuest));
        QVERIFY(tarvelo::util::password_hash::verify(second->FindPassFromUser(m_user), newPass));
        // Restores the initial password for the tests that follow.
        QVERIFY(second->ChangePassword(m_user, m_pass));
        DataModuleMain = nullptr;
    }

    // A mail password stored with the sealed prefix but damaged (cut short, or not Base64) is a
    // lost password: the login says so as after a reset, and keeps the stored text rather than
    // seal it as if it had been typed.
    void damagedSealedMailPasswordIsLost()
    {
        const QString user = uniqueUserName(QStringLiteral("danada"));
        tarvelo::cloud::StorageAccount account;
        {
            QTemporaryDir folder;
            DataModulePtr owner = module(folder.path());
            QVERIFY(createAccountAndWait(*owner, user, m_pass));
            // The account is kept so the config row can be read and written directly, without a
            // data module.
            account = owner->AzureConnectionInfo->account;
            DataModuleMain = nullptr;
        }
        const auto configRow = [&] {
            // The account's CONFIGURACION row, taken from the user's partition.
            tarvelo::cloud::CloudRow row = allEntities(account, QStringLiteral("CONFIGURACION"), user).value(0);
            // Timestamp is dropped from the row before it is written back.
            row.deleteColumn(QStringLiteral("Timestamp"));
            return row;
        };
        // QVERIFY inside the lambda only returns from the lambda, so a failed update does not stop
        // the loop.
        const auto storeMailPassword = [&](const QString &stored) {
            tarvelo::cloud::CloudRow row = configRow();
            row.setColumn(QStringLiteral("SMTPPassword"), stored);
            QVERIFY(tarvelo::cloud::TableClient(account).updateEntity(QStringLiteral("CONFIGURACION"), row));
        };
        // Sealed with the account's real password, so only the damage below makes it unreadable.
        const QString whole =
            tarvelo::util::SecretBox::forSealedText(m_pass, QString()).seal(QStringLiteral("correo secreto"));
        QString badBase64 = whole;
        badBase64[badBase64.size() / 2] = u'*';
        // Three kinds of damage: the first 30 characters only, a '*' in the middle that Base64
        // does not allow, and the bare prefix with nothing after it.
        for (const QString &damaged : {whole.left(30), badBase64, QStringLiteral("sbx1:")}) {
            storeMailPassword(damaged);
            QTemporaryDir program;
            DataModulePtr dm = module(program.path());
            QPointer<TFormLogin> dialog = new TFormLogin(nullptr, program.path());
            QSignalSpy accepted(dialog.data(), &QDialog::accepted);
            ScopedFakeDialogs dialogs;
            dialogs->answer(tarvelo::ui::ModalResult::Ok);
            dialog->EditUser->setText(user);
            dialog->EditPass->setText(m_pass);
            QTest::mouseClick(dialog->ButtonLogon, Qt::LeftButton);
            QCOMPARE(accepted.size(), 1);
            QCOMPARE(dialogs->texts(), QStringList{QString::fromUtf8(TDataModuleMain::kMailPasswordLostMessage)});
            QVERIFY2(dm->MailPasswordLost(), qPrintable(damaged));
            finish(dm);
            // finish waits for the pull, so any write of the mail password would have reached the
            // cloud by now. The stored text must be the damaged one, unchanged.
            QCOMPARE(configRow().value(QStringLiteral("SMTPPassword")), damaged);
        }
    }

    // A mailed code holds for 15 minutes and 5 wrong tries; a new code replaces the old one.
    void oneTimeCodesExpire()
    {
        using Check = OneTimeCode::Check;
        // The clock returns `now` by reference, so advancing `now` moves time for the code at
        // once.
        auto now = std::chrono::steady_clock::time_point{};
        OneTimeCode code([&now] { return now; });
        QCOMPARE(code.check(QStringLiteral("123456")), Check::NonePending);

        code.issue(QStringLiteral("012345"));
        // Checked at 14:59 the code is accepted; at exactly 15:00 it is expired. An accepted check
        // leaves the code pending, and expiry clears it.
        now += std::chrono::minutes(15) - std::chrono::seconds(1);
        QCOMPARE(code.check(QStringLiteral("012345")), Check::Accepted);
        now += std::chrono::seconds(1);
        QCOMPARE(code.check(QStringLiteral("012345")), Check::Expired);
        QCOMPARE(code.check(QStringLiteral("012345")), Check::NonePending);

        code.issue(QStringLiteral("111111"));
        // With N as kMaxWrongTries: N−1 wrong checks report Wrong. The right code is still
        // accepted after them, and the next wrong check, the N-th, reports TooManyTries and clears
        // the code.
        for (int i = 1; i < OneTimeCode::kMaxWrongTries; ++i)
            QCOMPARE(code.check(QStringLiteral("111112")), Check::Wrong);
        QCOMPARE(code.check(QStringLiteral("111111")), Check::Accepted);
        QCOMPARE(code.check(QStringLiteral("111112")), Check::TooManyTries);
        QCOMPARE(code.check(QStringLiteral("111111")), Check::NonePending);

        // A new code: the old one is wrong, and the tries start again.
        code.issue(QStringLiteral("222222"));
        // Issuing 333333 replaces 222222, which from then on only reports Wrong.
        code.issue(QStringLiteral("333333"));
        for (int i = 1; i < OneTimeCode::kMaxWrongTries; ++i)
            QCOMPARE(code.check(QStringLiteral("222222")), Check::Wrong);
        QCOMPARE(code.check(QStringLiteral("333333")), Check::Accepted);
    }

    // In the dialog a spent code takes it back to its first layout with the reason; the next
    // "Enviar clave" mails a new code, and the password stays until a code is accepted.
    void spentCodesGoBackToTheFirstLayout()
    {
        QTemporaryDir program;
        DataModulePtr dm = module(program.path());
        QPointer<TFormLogin> dialog = new TFormLogin(nullptr, program.path());
        auto now = std::chrono::steady_clock::now();
        // The dialog's code clock is replaced, so expiry can be reached without waiting.
        dialog->setCodeClock([&now] { return now; });
        dialog->EditUser->setText(m_user);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->ButtonEnviarClave->isHidden(), 5000);
        const QString subject = QStringLiteral("Tarvelo Cloud - Recuperar clave");
        // A count taken before this test, because the sink already holds the reset mail from the
        // earlier test.
        const qsizetype mailed = postsTo(m_mail, subject, m_user).size();
        auto mailNewCode = [&] {
            QTest::mouseClick(dialog->ButtonEnviarClave, Qt::LeftButton);
            const QList<QJsonObject> posts = postsTo(m_mail, subject, m_user);
            return posts.isEmpty() ? QString() : codeIn(bodyOf(posts.last()));
        };
        auto validate = [&](const QString &code) {
            dialog->EditCapcha->setText(code);
            // Every attempt also types a password, so only the code decides the outcome.
            dialog->EditPass->setText(QStringLiteral("Otra clave"));
            QTest::mouseClick(dialog->ButtonValidar, Qt::LeftButton);
            return dialog->LabelInfo->text();
        };
        auto inFirstLayout = [&] {
            return dialog->EditUser->isEnabled() && dialog->EditPass->isEnabled() && !dialog->ButtonLogon->isHidden()
                && !dialog->ButtonCrear->isHidden() && dialog->EditCapcha->isHidden() && dialog->ButtonValidar->isHidden();
        };

        const QString first = mailNewCode();
        QCOMPARE(first.size(), 6);
        // Exactly 15 minutes after the code was mailed is already expired, as in
        // oneTimeCodesExpire.
        now += std::chrono::minutes(15);
        QCOMPARE(validate(first), QStringLiteral("El código ha caducado. Solicite uno nuevo."));
        QVERIFY(inFirstLayout());
        // Back in the first layout the look-up runs again before "Enviar clave" shows.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->ButtonEnviarClave->isHidden(), 5000);

        const QString second = mailNewCode();
        QCOMPARE(postsTo(m_mail, subject, m_user).size(), mailed + 2);
        // Uses the first code as the wrong one. If the two codes happen to be equal, the first
        // digit is changed instead (0 becomes 1, anything else becomes 0).
        const QString wrong = second == first ? QString(second).replace(0, 1, second[0] == '0' ? "1" : "0") : first;
        for (int i = 1; i < OneTimeCode::kMaxWrongTries; ++i)
            QCOMPARE(validate(wrong), QStringLiteral("El código no es correcto."));
        QCOMPARE(validate(wrong), QStringLiteral("Demasiados intentos fallidos. Solicite un nuevo código."));
        QVERIFY(inFirstLayout());
        // Neither spent code changed the password, which is still the one the reset test restored.
        QVERIFY(tarvelo::util::password_hash::verify(dm->FindPassFromUser(m_user), m_pass));
        delete dialog.data();
        DataModuleMain = nullptr;
    }

    // Shown, the main window runs the login dialog; an accepted login starts the poll, which
    // shows the pull's progress until the sync-done flag is 1.
    void mainWindowLogsInAndPollsTheSync()
    {
        QTemporaryDir program;
        DataModulePtr dm = module(program.path());
        CountingMainForm window;
        window.sProgramFolder = program.path();
        // Registered as the program's main form for this test and cleared before the window leaves
        // scope.
        tarvelo::widgets::setMainForm(&window);
        QPointer<TFormLogin> seen;
        // Set up before show, because show runs the login dialog modally. Inside the callback a
        // failed QCOMPARE only returns from the lambda.
        whenLoginDialogShows([&seen](TFormLogin *dialog) {
            seen = dialog;
            QCOMPARE(dialog->EditUser->text(), kGuest);
            dialog->ButtonLogon->click();
        });
        window.show();
        // Either the poll is running, or the pull already finished before the check.
        QTRY_VERIFY_WITH_TIMEOUT(window.TimerLogin->isEnabled() || dm->FDSQLiteBackup->Tag() == 1, 30000);
        QCOMPARE(dm->sPartitionKey, kGuest);
        QCOMPARE(window.terminations, 0);
        QVERIFY(waitForSync(*dm));
        QTRY_VERIFY_WITH_TIMEOUT(!window.TimerLogin->isEnabled(), 5000);
        QVERIFY(window.LabelSync->isHidden());
        QVERIFY(window.AniIndicator->isHidden() && !window.AniIndicator->isRunning());
        flushDeletes();
        QVERIFY(seen.isNull());

        // Ticks of the poll by hand: only 0 shows progress, only 1 ends it.
        dm->sTableSync = QStringLiteral("CONTACTOS");
        dm->nRowsSync = 1234;
        window.TimerLogin->setEnabled(true);
        dm->FDSQLiteBackup->setTag(0);
        window.TimerLoginTimer();
        QVERIFY(!window.LabelSync->isHidden());
        QCOMPARE(window.LabelSync->text(), QStringLiteral("Sincronizando... CONTACTOS (1234)"));
        QVERIFY(!window.AniIndicator->isHidden() && window.AniIndicator->isRunning());
        // Tag 2 hides the label and the indicator but keeps the poll running. Only 1 stops it.
        dm->FDSQLiteBackup->setTag(2);
        window.TimerLoginTimer();
        QVERIFY(window.LabelSync->isHidden() && window.AniIndicator->isHidden());
        QVERIFY(window.TimerLogin->isEnabled());
        dm->FDSQLiteBackup->setTag(1);
        window.TimerLoginTimer();
        QVERIFY(!window.TimerLogin->isEnabled());
        tarvelo::widgets::setMainForm(nullptr);
        // Tag is 1 here, so finish does not wait for a pull.
        finish(dm);
    }

    // Any end of the dialog but a login ends the program.
    void mainWindowEndsWhenTheLoginIsCancelled()
    {
        QTemporaryDir program;
        DataModulePtr dm = module(program.path());
        CountingMainForm window;
        window.sProgramFolder = program.path();
        QPointer<TFormLogin> seen;
        whenLoginDialogShows([&seen](TFormLogin *dialog) {
            seen = dialog;
            // Closing the dialog is not a login, so the window must call Terminate once.
            dialog->close();
        });
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(window.terminations, 1, 10000);
        QVERIFY(!window.TimerLogin->isEnabled());
        QVERIFY(dm->sPartitionKey.isEmpty() || dm->sPartitionKey == kGuest);
        // A cancelled dialog writes no cfg.ini in the program folder.
        QVERIFY(!QFile::exists(program.filePath(QStringLiteral("cfg.ini"))));
        flushDeletes();
        QVERIFY(seen.isNull());
        DataModuleMain = nullptr;
    }
};

// Entry point of the test program, running the slots of TestLoginDialog.
TARVELO_PROGRAM_TEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
