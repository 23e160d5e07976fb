#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace tarvelo::cloud {

using HeaderPairs = QList<QPair<QByteArray, QByteArray>>;

// UTF-8 bytes of `text` with everything but A–Z, a–z, 0–9 and "-._~" percent-encoded
// (a space becomes %20, never "+").
QByteArray percentEncode(const QString &text);

// A blob name for a URL path: each "/"-separated segment percent-encoded, the "/" kept.
QByteArray encodeBlobPath(const QString &blobName);

// The path (as written, still encoded) and the query parameters (names as written, values
// decoded) of an absolute URL.
struct UrlParts {
    QByteArray path;
    HeaderPairs query;
};
UrlParts splitUrl(const QByteArray &url);

// Header lists: names compared without regard to case.
QByteArray findHeader(const HeaderPairs &headers, const QByteArray &name); // empty when absent
bool hasHeader(const HeaderPairs &headers, const QByteArray &name);
void setHeader(HeaderPairs &headers, const QByteArray &name, const QByteArray &value); // replaces

} // namespace tarvelo::cloud
