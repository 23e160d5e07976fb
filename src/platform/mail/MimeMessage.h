#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tarvelo::mail {

// One text of a message: its MIME subtype ("plain", "html") and the charset label written
// into its Content-Type (the text itself is always sent as UTF-8).
struct MailText {
    QString text;
    QByteArray subtype = "plain";
    QByteArray charset = "utf-8";
};

// A mail described by its parts, rendered into the bytes that go over SMTP.
//
// Structure, by what the message holds (every text part quoted-printable, files base64):
//   one text only                  → that text part
//   plain + HTML alternatives      → multipart/alternative (plain, HTML)
//   ... with inline images         → the HTML becomes multipart/related; type="text/html"
//                                    (HTML, then the images, each with its Content-ID)
//   ... with attachments           → multipart/mixed (the above, then one part per file)
//
// Attached files are read only by render(), so building the description touches no disk; inline
// images come with their bytes. Blind copies are not part of a message: they belong to the SMTP
// envelope alone.
class MimeMessage {
public:
    struct InlineImage {
        QString fileName;  // names the part and its type
        QString contentId; // without angle brackets
        QByteArray bytes;
    };

    void setSender(const QString &name, const QString &address);
    void setSubject(const QString &subject);
    void addTo(const QString &address);
    void addCc(const QString &address);
    // An extra header written as given (name) and encoded when needed (value).
    void addHeader(const QByteArray &name, const QString &value);

    void setText(const MailText &text);
    void setAlternatives(const MailText &plain, const MailText &html);
    void addInlineImage(const QString &fileName, const QString &contentId, const QByteArray &bytes);
    void addAttachment(const QString &fileName);

    const QString &senderAddress() const { return m_senderAddress; }
    const QStringList &to() const { return m_to; }
    const QStringList &cc() const { return m_cc; }
    const QList<InlineImage> &inlineImages() const { return m_inline; }
    const QStringList &attachments() const { return m_attachments; }
    const QList<MailText> &texts() const { return m_texts; }

    // The whole message: headers, a blank line and the body, lines ended by CR LF, written into
    // one buffer with each file encoded straight into it. Reads every attachment now; throws
    // MailError when one cannot be read, when the text, images and files read pass
    // kMaxMailBytes (MailSize.h; a file that grew since it was sized), or when an address holds
    // control characters (which would end the header line).
    QByteArray render() const;

private:
    QString m_senderName;
    QString m_senderAddress;
    QString m_subject;
    QStringList m_to;
    QStringList m_cc;
    QList<QPair<QByteArray, QString>> m_headers;
    QList<MailText> m_texts; // one text, or plain then HTML
    QList<InlineImage> m_inline;
    QStringList m_attachments;
};

} // namespace tarvelo::mail
