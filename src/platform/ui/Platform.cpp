#include "Platform.h"

#include <QAbstractEventDispatcher>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

namespace tarvelo::ui {

namespace {

std::optional<double> &scaleOverride()
{
    static std::optional<double> scale;
    return scale;
}

std::optional<double> scaleFromEnvironment()
{
    bool ok = false;
    const double scale = qEnvironmentVariable("TARVELO_SCREEN_SCALE").toDouble(&ok);
    if (ok && scale > 0)
        return scale;
    return std::nullopt;
}

} // namespace

double Platform::screenScale()
{
    if (scaleOverride())
        return *scaleOverride();
    if (const std::optional<double> scale = scaleFromEnvironment())
        return *scale;
    if (qGuiApp) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            return screen->devicePixelRatio();
    }
    return 1.0;
}

void Platform::setScreenScaleOverride(std::optional<double> scale)
{
    scaleOverride() = scale;
}

void Platform::setScreenCursor(ScreenCursor cursor)
{
    if (!qGuiApp)
        return;
    if (cursor == ScreenCursor::Busy) {
        if (QGuiApplication::overrideCursor())
            QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        return;
    }
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

ScreenCursor Platform::screenCursor()
{
    const QCursor *cursor = qGuiApp ? QGuiApplication::overrideCursor() : nullptr;
    return cursor && cursor->shape() == Qt::WaitCursor ? ScreenCursor::Busy : ScreenCursor::Default;
}

QPoint Platform::mousePosition()
{
    return QCursor::pos();
}

QUrl Platform::urlForDocument(const QString &target)
{
    const QString text = target.trimmed();
    if (text.isEmpty())
        return {};
    // Two letters at least before the colon, so that a drive letter ("C:\...") is a path.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(text).hasMatch())
        return QUrl(text, QUrl::TolerantMode);
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return QUrl(QStringLiteral("http://") + text, QUrl::TolerantMode);
    return QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());
}

namespace {

std::function<bool(const QUrl &)> &documentOpener()
{
    static std::function<bool(const QUrl &)> opener;
    return opener;
}

} // namespace

bool Platform::openDocument(const QString &target)
{
    const QUrl url = urlForDocument(target);
    if (!url.isValid())
        return false;
    return documentOpener() ? documentOpener()(url) : QDesktopServices::openUrl(url);
}

void Platform::setDocumentOpener(std::function<bool(const QUrl &)> opener)
{
    documentOpener() = std::move(opener);
}

QMetaObject::Connection Platform::onIdle(QObject *context, std::function<void()> callback)
{
    Q_ASSERT(QCoreApplication::instance());
    QAbstractEventDispatcher *dispatcher =
        QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    Q_ASSERT(dispatcher);
    return QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, context,
                            std::move(callback));
}

} // namespace tarvelo::ui
