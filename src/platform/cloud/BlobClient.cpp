/*
 * Sends blob service operations through a SignedSender that signs each request with
 * signBlobRequest. request builds the common part: the endpoint plus the encoded path, the
 * options' limits and cancel flag, and the API version header. Each operation sends its request
 * and passes the answer to expectStatus, with the statuses it accepts and a Spanish operation
 * name; lastStatus and lastError read the sender. putBlockBlob retries once after creating a
 * missing container. readBlob streams into a device and throws when the device fails.
 */
#include "BlobClient.h"

#include "CloudUrl.h"
#include "SharedKey.h"

#include "platform/util/FailureCause.h"

#include <QDateTime>
#include <QDir>
#include <QFileDevice>
#include <QIODevice>

#include <stdexcept>
#include <algorithm>

namespace tarvelo::cloud {

namespace {

QByteArray containerPath(const QString &container)
{
    // The container name is encoded whole, slashes included: "a b" gives "/a%20b".
    return '/' + percentEncode(container);
}

QByteArray blobPath(const QString &container, const QString &blob)
{
    // Slashes inside the blob name stay path separators: container "c", blob "docs/x y.pdf" gives
    // "/c/docs/x%20y.pdf".
    return containerPath(container) + '/' + encodeBlobPath(blob);
}

} // namespace

BlobClient::BlobClient(StorageAccount account, BlobClientOptions options, std::shared_ptr<Transport> transport)
    : m_options(std::move(options)), m_sender(std::move(account), std::move(transport), &signBlobRequest)
{
}

HttpRequest BlobClient::request(const QByteArray &method, const QByteArray &pathAndQuery) const
{
    HttpRequest request;
    request.method = method;
    request.url = m_sender.account().blobEndpoint.toUtf8() + pathAndQuery;
    request.limits = m_options.limits;
    request.cancel = m_options.cancel;
    // Assigning the list leaves x-ms-version as the only header before the caller adds its own.
    request.headers = {{"x-ms-version", m_options.apiVersion.toUtf8()}};
    return request;
}

HttpRequest BlobClient::putRequest(const QString &container, const QString &blob, const QByteArray &content,
                                   const HeaderList &headers) const
{
    HttpRequest put = request("PUT", blobPath(container, blob));
    for (const auto &[name, value] : headers)
        setHeader(put.headers, name, value);
    // Set after the caller's headers, so any x-ms-blob-type the caller passes (in any letter case)
    // is replaced by BlockBlob.
    setHeader(put.headers, "x-ms-blob-type", "BlockBlob");
    put.body = content;
    return put;
}

bool BlobClient::putBlockBlob(const QString &container, const QString &blob, const QByteArray &content,
                              const HeaderList &headers)
{
    const QString operation = QStringLiteral("Subida de %1/%2").arg(container, blob);
    if (m_sender.expectStatus(m_sender.send(putRequest(container, blob, content, headers)), {201}, operation))
        return true;
    // The service does not make containers on its own.
    if (m_sender.lastStatus() != 404 || m_sender.lastError()->errorCode() != QLatin1String("ContainerNotFound"))
        return false;
    if (!createContainer(container))
        return false;
    return m_sender.expectStatus(m_sender.send(putRequest(container, blob, content, headers)), {201}, operation);
}

bool BlobClient::getBlob(const QString &container, const QString &blob, QByteArray &content)
{
    HttpResponse response = m_sender.send(request("GET", blobPath(container, blob)));
    if (!m_sender.expectStatus(response, {200}, QStringLiteral("Lectura de %1/%2").arg(container, blob)))
        return false;
    // The body is moved out only on 200, so a refused read leaves content as it was.
    content = std::move(response.body);
    return true;
}

BlobClient::BlobRead BlobClient::readBlob(const QString &container, const QString &blob, QIODevice &target,
                                          qint64 maxBytes)
{
    HttpRequest get = request("GET", blobPath(container, blob));
    get.bodyTarget = &target;
    // The transport writes the body into target as it arrives and is told the byte limit; -1 means
    // no limit.
    get.maxBodyBytes = maxBytes;
    const HttpResponse response = m_sender.send(std::move(get));
    if (!m_sender.expectStatus(response, {200}, QStringLiteral("Lectura de %1/%2").arg(container, blob)))
        return BlobRead::Refused;
    // Where the bytes go is this machine's disk: it is the file the user is told of, with the cause.
    const auto writeFailed = [&] {
        const auto *file = qobject_cast<const QFileDevice *>(&target);
        const QString where = file ? QDir::toNativeSeparators(file->fileName()) : container + u'/' + blob;
        util::throwFileFailure(QStringLiteral("No se puede escribir el archivo %1.").arg(where), target.errorString());
    };
    // A device failure is checked before the size, so a failed write throws even when the blob was
    // also too large.
    if (response.bodyTargetFailed)
        writeFailed();
    // TooLarge when the transport cut the body, or when a gathered body exceeds a non-negative
    // limit: maxBytes 100 and a 150-byte body give TooLarge, with nothing written by this method.
    if (response.bodyTooLarge || (maxBytes >= 0 && response.body.size() > maxBytes))
        return BlobRead::TooLarge;
    // A transport that gathered the body whole (one of the tests') hands it over here.
    if (!response.bodyStreamed && !response.body.isEmpty() && target.write(response.body) != response.body.size())
        writeFailed();
    return BlobRead::Read;
}

bool BlobClient::deleteBlob(const QString &container, const QString &blob)
{
    // The service answers 202 for an accepted deletion; any other status gives false.
    return m_sender.expectStatus(m_sender.send(request("DELETE", blobPath(container, blob))), {202},
                        QStringLiteral("Borrado de %1/%2").arg(container, blob));
}

bool BlobClient::createContainer(const QString &container)
{
    // 409: it exists already, which is what the caller wants.
    return m_sender.expectStatus(m_sender.send(request("PUT", containerPath(container) + "?restype=container")), {201, 409},
                        QStringLiteral("Creación del contenedor %1").arg(container));
}

} // namespace tarvelo::cloud
