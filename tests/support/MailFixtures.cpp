/*
 * Gives mail tests the local services' settings, reads what those services received, and runs a
 * separate SMTP server without TLS. MailServices::fromEnvironment fills the settings from
 * environment variables and a password file. deliveredMessages() and receivedPosts() hand one of
 * the embedded Python scripts to runPython() with a folder and a marker, and get back a JSON array
 * that headerValue(), headerCount() and envelopeTo() then query. PlainSmtpServer::start() takes a
 * port from unusedLoopbackPort(), launches the project's server script on it and polls it with
 * canConnect() until it accepts connections; the destructor stops that process.
 */
#include "support/MailFixtures.h"
#include "support/PythonScript.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvelo::test {

namespace {

// Walks the `.eml` files in name order and gives an empty list when the folder is missing. It
// first parses only the headers, where policy.default decodes the Subject, so messages without the
// marker are never fully parsed. "structure" nests each part's children in parentheses. Text parts
// are decoded with their charset, or UTF-8 when they have none; other parts are base64. "envelope"
// comes from the `.json` file with the same stem, or is {} when that file is absent.
// "maxLineLength" is measured over the raw bytes split at CR LF.
const char *kParseMessages = R"PY(
import base64, email, email.parser, json, os, sys
from email import policy

folder, marker = sys.argv[1], sys.argv[2]

def shape(p):
    if p.is_multipart():
        return p.get_content_type() + "(" + ",".join(shape(c) for c in p.iter_parts()) + ")"
    return p.get_content_type()

def node(p):
    n = {"type": p.get_content_type(), "charset": p.get_param("charset"),
         "cte": p.get("Content-Transfer-Encoding"), "cid": p.get("Content-ID"),
         "disposition": p.get_content_disposition(), "filename": p.get_filename(),
         "typeParam": p.get_param("type")}
    if p.is_multipart():
        n["parts"] = [node(c) for c in p.iter_parts()]
    else:
        data = p.get_payload(decode=True)
        if p.get_content_maintype() == "text":
            n["text"] = data.decode(p.get_content_charset() or "utf-8")
        else:
            n["base64"] = base64.b64encode(data).decode()
    return n

out = []
for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
    if not name.endswith(".eml"):
        continue
    path = os.path.join(folder, name)
    raw = open(path, "rb").read()
    head = email.parser.BytesHeaderParser(policy=policy.default).parsebytes(raw)
    if marker not in str(head.get("Subject", "")):
        continue
    msg = email.message_from_bytes(raw, policy=policy.default)
    envelope = {}
    if os.path.exists(path[:-4] + ".json"):
        envelope = json.load(open(path[:-4] + ".json"))
    out.append({"path": path, "structure": shape(msg),
                "headers": [[k, str(v)] for k, v in msg.items()],
                "rawHeaders": raw.split(b"\r\n\r\n", 1)[0].decode("utf-8", "replace"),
                "maxLineLength": max(len(l) for l in raw.split(b"\r\n")),
                "tree": node(msg), "envelope": envelope})
print(json.dumps(out))
)PY";

// Each `.http` file is split at its first CR LF into the request line and a MIME body. Bodies that
// are not multipart are skipped. A field's name comes from its Content-Disposition and its value
// is decoded as UTF-8. A file is kept only when a field named `Asunto` contains the marker.
const char *kParsePosts = R"PY(
import email, json, os, sys
from email import policy

folder, marker = sys.argv[1], sys.argv[2]
out = []
for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
    if not name.endswith(".http"):
        continue
    path = os.path.join(folder, name)
    raw = open(path, "rb").read()
    request_line, rest = raw.split(b"\r\n", 1)
    msg = email.message_from_bytes(rest, policy=policy.default)
    if not msg.is_multipart():
        continue
    fields = [{"name": p.get_param("name", header="content-disposition"),
               "value": p.get_payload(decode=True).decode("utf-8"),
               "hasContentType": "content-type" in p} for p in msg.iter_parts()]
    if not any(f["name"] == "Asunto" and marker in f["value"] for f in fields):
        continue
    out.append({"path": path, "request": request_line.decode(),
                "contentType": msg.get_content_type(), "fields": fields})
print(json.dumps(out))
)PY";

bool canConnect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// Every variable is checked before any field is assigned, so on a missing or empty variable `s` is
// left untouched. A port variable that is not a number reads as 0. The password is trimmed, so a
// trailing newline in its file is dropped.
bool MailServices::fromEnvironment(MailServices &s, QString &error)
{
    const QStringList names{"TARVELO_SMTP_HOST", "TARVELO_SMTP_PORT", "TARVELO_SMTPS_PORT",
                            "TARVELO_SMTP_USER", "TARVELO_SMTP_PASSWORD_FILE", "TARVELO_SMTP_CA",
                            "TARVELO_MAIL_DIR", "TARVELO_MAILSINK_URL", "TARVELO_MAILSINK_DIR"};
    for (const QString &name : names) {
        if (qEnvironmentVariableIsEmpty(name.toLatin1().constData())) {
            error = QStringLiteral("Falta la variable %1: arranque los servicios con scripts/services.sh "
                                   "start y cargue `scripts/services.sh env`.").arg(name);
            return false;
        }
    }
    s.host = qEnvironmentVariable("TARVELO_SMTP_HOST");
    s.starttlsPort = qEnvironmentVariableIntValue("TARVELO_SMTP_PORT");
    s.implicitTlsPort = qEnvironmentVariableIntValue("TARVELO_SMTPS_PORT");
    s.user = qEnvironmentVariable("TARVELO_SMTP_USER");
    s.passwordFile = qEnvironmentVariable("TARVELO_SMTP_PASSWORD_FILE");
    s.caFile = qEnvironmentVariable("TARVELO_SMTP_CA");
    s.mailDir = qEnvironmentVariable("TARVELO_MAIL_DIR");
    s.sinkUrl = qEnvironmentVariable("TARVELO_MAILSINK_URL");
    s.sinkDir = qEnvironmentVariable("TARVELO_MAILSINK_DIR");
    QFile file(s.passwordFile);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("No se pudo leer %1").arg(s.passwordFile);
        return false;
    }
    s.password = QString::fromUtf8(file.readAll()).trimmed();
    return true;
}

// The marker reaches the script as sys.argv[2].
QJsonArray deliveredMessages(const QString &mailDir, const QString &marker, QString &error)
{
    return runPython(kParseMessages, {mailDir, marker}, error);
}

QJsonArray receivedPosts(const QString &sinkDir, const QString &marker, QString &error)
{
    return runPython(kParsePosts, {sinkDir, marker}, error);
}

// Scans the [name, value] pairs in order and returns at the first match, or a null QString when
// none matches.
QString headerValue(const QJsonObject &message, const QString &name)
{
    for (const QJsonValue &header : message.value(QStringLiteral("headers")).toArray()) {
        const QJsonArray pair = header.toArray();
        if (pair.at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return pair.at(1).toString();
    }
    return {};
}

// An entry without an envelope, or an envelope without "to", gives an empty list.
QStringList envelopeTo(const QJsonObject &message)
{
    QStringList to;
    for (const QJsonValue &v : message.value(QStringLiteral("envelope")).toObject().value(QStringLiteral("to")).toArray())
        to.append(v.toString());
    return to;
}

// Each comparison adds 1 or 0, so a message with two Received headers gives 2.
int headerCount(const QJsonObject &message, const QString &name)
{
    int count = 0;
    for (const QJsonValue &header : message.value(QStringLiteral("headers")).toArray())
        count += header.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0;
    return count;
}

// Binding to port 0 makes the system pick a free port, which getsockname() reads back before the
// socket is closed. The result is 0 when the socket, the bind or the lookup fails.
int unusedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// The process is asked to end first and given 10 s; only if it is still running after that is it
// killed.
PlainSmtpServer::~PlainSmtpServer()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate(); // the script stops its listeners on SIGTERM
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
}

// The folder the server script is given with --mail-dir; it lies inside this object's own
// temporary folder.
QString PlainSmtpServer::mailDir() const
{
    return m_dir.filePath(QStringLiteral("mail"));
}

// Fails at once when the temporary folder could not be made or no port was found. Otherwise it
// polls up to 300 times at 50 ms intervals, about 15 s plus connect time, and stops early when the
// process has already exited. On failure the server's log is put into `error`.
bool PlainSmtpServer::start(const MailServices &services, QString &error)
{
    m_port = unusedLoopbackPort();
    if (!m_dir.isValid() || m_port == 0) {
        error = QStringLiteral("No hay carpeta temporal o puerto libre para el servidor sin TLS");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    // Its log goes to a file (read back only when it fails to start), so no pipe can fill up.
    const QString log = m_dir.filePath(QStringLiteral("server.log"));
    m_process->setStandardOutputFile(log);
    m_process->setStandardErrorFile(log);
    m_process->start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(TARVELO_SOURCE_DIR "/scripts/smtp_server.py"),
                      QStringLiteral("--plain-port"), QString::number(m_port),
                      QStringLiteral("--mail-dir"), mailDir(),
                      QStringLiteral("--user"), services.user,
                      QStringLiteral("--password-file"), services.passwordFile});
    // Wait until it listens (or gives up), polling its port.
    for (int attempt = 0; attempt < 300; ++attempt) {
        if (canConnect(m_port))
            return true;
        if (m_process->state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    QFile logFile(log);
    const QString written = logFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(logFile.readAll()) : QString();
    error = QStringLiteral("El servidor SMTP sin TLS no arrancó en el puerto %1: %2").arg(m_port).arg(written);
    return false;
}

} // namespace tarvelo::test
