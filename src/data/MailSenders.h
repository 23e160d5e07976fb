#pragma once

#include "platform/mail/ChosenImages.h"
#include "platform/mail/FormPoster.h"
#include "platform/mail/MimeMessage.h"
#include "platform/mail/SmtpClient.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QVariantMap>
#include <functional>

// The mail settings of the current CONFIGURACION row, read by column name when a mail is sent.
struct MailSettings {
    QString SMTPServidor;
    int SMTPPuerto = 0;
    QString SMTPUsuario;      // empty: no login at all (SMTPPassword is then not used)
    QString SMTPPassword;
    QString SMTPTLS;          // "TLS": STARTTLS required; "SSL": implicit TLS; anything else: none
    QString SMTPNombre;
    QString SMTPEmail;
    bool SMTPConfirmacion = false;
    bool SMTPPrioridadAlta = false;
    QString SMTPEmailCC;
    QString SMTPEmailBCC;

    // `fieldByName` answers a column's value of the current row (a null value for a missing one).
    static MailSettings fromFields(const std::function<QVariant(const QString &)> &fieldByName);
    static MailSettings fromMap(const QVariantMap &row);
};

// The system's senders of mail: over the account's SMTP server and through the mail web service.
// The data module calls them with what it reads at the moment of sending; they keep no state.
// Every failure reaches the caller as tarvelo::mail::MailError (Spanish message, no password);
// nothing is caught here.
class MailSenders {
public:
    using Clock = std::function<QTime()>;

    struct EmbeddedImage {
        QString fileName;
        QString contentId;
        QByteArray bytes;               // read and checked once: what the mail carries
    };
    struct EmbeddedBody {
        QString html;                   // the body with "cid:" sources and no other local file named
        QList<EmbeddedImage> images;    // one per embedded source, in order
        QStringList leftOut;            // the local references left out, once each, in order
    };

    // Sends through the account's SMTP server. What the mail carries (its text, its images and
    // attached files, by their sizes on disk) is checked against kMaxMailBytes before any file
    // is read: a larger mail is refused whole. The whole message, every inline image and
    // attachment read, is built before connecting, so an unreadable file sends nothing.
    // Local images of the body are embedded only from `chosen` (see EmbedLocalImages).
    // The CA file for the server's certificate comes from TARVELO_SMTP_CA when set, else the
    // system's store is used. Returns an empty text.
    static QString SendEmailIndy(const MailSettings &settings, const QString &sTo, const QString &sSubject,
                                 const QString &sBody, const QString &sFiles, const QString &sCC,
                                 const QString &sBCC, const tarvelo::mail::ChosenImages &chosen);

    // Sends through the mail web service at `sendFromUrl` (see WebServiceAddress); returns the
    // service's reply. A body larger than kMaxMailBytes is refused.
    static QString SendEmailApp(const QString &sendFromUrl, const QString &sTo, const QString &sSubject,
                                const QString &sBody, const QString &sFiles, const QString &sCC,
                                const QString &sBCC);
    static QString SendEmailObrenta(const QString &sendFromUrl, const QString &sTo, const QString &sSubject,
                                    const QString &sBody, const QString &sFiles, const QString &sCC,
                                    const QString &sBCC);

    // The steps above, for tests and callers that need one of them alone.

    static bool IsHtmlBody(const QString &body);
    // Entries separated by ";", each trimmed of blanks and control characters, empty ones skipped.
    static QStringList SplitList(const QString &list);
    // The src values of the image tags, whatever their quoting, in order (duplicates kept).
    static QStringList ImageSources(const QString &html);
    // Replaces the sources of local images that the user chose (copies of `chosen`'s folder
    // whose bytes still match their names, read here) by "cid:" references, one part per file.
    // The body comes in part from the account, so no other local file travels and none is
    // named: every other image tag that names a local file (an existing file, a path, "file:",
    // a drive letter) is left out, its file not read, and so is every other local address the
    // body would load (srcset, style sheets, <link>, <object>, <embed>, poster, background) and
    // every comment that names one. Remote, "cid:" and "data:" sources stay. The chosen files
    // count, by their sizes, with `carriedBefore` against kMaxMailBytes before any is read.
    static EmbeddedBody EmbedLocalImages(const QString &html, const tarvelo::mail::ChosenImages &chosen,
                                         const Clock &clock = &QTime::currentTime, qint64 carriedBefore = 0);
    // The file names of the pictures and other local files of `html` that a mail would leave
    // out (EmbedLocalImages), once each.
    static QStringList ImagesLeftOut(const QString &html, const tarvelo::mail::ChosenImages &chosen);
    // The message SendEmailIndy sends (attachments not read yet); `sBCC` is not part of it. The
    // attachments are the files of `sFiles`, which the user put into the composer.
    static tarvelo::mail::MimeMessage BuildMessage(const MailSettings &settings, const QString &sTo,
                                                   const QString &sSubject, const QString &sBody,
                                                   const QString &sFiles, const QString &sCC,
                                                   const tarvelo::mail::ChosenImages &chosen,
                                                   const Clock &clock = &QTime::currentTime,
                                                   qint64 carriedBefore = 0);
    // Security from SMTPTLS: "TLS" the STARTTLS upgrade, "SSL" TLS from the first byte, anything
    // else the upgrade whenever offered; the password may travel unencrypted only to a server
    // on this machine (IsLoopbackHost).
    static tarvelo::mail::SmtpOptions SmtpOptionsFor(const MailSettings &settings);
    // "localhost", 127.x.x.x or ::1.
    static bool IsLoopbackHost(const QString &host);
    // The address the web service form goes to: an https address, or an http one to this machine
    // (IsLoopbackHost), as the form carries the account codes and the user's address. Throws
    // MailError (nothing sent) for any other.
    static QString WebServiceAddress(const QString &sendFromUrl);
    static QList<tarvelo::mail::FormField> WebServiceForm(const QString &sTo, const QString &sSubject,
                                                          const QString &sBody, const QString &sCC,
                                                          const QString &sBCC);
};
