#include "BlobClient.h"

#include "CloudUrl.h"
#include "SharedKey.h"

#include <QDateTime>
#include <algorithm>

namespace tarvelo::cloud {

namespace {

QByteArray containerPath(const QString &container)
{
    return '/' + percentEncode(container);
}

QByteArray blobPath(const QString &container, const QString &blob)
{
    return containerPath(container) + '/' + encodeBlobPath(blob);
}

} // namespace

BlobClient::BlobClient(StorageAccount account, BlobClientOptions options, std::shared_ptr<Transport> transport)
    : m_account(std::move(account)), m_options(std::move(options)),
      m_transport(transport ? std::move(transport) : defaultTransport())
{
}

HttpRequest BlobClient::request(const QByteArray &method, const QByteArray &pathAndQuery) const
{
    HttpRequest request;
    request.method = method;
    request.url = m_account.blobEndpoint.toUtf8() + pathAndQuery;
    request.timeoutSeconds = m_options.timeoutSeconds;
    request.headers = {{"x-ms-version", m_options.apiVersion.toUtf8()}};
    return request;
}

HttpRequest BlobClient::putRequest(const QString &container, const QString &blob, const QByteArray &content,
                                   const HeaderList &headers) const
{
    HttpRequest put = request("PUT", blobPath(container, blob));
    for (const auto &[name, value] : headers)
        setHeader(put.headers, name, value);
    setHeader(put.headers, "x-ms-blob-type", "BlockBlob");
    put.body = content;
    return put;
}

HttpResponse BlobClient::send(HttpRequest request)
{
    m_lastStatus = 0;
    m_lastError.reset();
    signBlobRequest(request, m_account, QDateTime::currentDateTimeUtc());
    try {
        HttpResponse response = m_transport->send(request);
        m_lastStatus = response.status;
        return response;
    } catch (const CloudError &error) {
        m_lastError = error;
        throw;
    }
}

bool BlobClient::expectStatus(const HttpResponse &response, std::initializer_list<int> expected,
                              const QString &operation)
{
    if (std::find(expected.begin(), expected.end(), response.status) != expected.end())
        return true;
    m_lastError = CloudError::fromResponse(CloudError::Kind::Refused, operation, response);
    return false;
}

bool BlobClient::putBlockBlob(const QString &container, const QString &blob, const QByteArray &content,
                              const HeaderList &headers)
{
    const QString operation = QStringLiteral("Subida de %1/%2").arg(container, blob);
    if (expectStatus(send(putRequest(container, blob, content, headers)), {201}, operation))
        return true;
    // The service does not make containers on its own.
    if (m_lastStatus != 404 || m_lastError->errorCode() != QLatin1String("ContainerNotFound"))
        return false;
    if (!createContainer(container))
        return false;
    return expectStatus(send(putRequest(container, blob, content, headers)), {201}, operation);
}

bool BlobClient::getBlob(const QString &container, const QString &blob, QByteArray &content)
{
    HttpResponse response = send(request("GET", blobPath(container, blob)));
    if (!expectStatus(response, {200}, QStringLiteral("Lectura de %1/%2").arg(container, blob)))
        return false;
    content = std::move(response.body);
    return true;
}

bool BlobClient::deleteBlob(const QString &container, const QString &blob)
{
    return expectStatus(send(request("DELETE", blobPath(container, blob))), {202},
                        QStringLiteral("Borrado de %1/%2").arg(container, blob));
}

bool BlobClient::createContainer(const QString &container)
{
    // 409: it exists already, which is what the caller wants.
    return expectStatus(send(request("PUT", containerPath(container) + "?restype=container")), {201, 409},
                        QStringLiteral("Creación del contenedor %1").arg(container));
}

} // namespace tarvelo::cloud
