#pragma once

#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>

namespace tarvelo::test {

// Stands in for the desktop's opener (xdg-open) while it lives: a small script that notes each
// target it is handed (a local file by its path, an address as written), one a line, and ends
// with `exitCode` (0: opened; 3: what xdg-open answers when no program opens that type).
// `context` is the object the openings are made with (the data module for OpenShellFile); the
// openers it still runs are waited for before the desktop's own opener is put back.
class ScopedDesktopOpener {
public:
    explicit ScopedDesktopOpener(QObject *context, int exitCode = 0);
    ~ScopedDesktopOpener();
    ScopedDesktopOpener(const ScopedDesktopOpener &) = delete;
    ScopedDesktopOpener &operator=(const ScopedDesktopOpener &) = delete;

    // The targets handed so far, oldest first.
    QStringList opened() const;

    // Waits until no opener started with the context runs any more and what its end asked for
    // (a message) has run; false after `timeoutMs`.
    bool waitForOpeners(int timeoutMs = 5000) const;

private:
    QPointer<QObject> m_context;
    QTemporaryDir m_folder;
};

} // namespace tarvelo::test
