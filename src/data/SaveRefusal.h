#pragma once

#include "platform/cloud/CloudRow.h"

#include <QString>

namespace tarvelo::cloud { class CloudError; }

namespace tarvelo::data {

// Why the table service did not take `row`, in words for the user (Spanish, no final stop):
// for a property over the service's size limit, which field and its limit. Empty when nothing
// is known (`error` null).
QString describeSaveRefusal(const cloud::CloudError *error, const cloud::CloudRow &row);

} // namespace tarvelo::data
