#include "platform/dataset/Errors.h"

namespace tarvelo::dataset {

DatabaseError::DatabaseError(const QString &message, int code, int extendedCode, QString sql)
    : std::runtime_error(message.toStdString()), m_code(code), m_extendedCode(extendedCode),
      m_sql(std::move(sql))
{
}

DataSetError::DataSetError(const QString &message) : std::runtime_error(message.toStdString()) {}

} // namespace tarvelo::dataset
