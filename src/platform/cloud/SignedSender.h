#pragma once

#include "CloudError.h"
#include "StorageAccount.h"
#include "Transport.h"

#include <QDateTime>

#include <initializer_list>
#include <memory>
#include <optional>

namespace tarvelo::cloud {

// Signs and sends the requests of one service client and keeps the outcome of the last one,
// which the client reports through lastStatus() and lastError().
class SignedSender {
public:
    using Signer = void (*)(HttpRequest &, const StorageAccount &, const QDateTime &);

    SignedSender(StorageAccount account, std::shared_ptr<Transport> transport, Signer sign);

    // Signs with the current time (x-ms-date only: the emulator would prefer a Date header to
    // it) and sends. Throws CloudError (and keeps it) when the service
    // cannot be reached.
    HttpResponse send(HttpRequest request);

    // True when the answer has one of the expected statuses; otherwise keeps the refusal,
    // described as `operation`, and gives false.
    bool expectStatus(const HttpResponse &response, std::initializer_list<int> expected, const QString &operation);

    const StorageAccount &account() const { return m_account; }
    void keepError(const CloudError &error) { m_lastError = error; }
    int lastStatus() const { return m_lastStatus; }
    const CloudError *lastError() const { return m_lastError ? &*m_lastError : nullptr; }

private:
    StorageAccount m_account;
    std::shared_ptr<Transport> m_transport;
    Signer m_sign;
    int m_lastStatus = 0;
    std::optional<CloudError> m_lastError;
};

} // namespace tarvelo::cloud
