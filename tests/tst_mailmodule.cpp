// The data module's mail entries on the template partition as the local services are seeded:
// the account's own SMTP settings from CONFIGURACION, and the account mails through the mail
// web service named by the system settings.

#include "support/AccountFixture.h"
#include "support/MailFixtures.h"

#include "data/TDataModuleMain.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/TableObject.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace tarvelo::test;

class TestMailModule : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    DataModulePtr m_dm;
    MailServices m_services;

private slots:
    void initTestCase()
    {
        TARVELO_REQUIRE_MAIL(m_services);
        m_dm = createDataModule(m_folder.path());
        // The guest account, read-only, exactly as a newcomer's first start.
        QVERIFY(m_dm->Login(QStringLiteral("vask"), QStringLiteral("vask"), QString()));
        QVERIFY(waitForSync(*m_dm));
        QVERIFY(m_dm->Configuracion->RecordCount() >= 1);
    }

    void cleanupTestCase() { m_dm.reset(); }

    void sendsWithTheAccountsSmtpSettings()
    {
        const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_dm->SendEmailIndy(QStringLiteral("ana@example.com"), QStringLiteral("Cita ") + marker,
                            QStringLiteral("<p>Hola <b>Ana</b></p>"), QString(), QString(),
                            QStringLiteral("oculto@example.com"));
        QString error;
        const QJsonArray messages = deliveredMessages(m_services.mailDir, marker, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(messages.size(), 1);
        const QJsonObject envelope = messages[0].toObject()[QStringLiteral("envelope")].toObject();
        QVERIFY(envelope[QStringLiteral("tls")].toBool());
        QCOMPARE(envelope[QStringLiteral("user")].toString(), m_services.user);
        QCOMPARE(envelope[QStringLiteral("to")].toArray().size(), 2);
        QVERIFY(headerValue(messages[0].toObject(), QStringLiteral("Bcc")).isNull());
        QCOMPARE(envelope[QStringLiteral("from")].toString(),
                 m_dm->Configuracion->FieldByName(QStringLiteral("SMTPEmail"))->AsString());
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
