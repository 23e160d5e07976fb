#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace tarvelo::cloud {

// The storage account every cloud client is built from. It comes from a standard storage
// connection string ("DefaultEndpointsProtocol=…;AccountName=…;AccountKey=…;TableEndpoint=…;
// BlobEndpoint=…;QueueEndpoint=…"), never from code.
struct StorageAccount {
    QString protocol;       // "https" or "http"
    QString accountName;
    QString accountKey;     // Base64 shared key; never logged or shown
    QString tableEndpoint;  // without a trailing "/", e.g. http://127.0.0.1:10002/tarvelo
    QString blobEndpoint;
    QString queueEndpoint;

    bool isComplete() const;

    // Parses a connection string. Keys are compared without regard to case; endpoints that the
    // string leaves out are derived from the protocol and account name as the public service
    // names them (<protocol>://<account>.table.core.windows.net, …). Throws
    // ConnectionStringError with a Spanish message naming what is wrong or missing.
    static StorageAccount fromConnectionString(const QString &text);
};

class ConnectionStringError : public std::exception {
public:
    explicit ConnectionStringError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace tarvelo::cloud
