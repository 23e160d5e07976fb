/*
 * Installs a throwaway shell script as the document opener. The script appends each target it gets
 * to a log in a temporary folder and exits with a chosen code. opened() reads that log back, and
 * the destructor waits for running openers before clearing the override.
 */
#include "DesktopOpener.h"

#include "platform/ui/Platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace tarvelo::test {

namespace {

QString logOf(const QTemporaryDir &folder)
{
    return folder.filePath(QStringLiteral("abiertos.txt"));
}

} // namespace

ScopedDesktopOpener::ScopedDesktopOpener(QObject *context, int exitCode) : m_context(context)
{
    const QString script = m_folder.filePath(QStringLiteral("abrir"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(script));
    // Each run appends its first argument as one line, so opened() lists targets in call order.
    file.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(logOf(m_folder)) + "'\nexit "
               + QByteArray::number(exitCode) + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ui::Platform::setDocumentOpenerProgram(script);
}

ScopedDesktopOpener::~ScopedDesktopOpener()
{
    // The script must outlive every opener that runs it.
    if (!waitForOpeners())
        qWarning("an opener still runs");
    ui::Platform::setDocumentOpenerProgram(QString());
}

QStringList ScopedDesktopOpener::opened() const
{
    QFile file(logOf(m_folder));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool ScopedDesktopOpener::waitForOpeners(int timeoutMs) const
{
    // A destroyed context counts as done; otherwise every QProcess child of it must have gone.
    const auto done = [this] { return !m_context || m_context->findChildren<QProcess *>().isEmpty(); };
    if (!QTest::qWaitFor(done, timeoutMs))
        return false;
    // Delivers events posted as the processes ended, so their effects have run when this returns.
    QCoreApplication::sendPostedEvents();
    return true;
}

} // namespace tarvelo::test
