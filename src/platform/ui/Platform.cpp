#include "Platform.h"

#include "platform/component/Deferred.h"

#include <QAbstractEventDispatcher>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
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

QString &openerProgram()
{
    static QString program;
    return program;
}

// What the opener is given: a local file by its path (every opener takes that), an address as
// written. Neither can be taken for an option: a path here is absolute, an address has a scheme.
QString openerArgument(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
}

// Runs the opener without waiting for it: a desktop without a program for the type only says so
// in the opener's exit status, and one that runs the viewer itself (xdg-open without a desktop
// environment) ends only when the viewer is closed.
void runOpener(const QString &program, const QUrl &url, QObject *context, std::function<void()> notOpened)
{
    auto *process = new QProcess(context);
    process->setProgram(program);
    process->setArguments({openerArgument(url)});
    // What it says goes to the program's own output, as it did when the desktop ran it.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    const auto tell = [context, notOpened] { QMetaObject::invokeMethod(context, notOpened, Qt::QueuedConnection); };
    QObject::connect(process, &QProcess::finished, process,
                     [process, tell](int exitCode, QProcess::ExitStatus status) {
                         // A stopped opener (the session ending) is no refusal.
                         if (status == QProcess::NormalExit && exitCode != 0)
                             tell();
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, tell](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        tell();
        process->deleteLater();
    });
    // Stopped quietly when its context goes, rather than with Qt's warning; a viewer it started
    // stays open.
    QObject::connect(context, &QObject::destroyed, process, [process] {
        process->disconnect();
        if (process->state() == QProcess::NotRunning)
            return;
        process->kill();
        process->waitForFinished(1000);
    });
    process->start();
}

} // namespace

void Platform::openDocument(const QString &target, QObject *context, std::function<void()> notOpened)
{
    Q_ASSERT(context);
    const QUrl url = urlForDocument(target);
    const QString program = documentOpenerProgram();
    if (url.isValid() && !program.isEmpty()) {
        runOpener(program, url, context, std::move(notOpened));
        return;
    }
    // Where the desktop has no opener program of its own, it answers at once.
    if (!url.isValid() || !QDesktopServices::openUrl(url))
        QMetaObject::invokeMethod(context, std::move(notOpened), Qt::QueuedConnection);
}

void Platform::setDocumentOpenerProgram(const QString &program)
{
    openerProgram() = program;
}

QString Platform::documentOpenerProgram()
{
    if (!openerProgram().isEmpty())
        return openerProgram();
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return QStringLiteral("xdg-open");
#else
    return {};
#endif
}

QMetaObject::Connection Platform::onIdle(QObject *context, std::function<void()> callback)
{
    Q_ASSERT(QCoreApplication::instance());
    QAbstractEventDispatcher *dispatcher =
        QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    Q_ASSERT(dispatcher);
    return QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, context,
                            [callback = std::move(callback)] {
                                if (!component::DeferredHold::active())
                                    callback();
                            });
}

} // namespace tarvelo::ui
