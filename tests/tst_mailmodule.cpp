// The data module's mail entries on a new account, whose settings are the template's as the
// local services are seeded: the account's own SMTP settings from CONFIGURACION (no login until
// the account enters one), and the account mails through the mail web service named by the
// system settings.

#include "support/AccountFixture.h"
#include "support/MailFixtures.h"

#include "data/ShellHooks.h"
#include "data/TDataModuleMain.h"
#include "platform/cloud/TableClient.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/TableObject.h"
#include "platform/mail/MailError.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace tarvelo::test;

namespace {

// Stands in for the shell: keeps what each composer would have been filled with.
class ComposerHooks : public ShellHooks {
public:
    QWidget *previewReport(QWidget *, const QString &, bool, const QString &, const QString &, bool, int,
                           const QList<QObject *> &, bool) override
    {
        return nullptr;
    }
    void debugQuery(QObject *) override {}
    void openMailComposer(QWidget *, const MailComposerFill &fill) override { opened.append(fill); }
    QList<MailComposerFill> opened;
};

} // namespace

class TestMailModule : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    DataModulePtr m_dm;
    MailServices m_services;

    QString setting(const char *name) const
    {
        return m_dm->Configuracion->FieldByName(QString::fromLatin1(name))->AsString();
    }

    // Sends a short HTML mail with the settings row as it is; the message as it arrived, or an
    // empty object with `error` filled.
    QJsonObject sendAndFetch(const QString &stem, QString &error, const QString &bcc = {},
                             TDataModuleMain *module = nullptr)
    {
        const QString marker = stem + QUuid::createUuid().toString(QUuid::WithoutBraces);
        try {
            (module ? module : m_dm.get())->SendEmailIndy(QStringLiteral("ana@example.com"), QStringLiteral("Cita ") + marker,
                                QStringLiteral("<p>Hola <b>Ana</b></p>"), QString(), QString(), bcc);
        } catch (const tarvelo::mail::MailError &e) {
            error = e.message();
            return {};
        }
        const QJsonArray messages = deliveredMessages(m_services.mailDir, marker, error);
        if (messages.size() != 1) {
            error += QStringLiteral(" %1 messages for %2").arg(messages.size()).arg(marker);
            return {};
        }
        return messages[0].toObject();
    }

private slots:
    void initTestCase()
    {
        TARVELO_REQUIRE_MAIL(m_services);
        m_dm = createDataModule(m_folder.path());
        QVERIFY(loginToNewAccount(*m_dm, uniqueUserName(QStringLiteral("correo"))));
        QCOMPARE(m_dm->Configuracion->RecordCount(), 1);
    }

    void cleanupTestCase() { m_dm.reset(); }

    // The composer gets the caller's mail and the copy addresses and flags of the settings row as
    // it is at that moment; the body's "</" decides its mode.
    void sendEmailFillsANewComposer_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("attachment");
        QTest::addColumn<bool>("flags");
        QTest::addColumn<bool>("html");
        QTest::newRow("HTML, attachment, flags set") << QStringLiteral("<p>Adjunto el informe</p>")
                                                     << QStringLiteral("/tmp/informe.pdf") << true << true;
        QTest::newRow("plain, nothing attached") << QStringLiteral("Hola, Ana") << QString() << false << false;
        QTest::newRow("'</' in prose is HTML") << QStringLiteral("Escriba </ para cerrar") << QString() << false
                                               << true;
    }

    void sendEmailFillsANewComposer()
    {
        QFETCH(QString, body);
        QFETCH(QString, attachment);
        QFETCH(bool, flags);
        QFETCH(bool, html);
        // Without a shell nothing opens and nothing is read.
        QCOMPARE(m_dm->SendEmail(QStringLiteral("ana@example.com"), QStringLiteral("Informe"), body, attachment),
                 QString());

        ComposerHooks hooks;
        m_dm->setShellHooks(&hooks);
        auto *settings = m_dm->Configuracion;
        settings->Edit();
        settings->FieldByName(QStringLiteral("SMTPEmailCC"))->setAsString(QStringLiteral("copia@example.com"));
        settings->FieldByName(QStringLiteral("SMTPEmailBCC"))->setAsString(QStringLiteral("oculta@example.com"));
        settings->FieldByName(QStringLiteral("SMTPPrioridadAlta"))->setAsBoolean(flags);
        settings->FieldByName(QStringLiteral("SMTPConfirmacion"))->setAsBoolean(flags);
        const QString result =
            m_dm->SendEmail(QStringLiteral("ana@example.com"), QStringLiteral("Informe"), body, attachment);
        settings->Cancel();
        m_dm->setShellHooks(nullptr);

        QCOMPARE(result, QString());
        QCOMPARE(hooks.opened.size(), 1);
        const MailComposerFill &fill = hooks.opened.first();
        QCOMPARE(fill.sPara, QStringLiteral("ana@example.com"));
        QCOMPARE(fill.sCC, QStringLiteral("copia@example.com"));
        QCOMPARE(fill.sBCC, QStringLiteral("oculta@example.com"));
        QCOMPARE(fill.sAsunto, QStringLiteral("Informe"));
        QCOMPARE(fill.sEmail, body);
        QCOMPARE(fill.sAdjuntos, attachment);
        QCOMPARE(fill.sCaption, QStringLiteral("Enviar"));
        QCOMPARE(fill.bHTML, html);
        QCOMPARE(fill.bImportanciaAlta, flags);
        QCOMPARE(fill.bConfirmar, flags);
    }

    // A new account has the template's server and no login of anybody's: its mail still reaches
    // the local server, encrypted, without AUTH.
    void sendsWithTheTemplatesSettingsWithoutALogin()
    {
        QVERIFY(!setting("SMTPServidor").isEmpty());
        QCOMPARE(setting("SMTPTLS"), QStringLiteral("TLS"));
        QCOMPARE(setting("SMTPUsuario"), QString());
        QCOMPARE(setting("SMTPPassword"), QString());

        QString error;
        const QJsonObject message = sendAndFetch(QStringLiteral("Plantilla "), error, QStringLiteral("oculto@example.com"));
        QVERIFY2(!message.isEmpty(), qPrintable(error));
        const QJsonObject envelope = message[QStringLiteral("envelope")].toObject();
        QVERIFY(envelope[QStringLiteral("tls")].toBool());
        QVERIFY(envelope[QStringLiteral("user")].isNull());
        QCOMPARE(envelope[QStringLiteral("to")].toArray().size(), 2);
        QVERIFY(headerValue(message, QStringLiteral("Bcc")).isNull());
        QCOMPARE(envelope[QStringLiteral("from")].toString(), setting("SMTPEmail"));
    }

    // A login the account enters in its settings is used, and a wrong password still sends nothing.
    void sendsWithTheLoginTheAccountEnters()
    {
        auto *settings = m_dm->Configuracion;
        const auto enter = [&](const QString &password) {
            settings->Edit();
            settings->FieldByName(QStringLiteral("SMTPUsuario"))->setAsString(m_services.user);
            settings->FieldByName(QStringLiteral("SMTPPassword"))->setAsString(m_dm->SealMailPassword(password));
        };
        QString error;
        enter(m_services.password);
        const QJsonObject message = sendAndFetch(QStringLiteral("Propia "), error);
        settings->Cancel();
        QVERIFY2(!message.isEmpty(), qPrintable(error));
        QCOMPARE(message[QStringLiteral("envelope")].toObject()[QStringLiteral("user")].toString(), m_services.user);

        enter(QStringLiteral("clave-equivocada"));
        const QJsonObject refused = sendAndFetch(QStringLiteral("Equivocada "), error);
        settings->Cancel();
        QVERIFY(refused.isEmpty());
        QVERIFY2(error.contains(QStringLiteral("rechazó el usuario o la contraseña")), qPrintable(error));
    }

    // The mail password is sealed under the login password: the cloud row and the local file never
    // hold it as typed. One kept as typed from before is sealed at the next login; the login after
    // that, on another machine, opens it and mail goes out with it. After the login password was
    // reset through the mailed code the old key is gone: the user must enter it again, and nothing
    // is sent meanwhile.
    void mailPasswordIsSealedUnderTheLoginPassword()
    {
        const QString user = uniqueUserName(QStringLiteral("sellada"));
        const QString pass = QStringLiteral("clave de acceso");
        QVERIFY(createAccountAndWait(*m_dm, user, pass));
        tarvelo::cloud::CloudRow row = allEntities(m_dm->AzureConnectionInfo->account, QStringLiteral("CONFIGURACION"), user).value(0);
        row.deleteColumn(QStringLiteral("Timestamp"));
        row.setColumn(QStringLiteral("SMTPUsuario"), m_services.user);
        row.setColumn(QStringLiteral("SMTPPassword"), m_services.password);
        QVERIFY(tarvelo::cloud::TableClient(m_dm->AzureConnectionInfo->account).updateEntity(QStringLiteral("CONFIGURACION"), row));
        const auto storedInCloud = [&] {
            return allEntities(m_dm->AzureConnectionInfo->account, QStringLiteral("CONFIGURACION"), user)
                .value(0)
                .value(QStringLiteral("SMTPPassword"));
        };

        QTemporaryDir firstFolder;
        {
            DataModulePtr first = createDataModule(firstFolder.path());
            QVERIFY(first->Login(user, pass, QString()));
            QCOMPARE(first->MailPassword(), std::optional<QString>(m_services.password));
            QVERIFY(waitForSync(*first));
        }
        const QString sealed = storedInCloud();
        QVERIFY2(sealed.startsWith(QStringLiteral("sbx1:")), qPrintable(sealed));
        QVERIFY(!sealed.contains(m_services.password));
        QFile local(QDir(firstFolder.path()).filePath(QStringLiteral("DB.db")));
        QVERIFY(local.open(QIODevice::ReadOnly));
        const QByteArray file = local.readAll();
        QVERIFY(file.contains(sealed.toLatin1()));
        QVERIFY(!file.contains(m_services.password.toUtf8()));

        QTemporaryDir secondFolder;
        DataModulePtr second = createDataModule(secondFolder.path());
        QVERIFY(second->Login(user, pass, QString()));
        QVERIFY(!second->MailPasswordLost());
        QString error;
        const QJsonObject message = sendAndFetch(QStringLiteral("Sellada "), error, {}, second.get());
        QVERIFY2(!message.isEmpty(), qPrintable(error));
        QCOMPARE(message[QStringLiteral("envelope")].toObject()[QStringLiteral("user")].toString(), m_services.user);
        QCOMPARE(storedInCloud(), sealed); // nothing to seal again
        QVERIFY(waitForSync(*second));

        QVERIFY(second->ChangePassword(user, QStringLiteral("clave nueva")));
        QTemporaryDir thirdFolder;
        DataModulePtr third = createDataModule(thirdFolder.path());
        QVERIFY(third->Login(user, QStringLiteral("clave nueva"), QString()));
        QVERIFY(third->MailPasswordLost());
        error.clear();
        QVERIFY(sendAndFetch(QStringLiteral("Perdida "), error, {}, third.get()).isEmpty());
        QCOMPARE(error, QString::fromUtf8(TDataModuleMain::kMailPasswordLostMessage));
        QVERIFY(waitForSync(*third));
    }

    void accountMailsGoThroughTheWebService()
    {
        const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString reply = m_dm->SendEmailApp(QStringLiteral("nuevo@example.com"),
                                                 QStringLiteral("Código ") + marker,
                                                 QStringLiteral("Su código es 123456"), QString(),
                                                 QStringLiteral("copia@example.com"), QString());
        QCOMPARE(reply, QStringLiteral("OK"));
        QString error;
        const QJsonArray posts = receivedPosts(m_services.sinkDir, marker, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(posts.size(), 1);
        QStringList names;
        for (const QJsonValue &field : posts[0].toObject()[QStringLiteral("fields")].toArray())
            names << field.toObject()[QStringLiteral("name")].toString();
        QCOMPARE(names, QStringList({"Para", "CC", "BCC", "Asunto", "Texto"}));
    }
};

QTEST_MAIN(TestMailModule)
#include "tst_mailmodule.moc"
