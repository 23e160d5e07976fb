// The mail senders: the SMTP message built and delivered to the local SMTP server (STARTTLS,
// implicit TLS, and a server without TLS), parsed back with Python's email package; the form
// posted to the local web-service sink; and the pure steps (Base64 lines, quoted-printable,
// image sources and their "cid:" replacement) on fixed inputs.

#include "data/MailSenders.h"
#include "platform/mail/Base64Lines.h"
#include "platform/mail/FormPoster.h"
#include "platform/mail/MailError.h"
#include "platform/mail/QuotedPrintable.h"
#include "platform/mail/SmtpClient.h"
#include "support/FaultProxy.h"
#include "support/MailFixtures.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitWatch.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTest>
#include <QRandomGenerator>
#include <QUrl>
#include <QUuid>

#include <cstring>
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

// The sender address appears in the From header, in the envelope's MAIL FROM and in both receipt
// headers, so the tests compare all of them against this one constant.
const QString kSender = QStringLiteral("agenda@vask.local");
const QString kSenderName = QStringLiteral("Agenda Ñandú, S.L.");

// 14:35:07.012: the first source gets 1435070120.
QTime fixedClock() { return QTime(14, 35, 7, 12); }

// Builds deterministic bytes from the seed: byte i is (i*31 + seed) mod 256, so seed 1 starts
// 0x01, 0x20, 0x3F and the pattern repeats every 256 bytes. Tests rebuild the same bytes to check
// that an attachment arrived unchanged.
QByteArray binaryBytes(int seed, int size)
{
    // Grows one byte at a time, which is fine for the few kilobytes used here; largeBytes covers
    // the sizes measured in megabytes.
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes += char((i * 31 + seed) & 0xFF);
    return bytes;
}

// Incompressible bytes of any size, the same for the same seed.
QByteArray largeBytes(quint32 seed, qint64 size)
{
    // Left uninitialized because the loop below writes it in 32-bit words.
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    // A seeded generator gives the same sequence, and so the same bytes, on every run for one
    // seed. Random words are incompressible, so the measured sizes cannot shrink below the nominal
    // ones.
    QRandomGenerator generator(seed);
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4) {
        const quint32 word = generator.generate();
        std::memcpy(bytes.data() + i, &word, 4);
    }
    return bytes;
}

// The peak memory of the process starts again from what it holds now (Linux's own counter).
void resetPeakMemory()
{
    // Writing "5" to this file makes the kernel reset the peak resident size (VmHWM) to the
    // current one. A VmHWM read taken afterwards then measures only the peak reached by the code
    // that ran in between. Any failure ends the process, because a measurement without the reset
    // would mean nothing.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        qFatal("cannot reset the peak memory");
}

// A line of /proc/self/status ("VmRSS:", "VmHWM:") in KB.
qint64 memoryKb(const char *field)
{
    // The status file is read whole and searched line by line. A field that cannot be found gives
    // -1, and the callers subtract that value as it is.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // For "VmHWM:    12345 kB" the field name is cut off, the blanks are trimmed and the first
    // word is taken, which gives 12345.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// How much memory a sent mail may take, as a multiple of what it carries: its encoded self
// (4/3 of it), the images it read and a slice of a file. The sanitizer adds its shadow and keeps
// freed blocks.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kCarriedMemoryFactor = 8.0;
#else
// Multiplied by the 20 MB carried in largeMailTakesLittleMoreMemoryThanItCarries, this allows a
// peak growth below 50 MB, or below 160 MB under the address sanitizer.
constexpr double kCarriedMemoryFactor = 2.5;
#endif

// Makes each subject unique across rows and runs. This matters because the delivered-mail and
// received-post lookups search by subject, and sendAndFetch insists on exactly one match.
QString unique(const QString &stem)
{
    // Keeps twelve hex characters of a fresh UUID, in brackets after the stem.
    return QStringLiteral("[%1-%2]").arg(stem, QUuid::createUuid().toString(QUuid::Id128).left(12));
}

// Every leaf of a parsed message tree, depth first.
void collectLeaves(const QJsonObject &node, QList<QJsonObject> &leaves)
{
    // A node with no parts counts as a leaf unless its type is multipart, so an empty container is
    // never taken for content. Parts are visited in order, so leaves come out in message order;
    // this lets the tests take the first image/png as the first image of the body.
    const QJsonArray parts = node.value(QStringLiteral("parts")).toArray();
    if (parts.isEmpty() && !node.value(QStringLiteral("type")).toString().startsWith(QStringLiteral("multipart/")))
        leaves.append(node);
    for (const QJsonValue &part : parts)
        collectLeaves(part.toObject(), leaves);
}

// An empty type keeps every leaf. Any other type keeps only the leaves whose type matches it
// exactly, still in message order.
QList<QJsonObject> leavesOf(const QJsonObject &message, const QString &type = {})
{
    // Returns by value; the full list is only an intermediate step.
    QList<QJsonObject> all, matching;
    collectLeaves(message.value(QStringLiteral("tree")).toObject(), all);
    for (const QJsonObject &leaf : all)
        if (type.isEmpty() || leaf.value(QStringLiteral("type")).toString() == type)
            matching.append(leaf);
    return matching;
}

// Searches depth first, a parent before its parts, so the first node of that type wins. An empty
// object means no node of that type exists.
QJsonObject findNode(const QJsonObject &node, const QString &type)
{
    // Checks the node itself first, so calling it on the tree's root with the root's own type
    // returns the root.
    if (node.value(QStringLiteral("type")).toString() == type)
        return node;
    for (const QJsonValue &part : node.value(QStringLiteral("parts")).toArray()) {
        const QJsonObject found = findNode(part.toObject(), type);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// Text read back from the message may hold CR LF line ends. Turning them into LF lets it be
// compared with bodies written with "\n".
QString unixLines(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

QByteArray leafBytes(const QJsonObject &leaf)
{
    // Each parsed leaf carries its payload as Base64 text in JSON. Decoding it gives the exact
    // bytes to compare with the file that was sent.
    return QByteArray::fromBase64(leaf.value(QStringLiteral("base64")).toString().toLatin1());
}

QString contentId(const QJsonObject &leaf)
{
    // The Content-ID header value is wrapped as "<id>". The brackets are removed so the value
    // matches what follows "cid:" in the HTML: "<1435070120>" becomes "1435070120".
    QString cid = leaf.value(QStringLiteral("cid")).toString();
    if (cid.startsWith(u'<') && cid.endsWith(u'>'))
        cid = cid.mid(1, cid.size() - 2);
    return cid;
}

// Gives the addresses of a To or Cc header as a list, so the tests can compare them with the
// expected recipients entry by entry.
QStringList addressHeader(const QJsonObject &message, const QString &name)
{
    const QString value = headerValue(message, name);
    // Splitting an empty string would give one empty entry, so an absent header gives an empty
    // list instead. Otherwise ", " separates the addresses.
    return value.isEmpty() ? QStringList{} : value.split(QStringLiteral(", "));
}

// A web service on this machine that answers one post with `size` bytes of text, or with an
// answer that never ends (size < 0) until the client goes away. Counts what it sent.
class AnsweringService {
public:
    // Binds to loopback with the port left at zero, so the kernel picks a free port, which
    // getsockname then reads back. The listen backlog of one matches the single post being
    // answered. Any failure ends the process. The serving thread starts last, once m_port has been
    // set.
    explicit AnsweringService(qint64 size) : m_size(size)
    {
        // This descriptor is checked in the condition below, together with bind, listen and
        // getsockname.
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            qFatal("cannot listen on loopback");
        // The port is read back in network order and converted, so address() can build a URL the
        // client can reach.
        m_port = ntohs(address.sin_port);
        // The thread captures this, so the object must outlive it; the destructor makes sure of
        // that by joining it.
        m_thread = std::thread([this] { serve(); });
    }
    // The destructor joins the serving thread before closing the listener, so the thread never
    // polls or accepts on a closed descriptor.
    ~AnsweringService()
    {
        // If no client ever connects, serve returns after its 30-second poll, so this join cannot
        // wait longer than that plus the sending.
        waitUntilDone();
        ::close(m_listener);
    }

    // Points at loopback on the chosen port. The path is only there so the URL looks like a
    // service address; the request is read but never routed.
    QString address() const { return QStringLiteral("http://127.0.0.1:%1/send").arg(m_port); }
    // What was sent, once the one post has been answered.
    qint64 waitUntilDone()
    {
        // Joining makes m_sent final and visible to this thread. A second call finds the thread
        // already joined and only returns the count.
        if (m_thread.joinable())
            m_thread.join();
        return m_sent;
    }

private:
    // Serves one connection at most: it waits for a client, reads its whole request, writes the
    // headers and then the body in 64 KiB chunks until the total is reached or a send fails. The
    // client socket is then closed.
    void serve()
    {
        // Waits at most 30 s for a client. A client that never connects then ends the thread
        // instead of blocking the destructor forever.
        pollfd wait{m_listener, POLLIN, 0};
        if (::poll(&wait, 1, 30000) != 1)
            return;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        // Sets 10-second send and receive timeouts. A client that stops reading then makes send
        // fail instead of blocking the thread for good.
        const timeval timeout{10, 0};
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // The request is read to its end before any answer. The client has then finished sending
        // when the answer starts.
        readRequest(client);
        // "Connection: close" tells the client the answer ends when the socket closes. Without
        // Content-Length, that close is the only end an endless answer ever gets.
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n";
        // With a size of 100000, Content-Length says 100000, and the body goes out as one chunk of
        // 65536 bytes and one of 34464 bytes.
        if (m_size >= 0)
            head += "Content-Length: " + QByteArray::number(m_size) + "\r\n";
        head += "\r\n";
        ::send(client, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
        const QByteArray chunk(64 * 1024, 'x');
        // Past 1 GiB the client has plainly not stopped; the test then fails on the count.
        const qint64 total = m_size >= 0 ? m_size : qint64(1) << 30;
        // Only bytes that were actually written are counted. For the endless answer, the count
        // shows how far the server got before the client went away.
        while (m_sent < total) {
            // MSG_NOSIGNAL keeps a send to a closed client from raising SIGPIPE, which would kill
            // the test process; the error return ends the loop instead.
            const ssize_t n = ::send(client, chunk.constData(), size_t(qMin<qint64>(chunk.size(), total - m_sent)),
                                     MSG_NOSIGNAL);
            // Zero or an error means the client closed, or the 10-second send timeout passed.
            if (n <= 0)
                break;
            m_sent += n;
        }
        ::close(client);
    }

    // The headers and as many body bytes as Content-Length says.
    static void readRequest(int client)
    {
        // Holds the whole request, because the header terminator and the body may arrive split
        // across any number of reads.
        QByteArray request;
        char buffer[4096];
        // end stays -1 until "\r\n\r\n" is seen, and expected stays 0 until a Content-Length
        // header is read.
        qsizetype end = -1;
        qint64 expected = 0;
        // Keeps reading until the blank line that ends the headers has arrived and the body holds
        // Content-Length bytes after it. end is the index of "\r\n\r\n", so the body starts at end
        // + 4.
        while (end < 0 || request.size() < end + 4 + expected) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            // A closed connection or a timeout ends the read quietly, and the answer is sent
            // anyway.
            if (n <= 0)
                return;
            request.append(buffer, n);
            // The headers are parsed only once, when the terminator first shows up; later reads
            // only add body bytes.
            if (end < 0 && (end = request.indexOf("\r\n\r\n")) >= 0) {
                // The line is lower-cased only for the comparison. The number is taken from the
                // original line after its first 15 characters, the length of "content-length:".
                for (const QByteArray &line : request.left(end).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        expected = line.mid(15).trimmed().toLongLong();
            }
        }
    }

    // The number of body bytes to answer, or a negative value for an answer with no end.
    qint64 m_size;
    // Starts at -1 until the constructor creates the listening socket.
    int m_listener = -1;
    // The kernel-chosen port, set before the thread starts.
    quint16 m_port = 0;
    // Written only by the serving thread and read after the join, so it needs no lock.
    qint64 m_sent = 0;
    // Joinable until waitUntilDone or the destructor joins it.
    std::thread m_thread;
};
} // namespace

// Each test is a private slot, and Qt Test runs them in declaration order. A slot named X_data
// supplies rows, and X runs once for each of them, fetching their columns with QFETCH.
class TestMail : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every other slot. It writes the test files, fills the folder of chosen
    // images and reads the mail services from the environment.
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
    void noLocalFileIsNamed_data();
    void noLocalFileIsNamed();
    void deepNestingIsRefused_data();
    void deepNestingIsRefused();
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
    void chosenCopiesTravelOnlyWhileTheyMatchTheirNames_data();
    void chosenCopiesTravelOnlyWhileTheyMatchTheirNames();
    void priorityAndReceipt_data();
    void priorityAndReceipt();
    void connectionSecurity_data();
    void connectionSecurity();
    void noPasswordInTheClearToOtherMachines();
    void noUserNoLogin_data();
    void noUserNoLogin();
    void failuresSendNothing_data();
    void failuresSendNothing();
    void tooLargeMailsAreRefusedUnread_data();
    void tooLargeMailsAreRefusedUnread();
    void largeMailTakesLittleMoreMemoryThanItCarries();
    void hungServerEndsAtTheLimit_data();
    void hungServerEndsAtTheLimit();

    void webService_data();
    void webService();
    void webServiceFailures_data();
    void webServiceFailures();
    void webServiceThatNeverAnswersIsTold();
    void webServiceAddresses_data();
    void webServiceAddresses();
    void webServiceSendsNothingInTheClearToAnotherMachine();
    void webServiceAnswerIsBounded_data();
    void webServiceAnswerIsBounded();

private:
    // Builds account settings for the local servers from m_services, with the given TLS word and
    // port.
    MailSettings settingsFor(const QString &tls, int port) const;
    // Sends through SendEmailIndy and then fetches the single message delivered with that subject;
    // on failure it explains why in error.
    bool sendAndFetch(const MailSettings &settings, const QString &to, const QString &subject,
                      const QString &body, const QString &files, const QString &cc, const QString &bcc,
                      QJsonObject &message, QString &error, const QString &mailDir = {});
    // Returns the shared server that offers no STARTTLS, starting it on the first call.
    PlainSmtpServer *plainServer(QString &error);

    // Host, port, user, password and folders of the local mail services, read from the environment
    // in initTestCase.
    MailServices m_services;
    // Holds every file the tests write, and is removed with the test object.
    QTemporaryDir m_dir;
    // The folder of chosen images, under the temporary folder. Only images kept here are meant to
    // travel inside a mail.
    tarvelo::mail::ChosenImages m_chosen;
    // Paths of the files written in initTestCase, reused by the tests.
    QString m_imageA, m_imageB, m_imageC, m_secret, m_pdf, m_bin;
    // Created lazily by plainServer and kept for every later test that needs a server without
    // STARTTLS.
    std::unique_ptr<PlainSmtpServer> m_plain;
};

void TestMail::initTestCase()
{
    // Every later path depends on the temporary folder, so the tests cannot run without it.
    QVERIFY(m_dir.isValid());
    // Writes under the canonical path of the temporary folder, so the returned names have no
    // symbolic link in their folders. A name such as "C:/dir/x.png" becomes the folders "C:" and
    // "dir" inside the temporary folder. Any failure to write ends the process.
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
    // keep stores the bytes in the folder of chosen images and returns the stored file's path; the
    // tests put that path into img sources.
    m_imageA = m_chosen.keep(binaryBytes(1, 3000), QStringLiteral("logo.png"));
    m_imageB = m_chosen.keep(binaryBytes(2, 500), QStringLiteral("firma.png"));
    // With the working folder set to the temporary folder, "C:/dir/x.png" leads to this file; the
    // tests expect it to stay out of the mail anyway.
    m_imageC = write(QStringLiteral("C:/dir/x.png"), binaryBytes(3, 700)); // reached relatively
    // Starts with a recognizable marker text, so sent bytes and sent text can be searched for any
    // trace of this file.
    m_secret = write(QStringLiteral("secreto/id_rsa"), QByteArray("-----BEGIN CLAVE PRIVADA----- ") + binaryBytes(6, 900));
    // A link inside the folder of chosen images that leads to a file outside it.
    QVERIFY(QFile::link(m_secret, m_chosen.folder() + QStringLiteral("/enlace")));
    // The blank and the "ñ" in the name check that an attachment's file name survives encoding.
    m_pdf = write(QStringLiteral("informe ñ.pdf"), binaryBytes(4, 5000));
    m_bin = write(QStringLiteral("datos.bin"), binaryBytes(5, 77));
    // Server tests read the services when they run, so that the steps above still run without them.
    QString ignored;
    // The outcome is not checked here; the tests that need the servers begin with
    // TARVELO_REQUIRE_MAIL on m_services.
    MailServices::fromEnvironment(m_services, ignored);
}

MailSettings TestMail::settingsFor(const QString &tls, int port) const
{
    // Takes host, user and password from the services, so the login is one the local server
    // accepts. Name and address come from the constants above.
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
    // A MailError ends the attempt with its message in error, and no delivery lookup is made.
    try {
        // Success is an empty return value; any returned text is treated as a failure.
        if (!MailSenders::SendEmailIndy(settings, to, subject, body, files, cc, bcc, m_chosen).isEmpty()) {
            error = QStringLiteral("SendEmailIndy returned text");
            return false;
        }
    } catch (const MailError &e) {
        error = e.message();
        return false;
    }
    // Messages are found by subject in the delivered folder. Callers pass their own mailDir for
    // the plain server, whose folder is different.
    const QJsonArray found = deliveredMessages(mailDir.isEmpty() ? m_services.mailDir : mailDir, subject, error);
    // Exactly one match is required: none means the mail was not delivered, and two mean a subject
    // was reused. The count is appended to whatever the lookup reported.
    if (found.size() != 1) {
        error += QStringLiteral(" %1 messages delivered for %2").arg(found.size()).arg(subject);
        return false;
    }
    // The only match becomes the parsed message that the caller inspects.
    message = found.first().toObject();
    return true;
}

PlainSmtpServer *TestMail::plainServer(QString &error)
{
    // The plain server starts once and is shared by the later tests. When start fails nothing is
    // kept, so the next call tries again and reports its own error.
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
    // Worked rows: 57 bytes are 19 groups of 3 bytes and fill one 76-character line. 58 bytes add
    // one byte, padded out to a 4-character group. 200 bytes give three lines of 57 bytes plus 29
    // bytes more, which make 10 groups, or 40 characters.
    QTest::newRow("empty") << 0 << QList<int>{};
    QTest::newRow("one full line") << 57 << QList<int>{76};
    QTest::newRow("one byte more") << 58 << QList<int>{76, 4};
    QTest::newRow("four lines") << 200 << QList<int>{76, 76, 76, 40};
}

void TestMail::base64Lines()
{
    QFETCH(int, size);
    QFETCH(QList<int>, lineLengths);
    // The seed is fixed, so the row's size alone decides the input.
    const QByteArray data = binaryBytes(9, size);
    const QByteArray encoded = tarvelo::mail::toBase64Lines(data);
    // An empty encoding must give no lines, but splitting an empty array would give one empty
    // line.
    const QList<QByteArray> lines = encoded.isEmpty() ? QList<QByteArray>{} : encoded.split('\n');
    QList<int> lengths;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // CR LF between lines, nothing after the last one.
        QCOMPARE(lines.at(i).endsWith('\r'), i + 1 < lines.size());
        // The length of each line without its trailing CR; the last line has none.
        lengths.append(int(lines.at(i).size() - (i + 1 < lines.size() ? 1 : 0)));
    }
    QCOMPARE(lengths, lineLengths);
    // Removing every line break and decoding must give back the input exactly, so the lines are
    // plain cuts of one Base64 text.
    QCOMPARE(QByteArray::fromBase64(QByteArray(encoded).replace("\r\n", "")), data);
}

void TestMail::quotedPrintable_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("encoded");
    // Text with no special characters passes through unchanged.
    QTest::newRow("plain") << QByteArray("Hola mundo") << QByteArray("Hola mundo");
    // "=" starts every escape, so it must itself be escaped as =3D.
    QTest::newRow("equals sign") << QByteArray("a=b") << QByteArray("a=3Db");
    // Each byte of the two-byte UTF-8 "ó" becomes its own escape.
    QTest::newRow("UTF-8") << QByteArray("Reunión") << QByteArray("Reuni=C3=B3n");
    // A blank or tab right before a line break is escaped, so "fin " becomes "fin=20" and "otra\t"
    // becomes "otra=09", because trailing blanks may be stripped in transit. Each LF becomes CR
    // LF.
    QTest::newRow("blanks before breaks") << QByteArray("fin \notra\t\n") << QByteArray("fin=20\r\notra=09\r\n");
    // CR LF, a lone CR and a lone LF all become CR LF.
    QTest::newRow("any line break") << QByteArray("a\r\nb\rc\nd") << QByteArray("a\r\nb\r\nc\r\nd");
    // A dot at the start of a line is escaped as =2E. No line of the part can then be a lone ".",
    // which SMTP reads as the end of the data.
    QTest::newRow("leading dot") << QByteArray(".\n.x") << QByteArray("=2E\r\n=2Ex");
    // Of 100 characters, 75 fit before the soft break "=", which makes a line of 76 characters;
    // the other 25 follow on the next line.
    QTest::newRow("long line") << QByteArray(100, 'x')
                               << QByteArray(75, 'x') + "=\r\n" + QByteArray(25, 'x');
    // 74 "x" plus "ñ" (two bytes, written as the six characters =C3=B1) would need 80 characters.
    // Escapes are never split, so the line breaks after the 74 "x".
    QTest::newRow("escape not split") << QByteArray(74, 'x') + "ñ"
                                      << QByteArray(74, 'x') + "=\r\n=C3=B1";
    // A whole line of exactly 76 characters needs no soft break.
    QTest::newRow("exactly 76") << QByteArray(76, 'x') << QByteArray(76, 'x');
}

void TestMail::quotedPrintable()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, encoded);
    // The encoder is compared byte for byte, so line ends and escape case must match exactly.
    QCOMPARE(tarvelo::mail::toQuotedPrintable(text), encoded);
}

void TestMail::splitList()
{
    // Entries are split on ";", blanks, tabs and the control character are trimmed away, and empty
    // entries are dropped.
    QCOMPARE(MailSenders::SplitList(QStringLiteral(" uno@vask.local ;  ;\tdos@vask.local\x01 ;")),
             (QStringList{QStringLiteral("uno@vask.local"), QStringLiteral("dos@vask.local")}));
    // A null string gives an empty list, not a list with one empty entry.
    QCOMPARE(MailSenders::SplitList(QString()), QStringList());
    // A display name is not parsed: the entry is the address as written.
    QCOMPARE(MailSenders::SplitList(QStringLiteral("Ana <ana@vask.local>")),
             QStringList{QStringLiteral("Ana <ana@vask.local>")});
}

void TestMail::imageSources_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("sources");
    // Tag and attribute names match in any case. Sources come out in document order, one per tag,
    // with repeats included.
    QTest::newRow("tags in order, duplicates kept")
        << QStringLiteral("<p><img src=\"a.png\"> <IMG alt=\"x\" SRC=\"b.png\"/> <img src=\"a.png\"></p>")
        << QStringList{"a.png", "b.png", "a.png"};
    // Single quotes, no quotes at all and a line break between the tag name and src all count.
    // "&amp;" is decoded to "&", and an img without src adds no entry.
    QTest::newRow("any quoting, character references read, no src adds nothing")
        << QStringLiteral("<img src='a.png'><img alt=\"sin\"><img\nsrc=c.png><img src=\"d&amp;e.png\">")
        << QStringList{"a.png", "c.png", "d&e.png"};
    // Only img tags count, so the script's src is not listed. A Windows path with backslashes is
    // returned as written.
    QTest::newRow("src outside an img tag is ignored")
        << QStringLiteral("<script src=\"x.js\"></script><img width=\"3\" src=\"C:\\dir\\y.png\" >")
        << QStringList{"C:\\dir\\y.png"};
}

void TestMail::imageSources()
{
    QFETCH(QString, html);
    QFETCH(QStringList, sources);
    // The sources are compared as an ordered list, so both order and repeats matter.
    QCOMPARE(MailSenders::ImageSources(html), sources);
}

void TestMail::embedLocalImages_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expectedHtml");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("contentIds");

    // Image A is a chosen image, so every row below that names it expects it to travel.
    const QString a = m_imageA;
    // With the fixed clock at 14:35:07.012, the id is the time digits 143507012 followed by the
    // source's position, 0, giving 1435070120.
    QTest::newRow("a chosen image")
        << QStringLiteral("<img src=\"%1\">").arg(a)
        << QStringLiteral("<img src=\"cid:1435070120\">")
        << QStringList{a} << QStringList{"1435070120"};
    // The same file written in two forms counts as two sources, at positions 0 and 1. It therefore
    // gets two parts, with ids ending in 0 and 1.
    QTest::newRow("file:// and file: of a chosen image")
        << QStringLiteral("<img src=\"file://%1\"><img src=\"file:%1\">").arg(a)
        << QStringLiteral("<img src=\"cid:1435070120\"><img src=\"cid:1435070121\">")
        << QStringList{a, a} << QStringList{"1435070120", "1435070121"};
    // The remote image is source 0 and stays as it is. The chosen image is source 1, given with
    // the scheme in upper case, so its id ends in 1 although it is the only part.
    QTest::newRow("position in the list of sources")
        << QStringLiteral("<img src=\"http://x.example/a.png\"><img src=\"FILE://%1\">").arg(a)
        << QStringLiteral("<img src=\"http://x.example/a.png\"><img src=\"cid:1435070121\">")
        << QStringList{a} << QStringList{"1435070121"};
    // Identical source strings share one part and one id. Every occurrence of the path in the
    // HTML, visible text included, becomes "cid:1435070120".
    QTest::newRow("one part for a source used twice, visible text replaced too")
        << QStringLiteral("<img src=\"%1\"><p>Ver %1</p><img src=\"%1\">").arg(a)
        << QStringLiteral("<img src=\"cid:1435070120\"><p>Ver cid:1435070120</p><img src=\"cid:1435070120\">")
        << QStringList{a} << QStringList{"1435070120"};
    // Remote, data and cid sources are left as written, and so is the relative name of a file that
    // does not exist; no part is made for any of them.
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
    // A ".." path that leaves the folder and a link inside the folder that leads out are both left
    // out. Both tags go, which leaves an empty body, and nothing is embedded.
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
    // fixedClock is passed in, so the content ids are predictable.
    const MailSenders::EmbeddedBody embedded = MailSenders::EmbedLocalImages(html, m_chosen, &fixedClock);
    QCOMPARE(embedded.html, expectedHtml);
    QStringList gotFiles, gotIds;
    // The order of the images must match the expected files and ids, not just their set.
    for (const auto &image : embedded.images) {
        gotFiles.append(image.fileName);
        gotIds.append(image.contentId);
    }
    QCOMPARE(gotFiles, files);
    QCOMPARE(gotIds, contentIds);
}

// Whatever markup names a local file, the sent HTML no longer names it, and the user is told the
// file's name: the parser finds every form a reader would load. PATH is an existing file that was
// never chosen.
void TestMail::noLocalFileIsNamed_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("leftOut");
    // Every row that names the secret expects to report its file name "id_rsa" once as left out.
    const QStringList secret{QStringLiteral("id_rsa")};
    // A remote source that must stay untouched, next to the markup that names the file.
    const QString web = QStringLiteral("https://x.example/a.png");
    // Single quotes: the img goes, and its neighbouring paragraph stays.
    QTest::newRow("single-quoted src") << QStringLiteral("<p>a</p><img src='PATH'>") << QStringLiteral("<p>a</p>") << secret;
    // An unquoted src ends at the blank, so the alt attribute belongs to the same tag, which goes
    // as a whole.
    QTest::newRow("unquoted src") << QStringLiteral("<img src=PATH alt=x><p>a</p>") << QStringLiteral("<p>a</p>") << secret;
    QTest::newRow("character references") << QStringLiteral("<img src=\"file&#58;&#x2F;&#x2F;PATH\">") << QString() << secret;
    // Only the first src is kept. The second one is dropped without being reported as left out.
    QTest::newRow("repeated src") << QStringLiteral("<img src=\"%1\" src=\"PATH\">").arg(web)
                                  << QStringLiteral("<img src=\"%1\">").arg(web) << QStringList{};
    // Only the srcset attribute goes, even though one of its candidates is remote; the img keeps
    // its remote src.
    QTest::newRow("srcset") << QStringLiteral("<img src=\"%1\" srcset=\"https://x.example/b.png 2x, file://PATH 3x\">").arg(web)
                            << QStringLiteral("<img src=\"%1\">").arg(web) << secret;
    // A source element's srcset loads the image as much as an img does, so the attribute is
    // removed while the element stays.
    QTest::newRow("picture source") << QStringLiteral("<picture><source srcset=\"PATH\"><img src=\"%1\"></picture>").arg(web)
                                    << QStringLiteral("<picture><source><img src=\"%1\"></picture>").arg(web) << secret;
    // Each url() that names the file is emptied and keeps its quotes: url('PATH') becomes url('')
    // and url(file:PATH) becomes url(). The other declarations stay.
    QTest::newRow("style attribute")
        << QStringLiteral("<p style=\"color: red; background: url('PATH') no-repeat; list-style: url(file:PATH)\">x</p>")
        << QStringLiteral("<p style=\"color: red; background: url('') no-repeat; list-style: url()\">x</p>") << secret;
    // "\72 " is a CSS escape for "r", so "u\72 l(" reads as "url(". The escaped function is found
    // and written back as a plain, empty url().
    QTest::newRow("escaped url in a style")
        << QStringLiteral("<div style=\"background:u\\72 l(PATH)\">x</div>") << QStringLiteral("<div style=\"background:url()\">x</div>")
        << secret;
    // A comment inside the style element is left alone. URL() matches in any case, and the @import
    // that names the file is emptied to ''.
    QTest::newRow("style element")
        << QStringLiteral("<style>/* url(x) */ body { background: URL( \"PATH\" ) } @import 'file://PATH';</style><p>x</p>")
        << QStringLiteral("<style>/* url(x) */ body { background: URL( '' ) } @import '';</style><p>x</p>") << secret;
    // The href is removed from the link while rel stays.
    QTest::newRow("link") << QStringLiteral("<link rel=\"stylesheet\" href=\"file://PATH\"><p>x</p>")
                          << QStringLiteral("<link rel=\"stylesheet\"><p>x</p>") << secret;
    // object data, embed src and video poster each load a file by themselves, so each of these
    // attributes goes.
    QTest::newRow("object") << QStringLiteral("<object data=\"PATH\" type=\"image/png\"></object>")
                            << QStringLiteral("<object type=\"image/png\"></object>") << secret;
    QTest::newRow("embed") << QStringLiteral("<embed src=\"PATH\">") << QStringLiteral("<embed>") << secret;
    QTest::newRow("poster") << QStringLiteral("<video poster=\"PATH\" src=\"https://x.example/v.mp4\"></video>")
                            << QStringLiteral("<video src=\"https://x.example/v.mp4\"></video>") << secret;
    // The output is the serialization of the parsed tree, which adds the tbody element the table
    // implies; the background attribute goes.
    QTest::newRow("background") << QStringLiteral("<table><tr><td background=\"file:PATH\">x</td></tr></table>")
                                << QStringLiteral("<table><tbody><tr><td>x</td></tr></tbody></table>") << secret;
    // The svg image's xlink:href goes, and the element stays.
    QTest::newRow("svg image") << QStringLiteral("<svg><image xlink:href=\"PATH\"></image></svg>")
                               << QStringLiteral("<svg><image></image></svg>") << secret;
    // Absolute paths of files that do not exist, in Unix, Windows and UNC forms, are dropped all
    // the same. Each is reported by its last name.
    QTest::newRow("paths of files that are not there")
        << QStringLiteral("<img src=\"/home/ana/Fotos/playa.png\"><img src=\"C:/Users/ana/casa.jpg\">"
                          "<img src=\"\\\\servidor\\fotos\\perro.gif\"><p>x</p>")
        << QStringLiteral("<p>x</p>") << QStringList{"playa.png", "casa.jpg", "perro.gif"};
    // The conditional comment is dropped whole and reports nothing, while an ordinary comment
    // stays.
    QTest::newRow("a mail program's comment")
        << QStringLiteral("<!--[if gte vml 1]><v:imagedata src=\"file:///C:/Users/ana/clip_image001.png\"/><![endif]-->"
                          "<!-- pie --><p>x</p>")
        << QStringLiteral("<!-- pie --><p>x</p>") << QStringList{};
    // A base href pointing at a local folder would make relative sources load from it. The
    // attribute goes, and the folder's last name "ana" is reported.
    QTest::newRow("the base of relative addresses") << QStringLiteral("<base href=\"file:///home/ana/\"><p>x</p>")
                                                    << QStringLiteral("<base><p>x</p>") << QStringList{"ana"};
    // A link to follow is the writer's own text, and loads nothing.
    QTest::newRow("links stay") << QStringLiteral("<a href=\"file:///home/ana/informe.pdf\">informe</a>")
                                << QStringLiteral("<a href=\"file:///home/ana/informe.pdf\">informe</a>") << QStringList{};
}

void TestMail::noLocalFileIsNamed()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QFETCH(QStringList, leftOut);
    // Every PATH in the row becomes the secret's real path before the body is processed.
    html.replace(QStringLiteral("PATH"), m_secret);
    const MailSenders::EmbeddedBody embedded = MailSenders::EmbedLocalImages(html, m_chosen, &fixedClock);
    // The whole output is compared, so markup that is not touched must come back exactly.
    QCOMPARE(embedded.html, expected);
    // No row names a chosen image, so no part is ever made.
    QVERIFY(embedded.images.isEmpty());
    // ImagesLeftOut runs on the same input and gives the names the user is told about, by last
    // path component.
    QCOMPARE(MailSenders::ImagesLeftOut(html, m_chosen), leftOut);
}

// The parser's work grows with the square of the nesting, so a body nested deeper than any
// reader shows is refused before it is parsed, however its end tags try to hide it.
void TestMail::deepNestingIsRefused_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("refused");
    // 500 nested divs stay under the 512 bound, while 600 pass it.
    QTest::newRow("500 levels") << QStringLiteral("<div>").repeated(500) + QStringLiteral("x") << false;
    QTest::newRow("600 levels") << QStringLiteral("<div>").repeated(600) + QStringLiteral("x") << true;
    // 15000 elements in all, but each one closes, so the depth never passes 3.
    QTest::newRow("closed elements") << QStringLiteral("<div><p><span>x</span></p></div>").repeated(5000) << false;
    // The parser ignores "</span>" while a div opened inside the span is still open, so each
    // repetition adds two open elements: 300 repetitions make 600 levels.
    QTest::newRow("end tags the parser ignores")
        << QStringLiteral("<span><div></span>").repeated(300) + QStringLiteral("x") << true;
    // Markup inside a comment, a style element or an attribute value opens no element, so none of
    // the 600 divs there count.
    QTest::newRow("nesting inside a comment, a style and an attribute")
        << QStringLiteral("<!-- %1 --><style>%1</style><p title=\"%1\">x</p>").arg(QStringLiteral("<div>").repeated(600))
        << false;
    // "<!-->" is a complete empty comment, so the 600 divs after it are real elements.
    QTest::newRow("an empty comment does not hide what follows")
        << QStringLiteral("<!-->") + QStringLiteral("<div>").repeated(600) << true;
}

void TestMail::deepNestingIsRefused()
{
    QFETCH(QString, html);
    QFETCH(bool, refused);
    QString message;
    try {
        // A refused body throws MailError before any parsing. The message stays empty when nothing
        // is thrown.
        MailSenders::EmbedLocalImages(html, m_chosen, &fixedClock);
    } catch (const MailError &e) {
        message = e.message();
    }
    // The refusal text is compared whole, bound included, so it must stay as it is.
    QCOMPARE(message, refused ? QStringLiteral("No se pudo enviar el correo: su texto HTML tiene más de 512 elementos unos "
                                               "dentro de otros, más de lo que un programa de correo muestra. No se "
                                               "envió nada.")
                              : QString());
}

void TestMail::settingsAndSecurity_data()
{
    using Security = tarvelo::mail::SmtpOptions::Security;
    QTest::addColumn<QString>("tls");
    QTest::addColumn<int>("security");
    // Only "TLS" written exactly requires STARTTLS, and "SSL" means implicit TLS. Lower-case "tls"
    // and an empty value both upgrade only when the server offers STARTTLS.
    QTest::newRow("TLS: STARTTLS") << QStringLiteral("TLS") << int(Security::StartTls);
    QTest::newRow("SSL: implicit TLS") << QStringLiteral("SSL") << int(Security::ImplicitTls);
    QTest::newRow("lower-case tls: STARTTLS when offered") << QStringLiteral("tls") << int(Security::StartTlsWhenOffered);
    QTest::newRow("empty: STARTTLS when offered") << QString() << int(Security::StartTlsWhenOffered);
}

void TestMail::settingsAndSecurity()
{
    QFETCH(QString, tls);
    QFETCH(int, security);
    // The values arrive as a row of variants: the port as text and the high-priority flag as the
    // text "False", which fromMap must read as false. A missing SMTPEmailCC must come back empty.
    const QVariantMap row{{"SMTPServidor", "smtp.vask.local"}, {"SMTPPuerto", "587"},
                          {"SMTPUsuario", "u"}, {"SMTPPassword", "p"}, {"SMTPTLS", tls},
                          {"SMTPNombre", "N"}, {"SMTPEmail", "n@vask.local"},
                          {"SMTPConfirmacion", true}, {"SMTPPrioridadAlta", "False"}};
    // fromMap is the only conversion tested here; the values checked below show how it reads text,
    // booleans and missing keys.
    const MailSettings settings = MailSettings::fromMap(row);
    QCOMPARE(settings.SMTPPuerto, 587);
    QVERIFY(settings.SMTPConfirmacion);
    QVERIFY(!settings.SMTPPrioridadAlta);
    QVERIFY(settings.SMTPEmailCC.isEmpty());
    // The CA file for the options comes from TARVELO_SMTP_CA, set for this object's scope.
    const ScopedEnvironment ca("TARVELO_SMTP_CA", "/etc/ca-de-prueba.pem");
    const auto options = MailSenders::SmtpOptionsFor(settings);
    QCOMPARE(int(options.security), security);
    QCOMPARE(options.host, QStringLiteral("smtp.vask.local"));
    QCOMPARE(options.caFile, QStringLiteral("/etc/ca-de-prueba.pem"));
    // smtp.vask.local is no loopback name, so a plain-text login is not allowed.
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
    // An empty host is not loopback, so settings without a server never allow a plain login.
    QTest::newRow("empty") << QString() << false;
}

void TestMail::loopbackHosts()
{
    QFETCH(QString, host);
    QFETCH(bool, loopback);
    QCOMPARE(MailSenders::IsLoopbackHost(host), loopback);
    // The same rule sets plainLoginAllowed in the options, so both answers must agree for every
    // row.
    MailSettings settings;
    settings.SMTPServidor = host;
    QCOMPARE(MailSenders::SmtpOptionsFor(settings).plainLoginAllowed, loopback);
}

void TestMail::headerTextCannotAddHeaders()
{
    MailSettings settings;
    settings.SMTPEmail = kSender;
    // A CR LF in the display name and another in the subject must not start new header lines.
    settings.SMTPNombre = QStringLiteral("Agenda\r\nX-Inyectada: nombre");
    // BuildMessage followed by render gives the message bytes without opening any connection.
    const QByteArray raw = MailSenders::BuildMessage(settings, QStringLiteral("uno@vask.local"),
                                                     QStringLiteral("Hola\r\nX-Inyectada: asunto"),
                                                     QStringLiteral("Hola"), {}, {}, m_chosen)
                               .render();
    // No line of the raw message may begin with the injected header name.
    QVERIFY(!raw.contains("\nX-Inyectada"));
    // The subject holds a line break, so it goes out as a Base64 encoded word.
    QVERIFY(raw.contains("Subject: =?UTF-8?B?"));

    // An address is sent as written, so one holding a line break is refused before connecting.
    try {
        // A recipient holding CR LF and an SMTP command must be refused; the settings name no
        // server, so the refusal comes before any connection.
        MailSenders::SendEmailIndy(settings, QStringLiteral("uno@vask.local\r\nRCPT TO:<otro@vask.local>"),
                                   QStringLiteral("Hola"), QStringLiteral("Hola"), {}, {}, {}, m_chosen);
        QFAIL("the address should have been refused");
    } catch (const MailError &e) {
        // The message must say the address is not valid.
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
    // The structure string is the message tree as the parser reports it: a type, followed by its
    // parts in parentheses, in order.
    const QString related = QStringLiteral("multipart/related(text/html,image/png,image/png)");
    // The two attachments, in the order they are listed in files.
    const QString files = QStringLiteral("application/pdf,application/octet-stream");
    // A plain body gives a single text/plain part.
    QTest::newRow("plain") << false << false << false << QStringLiteral("text/plain");
    // For a plain body, img tags are left as text, and no image parts are made.
    QTest::newRow("plain, img tag not scanned") << false << true << false << QStringLiteral("text/plain");
    // Files make a multipart/mixed that holds the body followed by each file, in list order.
    QTest::newRow("plain + files") << false << false << true
                                   << QStringLiteral("multipart/mixed(text/plain,%1)").arg(files);
    // An HTML body goes out with a text/plain alternative first.
    QTest::newRow("HTML") << true << false << false
                          << QStringLiteral("multipart/alternative(text/plain,text/html)");
    // Images go into a multipart/related next to the HTML, inside the alternative. Files wrap the
    // whole thing in a multipart/mixed.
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
    // Rows that need the SMTP server all go through TARVELO_REQUIRE_MAIL first.
    TARVELO_REQUIRE_MAIL(m_services);
    QFETCH(bool, html);
    QFETCH(bool, images);
    QFETCH(bool, attachments);
    QFETCH(QString, structure);

    // Long lines, "=", accents, a line holding only "." and trailing blanks: all must survive.
    const QString prose = QStringLiteral("Reunión del día = mañana; %1 fin.   \n.\nÚltima línea")
                              .arg(QString(QStringLiteral("texto largo ")).repeated(20));
    // The HTML body wraps the same prose in a paragraph, so both body types carry the same hard
    // text.
    QString body = html ? QStringLiteral("<p>%1</p>").arg(prose) : prose;
    if (images)
        body += QStringLiteral("<img src=\"%1\"> y <img alt=\"f\" src=\"file://%2\">").arg(m_imageA, m_imageB);
    // Surrounding blanks and an empty entry check that the file list is split the way recipient
    // lists are.
    const QString files = attachments ? QStringLiteral(" %1 ; ;%2").arg(m_pdf, m_bin) : QString();
    // The "ñ" and the accent make the subject travel encoded, and it must come back equal.
    const QString subject = unique(QStringLiteral("Estructura")) + QStringLiteral(" Reunión ñ");

    QJsonObject message;
    QString error;
    QVERIFY2(sendAndFetch(settingsFor(QStringLiteral("TLS"), m_services.starttlsPort), QStringLiteral("uno@vask.local"),
                          subject, body, files, {}, {}, message, error),
             qPrintable(error));

    // The whole tree shape is compared, so a wrong nesting or part order fails here.
    QCOMPARE(message.value("structure").toString(), structure);
    QCOMPARE(headerValue(message, "Subject"), subject);
    QCOMPARE(headerValue(message, "From"), QStringLiteral("\"%1\" <%2>").arg(kSenderName, kSender));
    QCOMPARE(headerValue(message, "MIME-Version"), QStringLiteral("1.0"));
    // No line of the raw message, headers included, may be longer than 78 characters.
    QVERIFY(message.value("maxLineLength").toInt() <= 78);

    // Every text part is quoted-printable and every other leaf is Base64, whatever it holds.
    for (const QJsonObject &leaf : leavesOf(message)) {
        const bool text = leaf.value("type").toString().startsWith(QStringLiteral("text/"));
        QCOMPARE(leaf.value("cte").toString(), text ? QStringLiteral("quoted-printable") : QStringLiteral("base64"));
    }
    const QList<QJsonObject> plain = leavesOf(message, "text/plain");
    // Every row has exactly one text/plain part, whether it is the body itself or the HTML's
    // alternative.
    QCOMPARE(plain.size(), 1);
    if (!html) {
        // The plain body's charset is expected as "UTF-8", in upper case.
        QCOMPARE(plain.first().value("charset").toString(), QStringLiteral("UTF-8"));
        // The message's last line break belongs to SMTP's end of data, not to the text.
        QString got = unixLines(plain.first().value("text").toString());
        // Only one trailing LF is dropped, and only when the body itself had none.
        if (got.endsWith(u'\n') && !body.endsWith(u'\n'))
            got.chop(1);
        QCOMPARE(got, body);
    } else {
        const QList<QJsonObject> htmlParts = leavesOf(message, "text/html");
        QCOMPARE(htmlParts.size(), 1);
        const QString sent = unixLines(htmlParts.first().value("text").toString());
        QCOMPARE(htmlParts.first().value("charset").toString(), QStringLiteral("UTF-8"));
        // The HTML part declares "UTF-8" and its text/plain alternative "utf-8"; both spellings
        // are expected exactly.
        QCOMPARE(plain.first().value("charset").toString(), QStringLiteral("utf-8"));
        // The plain alternative carries the same text as the HTML part.
        QCOMPARE(unixLines(plain.first().value("text").toString()), sent);
        const QList<QJsonObject> pictures = leavesOf(message, "image/png");
        if (images) {
            // The related container names text/html as its type parameter.
            QCOMPARE(findNode(message.value("tree").toObject(), "multipart/related").value("typeParam").toString(),
                     QStringLiteral("text/html"));
            QCOMPARE(pictures.size(), 2);
            const QStringList paths{m_imageA, m_imageB};
            // Images come back in the order of their sources, A then B. Each carries its file's
            // bytes, is marked inline and is referenced by its own content id.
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
            // The whole HTML must equal the body with exactly these two replacements, so nothing
            // else was changed.
            QCOMPARE(sent, QString(body).replace(m_imageA, "cid:" + contentId(pictures.at(0)))
                               .replace("file://" + m_imageB, "cid:" + contentId(pictures.at(1))));
        } else {
            // HTML without images makes no image parts, and the body goes out unchanged.
            QVERIFY(pictures.isEmpty());
            QCOMPARE(sent, body);
        }
    }
    QList<QJsonObject> attached;
    // Attachments are told apart by their "attachment" disposition; inline images do not count.
    for (const QJsonObject &leaf : leavesOf(message))
        if (leaf.value("disposition").toString() == QStringLiteral("attachment"))
            attached.append(leaf);
    QCOMPARE(attached.size(), attachments ? 2 : 0);
    if (attachments) {
        // Attachments keep their list order and their file names, "ñ" included, and their bytes
        // match the seeds they were written from.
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
    // The blank middle entry is dropped. The envelope lists To, then Cc, then Bcc, in that order.
    QTest::newRow("blank middle entry, no copies")
        << QStringLiteral(" uno@vask.local ;  ; dos@vask.local ") << QString() << QString()
        << QStringList{"uno@vask.local", "dos@vask.local"} << QStringList{}
        << QStringList{"uno@vask.local", "dos@vask.local"};
    // Tab-separated and blank entries in Cc and Bcc are handled as in To. Both blind copies go
    // only into the envelope.
    QTest::newRow("copies and blind copies")
        << QStringLiteral("uno@vask.local") << QStringLiteral("copia@vask.local;\totra@vask.local")
        << QStringLiteral(" oculto@vask.local ; ;secreto@vask.local")
        << QStringList{"uno@vask.local"} << QStringList{"copia@vask.local", "otra@vask.local"}
        << QStringList{"uno@vask.local", "copia@vask.local", "otra@vask.local", "oculto@vask.local",
                       "secreto@vask.local"};
    // Eight addresses of about 33 characters each make a header far longer than one line.
    QStringList many;
    for (int i = 1; i <= 8; ++i)
        many.append(QStringLiteral("destinatario.numero%1@vask.local").arg(i));
    // The To header must be folded over several lines. The last four addresses appear in both To
    // and Cc, and the envelope lists them twice, once for each.
    QTest::newRow("a long list folds") << many.join(u';') << many.mid(4).join(u';') << QString()
                                       << many << many.mid(4) << many + many.mid(4);
    // A Cc holding only separators gives no Cc header. A mail with only a blind copy still has
    // that one envelope recipient.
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
    // The envelope's recipients are compared in order, blind copies included.
    QCOMPARE(envelopeTo(message), envelope);
    // The envelope sender is the bare address, without the display name.
    QCOMPARE(message.value("envelope").toObject().value("from").toString(), kSender);
    // Blind copies travel in the envelope only.
    QCOMPARE(headerCount(message, "Bcc"), 0);
    // Searching the raw header text catches a blind copy under any header, not just Bcc.
    const QString raw = message.value("rawHeaders").toString();
    QVERIFY(!raw.contains(QStringLiteral("oculto")));
    QVERIFY(!raw.contains(QStringLiteral("secreto")));
}

// The body comes in part from the account: a local file goes out only when the user chose it.
// A secret file named as a path, as "file://" or "file:", or through a link or ".." from the
// folder of chosen images, is neither read nor sent; its tag is left out, and so is every other
// markup that would load it, so that the sent message names it nowhere. A relative
// "file://C:/dir/x.png" names a file reached from the working folder, which is no choice either.
// A chosen image travels whatever the quoting of its source.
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
        "<img src='%4'><img src=%2><img src=\"https://x.example/remoto.png\" srcset=\"%2 2x\">"
        "<div style=\"background: url(%2)\"><style>p { background: url('%2') }</style><link rel=icon href=\"%2\">"
        "<object data=\"%2\"></object><embed src=\"%2\"><video poster=\"%2\"></video></div>")
                             .arg(m_imageA, m_secret, m_chosen.folder(), m_imageB);
    QJsonObject message;
    QString error;
    QVERIFY2(sendAndFetch(settingsFor(QStringLiteral("TLS"), m_services.starttlsPort), QStringLiteral("uno@vask.local"),
                          unique(QStringLiteral("Imagenes")), body, {}, {}, {}, message, error),
             qPrintable(error));

    // Only A and B travel, as two image parts in the order A, then B.
    QCOMPARE(message.value("structure").toString(),
             QStringLiteral("multipart/alternative(text/plain,multipart/related(text/html,image/png,image/png))"));
    const QList<QJsonObject> pictures = leavesOf(message, "image/png");
    // The ids are read from the parts rather than computed, since this send uses the real clock.
    const QString logo = contentId(pictures.at(0));
    const QString signature = contentId(pictures.at(1));
    QFile a(m_imageA), b(m_imageB), secret(m_secret);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && secret.open(QIODevice::ReadOnly));
    QCOMPARE(leafBytes(pictures.at(0)), a.readAll());
    QCOMPARE(leafBytes(pictures.at(1)), b.readAll());
    const QString sent = leavesOf(message, "text/html").first().value("text").toString();
    // Tags whose source is neither A, B, remote nor data are gone. The attributes naming the
    // secret are removed and its url() emptied. B's single quotes come back as double quotes.
    QCOMPARE(sent, QStringLiteral(
        "<p>Logo: cid:%1</p><img src=\"cid:%1\"><img src=\"cid:%1\">"
        "<img src=\"https://x.example/remoto.png\"><img src=\"data:image/png;base64,iVBORw0KGgo=\">"
        "<img src=\"cid:%2\"><img src=\"https://x.example/remoto.png\">"
        "<div style=\"background: url()\"><style>p { background: url('') }</style><link rel=\"icon\">"
        "<object></object><embed><video></video></div>").arg(logo, signature));
    // The secret's own bytes are read here, so the checks below can search every leaf for them.
    const QByteArray secretBytes = secret.readAll();
    QFile raw(message.value("path").toString());
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // The raw delivered file must not name the secret's folder anywhere, headers included.
    QVERIFY(!raw.readAll().contains(QDir(m_dir.path()).canonicalPath().toUtf8() + "/secreto"));
    for (const QJsonObject &leaf : leavesOf(message)) {
        // No leaf may hold the secret's first 40 bytes, which carry its marker text, and no text
        // part may name its folder.
        QVERIFY(!leafBytes(leaf).contains(secretBytes.left(40)));
        QVERIFY(!leaf.value("text").toString().contains(QStringLiteral("CLAVE PRIVADA")));
        QVERIFY(!leaf.value("text").toString().contains(QStringLiteral("secreto")));
    }
}

// A copy in the folder of chosen images goes out only while its bytes are the ones it was named
// after, read once: a copy overwritten in place, one that a hard link shares with another file
// (which another program may change), and a link to a file outside are left out unread.
void TestMail::chosenCopiesTravelOnlyWhileTheyMatchTheirNames_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("travels");
    QTest::newRow("as kept") << QStringLiteral("none") << true;
    QTest::newRow("overwritten") << QStringLiteral("overwritten") << false;
    QTest::newRow("hard link to a file outside, named after it") << QStringLiteral("hard link in") << false;
    QTest::newRow("hard link to it from outside") << QStringLiteral("hard link out") << false;
    QTest::newRow("symbolic link to a file outside, named after it") << QStringLiteral("symbolic link") << false;
}

void TestMail::chosenCopiesTravelOnlyWhileTheyMatchTheirNames()
{
    TARVELO_REQUIRE_MAIL(m_services);
    QFETCH(QString, change);
    QFETCH(bool, travels);
    // The seed is static, so each row gets new bytes and a new outside file name: 41 in the first
    // row, 42 in the next, and so on.
    static int seed = 40;
    const QByteArray bytes = binaryBytes(++seed, 2000);
    const QString outside = QDir(m_dir.path()).filePath(QStringLiteral("fuera-%1.png").arg(seed));
    QString copy;
    // In these two rows the file lives outside the chosen folder, and the folder gets only a link
    // to it.
    if (change == QLatin1String("hard link in") || change == QLatin1String("symbolic link")) {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        // The link is named by the SHA-256 hex digest of the outside file's bytes plus ".png", so
        // its name matches its content while the file itself lies outside.
        copy = m_chosen.folder() + QLatin1Char('/')
               + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())
               + QStringLiteral(".png");
        // A hard link gives the chosen folder a second name for the outside file's inode; a
        // symbolic link only points at it.
        if (change == QLatin1String("hard link in"))
            QCOMPARE(::link(QFile::encodeName(outside).constData(), QFile::encodeName(copy).constData()), 0);
        else
            QVERIFY(QFile::link(outside, copy));
    } else {
        // The other rows start from a copy kept the normal way, which is then changed or left as
        // it is.
        copy = m_chosen.keep(bytes, QStringLiteral("foto.png"));
        if (change == QLatin1String("overwritten")) {
            QFile file(copy);
            // Overwriting in place keeps the name, but the bytes no longer match it.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(binaryBytes(99, 2000)) == 2000);
        } else if (change == QLatin1String("hard link out")) {
            // A second hard link from outside lets another path change the copy's bytes.
            QCOMPARE(::link(QFile::encodeName(copy).constData(), QFile::encodeName(outside).constData()), 0);
        }
    }

    QJsonObject message;
    QString error;
    QVERIFY2(sendAndFetch(settingsFor(QStringLiteral("TLS"), m_services.starttlsPort), QStringLiteral("uno@vask.local"),
                          unique(QStringLiteral("Copia")), QStringLiteral("<p>Foto:</p><img src=\"%1\">").arg(copy), {}, {}, {},
                          message, error),
             qPrintable(error));
    const QList<QJsonObject> pictures = leavesOf(message, "image/png");
    const QString sent = leavesOf(message, "text/html").first().value("text").toString();
    // A copy that travels arrives with exactly its original bytes. A copy left out leaves only the
    // paragraph.
    QCOMPARE(pictures.size(), travels ? 1 : 0);
    if (travels)
        QCOMPARE(leafBytes(pictures.first()), bytes);
    else
        QCOMPARE(sent, QStringLiteral("<p>Foto:</p>"));
    // The left-out list reports the copy by its file name, and only when the copy did not travel.
    QCOMPARE(MailSenders::ImagesLeftOut(QStringLiteral("<img src=\"%1\">").arg(copy), m_chosen),
             travels ? QStringList{} : QStringList{QFileInfo(copy).fileName()});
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
    // Every combination starts from the same STARTTLS settings, and only the two flags change.
    MailSettings settings = settingsFor(QStringLiteral("TLS"), m_services.starttlsPort);
    settings.SMTPPrioridadAlta = priority;
    settings.SMTPConfirmacion = receipt;
    QJsonObject message;
    QString error;
    QVERIFY2(sendAndFetch(settings, QStringLiteral("uno@vask.local"), unique(QStringLiteral("Cabeceras")),
                          QStringLiteral("<b>Hola</b>"), {}, {}, {}, message, error),
             qPrintable(error));
    // The priority headers come as a set: Priority urgent, X-Priority 1 and Importance high, all
    // absent when the flag is off. An absent header reads as an empty string.
    QCOMPARE(headerValue(message, "Priority"), priority ? QStringLiteral("urgent") : QString());
    QCOMPARE(headerValue(message, "X-Priority"), priority ? QStringLiteral("1") : QString());
    QCOMPARE(headerValue(message, "Importance"), priority ? QStringLiteral("high") : QString());
    // A receipt asks for notice at the sender's address, in both header forms.
    QCOMPARE(headerValue(message, "Disposition-Notification-To"), receipt ? kSender : QString());
    QCOMPARE(headerValue(message, "Return-Receipt-To"), receipt ? kSender : QString());
}

void TestMail::connectionSecurity_data()
{
    QTest::addColumn<QString>("tls");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<bool>("encrypted");
    // The server column picks the local server's STARTTLS port, its implicit-TLS port, or the
    // plain server that offers no STARTTLS.
    QTest::newRow("TLS: STARTTLS") << QStringLiteral("TLS") << QStringLiteral("starttls") << true << true;
    QTest::newRow("SSL: implicit TLS") << QStringLiteral("SSL") << QStringLiteral("implicit") << true << true;
    QTest::newRow("empty: upgraded when offered") << QString() << QStringLiteral("starttls") << true << true;
    QTest::newRow("lower-case tls: upgraded when offered") << QStringLiteral("tls") << QStringLiteral("starttls") << true << true;
    // Without STARTTLS, an optional upgrade falls back to plain text, which is allowed only
    // because the relay is on loopback. "TLS" written exactly refuses instead.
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

    // STARTTLS port and shared folder by default; the plain row uses its own server's port and
    // folder.
    int port = m_services.starttlsPort;
    QString mailDir = m_services.mailDir;
    if (server == QStringLiteral("implicit")) {
        port = m_services.implicitTlsPort;
    } else if (server == QStringLiteral("plain")) {
        QString error;
        // A failed start returns null and leaves the reason in error.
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
    // Delivered rows check in the envelope whether the session was encrypted, and that the login
    // used the configured user.
    if (delivered) {
        QVERIFY2(sent, qPrintable(error));
        const QJsonObject envelope = message.value("envelope").toObject();
        QCOMPARE(envelope.value("tls").toBool(), encrypted);
        QCOMPARE(envelope.value("user").toString(), m_services.user);
        return;
    }
    QVERIFY(!sent);
    // The refusal names STARTTLS and never holds the password.
    QVERIFY2(error.startsWith(QStringLiteral("No se pudo enviar el correo: ")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("STARTTLS")), qPrintable(error));
    QVERIFY(!error.contains(m_services.password));
    QString parseError;
    // Nothing may reach the plain server's folder. The parse error must be empty, so an empty
    // result means nothing was delivered rather than a failed lookup.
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
    // The empty TLS word means STARTTLS only when offered, and the plain server offers none.
    tarvelo::mail::SmtpOptions options = MailSenders::SmtpOptionsFor(settingsFor(QString(), plain->port()));
    QVERIFY(options.plainLoginAllowed); // the test server is on this machine; one elsewhere is not
    // Clearing the flag makes the client treat this server as it treats any host that is not
    // loopback.
    options.plainLoginAllowed = false;
    const QString subject = unique(QStringLiteral("Remoto"));
    // A minimal raw message handed straight to SmtpClient, so only the connection rules are at
    // work.
    const QByteArray message = "Subject: " + subject.toUtf8() + "\r\n\r\nHola\r\n";
    try {
        // The refusal must come before AUTH, so the server never sees the password.
        tarvelo::mail::SmtpClient(options).send(kSender, {QStringLiteral("uno@vask.local")}, message);
        QFAIL("sent without encryption");
    } catch (const MailError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("la contraseña no se envía sin cifrar. Elija «TLS» o «SSL» "
                                                     "en la configuración del correo.")),
                 qPrintable(e.message()));
        // The message names the setting to change, without the password itself.
        QVERIFY(!e.message().contains(m_services.password));
    }
    QString parseError;
    // Nothing may have been delivered to the plain server.
    QCOMPARE(deliveredMessages(plain->mailDir(), subject, parseError).size(), 0);

    // Only the port changes: the same options reach the STARTTLS server, upgrade, log in and
    // deliver.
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
    // Apart from the user and password, the settings are the usual STARTTLS ones for the row's TLS
    // word.
    MailSettings settings = settingsFor(tls, m_services.starttlsPort);
    // An empty user leaves options.user empty, so no AUTH is sent; a password left in the settings
    // must not bring it back.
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
    // The session is encrypted even for the empty TLS word, because this server offers STARTTLS.
    QVERIFY(envelope.value("tls").toBool());
    // A null user in the envelope means no login took place.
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

    // A password different from the real one, so the message can be checked for both.
    const QString wrongPassword = QStringLiteral("clave-equivocada-7781");
    MailSettings settings = settingsFor(QStringLiteral("TLS"), m_services.starttlsPort);
    QString body = QStringLiteral("<p>Hola</p>");
    QString files;
    // Constructed only in the certificate row, so the other rows keep whatever TARVELO_SMTP_CA
    // already holds.
    std::optional<ScopedEnvironment> ca;
    // unusedLoopbackPort gives a port with nothing listening on it, so the connection is refused.
    if (failure == QStringLiteral("password"))
        settings.SMTPPassword = wrongPassword;
    else if (failure == QStringLiteral("attachment"))
        files = QStringLiteral("/no/existe/informe.pdf");
    else if (failure == QStringLiteral("certificate"))
        ca.emplace("TARVELO_SMTP_CA", QByteArray()); // the system store does not know the local server
    else if (failure == QStringLiteral("port"))
        settings.SMTPPuerto = unusedLoopbackPort();
    else if (failure == QStringLiteral("scrub")) {
        // A wrong password in the host name, with nothing listening, makes the failure text repeat
        // the host.
        settings.SMTPPassword = wrongPassword;
        settings.SMTPServidor = wrongPassword + QStringLiteral(".localhost"); // libcurl maps it to loopback
        // A port with nothing listening, so the error names the host that carries the password.
        settings.SMTPPuerto = unusedLoopbackPort();
    }

    const QString subject = unique(QStringLiteral("Fallo"));
    QString message;
    try {
        // All five failures go through the same send, with the same recipient and a unique
        // subject.
        MailSenders::SendEmailIndy(settings, QStringLiteral("uno@vask.local"), subject, body, files, {}, {}, m_chosen);
        QFAIL("the send should have failed");
    } catch (const MailError &e) {
        message = e.message();
    }
    // Every failure starts with the same sentence and names its own reason. Neither password may
    // appear in it.
    QVERIFY2(message.startsWith(QStringLiteral("No se pudo enviar el correo: ")), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY(!message.contains(m_services.password));
    QVERIFY(!message.contains(wrongPassword));
    QString parseError;
    // The server's folder must hold no message with this subject, and the empty parse error shows
    // the lookup itself worked.
    QCOMPARE(deliveredMessages(m_services.mailDir, subject, parseError).size(), 0);
    QVERIFY2(parseError.isEmpty(), qPrintable(parseError));
}

// What one mail carries (files, chosen images and text, by their sizes on disk) is bounded as
// mail servers bound it: a mail past the bound is refused with its total before any file is read,
// and nothing is sent.
void TestMail::tooLargeMailsAreRefusedUnread_data()
{
    QTest::addColumn<QList<qint64>>("files"); // attached files, as large as this but holding nothing
    QTest::addColumn<qint64>("image");        // a chosen image of this size; 0: none
    QTest::addColumn<qint64>("text");         // a body of this many letters; 0: a short one
    QTest::addColumn<QString>("total");
    // Sizes are in MiB, 1048576 bytes.
    constexpr qint64 MB = qint64(1) << 20;
    QTest::newRow("one file of 300 MB") << QList<qint64>{300 * MB} << qint64(0) << qint64(0) << QStringLiteral("300 MB");
    // 12 MB and 13 MB plus 100 bytes pass the 25 MB bound together, although each file alone is
    // under it.
    QTest::newRow("files past the bound together")
        << QList<qint64>{12 * MB, 13 * MB + 100} << qint64(0) << qint64(0) << QStringLiteral("26 MB");
    // A 20 MB file and a 6 MB chosen image add up to 26 MB.
    QTest::newRow("a file and a chosen image") << QList<qint64>{20 * MB} << 6 * MB << qint64(0) << QStringLiteral("26 MB");
    // A body of 27 MB of letters passes the bound with no file at all.
    QTest::newRow("a long text") << QList<qint64>{} << qint64(0) << 27 * MB << QStringLiteral("27 MB");
}

void TestMail::tooLargeMailsAreRefusedUnread()
{
    TARVELO_REQUIRE_MAIL(m_services);
    QFETCH(QList<qint64>, files);
    QFETCH(qint64, image);
    QFETCH(qint64, text);
    QFETCH(QString, total);
    QStringList attached;
    for (const qint64 size : files) {
        // Files are numbered by their position in the row, so each row can hold several files.
        QFile file(QDir(m_dir.path()).filePath(QStringLiteral("grande-%1.bin").arg(attached.size())));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size)); // no disk taken
        attached << file.fileName();
    }
    QString body = text > 0 ? QStringLiteral("<p>%1</p>").arg(QString(qsizetype(text), u'x')) : QStringLiteral("<p>Hola</p>");
    // The image goes through keep, so it counts as a chosen image in the total.
    if (image > 0)
        body += QStringLiteral("<img src=\"%1\">").arg(m_chosen.keep(largeBytes(7, image), QStringLiteral("grande.png")));
    const QString subject = unique(QStringLiteral("Grande"));

    // The peak is reset just before the send, so VmHWM minus VmRSS measures only what the send
    // took.
    resetPeakMemory();
    const qint64 before = memoryKb("VmRSS:");
    QString message;
    try {
        MailSenders::SendEmailIndy(settingsFor(QStringLiteral("TLS"), m_services.starttlsPort),
                                   QStringLiteral("uno@vask.local"), subject, body, attached.join(u';'), {}, {}, m_chosen);
        QFAIL("the mail should have been refused");
    } catch (const MailError &e) {
        message = e.message();
    }
    // A refusal before reading keeps the growth under 4 MB, far below the 300 MB file.
    const qint64 growthKb = memoryKb("VmHWM:") - before;
    // The whole refusal text is compared, including the total in MB for the row.
    QCOMPARE(message, QStringLiteral("No se pudo enviar el correo: sus adjuntos, imágenes y texto suman %1, y un correo "
                                     "puede llevar como mucho 25 MB. Quite algún adjunto o imagen y vuelva a enviarlo. "
                                     "No se envió nada.").arg(total));
    // No file was read to be refused.
    QVERIFY2(growthKb < 4 * 1024, qPrintable(QString::number(growthKb)));
    QString error;
    // A refused mail leaves nothing in the server's folder.
    QCOMPARE(deliveredMessages(m_services.mailDir, subject, error).size(), 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// A mail near the bound takes little more memory than its encoded self: each file is encoded
// straight into the one message buffer, which the upload reads in place. It goes to a server of
// its own, whose folder no other test reads.
void TestMail::largeMailTakesLittleMoreMemoryThanItCarries()
{
    TARVELO_REQUIRE_MAIL(m_services);
    QString error;
    // This test uses its own plain server, so the large delivered file never lands in the shared
    // folder.
    PlainSmtpServer *plain = plainServer(error);
    QVERIFY2(plain, qPrintable(error));
    constexpr qint64 MB = qint64(1) << 20;
    // The 16 MB file plus the 4 MB image make the 20 MB carried used in the bound below. Random
    // bytes grow by a third as Base64.
    const QByteArray fileBytes = largeBytes(11, 16 * MB);
    QFile file(QDir(m_dir.path()).filePath(QStringLiteral("informe-grande.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(fileBytes) == fileBytes.size());
    file.close();
    const QByteArray imageBytes = largeBytes(12, 4 * MB);
    // The image is kept as a chosen image, so it is embedded rather than left out.
    const QString image = m_chosen.keep(imageBytes, QStringLiteral("plano.png"));
    const QString subject = unique(QStringLiteral("Casi grande"));

    resetPeakMemory();
    const qint64 before = memoryKb("VmRSS:");
    // The empty TLS word and a loopback server let the mail go without a login check failing.
    MailSenders::SendEmailIndy(settingsFor(QString(), plain->port()), QStringLiteral("uno@vask.local"), subject,
                               QStringLiteral("<p>Plano:</p><img src=\"%1\">").arg(image), file.fileName(), {}, {},
                               m_chosen);
    // The growth from the reset to the peak, in MiB.
    const double growth = double(memoryKb("VmHWM:") - before) / 1024;
    qInfo("peak memory growth for a mail carrying 20 MB: %.1f MB", growth);
    // With 2.5 as the factor, a peak growth of 45 MB passes and one of 55 MB fails.
    QVERIFY2(growth < kCarriedMemoryFactor * 20, qPrintable(QString::number(growth)));

    const QJsonArray found = deliveredMessages(plain->mailDir(), subject, error);
    QCOMPARE(found.size(), 1);
    const QJsonObject message = found.first().toObject();
    // value(0) gives an empty object when no such leaf exists, so a missing part fails the
    // comparison instead of crashing.
    QCOMPARE(leafBytes(leavesOf(message, "image/png").value(0)), imageBytes);
    QCOMPARE(leafBytes(leavesOf(message, "application/octet-stream").value(0)), fileBytes);
    const QString delivered = message.value("path").toString();
    // The delivered file and the .json next to it are removed, so the 20 MB message does not stay
    // in the plain server's folder.
    QFile::remove(delivered);
    QFile::remove(delivered.chopped(4) + QStringLiteral(".json"));
}

// A server that takes the connection and never says a word: the send ends at the time limit
// with the reason, over SMTP and through the web service alike.
void TestMail::hungServerEndsAtTheLimit_data()
{
    QTest::addColumn<bool>("smtp");
    QTest::addColumn<QString>("reason");
    QTest::newRow("SMTP") << true << QStringLiteral("el servidor de correo «127.0.0.1» no respondió a tiempo");
    QTest::newRow("web service") << false << QStringLiteral("el servicio de correo no respondió a tiempo");
}

void TestMail::hungServerEndsAtTheLimit()
{
    QFETCH(bool, smtp);
    QFETCH(QString, reason);
    // ScopedNetworkLimits(2) sets the limits for this scope, so the hang ends within the 10 s
    // checked below.
    const ScopedNetworkLimits limits(2);
    FaultProxy hung;
    // The proxy accepts connections and never answers. Only its endpoint's port is used.
    hung.hangConnections();
    const int port = QUrl(hung.endpoint()).port();
    QElapsedTimer clock;
    clock.start();
    try {
        if (smtp) {
            // Empty TLS word: STARTTLS only when offered, which a silent server never does.
            MailSettings settings = settingsFor(QString(), port);
            settings.SMTPServidor = QStringLiteral("127.0.0.1");
            MailSenders::SendEmailIndy(settings, QStringLiteral("uno@vask.local"), QStringLiteral("Colgado"),
                                       QStringLiteral("Hola"), {}, {}, {}, m_chosen);
        } else {
            // The web service goes to the same silent port over http on loopback, an address that
            // is accepted.
            MailSenders::SendEmailObrenta(QStringLiteral("http://127.0.0.1:%1/send").arg(port),
                                          QStringLiteral("uno@vask.local"), QStringLiteral("Asunto"),
                                          QStringLiteral("Hola"), {}, {}, {});
        }
        QFAIL("the send should have failed");
    } catch (const MailError &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("No se pudo enviar el correo: ")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
    // Measured from before the send, so a hang cut off only by the 30-second limit fails here.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed()))); // the program's own: 30 s
}

// --- the mail web service ---------------------------------------------------------------

void TestMail::webService_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("bodyField");
    QTest::addColumn<bool>("viaApp");
    QTest::addColumn<int>("status");
    // Plain text goes in the Texto field, and HTML, or a body holding "</", in the Html field, as
    // expected for each row.
    QTest::newRow("plain text: Texto") << QStringLiteral("Su código es 123456.\nGracias.") << QStringLiteral("Texto")
                                       << false << 200;
    QTest::newRow("'</' in prose: Html") << QStringLiteral("Escriba </ para cerrar") << QStringLiteral("Html")
                                         << true << 200;
    // A long HTML body spans many Base64 lines, and a 500 status from the sink must still give
    // back its reply text.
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

    // Blanks and an empty entry in To, and a trailing separator in BCC, must reach the service
    // unchanged.
    const QString to = QStringLiteral(" uno@vask.local ; ;dos@vask.local");
    const QString cc = QStringLiteral("copia@vask.local");
    const QString bcc = QStringLiteral("oculto@vask.local; ");
    const QString subject = unique(QStringLiteral("Servicio")) + QStringLiteral(" Código ñ");
    // The reply holds the unique subject, so each row's answer is its own.
    const QString reply = QStringLiteral("Recibido ñ %1").arg(subject);
    QUrl url(m_services.sinkUrl);
    // The sink answers with the reply text and status given in the query. The reply is
    // percent-encoded because it holds "ñ" and blanks.
    url.setQuery(QStringLiteral("reply=%1&status=%2")
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(reply)))
                     .arg(status));
    const QString address = url.toString(QUrl::FullyEncoded);

    QString answer;
    try {
        // SendEmailApp for the middle row, SendEmailObrenta for the others, with the same fields.
        answer = viaApp ? MailSenders::SendEmailApp(address, to, subject, body, m_pdf, cc, bcc)
                        : MailSenders::SendEmailObrenta(address, to, subject, body, m_pdf, cc, bcc);
    } catch (const MailError &e) {
        QFAIL(qPrintable(e.message()));
    }
    // The service's answer text comes back, even with status 500.
    QCOMPARE(answer, reply);

    QString error;
    const QJsonArray posts = receivedPosts(m_services.sinkDir, subject, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Exactly one post with this subject reached the sink.
    QCOMPARE(posts.size(), 1);
    const QJsonObject post = posts.first().toObject();
    QCOMPARE(post.value("contentType").toString(), QStringLiteral("multipart/form-data"));
    QStringList names;
    QStringList values;
    // No field carries its own Content-Type.
    for (const QJsonValue &f : post.value("fields").toArray()) {
        names.append(f.toObject().value("name").toString());
        values.append(f.toObject().value("value").toString());
        QVERIFY(!f.toObject().value("hasContentType").toBool());
    }
    // The attachment is not sent; the other fields go unchanged.
    QCOMPARE(names, (QStringList{"Para", "CC", "BCC", "Asunto", bodyField}));
    // The first four fields go exactly as given, blanks and empty entries included.
    QCOMPARE(values.mid(0, 4), (QStringList{to, cc, bcc, subject}));

    // The body field is Base64 in lines of 76 characters joined by CR LF, the last one 76 at most,
    // with no bare CR or LF anywhere.
    const QStringList lines = values.at(4).split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QVERIFY(!lines.at(i).contains(u'\n') && !lines.at(i).contains(u'\r'));
        if (i + 1 < lines.size())
            QCOMPARE(lines.at(i).size(), 76);
        else
            QVERIFY(lines.at(i).size() > 0 && lines.at(i).size() <= 76);
    }
    // The lines joined together decode to the body exactly, as UTF-8.
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(lines.join(QString()).toLatin1())), body);
}

void TestMail::webServiceFailures_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<qint64>("bodySize");
    QTest::addColumn<QString>("reason");
    // An empty address fails before any connection is made.
    QTest::newRow("no address") << QString() << qint64(4) << QStringLiteral("no hay dirección del servicio de correo");
    // A loopback port with nothing listening refuses the connection.
    QTest::newRow("nothing listening")
        << QStringLiteral("http://127.0.0.1:%1/send").arg(unusedLoopbackPort()) << qint64(4)
        << QStringLiteral("no se pudo contactar con el servicio de correo");
    // 26 MiB of letters passes the 25 MB bound, so the post is refused with its total.
    QTest::newRow("a body past the bound of a mail")
        << m_services.sinkUrl << (qint64(26) << 20) << QStringLiteral("suman 26 MB");
}

void TestMail::webServiceFailures()
{
    QFETCH(QString, address);
    QFETCH(qint64, bodySize);
    QFETCH(QString, reason);
    try {
        MailSenders::SendEmailObrenta(address, QStringLiteral("uno@vask.local"), QStringLiteral("Asunto"),
                                      QString(qsizetype(bodySize), u'x'), {}, {}, {});
        QFAIL("the post should have failed");
    } catch (const MailError &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("No se pudo enviar el correo: ")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
}

// A service that takes the connection and never answers is told as a time-out, in Spanish;
// libcurl's words are only the detail.
void TestMail::webServiceThatNeverAnswersIsTold()
{
    QTcpServer listener; // the system queues the connection; nobody ever reads it
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    // Each limit set to one second keeps the test short.
    const tarvelo::mail::FormPoster poster({.limits = {.connectSeconds = 1, .requestSeconds = 1, .stallSeconds = 1}});
    try {
        // The post is made straight through FormPoster, with one field.
        poster.post(QStringLiteral("http://127.0.0.1:%1/send").arg(listener.serverPort()), {{"Para", "uno@vask.local"}});
        QFAIL("the post should have failed");
    } catch (const MailError &e) {
        // The user's message is compared whole.
        QCOMPARE(e.message(), QStringLiteral("No se pudo enviar el correo: el servicio de correo no respondió a tiempo."));
        // The library's own wording stays in detail, where only "timed out" is checked.
        QVERIFY2(e.detail().contains(QStringLiteral("timed out")), qPrintable(e.detail()));
    }
}

// The form carries account codes and the user's address: an address that would send it in
// the clear beyond this machine is refused before anything is sent.
void TestMail::webServiceAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("posted"); // null: refused
    // An accepted address comes back normalized: blanks trimmed, and scheme and host in lower
    // case.
    QTest::newRow("https anywhere") << "https://correo.example.com/send" << "https://correo.example.com/send";
    QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8025/send" << "http://127.0.0.1:8025/send";
    QTest::newRow("http to localhost") << " HTTP://LocalHost:8025/send " << "http://localhost:8025/send";
    QTest::newRow("http to ::1") << "http://[::1]:8025/send" << "http://[::1]:8025/send";
    QTest::newRow("http to another machine") << "http://correo.example.com/send" << QString();
    QTest::newRow("http to a private address") << "http://192.168.1.10:8025/send" << QString();
    QTest::newRow("loopback only by name") << "http://127.0.0.1.example.com/send" << QString();
    QTest::newRow("loopback as user name") << "http://127.0.0.1@correo.example.com/send" << QString();
    // Only http and https are accepted, and an address without a scheme is refused.
    QTest::newRow("another scheme") << "ftp://127.0.0.1/send" << QString();
    QTest::newRow("no scheme") << "correo.example.com/send" << QString();
}

void TestMail::webServiceAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, posted);
    try {
        // The check never returns null, so a refused row passes only by throwing.
        QCOMPARE(MailSenders::WebServiceAddress(address), posted);
        QVERIFY(!posted.isNull());
    } catch (const MailError &e) {
        QVERIFY2(posted.isNull(), qPrintable(e.message()));
        QVERIFY2(e.message().startsWith(QStringLiteral("No se pudo enviar el correo: ")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("no se envían sin cifrar")), qPrintable(e.message()));
        // The refusal must not echo the address back, and it is compared after trimming.
        QVERIFY2(!e.message().contains(address.trimmed()), qPrintable(e.message()));
    }
}

void TestMail::webServiceSendsNothingInTheClearToAnotherMachine()
{
    // Takes the last non-loopback IPv4 address of this machine; without one the test is skipped.
    QHostAddress own;
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            own = address;
    if (own.isNull())
        QSKIP("this machine has no address but loopback");
    QTcpServer listener;
    // Listens on every IPv4 address, so a connection to the machine's own address would be seen.
    QVERIFY(listener.listen(QHostAddress::AnyIPv4));
    const QString address = QStringLiteral("http://%1:%2/send").arg(own.toString()).arg(listener.serverPort());
    // The account-code message must be refused with a MailError.
    QVERIFY_THROWS_EXCEPTION(MailError, MailSenders::SendEmailApp(address, QStringLiteral("uno@vask.local"),
                                                                  QStringLiteral("Nueva cuenta"),
                                                                  QStringLiteral("Código 123456"), {}, {}, {}));
    // No connection within 300 ms shows that the address was refused before anything reached the
    // network.
    QVERIFY(!listener.waitForNewConnection(300));
}

// The service's address comes from the account, so its answer is outside input: an answer up to
// the bound is read whole, and one that never ends is cut off there and told.
void TestMail::webServiceAnswerIsBounded_data()
{
    QTest::addColumn<qint64>("size");
    // The row at the bound uses the default reply limit, so an answer of exactly that size must be
    // read whole.
    QTest::newRow("at the bound") << qint64(tarvelo::mail::FormPostOptions().maxReplyBytes);
    // Negative: the service never ends its answer.
    QTest::newRow("endless") << qint64(-1);
}

void TestMail::webServiceAnswerIsBounded()
{
    QFETCH(qint64, size);
    // The service is bound to loopback before the send, so the address it gives is accepted as
    // http.
    AnsweringService service(size);
    QString answer, failure;
    try {
        answer = MailSenders::SendEmailObrenta(service.address(), QStringLiteral("uno@vask.local"),
                                               QStringLiteral("Asunto"), QStringLiteral("Hola"), {}, {}, {});
    } catch (const MailError &e) {
        failure = e.message();
    }
    // Returns how much the service managed to send. For the endless row it stops when a send fails
    // after the client closes, or once its 10-second timeout passes.
    const qint64 sent = service.waitUntilDone();
    // An answer at the bound comes back as exactly that many "x".
    if (size >= 0) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(answer, QString(qsizetype(size), u'x'));
        return;
    }
    // The answer cut off at the bound is reported as a failure, saying that delivery is unknown.
    QCOMPARE(failure, QStringLiteral("El servicio de correo respondió con más de 256 KB y se dejó de leer la "
                                     "respuesta: no se sabe si el correo se envió."));
    // The client went away soon after the bound; what more was sent sat in the sockets' buffers.
    QVERIFY2(sent < 64 * 1024 * 1024, qPrintable(QString::number(sent)));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestMail)
#include "tst_mail.moc"
