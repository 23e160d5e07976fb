#pragma once

#include <QString>
#include <stdexcept>

namespace tarvelo::zip {

// A zip archive that could not be written, read or extracted: a missing or unreadable file, a
// damaged archive, or an entry whose name or kind would place something outside the target folder.
class ZipError : public std::runtime_error {
public:
    explicit ZipError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

} // namespace tarvelo::zip
