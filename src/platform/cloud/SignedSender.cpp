/*
 * Wraps a transport with request signing and records the outcome of the latest request. send
 * clears the previous status and error, signs with the current UTC time, then keeps either the
 * answer's status or the CloudError it throws. expectStatus turns an unexpected status into a kept
 * refusal.
 */
#include "SignedSender.h"

#include "platform/net/NetworkWait.h"

#include <algorithm>

namespace tarvelo::cloud {

SignedSender::SignedSender(StorageAccount account, std::shared_ptr<Transport> transport, Signer sign)
    : m_account(std::move(account)), m_transport(transport ? std::move(transport) : defaultTransport()), m_sign(sign)
{
}

HttpResponse SignedSender::send(HttpRequest request)
{
    // Cleared first so that an earlier call's failure is never reported for this one.
    m_lastStatus = 0;
    m_lastError.reset();
    m_sign(request, m_account, QDateTime::currentDateTimeUtc());
    // Says what the window waits for when the caller did not.
    const net::BusyStep step(QStringLiteral("Esperando la respuesta de la nube…"));
    try {
        HttpResponse response = m_transport->send(request);
        m_lastStatus = response.status;
        return response;
    } catch (const CloudError &error) {
        m_lastError = error;
        throw;
    }
}

bool SignedSender::expectStatus(const HttpResponse &response, std::initializer_list<int> expected,
                                const QString &operation)
{
    if (std::find(expected.begin(), expected.end(), response.status) != expected.end())
        return true;
    m_lastError = CloudError::fromResponse(CloudError::Kind::Refused, operation, response);
    return false;
}

} // namespace tarvelo::cloud
