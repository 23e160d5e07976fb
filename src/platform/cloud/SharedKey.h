#pragma once

#include "StorageAccount.h"
#include "Transport.h"

#include <QByteArray>
#include <QDateTime>

namespace tarvelo::cloud {

// SharedKey request signing for the table and blob services. Pure functions of the request,
// the account and the date, so that they can be checked without a network.
//
// The canonical resource is "/" + account + the URL path as sent (still encoded): a path-style
// endpoint such as http://127.0.0.1:10002/tarvelo already holds the account in its path, a
// host-style one (https://tarvelo.table.core.windows.net) does not.

// The date as x-ms-date wants it (RFC 1123, English names, GMT).
QByteArray httpDate(const QDateTime &when);

// VERB, Content-MD5, Content-Type, x-ms-date, canonical resource (with "?comp=" when present).
QByteArray tableStringToSign(const HttpRequest &request, const QString &accountName);

// VERB, the eleven standard headers, the x-ms-* headers (lower case, sorted, name:value), the
// canonical resource and then every query parameter (lower case, sorted, name:value).
QByteArray blobStringToSign(const HttpRequest &request, const QString &accountName);

// Base64 of HMAC-SHA256 of `stringToSign` under the Base64-decoded key.
QByteArray sharedKeySignature(const QString &accountKeyBase64, const QByteArray &stringToSign);

// Set x-ms-date to `when` and add the Authorization header. Every other header must already
// be in place, exactly as it will be sent.
void signTableRequest(HttpRequest &request, const StorageAccount &account, const QDateTime &when);
void signBlobRequest(HttpRequest &request, const StorageAccount &account, const QDateTime &when);

} // namespace tarvelo::cloud
