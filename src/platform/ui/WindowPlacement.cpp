#include "WindowPlacement.h"

#include "platform/util/IniFile.h"

#include <QByteArray>
#include <QWidget>

namespace tarvelo::ui {

namespace {

const QString kGeometryKey = QStringLiteral("Geometry");

} // namespace

bool restoreWindowPlacement(QWidget *window, const QString &path, const QString &section)
{
    const util::IniFile ini(path);
    const QString stored = ini.value(section, kGeometryKey);
    if (stored.isEmpty())
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Qt's own format carries the screen it was saved on, the normal geometry and the maximised
    // state, and moves a window that would lie off every screen back onto one.
    return decoded && window->restoreGeometry(*decoded);
}

bool saveWindowPlacement(const QWidget *window, const QString &path, const QString &section)
{
    util::IniFile ini(path);
    // A file that exists but cannot be read is not written over with this key alone.
    if (!ini.readOk())
        return false;
    ini.setValue(section, kGeometryKey, QString::fromLatin1(window->saveGeometry().toBase64()));
    return ini.save();
}

} // namespace tarvelo::ui
