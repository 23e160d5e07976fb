#pragma once

#include "platform/net/NetworkLimits.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tarvelo::mail {

struct SmtpOptions {
    enum class Security {
        StartTlsWhenOffered, // the STARTTLS upgrade whenever the server offers it; without it the
                             // conversation stays unencrypted, and a login is only sent when
                             // plainLoginAllowed (else it is an error and nothing is sent)
        StartTls,            // the STARTTLS upgrade is required; a server without it is an error
        ImplicitTls,         // TLS from the first byte (smtps)
    };

    QString host;
    int port = 0;            // 0: 25, or 465 with implicit TLS
    QString user;            // empty: no login
    QString password;
    Security security = Security::StartTlsWhenOffered;
    bool plainLoginAllowed = false; // may user and password travel unencrypted (a local relay)
    QString caFile;          // empty: the system's certificate store
    // A mail with attachments may be of any size: a transfer that moves is never cut; a server
    // that does not answer a command within the stall limit ends the send.
    net::NetworkLimits limits = net::networkLimits().forTransfers();
};

// Sends finished messages over SMTP with libcurl. Each send opens its own connection and
// closes it before returning, whether the send succeeded or not. Server certificates are
// always verified. Nothing is logged. On the main thread a send does not freeze the windows
// (net::runWithoutFreezing).
class SmtpClient {
public:
    explicit SmtpClient(SmtpOptions options);

    // Sends `message` (rendered headers and body) from envelope sender `from` to every
    // address of `recipients` (blind copies included). Throws MailError, in Spanish and
    // without the password, when the server cannot be reached, refuses the TLS upgrade,
    // the login, the sender or a recipient, or the connection is lost.
    void send(const QString &from, const QStringList &recipients, const QByteArray &message) const;

private:
    void transfer(const QString &from, const QStringList &recipients, const QByteArray &message) const;
    QString describeFailure(int curlCode) const;
    QString withoutSecrets(QString text) const;

    SmtpOptions m_options;
};

} // namespace tarvelo::mail
