#pragma once

#include "CloudRow.h"

#include <QByteArray>

namespace tarvelo::cloud {

// Entities in the table service's JSON (odata=minimalmetadata), both ways.

// The body of an insert or a replacement. The Timestamp column is left out (the service sets
// it). By type: Edm.Double is a JSON number from the text ("12.5", "3.0", ".0") with its type
// annotation, since the service would store an unannotated 3.0 as an integer; Edm.Boolean is
// true when the text is "true" in any letter case; Edm.Int32 is a JSON number; Edm.DateTime,
// Edm.Binary (Base64 text), Edm.Int64 and Edm.Guid are strings with their type annotation; an
// untyped column is a string. A text that does not fit its type is sent as an annotated string,
// for the service to refuse.
QByteArray entityJson(const CloudRow &row);

// The rows of the "value" array of a query answer. Each row lists PartitionKey, RowKey and
// Timestamp first, then the properties in the order the service sent them; "odata.*" members
// and "@odata.type" annotations are not columns, the annotations give the types. Without an
// annotation: a Boolean is "Edm.Boolean" ("true"/"false"), a JSON number with a fraction or
// an exponent is "Edm.Double" with the number's text as sent (3.0 stays "3.0"), an integer is
// "Edm.Int32", a string is untyped; Timestamp is "Edm.DateTime".
// Throws CloudError(BadAnswer) when the body is not such an answer.
CloudRowList parseEntityList(const QByteArray &body);

// One entity as read, with the version the service gave it (its ETag, as the service wrote it:
// the If-Match of a write that must find this very version).
struct VersionedEntity {
    CloudRow row;
    QString etag;
};

// The answer to a read of one entity: a single entity object, columns as parseEntityList gives
// them; etag is its "odata.etag" (empty when absent). Throws CloudError(BadAnswer) when the body
// is no such object.
VersionedEntity parseEntity(const QByteArray &body);

} // namespace tarvelo::cloud
