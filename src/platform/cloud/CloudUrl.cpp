/*
 * Helpers for building and signing requests: percent-encoding of names and blob paths, splitting a
 * URL into path and decoded query pairs, and case-insensitive lookup and update of headers in a
 * pair list, where the first match wins.
 */
#include "CloudUrl.h"

#include <QStringList>
#include <QUrl>

namespace tarvelo::cloud {

QByteArray percentEncode(const QString &text)
{
    // With no exclusions, only unreserved characters (letters, digits, - . _ ~) stay as they are;
    // '/' becomes %2F.
    return QUrl::toPercentEncoding(text);
}

QByteArray encodeBlobPath(const QString &blobName)
{
    QByteArrayList segments;
    // Each segment is encoded on its own and rejoined with '/': "a/b c" gives "a/b%20c", and
    // "a//b" keeps its empty segment.
    const QStringList parts = blobName.split(QLatin1Char('/'));
    for (const QString &part : parts)
        segments.append(percentEncode(part));
    return segments.join('/');
}

UrlParts splitUrl(const QByteArray &url)
{
    UrlParts parts;
    qsizetype start = url.indexOf("://");
    // After a scheme, the path starts at the next '/'; a URL with no scheme is read as a path from
    // position 0.
    start = start < 0 ? 0 : url.indexOf('/', start + 3);
    const qsizetype queryStart = url.indexOf('?');
    if (start < 0 || (queryStart >= 0 && queryStart < start)) {
        parts.path = "/";
        start = queryStart;
    } else {
        parts.path = url.mid(start, queryStart < 0 ? -1 : queryStart - start);
    }
    if (queryStart < 0)
        return parts;
    // Empty pairs are skipped, and a name without '=' gets an empty value; both parts are
    // percent-decoded: "a=1&&b" gives (a, 1) and (b, "").
    const QByteArrayList pairs = url.mid(queryStart + 1).split('&');
    for (const QByteArray &pair : pairs) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        parts.query.append({QByteArray::fromPercentEncoding(name), QByteArray::fromPercentEncoding(value)});
    }
    return parts;
}

QByteArray findHeader(const HeaderPairs &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool hasHeader(const HeaderPairs &headers, const QByteArray &name)
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void setHeader(HeaderPairs &headers, const QByteArray &name, const QByteArray &value)
{
    for (auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            // The matched header keeps its original name spelling; only its value changes.
            header.second = value;
            return;
        }
    }
    headers.append({name, value});
}

} // namespace tarvelo::cloud
