#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tarvelo::mail {

// The images the user chose for mails on this machine, with the image dialog of the composer or
// of the signature editor, kept as copies in one folder of the program's data folder. A mail's
// HTML comes in part from the account (the signature, a template, a report), and whoever holds
// the storage key writes it; so a mail embeds a local file only from this folder, which holds
// nothing but what the user chose. Copies are named after their content, so the same image
// chosen twice is kept once, and a signature that names a copy goes on finding it after a
// restart.
class ChosenImages {
public:
    // No folder: nothing is kept, and no local file is found.
    ChosenImages() = default;
    explicit ChosenImages(const QString &folder);

    const QString &folder() const { return m_folder; }

    // Copies `bytes` into the folder (made, readable by its owner alone, when missing) under the
    // SHA-256 of the bytes and the extension of `originalName` (or of their image type), and
    // returns the copy's absolute path. Throws std::runtime_error with the reason, in Spanish,
    // when it cannot be written.
    QString keep(const QByteArray &bytes, const QString &originalName) const;

    // The file `fileName` names when it is a file of the folder itself, its symbolic links
    // resolved, so that none leads out of it; that resolved path is what is read. Nothing for
    // any other name, a missing file included.
    std::optional<QString> find(const QString &fileName) const;

    // The bytes of the copy `fileName` names (see find), read only while they are still the
    // ones the copy was named after: a file replaced in the folder, one with other names
    // elsewhere (a hard link, which another program may change), a link swapped in while it
    // was read, or one larger than `maxBytes` gives nothing. The bytes checked are the bytes
    // returned.
    std::optional<QByteArray> read(const QString &fileName, qint64 maxBytes) const;

private:
    QString m_folder;
};

} // namespace tarvelo::mail
