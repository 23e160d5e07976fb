#pragma once

#include <QString>
#include <QTemporaryDir>

namespace tarvelo::test {

// A small file system of its own (tmpfs) mounted on a temporary folder while the object lives:
// a disk that really fills up, or one that is read-only. Mounting needs the right to mount
// (root); without it mounted() is false and error() says why, for QSKIP.
class ScratchDisk {
public:
    enum class Mode { Writable, ReadOnly };

    explicit ScratchDisk(qint64 bytes, Mode mode = Mode::Writable);
    ~ScratchDisk();
    ScratchDisk(const ScratchDisk &) = delete;
    ScratchDisk &operator=(const ScratchDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    // The mount point, without a final separator.
    QString path() const { return m_dir.path(); }

    // Writes a filler file until the disk has no room left; true when it is full.
    bool fill();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

} // namespace tarvelo::test

// Gives `disk` (a ScratchDisk) or skips the test when this machine does not let it be mounted.
#define TARVELO_REQUIRE_SCRATCH_DISK(disk)                       \
    do {                                                         \
        if (!(disk).mounted())                                   \
            QSKIP(qPrintable((disk).error()));                   \
    } while (false)
