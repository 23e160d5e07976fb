/*
 * Builds the data set exception types, which store their message as UTF-8 through
 * std::runtime_error and decode it back in message(), and the fixed text shown for an oversized
 * value.
 */
#include "platform/dataset/Errors.h"
#include "platform/util/SizeText.h"

namespace tarvelo::dataset {

DatabaseError::DatabaseError(const QString &message, int code, int extendedCode, QString sql)
    : std::runtime_error(message.toStdString()), m_code(code), m_extendedCode(extendedCode),
      m_sql(std::move(sql))
{
}

QString valueTooBigMessage(qint64 maxBytes)
{
    return QStringLiteral("La consulta se ha detenido: un valor supera el tamaño máximo de %1.")
        .arg(tarvelo::util::sizeText(maxBytes));
}

DataSetError::DataSetError(const QString &message) : std::runtime_error(message.toStdString()) {}

} // namespace tarvelo::dataset
