// The mail senders: the SMTP message built and delivered to the local SMTP server (STARTTLS,
// implicit TLS, and a server without TLS), parsed back with Python's email package; the form
// posted to the local web-service sink; and the pure steps (Base64 lines, quoted-printable,
// image sources and their "cid:" replacement) on fixed inputs.

#include "data/MailSenders.h"
#include "platform/mail/Base64Lines.h"
#include "platform/mail/MailError.h"
#include "platform/mail/QuotedPrintable.h"
#include "platform/mail/SmtpClient.h"
#include "support/MailFixtures.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTest>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using tarvelo::mail::MailError;
using namespace tarvelo::test;

namespace {

const QString kSender = QStringLiteral("agenda@vask.local");
const QString kSenderName = QStringLiteral("Agenda Ñandú, S.L.");

// 14:35:07.012: the first source gets 1435070120.
QTime fixedClock() { return QTime(14, 35, 7, 12); }

QByteArray binaryBytes(int seed, int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes += char((i * 31 + seed) & 0xFF);
    return bytes;
}

QString unique(const QString &stem)
{
    return QStringLiteral("[%1-%2]").arg(stem, QUuid::createUuid().toString(QUuid::Id128).left(12));
}

// Every leaf of a parsed message tree, depth first.
void collectLeaves(const QJsonObject &node, QList<QJsonObject> &leaves)
{
    const QJsonArray parts = node.value(QStringLiteral("parts")).toArray();
    if (parts.isEmpty() && !node.value(QStringLiteral("type")).toString().startsWith(QStringLiteral("multipart/")))
        leaves.append(node);
    for (const QJsonValue &part : parts)
        collectLeaves(part.toObject(), leaves);
}

QList<QJsonObject> leavesOf(const QJsonObject &message, const QString &type = {})
{
    QList<QJsonObject> all, matching;
    collectLeaves(message.value(QStringLiteral("tree")).toObject(), all);
    for (const QJsonObject &leaf : all)
        if (type.isEmpty() || leaf.value(QStringLiteral("type")).toString() == type)
            matching.append(leaf);
    return matching;
}

QJsonObject findNode(const QJsonObject &node, const QString &type)
{
    if (node.value(QStringLiteral("type")).toString() == type)
        return node;
    for (const QJsonValue &part : node.value(QStringLiteral("parts")).toArray()) {
        const QJsonObject found = findNode(part.toObject(), type);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QString unixLines(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

QByteArray leafBytes(const QJsonObject &leaf)
{
    return QByteArray::fromBase64(leaf.value(QStringLiteral("base64")).toString().toLatin1());
}

QString contentId(const QJsonObject &leaf)
{
    QString cid = leaf.value(QStringLiteral("cid")).toString();
    if (cid.startsWith(u'<') && cid.endsWith(u'>'))
        cid = cid.mid(1, cid.size() - 2);
    return cid;
}

QStringList addressHeader(const QJsonObject &message, const QString &name)
{
    const QString value = headerValue(message, name);
    return value.isEmpty() ? QStringList{} : value.split(QStringLiteral(", "));
}

// A web service on this machine that answers one post with `size` bytes of text, or with an
// answer that never ends (size < 0) until the client goes away. Counts what it sent.
class AnsweringService {
public:
    explicit AnsweringService(qint64 size) : m_size(size)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            qFatal("cannot listen on loopback");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~AnsweringService()
    {
        waitUntilDone();
        ::close(m_listener);
    }

    QString address() const { return QStringLiteral("http://127.0.0.1:%1/send").arg(m_port); }
    // What was sent, once the one post has been answered.
    qint64 waitUntilDone()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_sent;
    }

private:
    void serve()
    {
        pollfd wait{m_listener, POLLIN, 0};
        if (::poll(&wait, 1, 30000) != 1)
            return;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        const timeval timeout{10, 0};
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        readRequest(client);
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n";
        if (m_size >= 0)
            head += "Content-Length: " + QByteArray::number(m_size) + "\r\n";
        head += "\r\n";
        ::send(client, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
        const QByteArray chunk(64 * 1024, 'x');
        // Past 1 GiB the client has plainly not stopped; the test then fails on the count.
        const qint64 total = m_size >= 0 ? m_size : qint64(1) << 30;
        while (m_sent < total) {
            const ssize_t n = ::send(client, chunk.constData(), size_t(qMin<qint64>(chunk.size(), total - m_sent)),
                                     MSG_NOSIGNAL);
            if (n <= 0)
                break;
            m_sent += n;
        }
        ::close(client);
    }

    // The headers and as many body bytes as Content-Length says.
    static void readRequest(int client)
    {
        QByteArray request;
        char buffer[4096];
        qsizetype end = -1;
        qint64 expected = 0;
        while (end < 0 || request.size() < end + 4 + expected) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, n);
            if (end < 0 && (end = request.indexOf("\r\n\r\n")) >= 0) {
                for (const QByteArray &line : request.left(end).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        expected = line.mid(15).trimmed().toLongLong();
            }
        }
    }

    qint64 m_size;
    int m_listener = -1;
    quint16 m_port = 0;
    qint64 m_sent = 0;
    std::thread m_thread;
};
} // namespace

class TestMail : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void base64Lines_data();
    void base64Lines();
    void quotedPrintable_data();
    void quotedPrintable();
    void splitList();
    void imageSources_data();
    void imageSources();
    void embedLocalImages_data();
    void embedLocalImages();
    void settingsAndSecurity_data();
    void settingsAndSecurity();
    void loopbackHosts_data();
    void loopbackHosts();
    void headerTextCannotAddHeaders();

    void messageStructure_data();
    void messageStructure();
    void recipients_data();
    void recipients();
    void onlyChosenFilesTravel();
    void priorityAndReceipt_data();
    void priorityAndReceipt();
    void connectionSecurity_data();
    void connectionSecurity();
    void noPasswordInTheClearToOtherMachines();
    void noUserNoLogin_data();
    void noUserNoLogin();
    void failuresSendNothing_data();
    void failuresSendNothing();

    void webService_data();
    void webService();
    void webServiceFailures_data();
    void webServiceFailures();
    void webServiceAddresses_data();
    void webServiceAddresses();
    void webServiceSendsNothingInTheClearToAnotherMachine();
    void webServiceAnswerIsBounded_data();
    void webServiceAnswerIsBounded();

private:
    MailSettings settingsFor(const QString &tls, int port) const;
    bool sendAndFetch(const MailSettings &settings, const QString &to, const QString &subject,
                      const QString &body, const QString &files, const QString &cc, const QString &bcc,
                      QJsonObject &message, QString &error, const QString &mailDir = {});
    PlainSmtpServer *plainServer(QString &error);

    MailServices m_services;
    QTemporaryDir m_dir;
    tarvelo::mail::ChosenImages m_chosen;
    QString m_imageA, m_imageB, m_imageC, m_secret, m_pdf, m_bin;
    std::unique_ptr<PlainSmtpServer> m_plain;
};

void TestMail::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const auto write = [this](const QString &name, const QByteArray &bytes) {
        QFile file(QDir(m_dir.path()).canonicalPath() + QLatin1Char('/') + name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the test file %s", qPrintable(file.fileName()));
        return file.fileName();
    };
    // The images the user chose live in the folder of chosen images; anything else is just a
    // file of this machine.
    m_chosen = tarvelo::mail::ChosenImages(QDir(m_dir.path()).canonicalPath() + QStringLiteral("/imagenes"));
    m_imageA = write(QStringLiteral("imagenes/logo.png"), binaryBytes(1, 3000));
    m_imageB = write(QStringLiteral("imagenes/firma.png"), binaryBytes(2, 500));
    m_imageC = write(QStringLiteral("C:/dir/x.png"), binaryBytes(3, 700)); // reached relatively
    m_secret = write(QStringLiteral("secreto/id_rsa"), QByteArray("-----BEGIN CLAVE PRIVADA----- ") + binaryBytes(6, 900));
    // A link inside the folder of chosen images that leads to a file outside it.
    QVERIFY(QFile::link(m_secret, m_chosen.folder() + QStringLiteral("/enlace")));
    m_pdf = write(QStringLiteral("informe ñ.pdf"), binaryBytes(4, 5000));
    m_bin = write(QStringLiteral("datos.bin"), binaryBytes(5, 77));
    // Server tests read the services when they run, so that the steps above still run without them.
    QString ignored;
    MailServices::fromEnvironment(m_services, ignored);
}

MailSettings TestMail::settingsFor(const QString &tls, int port) const
{
    MailSettings s;
    s.SMTPServidor = m_services.host;
    s.SMTPPuerto = port;
    s.SMTPUsuario = m_services.user;
    s.SMTPPassword = m_services.password;
    s.SMTPTLS = tls;
    s.SMTPNombre = kSenderName;
    s.SMTPEmail = kSender;
    return s;
}

bool TestMail::sendAndFetch(const MailSettings &settings, const QString &to, const QString &subject,
                            const QString &body, const QString &files, const QString &cc, const QString &bcc,
                            QJsonObject &message, QString &error, const QString &mailDir)
{
    try {
        if (!MailSenders::SendEmailIndy(settings, to, subject, body, files, cc, bcc, m_chosen).isEmpty()) {
            error = QStringLiteral("SendEmailIndy returned text");
            return false;
        }
    } catch (const MailError &e) {
        error = e.message();
        return false;
    }
    const QJsonArray found = deliveredMessages(mailDir.isEmpty() ? m_services.mailDir : mailDir, subject, error);
    if (found.size() != 1) {
        error += QStringLiteral(" %1 messages delivered for %2").arg(found.size()).arg(subject);
        return false;
    }
    message = found.first().toObject();
    return true;
}

PlainSmtpServer *TestMail::plainServer(QString &error)
{
    if (!m_plain) {
        auto server = std::make_unique<PlainSmtpServer>();
        if (!server->start(m_services, error))
            return nullptr;
        m_plain = std::move(server);
    }
    return m_plain.get();
}

// --- steps without a server -------------------------------------------------------------

void TestMail::base64Lines_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("lineLengths");
    QTest::newRow("empty") << 0 << QList<int>{};
    QTest::newRow("one full line") << 57 << QList<int>{76};
    QTest::newRow("one byte more") << 58 << QList<int>{76, 4};
    QTest::newRow("four lines") << 200 << QList<int>{76, 76, 76, 40};
}

void TestMail::base64Lines()
{
    QFETCH(int, size);
    QFETCH(QList<int>, lineLengths);
    const QByteArray data = binaryBytes(9, size);
    const QByteArray encoded = tarvelo::mail::toBase64Lines(data);
    const QList<QByteArray> lines = encoded.isEmpty() ? QList<QByteArray>{} : encoded.split('\n');
    QList<int> lengths;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // CR LF between lines, nothing after the last one.
        QCOMPARE(lines.at(i).endsWith('\r'), i + 1 < lines.size());
        lengths.append(int(lines.at(i).size() - (i + 1 < lines.size() ? 1 : 0)));
    }
    QCOMPARE(lengths, lineLengths);
    QCOMPARE(QByteArray::fromBase64(QByteArray(encoded).replace("\r\n", "")), data);
}

void TestMail::quotedPrintable_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("plain") << QByteArray("Hola mundo") << QByteArray("Hola mundo");
    QTest::newRow("equals sign") << QByteArray("a=b") << QByteArray("a=3Db");
    QTest::newRow("UTF-8") << QByteArray("Reunión") << QByteArray("Reuni=C3=B3n");
    QTest::newRow("blanks before breaks") << QByteArray("fin \notra\t\n") << QByteArray("fin=20\r\notra=09\r\n");
    QTest::newRow("any line break") << QByteArray("a\r\nb\rc\nd") << QByteArray("a\r\nb\r\nc\r\nd");
    QTest::newRow("leading dot") << QByteArray(".\n.x") << QByteArray("=2E\r\n=2Ex");
    QTest::newRow("long line") << QByteArray(100, 'x')
                               << QByteArray(75, 'x') + "=\r\n" + QByteArray(25, 'x');
    QTest::newRow("escape not split") << QByteArray(74, 'x') + "ñ"
                                      << QByteArray(74, 'x') + "=\r\n=C3=B1";
    QTest::newRow("exactly 76") << QByteArray(76, 'x') << QByteArray(76, 'x');
}

void TestMail::quotedPrintable()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, encoded);
    QCOMPARE(tarvelo::mail::toQuotedPrintable(text), encoded);
}

void TestMail::splitList()
{
    QCOMPARE(MailSenders::SplitList(QStringLiteral(" uno@vask.local ;  ;\tdos@vask.local\x01 ;")),
             (QStringList{QStringLiteral("uno@vask.local"), QStringLiteral("dos@vask.local")}));
    QCOMPARE(MailSenders::SplitList(QString()), QStringList());
    // A display name is not parsed: the entry is the address as written.
    QCOMPARE(MailSenders::SplitList(QStringLiteral("Ana <ana@vask.local>")),
             QStringList{QStringLiteral("Ana <ana@vask.local>")});
}

void TestMail::imageSources_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("sources");
    QTest::newRow("tags in order, duplicates kept")
        << QStringLiteral("<p><img src=\"a.png\"> <IMG alt=\"x\" SRC=\"b.png\"/> <img src=\"a.png\"></p>")
        << QStringList{"a.png", "b.png", "a.png"};
    QTest::newRow("single quotes and no src add nothing")
        << QStringLiteral("<img src='a.png'><img alt=\"sin\"><img\nsrc=\"c.png\">")
        << QStringList{"c.png"};
    QTest::newRow("src outside an img tag is ignored")
        << QStringLiteral("<script src=\"x.js\"></script><img width=\"3\" src=\"C:\\dir\\y.png\" >")
        << QStringList{"C:\\dir\\y.png"};
}

void TestMail::imageSources()
{
    QFETCH(QString, html);
    QFETCH(QStringList, sources);
    QCOMPARE(MailSenders::ImageSources(html), sources);
}

void TestMail::embedLocalImages_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expectedHtml");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("contentIds");

    const QString a = m_imageA;
    QTest::newRow("a chosen image")
        << QStringLiteral("<img src=\"%1\">").arg(a)
        << QStringLiteral("<img src=\"cid:1435070120\">")
        << QStringList{a} << QStringList{"1435070120"};
    QTest::newRow("file:// and file: of a chosen image")
        << QStringLiteral("<img src=\"file://%1\"><img src=\"file:%1\">").arg(a)
        << QStringLiteral("<img src=\"cid:1435070120\"><img src=\"cid:1435070121\">")
        << QStringList{a, a} << QStringList{"1435070120", "1435070121"};
    QTest::newRow("position in the list of sources")
        << QStringLiteral("<img src=\"http://x.example/a.png\"><img src=\"FILE://%1\">").arg(a)
        << QStringLiteral("<img src=\"http://x.example/a.png\"><img src=\"cid:1435070121\">")
        << QStringList{a} << QStringList{"1435070121"};
    QTest::newRow("one part for a source used twice, visible text replaced too")
        << QStringLiteral("<img src=\"%1\"><p>Ver %1</p><img src=\"%1\">").arg(a)
        << QStringLiteral("<img src=\"cid:1435070120\"><p>Ver cid:1435070120</p><img src=\"cid:1435070120\">")
        << QStringList{a} << QStringList{"1435070120"};
    QTest::newRow("remote, data, cid and missing relative files stay")
        << QStringLiteral("<img src=\"https://x.example/a.png\"><img src=\"data:image/png;base64,AAAA\">"
                          "<img src=\"cid:otro\"><img src=\"no-existe.png\">")
        << QStringLiteral("<img src=\"https://x.example/a.png\"><img src=\"data:image/png;base64,AAAA\">"
                          "<img src=\"cid:otro\"><img src=\"no-existe.png\">")
        << QStringList{} << QStringList{};
    // Any other local file is no choice of the user's: its tag goes, its name stays as text.
    const QString s = m_secret;
    QTest::newRow("other local files are left out")
        << QStringLiteral("<p>%1</p><img src=\"%1\" width=1 height=1><img src=\"file://%1\"><img alt=\"x\" src=\"file:%1\">"
                          "<img src=\"C:\\fotos\\a.png\"><img src=\"file:///C:/dir/x.png\"><img src=\"%2\">").arg(s, a)
        << QStringLiteral("<p>%1</p><img src=\"cid:1435070125\">").arg(s)
        << QStringList{a} << QStringList{"1435070125"};
    QTest::newRow("paths that lead out of the folder of chosen images")
        << QStringLiteral("<img src=\"%1/../secreto/id_rsa\"><img src=\"%1/enlace\">").arg(m_chosen.folder())
        << QString() << QStringList{} << QStringList{};
}

void TestMail::embedLocalImages()
{
    QFETCH(QString, html);
    QFETCH(QString, expectedHtml);
    QFETCH(QStringList, files);
    QFETCH(QStringList, contentIds);
    const MailSenders::EmbeddedBody embedded = MailSenders::EmbedLocalImages(html, m_chosen, &fixedClock);
    QCOMPARE(embedded.html, expectedHtml);
    QStringList gotFiles, gotIds;
    for (const auto &image : embedded.images) {
        gotFiles.append(image.fileName);
        gotIds.append(image.contentId);
    }
    QCOMPARE(gotFiles, files);
    QCOMPARE(gotIds, contentIds);
}

void TestMail::settingsAndSecurity_data()
{
    using Security = tarvelo::mail::SmtpOptions::Security;
    QTest::addColumn<QString>("tls");
    QTest::addColumn<int>("security");
    QTest::newRow("TLS: STARTTLS") << QStringLiteral("TLS") << int(Security::StartTls);
    QTest::newRow("SSL: implicit TLS") << QStringLiteral("SSL") << int(Security::ImplicitTls);
    QTest::newRow("lower-case tls: STARTTLS when offered") << QStringLiteral("tls") << int(Security::StartTlsWhenOffered);
    QTest::newRow("empty: STARTTLS when offered") << QString() << int(Security::StartTlsWhenOffered);
}

void TestMail::settingsAndSecurity()
{
    QFETCH(QString, tls);
    QFETCH(int, security);
    const QVariantMap row{{"SMTPServidor", "smtp.vask.local"}, {"SMTPPuerto", "587"},
                          {"SMTPUsuario", "u"}, {"SMTPPassword", "p"}, {"SMTPTLS", tls},
                          {"SMTPNombre", "N"}, {"SMTPEmail", "n@vask.local"},
                          {"SMTPConfirmacion", true}, {"SMTPPrioridadAlta", "False"}};
    const MailSettings settings = MailSettings::fromMap(row);
    QCOMPARE(settings.SMTPPuerto, 587);
    QVERIFY(settings.SMTPConfirmacion);
    QVERIFY(!settings.SMTPPrioridadAlta);
    QVERIFY(settings.SMTPEmailCC.isEmpty());
    const ScopedEnvironment ca("TARVELO_SMTP_CA", "/etc/ca-de-prueba.pem");
    const auto options = MailSenders::SmtpOptionsFor(settings);
    QCOMPARE(int(options.security), security);
    QCOMPARE(options.host, QStringLiteral("smtp.vask.local"));
    QCOMPARE(options.caFile, QStringLiteral("/etc/ca-de-prueba.pem"));
    QVERIFY(!options.plainLoginAllowed);
}

// Only a relay on this machine may get the password unencrypted.
void TestMail::loopbackHosts_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("localhost") << QStringLiteral("LocalHost") << true;
    QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1") << true;
    QTest::newRow("127.1.2.3") << QStringLiteral(" 127.1.2.3 ") << true;
    QTest::newRow("::1") << QStringLiteral("::1") << true;
    QTest::newRow("[::1]") << QStringLiteral("[::1]") << true;
    QTest::newRow("name") << QStringLiteral("smtp.vask.local") << false;
    QTest::newRow("127 as a name") << QStringLiteral("127.vask.local") << false;
    QTest::newRow("other address") << QStringLiteral("10.0.0.1") << false;
    QTest::newRow("out of range") << QStringLiteral("127.0.0.256") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestMail::loopbackHosts()
{
    QFETCH(QString, host);
    QFETCH(bool, loopback);
    QCOMPARE(MailSenders::IsLoopbackHost(host), loopback);
    MailSettings settings;
    settings.SMTPServidor = host;
    QCOMPARE(MailSenders::SmtpOptionsFor(settings).plainLoginAllowed, loopback);
}

void TestMail::headerTextCannotAddHeaders()
{
    MailSettings settings;
    settings.SMTPEmail = kSender;
    settings.SMTPNombre = QStringLiteral("Agenda\r\nX-Inyectada: nombre");
    const QByteArray raw = MailSenders::BuildMessage(settings, QStringLiteral("uno@vask.local"),
                                                     QStringLiteral("Hola\r\nX-Inyectada: asunto"),
                                                     QStringLiteral("Hola"), {}, {}, m_chosen)
                               .render();
    QVERIFY(!raw.contains("\nX-Inyectada"));
    QVERIFY(raw.contains("Subject: =?UTF-8?B?"));

    // An address is sent as written, so one holding a line break is refused before connecting.
    try {
        MailSenders::SendEmailIndy(settings, QStringLiteral("uno@vask.local\r\nRCPT TO:<otro@vask.local>"),
                                   QStringLiteral("Hola"), QStringLiteral("Hola"), {}, {}, {}, m_chosen);
        QFAIL("the address should have been refused");
    } catch (const MailError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("no es válida")), qPrintable(e.message()));
    }
}

// --- over SMTP --------------------------------------------------------------------------

void TestMail::messageStructure_data()
{
    QTest::addColumn<bool>("html");
    QTest::addColumn<bool>("images");
    QTest::addColumn<bool>("attachments");
    QTest::addColumn<QString>("structure");
    const QString related = QStringLiteral("multipart/related(text/html,image/png,image/png)");
    const QString files = QStringLiteral("application/pdf,application/octet-stream");
    QTest::newRow("plain") << false << false << false << QStringLiteral("text/plain");
    QTest::newRow("plain, img tag not scanned") << false << true << false << QStringLiteral("text/plain");
    QTest::newRow("plain + files") << false << false << true
                                   << QStringLiteral("multipart/mixed(text/plain,%1)").arg(files);
    QTest::newRow("HTML") << true << false << false
                          << QStringLiteral("multipart/alternative(text/plain,text/html)");
    QTest::newRow("HTML + images") << true << true << false
                                   << QStringLiteral("multipart/alternative(text/plain,%1)").arg(related);
    QTest::newRow("HTML + files") << true << false << true
                                  << QStringLiteral("multipart/mixed(multipart/alternative(text/plain,text/html),%1)")
                                         .arg(files);
    QTest::newRow("HTML + images + files")
        << true << true << true
        << QStringLiteral("multipart/mixed(multipart/alternative(text/plain,%1),%2)").arg(related, files);
}

void TestMail::messageStructure()
{
    TARVELO_REQUIRE_MAIL(m_services);
    QFETCH(bool, html);
    QFETCH(bool, images);
    QFETCH(bool, attachments);
    QFETCH(QString, structure);

    // Long lines, "=", accents, a line holding only "." and trailing blanks: all must survive.
    const QString prose = QStringLiteral("Reunión del día = mañana; %1 fin.   \n.\nÚltima línea")
                              .arg(QString(QStringLiteral("texto largo ")).repeated(20));
    QString body = html ? QStringLiteral("<p>%1</p>").arg(prose) : prose;
    if (images)
        body += QStringLiteral("<img src=\"%1\"> y <img alt=\"f\" src=\"file://%2\">").arg(m_imageA, m_imageB);
    const QString files = attachments ? QStringLiteral(" %1 ; ;%2").arg(m_pdf, m_bin) : QString();
    const QString subject = unique(QStringLiteral("Estructura")) + QStringLiteral(" Reunión ñ");

    QJsonObject message;
    QString error;
    QVERIFY2(sendAndFetch(settingsFor(QStringLiteral("TLS"), m_services.starttlsPort), QStringLiteral("uno@vask.local"),
                          subject, body, files, {}, {}, message, error),
             qPrintable(error));

    QCOMPARE(message.value("structure").toString(), structure);
    QCOMPARE(headerValue(message, "Subject"), subject);
    QCOMPARE(headerValue(message, "From"), QStringLiteral("\"%1\" <%2>").arg(kSenderName, kSender));
    QCOMPARE(headerValue(message, "MIME-Version"), QStringLiteral("1.0"));
    QVERIFY(message.value("maxLineLength").toInt() <= 78);

    for (const QJsonObject &leaf : leavesOf(message)) {
        const bool text = leaf.value("type").toString().startsWith(QStringLiteral("text/"));
        QCOMPARE(leaf.value("cte").toString(), text ? QStringLiteral("quoted-printable") : QStringLiteral("base64"));
    }
    const QList<QJsonObject> plain = leavesOf(message, "text/plain");
    QCOMPARE(plain.size(), 1);
    if (!html) {
        QCOMPARE(plain.first().value("charset").toString(), QStringLiteral("UTF-8"));
        // The message's last line break belongs to SMTP's end of data, not to the text.
        QString got = unixLines(plain.first().value("text").toString());
        if (got.endsWith(u'\n') && !body.endsWith(u'\n'))
            got.chop(1);
        QCOMPARE(got, body);
    } else {
        const QList<QJsonObject> htmlParts = leavesOf(message, "text/html");
        QCOMPARE(htmlParts.size(), 1);
        const QString sent = unixLines(htmlParts.first().value("text").toString());
        QCOMPARE(htmlParts.first().value("charset").toString(), QStringLiteral("UTF-8"));
        QCOMPARE(plain.first().value("charset").toString(), QStringLiteral("utf-8"));
        QCOMPARE(unixLines(plain.first().value("text").toString()), sent);
        const QList<QJsonObject> pictures = leavesOf(message, "image/png");
        if (images) {
            QCOMPARE(findNode(message.value("tree").toObject(), "multipart/related").value("typeParam").toString(),
                     QStringLiteral("text/html"));
            QCOMPARE(pictures.size(), 2);
            const QStringList paths{m_imageA, m_imageB};
            for (int i = 0; i < 2; ++i) {
                QFile file(paths.at(i));
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(leafBytes(pictures.at(i)), file.readAll());
                QCOMPARE(pictures.at(i).value("disposition").toString(), QStringLiteral("inline"));
                QVERIFY2(sent.contains(QStringLiteral("src=\"cid:%1\"").arg(contentId(pictures.at(i)))),
                         qPrintable(sent));
            }
            QVERIFY(!sent.contains(m_imageA));
            QVERIFY(!sent.contains(QStringLiteral("file://")));
            QCOMPARE(sent, QString(body).replace(m_imageA, "cid:" + contentId(pictures.at(0)))
                               .replace("file://" + m_imageB, "cid:" + contentId(pictures.at(1))));
        } else {
            QVERIFY(pictures.isEmpty());
            QCOMPARE(sent, body);
        }
    }
    QList<QJsonObject> attached;
    for (const QJsonObject &leaf : leavesOf(message))
        if (leaf.value("disposition").toString() == QStringLiteral("attachment"))
            attached.append(leaf);
    QCOMPARE(attached.size(), attachments ? 2 : 0);
    if (attachments) {
        QCOMPARE(attached.at(0).value("filename").toString(), QStringLiteral("informe ñ.pdf"));
        QCOMPARE(attached.at(1).value("filename").toString(), QStringLiteral("datos.bin"));
        QCOMPARE(leafBytes(attached.at(0)), binaryBytes(4, 5000));
        QCOMPARE(leafBytes(attached.at(1)), binaryBytes(5, 77));
    }
}

void TestMail::recipients_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("cc");
    QTest::addColumn<QString>("bcc");
    QTest::addColumn<QStringList>("toHeader");
    QTest::addColumn<QStringList>("ccHeader");
    QTest::addColumn<QStringList>("envelope");
    QTest::newRow("blank middle entry, no copies")
        << QStringLiteral(" uno@vask.local ;  ; dos@vask.local ") << QString() << QString()
        << QStringList{"uno@vask.local", "dos@vask.local"} << QStringList{}
        << QStringList{"uno@vask.local", "dos@vask.local"};
    QTest::newRow("copies and blind copies")
        << QStringLiteral("uno@vask.local") << QStringLiteral("copia@vask.local;\totra@vask.local")
        << QStringLiteral(" oculto@vask.local ; ;secreto@vask.local")
        << QStringList{"uno@vask.local"} << QStringList{"copia@vask.local", "otra@vask.local"}
        << QStringList{"uno@vask.local", "copia@vask.local", "otra@vask.local", "oculto@vask.local",
                       "secreto@vask.local"};
    QStringList many;
    for (int i = 1; i <= 8; ++i)
        many.append(QStringLiteral("destinatario.numero%1@vask.local").arg(i));
    QTest::newRow("a long list folds") << many.join(u';') << many.mid(4).join(u';') << QString()
                                       << many << many.mid(4) << many + many.mid(4);
    QTest::newRow("blind copies only")
        << QString() << QStringLiteral(" ; ") << QStringLiteral("oculto@vask.local")
        << QStringList{} << QStringList{} << QStringList{"oculto@vask.local"};
}

void TestMail::recipients()
{
    TARVELO_REQUIRE_MAIL(m_services);
    QFETCH(QString, to);
    QFETCH(QString, cc);
    QFETCH(QString, bcc);
    QFETCH(QStringList, toHeader);
    QFETCH(QStringList, ccHeader);
    QFETCH(QStringList, envelope);

    // A long plain subject is folded at its blanks and read back whole.
    const QString subject = unique(QStringLiteral("Destinatarios"))
                            + QString(QStringLiteral(" asunto largo")).repeated(12);
    QJsonObject message;
    QString error;
    QVERIFY2(sendAndFetch(settingsFor(QStringLiteral("TLS"), m_services.starttlsPort), to, subject,
                          QStringLiteral("Hola"), {}, cc, bcc, message, error),
             qPrintable(error));
    QCOMPARE(headerValue(message, "Subject"), subject);
    QVERIFY(message.value("maxLineLength").toInt() <= 78);
    QCOMPARE(addressHeader(message, "To"), toHeader);
    QCOMPARE(addressHeader(message, "Cc"), ccHeader);
    QCOMPARE(envelopeTo(message), envelope);
    QCOMPARE(message.value("envelope").toObject().value("from").toString(), kSender);
    // Blind copies travel in the envelope only.
    QCOMPARE(headerCount(message, "Bcc"), 0);
    const QString raw = message.value("rawHeaders").toString();
    QVERIFY(!raw.contains(QStringLiteral("oculto")));
    QVERIFY(!raw.contains(QStringLiteral("secreto")));
}

// The body comes in part from the account: a local file goes out only when the user chose it.
// A secret file named as a path, as "file://" or "file:", or through a link or ".." from the
// folder of chosen images, is neither read nor sent; its tag is left out. A relative
// "file://C:/dir/x.png" names a file reached from the working folder, which is no choice either.
void TestMail::onlyChosenFilesTravel()
{
    TARVELO_REQUIRE_MAIL(m_services);
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });

    const QString body = QStringLiteral(
        "<p>Logo: %1</p><img src=\"%1\"><img src=\"file://C:/dir/x.png\"><img src=\"%1\">"
        "<img src=\"%2\" width=1 height=1><img src=\"file://%2\"><img src=\"file:%2\">"
        "<img src=\"%3/enlace\"><img src=\"%3/../secreto/id_rsa\">"
        "<img src=\"https://x.example/remoto.png\"><img src=\"data:image/png;base64,iVBORw0KGgo=\">"
        "<img src='%4'>").arg(m_imageA, m_secret, m_chosen.folder(), m_imageB);
    QJsonObject message;
    QString error;
    QVERIFY2(sendAndFetch(settingsFor(QStringLiteral("TLS"), m_services.starttlsPort), QStringLiteral("uno@vask.local"),
                          unique(QStringLiteral("Imagenes")), body, {}, {}, {}, message, error),
             qPrintable(error));

    QCOMPARE(message.value("structure").toString(),
             QStringLiteral("multipart/alternative(text/plain,multipart/related(text/html,image/png))"));
    const QList<QJsonObject> pictures = leavesOf(message, "image/png");
    const QString logo = contentId(pictures.at(0));
    QFile a(m_imageA), secret(m_secret);
    QVERIFY(a.open(QIODevice::ReadOnly) && secret.open(QIODevice::ReadOnly));
    QCOMPARE(leafBytes(pictures.at(0)), a.readAll());
    const QString sent = leavesOf(message, "text/html").first().value("text").toString();
    QCOMPARE(sent, QStringLiteral(
        "<p>Logo: cid:%1</p><img src=\"cid:%1\"><img src=\"cid:%1\">"
        "<img src=\"https://x.example/remoto.png\"><img src=\"data:image/png;base64,iVBORw0KGgo=\">"
        "<img src='%2'>").arg(logo, m_imageB));
    const QByteArray secretBytes = secret.readAll();
    for (const QJsonObject &leaf : leavesOf(message)) {
        QVERIFY(!leafBytes(leaf).contains(secretBytes.left(40)));
        QVERIFY(!leaf.value("text").toString().contains(QStringLiteral("CLAVE PRIVADA")));
    }
}

void TestMail::priorityAndReceipt_data()
{
    QTest::addColumn<bool>("priority");
    QTest::addColumn<bool>("receipt");
    QTest::newRow("neither") << false << false;
    QTest::newRow("priority only") << true << false;
    QTest::newRow("receipt only") << false << true;
    QTest::newRow("both") << true << true;
}

void TestMail::priorityAndReceipt()
{
    TARVELO_REQUIRE_MAIL(m_services);
    QFETCH(bool, priority);
    QFETCH(bool, receipt);
    MailSettings settings = settingsFor(QStringLiteral("TLS"), m_services.starttlsPort);
    settings.SMTPPrioridadAlta = priority;
    settings.SMTPConfirmacion = receipt;
    QJsonObject message;
    QString error;
    QVERIFY2(sendAndFetch(settings, QStringLiteral("uno@vask.local"), unique(QStringLiteral("Cabeceras")),
                          QStringLiteral("<b>Hola</b>"), {}, {}, {}, message, error),
             qPrintable(error));
    QCOMPARE(headerValue(message, "Priority"), priority ? QStringLiteral("urgent") : QString());
    QCOMPARE(headerValue(message, "X-Priority"), priority ? QStringLiteral("1") : QString());
    QCOMPARE(headerValue(message, "Importance"), priority ? QStringLiteral("high") : QString());
    QCOMPARE(headerValue(message, "Disposition-Notification-To"), receipt ? kSender : QString());
    QCOMPARE(headerValue(message, "Return-Receipt-To"), receipt ? kSender : QString());
}

void TestMail::connectionSecurity_data()
{
    QTest::addColumn<QString>("tls");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("TLS: STARTTLS") << QStringLiteral("TLS") << QStringLiteral("starttls") << true << true;
    QTest::newRow("SSL: implicit TLS") << QStringLiteral("SSL") << QStringLiteral("implicit") << true << true;
    QTest::newRow("empty: upgraded when offered") << QString() << QStringLiteral("starttls") << true << true;
    QTest::newRow("lower-case tls: upgraded when offered") << QStringLiteral("tls") << QStringLiteral("starttls") << true << true;
    QTest::newRow("empty, no STARTTLS, relay on this machine: unencrypted") << QString() << QStringLiteral("plain") << true << false;
    QTest::newRow("lower-case tls, no STARTTLS, relay on this machine: unencrypted") << QStringLiteral("tls") << QStringLiteral("plain") << true << false;
    QTest::newRow("TLS without STARTTLS: refused") << QStringLiteral("TLS") << QStringLiteral("plain") << false << false;
}

void TestMail::connectionSecurity()
{
    TARVELO_REQUIRE_MAIL(m_services);
    QFETCH(QString, tls);
    QFETCH(QString, server);
    QFETCH(bool, delivered);
    QFETCH(bool, encrypted);

    int port = m_services.starttlsPort;
    QString mailDir = m_services.mailDir;
    if (server == QStringLiteral("implicit")) {
        port = m_services.implicitTlsPort;
    } else if (server == QStringLiteral("plain")) {
        QString error;
        PlainSmtpServer *plain = plainServer(error);
        QVERIFY2(plain, qPrintable(error));
        port = plain->port();
        mailDir = plain->mailDir();
    }
    const QString subject = unique(QStringLiteral("Seguridad"));
    QJsonObject message;
    QString error;
    const bool sent = sendAndFetch(settingsFor(tls, port), QStringLiteral("uno@vask.local"), subject,
                                   QStringLiteral("Hola"), {}, {}, {}, message, error, mailDir);
    if (delivered) {
        QVERIFY2(sent, qPrintable(error));
        const QJsonObject envelope = message.value("envelope").toObject();
        QCOMPARE(envelope.value("tls").toBool(), encrypted);
        QCOMPARE(envelope.value("user").toString(), m_services.user);
        return;
    }
    QVERIFY(!sent);
    QVERIFY2(error.startsWith(QStringLiteral("No se pudo enviar el correo: ")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("STARTTLS")), qPrintable(error));
    QVERIFY(!error.contains(m_services.password));
    QString parseError;
    QCOMPARE(deliveredMessages(mailDir, subject, parseError).size(), 0);
    QVERIFY2(parseError.isEmpty(), qPrintable(parseError));
}

// A server elsewhere that offers no STARTTLS never gets the password: the conversation ends
// before the login with a message that names the setting to change. The same options upgrade
// with a server that offers STARTTLS.
void TestMail::noPasswordInTheClearToOtherMachines()
{
    TARVELO_REQUIRE_MAIL(m_services);
    QString error;
    PlainSmtpServer *plain = plainServer(error);
    QVERIFY2(plain, qPrintable(error));
    tarvelo::mail::SmtpOptions options = MailSenders::SmtpOptionsFor(settingsFor(QString(), plain->port()));
    QVERIFY(options.plainLoginAllowed); // the test server is on this machine; one elsewhere is not
    options.plainLoginAllowed = false;
    const QString subject = unique(QStringLiteral("Remoto"));
    const QByteArray message = "Subject: " + subject.toUtf8() + "\r\n\r\nHola\r\n";
    try {
        tarvelo::mail::SmtpClient(options).send(kSender, {QStringLiteral("uno@vask.local")}, message);
        QFAIL("sent without encryption");
    } catch (const MailError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("la contraseña no se envía sin cifrar. Elija «TLS» o «SSL» "
                                                     "en la configuración del correo.")),
                 qPrintable(e.message()));
        QVERIFY(!e.message().contains(m_services.password));
    }
    QString parseError;
    QCOMPARE(deliveredMessages(plain->mailDir(), subject, parseError).size(), 0);

    options.port = m_services.starttlsPort;
    tarvelo::mail::SmtpClient(options).send(kSender, {QStringLiteral("uno@vask.local")}, message);
    const QJsonArray delivered = deliveredMessages(m_services.mailDir, subject, parseError);
    QCOMPARE(delivered.size(), 1);
    const QJsonObject envelope = delivered.first().toObject().value("envelope").toObject();
    QVERIFY(envelope.value("tls").toBool());
    QCOMPARE(envelope.value("user").toString(), m_services.user);
}

// An empty SMTPUsuario sends without AUTH, whatever SMTPPassword holds; the local server takes
// mail from this machine without a login.
void TestMail::noUserNoLogin_data()
{
    QTest::addColumn<QString>("tls");
    QTest::addColumn<QString>("password");
    QTest::newRow("TLS, no password") << QStringLiteral("TLS") << QString();
    QTest::newRow("TLS, a password left behind") << QStringLiteral("TLS") << QStringLiteral("sobrante");
    QTest::newRow("empty: upgraded when offered") << QString() << QString();
}

void TestMail::noUserNoLogin()
{
    TARVELO_REQUIRE_MAIL(m_services);
    QFETCH(QString, tls);
    QFETCH(QString, password);
    MailSettings settings = settingsFor(tls, m_services.starttlsPort);
    settings.SMTPUsuario.clear();
    settings.SMTPPassword = password;
    QVERIFY(MailSenders::SmtpOptionsFor(settings).user.isEmpty());
    const QString subject = unique(QStringLiteral("SinUsuario"));
    QJsonObject message;
    QString error;
    QVERIFY2(sendAndFetch(settings, QStringLiteral("uno@vask.local"), subject, QStringLiteral("Hola"), {}, {}, {},
                          message, error),
             qPrintable(error));
    const QJsonObject envelope = message.value("envelope").toObject();
    QVERIFY(envelope.value("tls").toBool());
    QVERIFY(envelope.value("user").isNull());
}

void TestMail::failuresSendNothing_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("reason");
    QTest::newRow("login refused") << QStringLiteral("password")
                                   << QStringLiteral("rechazó el usuario o la contraseña");
    QTest::newRow("missing attachment") << QStringLiteral("attachment")
                                        << QStringLiteral("no se pudo leer el archivo «/no/existe/informe.pdf»");
    QTest::newRow("untrusted certificate") << QStringLiteral("certificate")
                                           << QStringLiteral("no se pudo verificar el certificado");
    QTest::newRow("nothing listening") << QStringLiteral("port")
                                       << QStringLiteral("no se pudo conectar con el servidor de correo");
    // libcurl's own text repeats the server name: the password in it must be masked.
    QTest::newRow("password in the server name") << QStringLiteral("scrub") << QStringLiteral("****.localhost");
}

void TestMail::failuresSendNothing()
{
    TARVELO_REQUIRE_MAIL(m_services);
    QFETCH(QString, failure);
    QFETCH(QString, reason);

    const QString wrongPassword = QStringLiteral("clave-equivocada-7781");
    MailSettings settings = settingsFor(QStringLiteral("TLS"), m_services.starttlsPort);
    QString body = QStringLiteral("<p>Hola</p>");
    QString files;
    std::optional<ScopedEnvironment> ca;
    if (failure == QStringLiteral("password"))
        settings.SMTPPassword = wrongPassword;
    else if (failure == QStringLiteral("attachment"))
        files = QStringLiteral("/no/existe/informe.pdf");
    else if (failure == QStringLiteral("certificate"))
        ca.emplace("TARVELO_SMTP_CA", QByteArray()); // the system store does not know the local server
    else if (failure == QStringLiteral("port"))
        settings.SMTPPuerto = unusedLoopbackPort();
    else if (failure == QStringLiteral("scrub")) {
        settings.SMTPPassword = wrongPassword;
        settings.SMTPServidor = wrongPassword + QStringLiteral(".localhost"); // libcurl maps it to loopback
        settings.SMTPPuerto = unusedLoopbackPort();
    }

    const QString subject = unique(QStringLiteral("Fallo"));
    QString message;
    try {
        MailSenders::SendEmailIndy(settings, QStringLiteral("uno@vask.local"), subject, body, files, {}, {}, m_chosen);
        QFAIL("the send should have failed");
    } catch (const MailError &e) {
        message = e.message();
    }
    QVERIFY2(message.startsWith(QStringLiteral("No se pudo enviar el correo: ")), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY(!message.contains(m_services.password));
    QVERIFY(!message.contains(wrongPassword));
    QString parseError;
    QCOMPARE(deliveredMessages(m_services.mailDir, subject, parseError).size(), 0);
    QVERIFY2(parseError.isEmpty(), qPrintable(parseError));
}

// --- the mail web service ---------------------------------------------------------------

void TestMail::webService_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("bodyField");
    QTest::addColumn<bool>("viaApp");
    QTest::addColumn<int>("status");
    QTest::newRow("plain text: Texto") << QStringLiteral("Su código es 123456.\nGracias.") << QStringLiteral("Texto")
                                       << false << 200;
    QTest::newRow("'</' in prose: Html") << QStringLiteral("Escriba </ para cerrar") << QStringLiteral("Html")
                                         << true << 200;
    QTest::newRow("long HTML, reply of an error status")
        << QStringLiteral("<p>%1</p>").arg(QString(QStringLiteral("Contraseña olvidada ñ. ")).repeated(40))
        << QStringLiteral("Html") << false << 500;
}

void TestMail::webService()
{
    TARVELO_REQUIRE_MAIL(m_services);
    QFETCH(QString, body);
    QFETCH(QString, bodyField);
    QFETCH(bool, viaApp);
    QFETCH(int, status);

    const QString to = QStringLiteral(" uno@vask.local ; ;dos@vask.local");
    const QString cc = QStringLiteral("copia@vask.local");
    const QString bcc = QStringLiteral("oculto@vask.local; ");
    const QString subject = unique(QStringLiteral("Servicio")) + QStringLiteral(" Código ñ");
    const QString reply = QStringLiteral("Recibido ñ %1").arg(subject);
    QUrl url(m_services.sinkUrl);
    url.setQuery(QStringLiteral("reply=%1&status=%2")
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(reply)))
                     .arg(status));
    const QString address = url.toString(QUrl::FullyEncoded);

    QString answer;
    try {
        answer = viaApp ? MailSenders::SendEmailApp(address, to, subject, body, m_pdf, cc, bcc)
                        : MailSenders::SendEmailObrenta(address, to, subject, body, m_pdf, cc, bcc);
    } catch (const MailError &e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(answer, reply);

    QString error;
    const QJsonArray posts = receivedPosts(m_services.sinkDir, subject, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(posts.size(), 1);
    const QJsonObject post = posts.first().toObject();
    QCOMPARE(post.value("contentType").toString(), QStringLiteral("multipart/form-data"));
    QStringList names;
    QStringList values;
    for (const QJsonValue &f : post.value("fields").toArray()) {
        names.append(f.toObject().value("name").toString());
        values.append(f.toObject().value("value").toString());
        QVERIFY(!f.toObject().value("hasContentType").toBool());
    }
    // The attachment is not sent; the other fields go unchanged.
    QCOMPARE(names, (QStringList{"Para", "CC", "BCC", "Asunto", bodyField}));
    QCOMPARE(values.mid(0, 4), (QStringList{to, cc, bcc, subject}));

    const QStringList lines = values.at(4).split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QVERIFY(!lines.at(i).contains(u'\n') && !lines.at(i).contains(u'\r'));
        if (i + 1 < lines.size())
            QCOMPARE(lines.at(i).size(), 76);
        else
            QVERIFY(lines.at(i).size() > 0 && lines.at(i).size() <= 76);
    }
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(lines.join(QString()).toLatin1())), body);
}

void TestMail::webServiceFailures_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no address") << QString() << QStringLiteral("no hay dirección del servicio de correo");
    QTest::newRow("nothing listening")
        << QStringLiteral("http://127.0.0.1:%1/send").arg(unusedLoopbackPort())
        << QStringLiteral("no se pudo contactar con el servicio de correo");
}

void TestMail::webServiceFailures()
{
    QFETCH(QString, address);
    QFETCH(QString, reason);
    try {
        MailSenders::SendEmailObrenta(address, QStringLiteral("uno@vask.local"), QStringLiteral("Asunto"),
                                      QStringLiteral("Hola"), {}, {}, {});
        QFAIL("the post should have failed");
    } catch (const MailError &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("No se pudo enviar el correo: ")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
}

// The form carries account codes and the user's address: an address that would send it in
// the clear beyond this machine is refused before anything is sent.
void TestMail::webServiceAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("posted"); // null: refused
    QTest::newRow("https anywhere") << "https://correo.example.com/send" << "https://correo.example.com/send";
    QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8025/send" << "http://127.0.0.1:8025/send";
    QTest::newRow("http to localhost") << " HTTP://LocalHost:8025/send " << "http://localhost:8025/send";
    QTest::newRow("http to ::1") << "http://[::1]:8025/send" << "http://[::1]:8025/send";
    QTest::newRow("http to another machine") << "http://correo.example.com/send" << QString();
    QTest::newRow("http to a private address") << "http://192.168.1.10:8025/send" << QString();
    QTest::newRow("loopback only by name") << "http://127.0.0.1.example.com/send" << QString();
    QTest::newRow("loopback as user name") << "http://127.0.0.1@correo.example.com/send" << QString();
    QTest::newRow("another scheme") << "ftp://127.0.0.1/send" << QString();
    QTest::newRow("no scheme") << "correo.example.com/send" << QString();
}

void TestMail::webServiceAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, posted);
    try {
        QCOMPARE(MailSenders::WebServiceAddress(address), posted);
        QVERIFY(!posted.isNull());
    } catch (const MailError &e) {
        QVERIFY2(posted.isNull(), qPrintable(e.message()));
        QVERIFY2(e.message().startsWith(QStringLiteral("No se pudo enviar el correo: ")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("no se envían sin cifrar")), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(address.trimmed()), qPrintable(e.message()));
    }
}

void TestMail::webServiceSendsNothingInTheClearToAnotherMachine()
{
    QHostAddress own;
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            own = address;
    if (own.isNull())
        QSKIP("this machine has no address but loopback");
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::AnyIPv4));
    const QString address = QStringLiteral("http://%1:%2/send").arg(own.toString()).arg(listener.serverPort());
    QVERIFY_THROWS_EXCEPTION(MailError, MailSenders::SendEmailApp(address, QStringLiteral("uno@vask.local"),
                                                                  QStringLiteral("Nueva cuenta"),
                                                                  QStringLiteral("Código 123456"), {}, {}, {}));
    QVERIFY(!listener.waitForNewConnection(300));
}

// The service's address comes from the account, so its answer is outside input: an answer up to
// the bound is read whole, and one that never ends is cut off there and told.
void TestMail::webServiceAnswerIsBounded_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("at the bound") << qint64(tarvelo::mail::FormPostOptions().maxReplyBytes);
    QTest::newRow("endless") << qint64(-1);
}

void TestMail::webServiceAnswerIsBounded()
{
    QFETCH(qint64, size);
    AnsweringService service(size);
    QString answer, failure;
    try {
        answer = MailSenders::SendEmailObrenta(service.address(), QStringLiteral("uno@vask.local"),
                                               QStringLiteral("Asunto"), QStringLiteral("Hola"), {}, {}, {});
    } catch (const MailError &e) {
        failure = e.message();
    }
    const qint64 sent = service.waitUntilDone();
    if (size >= 0) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(answer, QString(qsizetype(size), u'x'));
        return;
    }
    QCOMPARE(failure, QStringLiteral("El servicio de correo respondió con más de 256 KB y se dejó de leer la "
                                     "respuesta: no se sabe si el correo se envió."));
    // The client went away soon after the bound; what more was sent sat in the sockets' buffers.
    QVERIFY2(sent < 64 * 1024 * 1024, qPrintable(QString::number(sent)));
}

QTEST_GUILESS_MAIN(TestMail)
#include "tst_mail.moc"
