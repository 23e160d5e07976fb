#include "CurlTransport.h"

#include "CloudError.h"
#include "CloudUrl.h"

#include "platform/net/NetworkWait.h"

#include <curl/curl.h>

#include <QElapsedTimer>
#include <QIODevice>
#include <QUrl>

#include <memory>
#include <new>
#include <mutex>

namespace tarvelo::cloud {

namespace {

struct EasyDeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using CurlHeaders = std::unique_ptr<curl_slist, ListDeleter>;

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The one place that decides what a failed transfer means. No answer came back in every case;
// the caller makes no retry either way.
CloudError::Kind failureKind(CURLcode code)
{
    switch (code) {
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return CloudError::Kind::BadAnswer;
    default: // refused, name not resolved, time-out, TLS, connection lost
        return CloudError::Kind::Unreachable;
    }
}

// "127.0.0.1:10002" of a request's address: what the user can check, without the path.
QString serverOf(const QByteArray &url)
{
    const QUrl parsed(QString::fromUtf8(url));
    const QString host = parsed.host();
    return parsed.port() < 0 ? host : host + u':' + QString::number(parsed.port());
}

// One transfer as the callbacks see it: where its body goes and how much of it came.
struct Transfer {
    HttpResponse *response = nullptr;
    QIODevice *target = nullptr; // for a successful answer's body; see HttpRequest::bodyTarget
    qint64 maxBodyBytes = -1;
    qint64 received = 0;
    int status = 0; // of the answer whose headers came last
};

// Qt 6.4's QByteArray::append grows a buffer to the exact size it needs, so appending a large
// answer chunk by chunk would copy all of it again for every chunk. The body grows by doubling
// instead, or to its announced length at once (see appendHeader).
void appendToBody(QByteArray &body, const char *data, qsizetype length)
{
    if (body.capacity() - body.size() < length)
        body.reserve(qMax(body.size() + length, 2 * body.capacity()));
    body.append(data, length);
}

// Returning less than it was given ends the transfer (CURLE_WRITE_ERROR); the flags say why.
size_t takeBody(char *data, size_t size, size_t count, void *context)
{
    auto *transfer = static_cast<Transfer *>(context);
    const qsizetype length = qsizetype(size * count);
    transfer->received += length;
    if (transfer->maxBodyBytes >= 0 && transfer->received > transfer->maxBodyBytes) {
        transfer->response->bodyTooLarge = true;
        return 0;
    }
    if (transfer->target && transfer->status >= 200 && transfer->status < 300) {
        if (transfer->target->write(data, length) != length) {
            transfer->response->bodyTargetFailed = true;
            return 0;
        }
        transfer->response->bodyStreamed = true;
        return size * count;
    }
    appendToBody(transfer->response->body, data, length);
    return size * count;
}

// Far more than any answer of the services; a larger announced length is not reserved up front.
constexpr qsizetype kMaxReservedBody = 64 * 1024 * 1024;

size_t appendHeader(char *data, size_t size, size_t count, void *context)
{
    auto *transfer = static_cast<Transfer *>(context);
    HttpResponse *response = transfer->response;
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        response->headers.clear(); // a new answer after 100 Continue or a redirect
        transfer->status = line.split(' ').value(1).toInt();
        return size * count;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return size * count;
    const QByteArray name = line.left(colon).trimmed();
    const QByteArray value = line.mid(colon + 1).trimmed();
    const bool streamed = transfer->target && transfer->status >= 200 && transfer->status < 300;
    if (!streamed && name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const qlonglong length = value.toLongLong(&ok);
        if (ok && length > 0 && length <= kMaxReservedBody)
            response->body.reserve(qsizetype(length));
    }
    response->headers.append({name, value});
    return size * count;
}

CurlHeaders requestHeaders(const HttpRequest &request, bool sendsBody)
{
    CurlHeaders list;
    const auto add = [&list](const QByteArray &line) {
        curl_slist *head = curl_slist_append(list.get(), line.constData());
        if (!head)
            throw std::bad_alloc();
        if (!list)
            list.reset(head);
    };
    for (const auto &[name, value] : request.headers)
        add(value.isEmpty() ? name + ';' : name + ": " + value);
    // libcurl would add these on its own, and the signed request must be what is sent.
    add("Expect:");
    if (sendsBody && !hasHeader(request.headers, "Content-Type"))
        add("Content-Type:");
    return list;
}

CURL *threadHandle()
{
    thread_local EasyHandle handle(curl_easy_init());
    return handle.get();
}

// Watches a transfer as it goes: it ends when its owner cancels it, or when no byte has moved
// either way for the stall limit (libcurl's own low-speed check averages over several seconds,
// so an upload that stops short would be given that much longer).
struct ProgressWatch {
    const std::atomic<bool> *cancel = nullptr;
    qint64 stallMs = 0; // 0: no stall limit
    QElapsedTimer sinceMove;
    curl_off_t moved = -1;
    bool stalled = false;
};

int watchProgress(void *context, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent)
{
    auto *watch = static_cast<ProgressWatch *>(context);
    if (watch->cancel && watch->cancel->load())
        return 1;
    if (received + sent != watch->moved) {
        watch->moved = received + sent;
        watch->sinceMove.restart();
    } else if (watch->stallMs > 0 && watch->sinceMove.elapsed() >= watch->stallMs) {
        watch->stalled = true;
        return 1;
    }
    return 0;
}

// A time limit's end: the cause in Spanish, and how long the service kept us waiting, in whole
// seconds, as its detail.
CloudError timeOutError(CURL *curl, const QByteArray &url, const char *curlText)
{
    curl_off_t waited = 0;
    curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME_T, &waited);
    const qint64 seconds = qMax<qint64>(1, (qint64(waited) + 500000) / 1000000);
    const QString server = serverOf(url);
    QString detail = QStringLiteral("Sin respuesta de %1 en %2 segundos.").arg(server).arg(seconds);
    if (curlText && *curlText)
        detail += QStringLiteral(" (%1)").arg(QString::fromUtf8(curlText));
    return CloudError::timeOut(
        util::failureCauseSentence(util::FailureCause::TimedOut, QStringLiteral("la nube (%1)").arg(server)), detail);
}

HttpResponse perform(const HttpRequest &request);

} // namespace

CurlTransport::CurlTransport()
{
    initialiseCurlOnce();
}

HttpResponse CurlTransport::send(const HttpRequest &request)
{
    return net::runWithoutFreezing([&request] { return perform(request); });
}

namespace {

HttpResponse perform(const HttpRequest &request)
{
    CURL *curl = threadHandle();
    if (!curl)
        throw CloudError(CloudError::Kind::Unreachable, QStringLiteral("No se pudo preparar la conexión de red."));
    // Reset keeps the handle's open connections; only the options of the last request go.
    curl_easy_reset(curl);

    const bool sendsBody = request.method == "POST" || request.method == "PUT" || request.method == "PATCH"
                           || request.method == "MERGE";
    HttpResponse response;
    char errorText[CURL_ERROR_SIZE] = {};
    const CurlHeaders headers = requestHeaders(request, sendsBody);

    curl_easy_setopt(curl, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    net::applyNetworkLimits(curl, request.limits);
    ProgressWatch watch{request.cancel, qint64(qMax(request.limits.stallSeconds, 0)) * 1000, {}, -1, false};
    watch.sinceMove.start();
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watchProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &watch);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    Transfer transfer{&response, request.bodyTarget, request.maxBodyBytes};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, takeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, appendHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // An announced length over the limit ends the transfer before any of the body comes; the
    // body callback keeps the limit for an answer that announces none, or a wrong one.
    if (request.maxBodyBytes >= 0)
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxBodyBytes));
    if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
        if (sendsBody) {
            // Always a body, even empty, so that Content-Length goes out as the service wants.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
        }
    }

    const CURLcode code = curl_easy_perform(curl);
    // Nothing of this request may outlive it in the reused handle.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);
    if (code == CURLE_FILESIZE_EXCEEDED)
        response.bodyTooLarge = true;
    // A cut transfer is an answer all the same: the caller decides what a cut body means.
    const bool cut = response.bodyTooLarge || response.bodyTargetFailed;
    if (code == CURLE_OPERATION_TIMEDOUT || (code == CURLE_ABORTED_BY_CALLBACK && watch.stalled))
        throw timeOutError(curl, request.url, code == CURLE_OPERATION_TIMEDOUT ? errorText : nullptr);
    if (code != CURLE_OK && !cut) {
        const QString reason = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
        const QString server = serverOf(request.url);
        const util::FailureCause cause = util::failureCause({util::LibraryFailure::Source::Curl, int(code), reason});
        QString message = util::failureCauseSentence(cause, QStringLiteral("la nube (%1)").arg(server));
        if (message.isEmpty())
            message = QStringLiteral("No hay respuesta del servicio en la nube (%1).").arg(server);
        throw CloudError(failureKind(code), message, 0, {}, {}, {}, reason, cause);
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = status ? int(status) : transfer.status;
    return response;
}

} // namespace

} // namespace tarvelo::cloud
