/*
 * Turns a failed cloud write into a Spanish phrase for the user. describeSaveRefusal tests the
 * error in a fixed order: no error gives empty text; an unreachable service gives a timeout or
 * connection phrase; known error codes give fixed phrases; any other HTTP status is quoted with
 * its code; anything else is called unreadable. For an oversized property, oversizedProperty scans
 * the row for the first field over its limit.
 */
#include "SaveRefusal.h"

#include "EntityMapping.h"

#include "platform/cloud/CloudError.h"

#include <QLocale>

namespace tarvelo::data {

namespace {

// The service's limits on one property: 64 KiB, which for a text, held as UTF-16, is 32,768
// characters.
constexpr qsizetype kMaxTextCharacters = 32 * 1024;
constexpr qsizetype kMaxBinaryBytes = 64 * 1024;

// Spanish grouping, so 32768 shows as "32.768".
QString number(qsizetype n)
{
    return QLocale(QLocale::Spanish, QLocale::Spain).toString(qint64(n));
}

QString oversizedProperty(const cloud::CloudRow &row)
{
    for (const cloud::CloudColumn &column : row.columns()) {
        if (column.type == QLatin1String(entitymapping::kBinaryType)) {
            // Binary values travel as base64 text, so the decoded length is what counts: 87,384
            // base64 characters decode to 65,538 bytes, over the limit.
            const qsizetype bytes = QByteArray::fromBase64(column.value.toLatin1()).size();
            if (bytes > kMaxBinaryBytes)
                return QStringLiteral("el campo «%1» ocupa %2 bytes y el máximo es %3")
                    .arg(column.name, number(bytes), number(kMaxBinaryBytes));
        } else if (column.value.size() > kMaxTextCharacters) {
            return QStringLiteral("el campo «%1» tiene %2 caracteres y el máximo es %3")
                .arg(column.name, number(column.value.size()), number(kMaxTextCharacters));
        }
    }
    // Reached when no column exceeds the limits as measured here.
    return QStringLiteral("un campo supera el tamaño máximo que admite la nube (64 KB)");
}

} // namespace

QString describeSaveRefusal(const cloud::CloudError *error, const cloud::CloudRow &row)
{
    if (!error)
        return {};
    if (error->kind() == cloud::CloudError::Kind::Unreachable)
        return error->timedOut() ? QStringLiteral("la nube no respondió a tiempo")
                                 : QStringLiteral("no se pudo conectar con la nube");
    const QString &code = error->errorCode();
    if (code == QLatin1String("PropertyValueTooLarge"))
        return oversizedProperty(row);
    if (code == QLatin1String("EntityTooLarge") || code == QLatin1String("RequestBodyTooLarge"))
        return QStringLiteral("el registro supera el tamaño máximo que admite la nube (1 MB)");
    if (code == QLatin1String("EntityAlreadyExists"))
        return QStringLiteral("ya existe en la nube un registro con la misma clave");
    if (code == QLatin1String("ResourceNotFound"))
        return QStringLiteral("el registro ya no existe en la nube");
    // A status of 409 with code "Conflict" gives "la nube respondió con el error 409 (Conflict)".
    if (error->status() > 0)
        return QStringLiteral("la nube respondió con el error %1%2")
            .arg(error->status())
            .arg(code.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(code));
    return QStringLiteral("la respuesta de la nube no se pudo leer");
}

} // namespace tarvelo::data
