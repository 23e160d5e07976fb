#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace tarvelo::test {

// The local mail services started by `scripts/services.sh` (read from its `env` output).
struct MailServices {
    QString host;
    int starttlsPort = 0;   // STARTTLS required before AUTH
    int implicitTlsPort = 0;
    QString user;
    QString password;
    QString passwordFile;
    QString caFile;
    QString mailDir;        // NNNNNN.eml + NNNNNN.json per accepted message
    QString sinkUrl;        // the mail web-service stand-in
    QString sinkDir;        // NNNNNN.http per POST

    // False with `error` filled when a variable is missing or the password cannot be read.
    static bool fromEnvironment(MailServices &services, QString &error);
};

// Messages in `mailDir` whose decoded Subject contains `marker`, each parsed by Python's email
// package: {"structure": "multipart/mixed(text/plain,application/pdf)", "headers": [[name, value]…]
// (values decoded), "rawHeaders": text, "maxLineLength": n, "tree": {type, charset, cte, cid,
// disposition, filename, typeParam, text | base64, parts}, "envelope": {from, to, tls, user}}.
// `error` is filled when Python fails.
QJsonArray deliveredMessages(const QString &mailDir, const QString &marker, QString &error);

// Form posts in `sinkDir` whose field `Asunto` contains `marker`: {"path", "contentType",
// "fields": [{name, value (text, CR LF kept), hasContentType}]}.
QJsonArray receivedPosts(const QString &sinkDir, const QString &marker, QString &error);

// The first header of that name (case-insensitive) in a deliveredMessages() entry, or a null
// string; `count` of them.
QString headerValue(const QJsonObject &message, const QString &name);
int headerCount(const QJsonObject &message, const QString &name);
// The envelope's recipients (RCPT TO) of a deliveredMessages() entry, in order.
QStringList envelopeTo(const QJsonObject &message);

// An SMTP server of the project's script on a free loopback port that offers no TLS at all
// (AUTH in the clear), writing into a folder of its own. Stopped by its process when destroyed.
class PlainSmtpServer {
public:
    PlainSmtpServer() = default;
    ~PlainSmtpServer();
    PlainSmtpServer(const PlainSmtpServer &) = delete;
    PlainSmtpServer &operator=(const PlainSmtpServer &) = delete;

    bool start(const MailServices &services, QString &error);
    int port() const { return m_port; }
    QString mailDir() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
};

// A loopback port with nothing listening on it (taken from the system, then released).
int unusedLoopbackPort();

} // namespace tarvelo::test

#define TARVELO_REQUIRE_MAIL(services)                                                   \
    do {                                                                                 \
        QString mailEnvError_;                                                           \
        if (!tarvelo::test::MailServices::fromEnvironment((services), mailEnvError_))  \
            QFAIL(qPrintable(mailEnvError_));                                            \
    } while (false)
