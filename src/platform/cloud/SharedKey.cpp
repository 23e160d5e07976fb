/*
 * Builds the SharedKey Authorization header for table and blob requests. Each sign function first
 * stamps x-ms-date with the given time. It then builds that service's string to sign from the
 * method, selected headers and URL, HMACs it with the decoded account key, and stores "SharedKey
 * account:signature". The string to sign reads the headers already on the request, so x-ms-date
 * must be set before it is built. Changing any signed header after signing makes the signature no
 * longer match the request.
 */
#include "SharedKey.h"

#include "CloudUrl.h"

#include <QLocale>
#include <QMessageAuthenticationCode>
#include <algorithm>

namespace tarvelo::cloud {

QByteArray httpDate(const QDateTime &when)
{
    // The C locale keeps day and month names in English whatever the system locale is. Converting
    // to UTC first makes the literal "GMT" suffix true.
    return QLocale::c().toString(when.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

QByteArray tableStringToSign(const HttpRequest &request, const QString &accountName)
{
    // Only the first "comp" parameter joins the table resource; every other query parameter, such
    // as $filter or $top, stays out of the signed text. Example: account "acct" with path
    // "/Orders()" gives "/acct/Orders()".
    const UrlParts url = splitUrl(request.url);
    QByteArray resource = '/' + accountName.toUtf8() + url.path;
    for (const auto &[name, value] : url.query) {
        if (name == "comp") {
            resource += "?comp=" + value;
            break;
        }
    }
    // Each header keeps its own line even when its value is empty, so the number of lines is
    // fixed.
    return request.method + '\n' + findHeader(request.headers, "Content-MD5") + '\n'
           + findHeader(request.headers, "Content-Type") + '\n' + findHeader(request.headers, "x-ms-date")
           + '\n' + resource;
}

namespace {

QByteArray canonicalizedMsHeaders(const HeaderPairs &headers)
{
    // Names are lower-cased and values trimmed. The stable sort keeps repeated names in the order
    // they were added, and each line ends in '\n' so the block runs straight into the resource.
    QList<QPair<QByteArray, QByteArray>> msHeaders;
    for (const auto &[name, value] : headers) {
        const QByteArray lower = name.toLower();
        if (lower.startsWith("x-ms-"))
            msHeaders.append({lower, value.trimmed()});
    }
    std::stable_sort(msHeaders.begin(), msHeaders.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QByteArray text;
    for (const auto &[name, value] : msHeaders)
        text += name + ':' + value + '\n';
    return text;
}

QByteArray canonicalizedQuery(const HeaderPairs &query)
{
    // Repeated names, compared after lower-casing, are merged into one entry whose values are
    // sorted and joined by commas. Each line starts with '\n' so it follows the resource. Example:
    // "restype=container&comp=list" gives "\ncomp:list\nrestype:container".
    QList<QPair<QByteArray, QByteArrayList>> parameters;
    for (const auto &[name, value] : query) {
        const QByteArray lower = name.toLower();
        auto found = std::find_if(parameters.begin(), parameters.end(),
                                  [&lower](const auto &parameter) { return parameter.first == lower; });
        if (found == parameters.end())
            parameters.append({lower, {value}});
        else
            found->second.append(value);
    }
    std::sort(parameters.begin(), parameters.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    QByteArray text;
    for (auto &[name, values] : parameters) {
        std::sort(values.begin(), values.end());
        text += '\n' + name + ':' + values.join(',');
    }
    return text;
}

QByteArray authorization(const StorageAccount &account, const QByteArray &stringToSign)
{
    return "SharedKey " + account.accountName.toUtf8() + ':' + sharedKeySignature(account.accountKey, stringToSign);
}

} // namespace

QByteArray blobStringToSign(const HttpRequest &request, const QString &accountName)
{
    const auto header = [&request](const char *name) { return findHeader(request.headers, name); };
    // Since version 2015-02-21 a zero length is signed as an empty line.
    const QByteArray length = request.body.isEmpty() ? QByteArray() : QByteArray::number(request.body.size());
    const UrlParts url = splitUrl(request.url);
    // The length comes from the body itself, not from a Content-Length header. The order of the
    // eleven header lines is part of the format.
    return request.method + '\n' + header("Content-Encoding") + '\n' + header("Content-Language") + '\n' + length
           + '\n' + header("Content-MD5") + '\n' + header("Content-Type") + '\n' + header("Date") + '\n'
           + header("If-Modified-Since") + '\n' + header("If-Match") + '\n' + header("If-None-Match") + '\n'
           + header("If-Unmodified-Since") + '\n' + header("Range") + '\n'
           + canonicalizedMsHeaders(request.headers) + '/' + accountName.toUtf8() + url.path
           + canonicalizedQuery(url.query);
}

QByteArray sharedKeySignature(const QString &accountKeyBase64, const QByteArray &stringToSign)
{
    // fromConnectionString rejects keys that are not strict Base64, so for accounts built that way
    // this lenient decode only sees checked keys.
    const QByteArray key = QByteArray::fromBase64(accountKeyBase64.toLatin1());
    return QMessageAuthenticationCode::hash(stringToSign, key, QCryptographicHash::Sha256).toBase64();
}

void signTableRequest(HttpRequest &request, const StorageAccount &account, const QDateTime &when)
{
    // x-ms-date must be in the headers before the string to sign is built, because
    // tableStringToSign reads it from there.
    setHeader(request.headers, "x-ms-date", httpDate(when));
    setHeader(request.headers, "Authorization", authorization(account, tableStringToSign(request, account.accountName)));
}

void signBlobRequest(HttpRequest &request, const StorageAccount &account, const QDateTime &when)
{
    setHeader(request.headers, "x-ms-date", httpDate(when));
    setHeader(request.headers, "Authorization", authorization(account, blobStringToSign(request, account.accountName)));
}

} // namespace tarvelo::cloud
