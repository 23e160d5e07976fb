/*
 * Mounts a tmpfs of `bytes` on a temporary folder with the system mount tool, but only when
 * running as root; m_error records why it did not. Unmounting happens only for a disk that was
 * mounted. fill() writes until the disk refuses more.
 */
#include "ScratchDisk.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace tarvelo::test {

namespace {

// The mount's own tool: a short-lived child, waited for.
bool run(const QString &program, const QStringList &arguments, QString &output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // After 30 s the child is killed and reaped so that none is left behind. Output holds standard
    // output and error together.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        output = QStringLiteral("%1 did not end").arg(program);
        return false;
    }
    output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

ScratchDisk::ScratchDisk(qint64 bytes, Mode mode)
{
    if (geteuid() != 0) {
        m_error = QStringLiteral("mounting a small disk needs root");
        return;
    }
    // For example, 65536 bytes read-only gives "size=65536,mode=0700,ro".
    QString options = QStringLiteral("size=%1,mode=0700").arg(bytes);
    if (mode == Mode::ReadOnly)
        options += QStringLiteral(",ro");
    QString output;
    m_mounted = run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), options,
                                               QStringLiteral("tarvelo-test"), m_dir.path()},
                    output);
    if (!m_mounted)
        m_error = QStringLiteral("this machine does not let a tmpfs be mounted: %1").arg(output);
}

ScratchDisk::~ScratchDisk()
{
    if (!m_mounted)
        return;
    QString output;
    if (!run(QStringLiteral("umount"), {m_dir.path()}, output))
        qWarning("ScratchDisk: %s", qPrintable(output));
}

bool ScratchDisk::fill()
{
    QFile filler(m_dir.filePath(QStringLiteral(".relleno")));
    if (!filler.open(QIODevice::Append))
        return false;
    const QByteArray block(4096, 'x');
    // Each flush pushes the data to the file system, so a full disk shows up as a short or failed
    // write: first whole 4096-byte blocks, then single bytes.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    // What is left is less than a block: fill it byte by byte.
    while (filler.write("x", 1) == 1 && filler.flush()) {
    }
    // True only when the writing stopped on an error, as a full disk causes.
    return filler.error() != QFileDevice::NoError;
}

} // namespace tarvelo::test
