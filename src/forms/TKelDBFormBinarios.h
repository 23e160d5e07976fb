#pragma once

#include "TKelDBForm.h"

#include <QDateTime>

class QPushButton;

namespace tarvelo::component { class Component; }
namespace tarvelo::widgets {
class ComboEdit;
class DataEdit;
class DateEdit;
class Rectangle;
class WebBrowser;
}

// The record form of a document: a file kept as a blob of the documents container. It previews
// the document, takes a new file from "Cargar..." or dropped onto the preview, opens the local
// copy with the desktop ("Ver") and, closed with OK, uploads, replaces or deletes the blob before
// the list's save step saves the row.
//
// New-file flag: the Tag of OpenDialog, 1 once a file was chosen or dropped since the form was
// shown; OpenDialog's FileName then names it. Local copies go to the data folder's "temp" folder,
// named after the document's Nombre. Main thread only; each showing and OK block during the
// blob transfers.
class TKelDBFormBinarios : public TKelDBForm {
    Q_OBJECT
    Q_PROPERTY(QString sOldBlobId MEMBER sOldBlobId)

public:
    Q_INVOKABLE explicit TKelDBFormBinarios(QObject *owner = nullptr);

    // The Documento of the row when the form was last shown.
    QString sOldBlobId;
    // Made at the first after-show step, in PanelWeb's place.
    tarvelo::widgets::WebBrowser *WebBrowser = nullptr;

    // ---- components, found by these names
    tarvelo::widgets::DataEdit *wwEditNombre = nullptr;
    tarvelo::widgets::DataEdit *wwEditCodigo = nullptr;
    QPushButton *ButtonCargar = nullptr;
    tarvelo::widgets::DateEdit *DateEditFecha = nullptr;
    QPushButton *ButtonAbrir = nullptr;
    tarvelo::widgets::Rectangle *PanelWeb = nullptr;
    tarvelo::widgets::ComboEdit *wwEditClase = nullptr;
    tarvelo::widgets::ComboEdit *wwEditTabla = nullptr;
    tarvelo::widgets::DataEdit *wwEditClave = nullptr;
    QPushButton *ButtonAceptar = nullptr;
    QPushButton *ButtonCancel = nullptr;
    tarvelo::component::Component *OpenDialog = nullptr;

    // The HTML shown when the document has nothing to show: a drop zone.
    static QString dropZonePage();
    // The local copy of a document named sNombre: the name's last part, kept inside the "temp"
    // folder of the data folder whatever the name holds.
    static QString localCopyName(const QString &sNombre);

    void LoadURL(const QString &sURL);

    // ---- handlers
    void FormCreate(QObject *Sender);
    // Closed with OK: a chosen or dropped file is uploaded before the row is saved; the blob the
    // row no longer names is deleted once the cloud took the row. A failed upload keeps the form
    // open, as a refused save does.
    void FormClose(QObject *Sender) override;
    void TimerAfterShowTimer(QObject *Sender);
    void ButtonCargarClick(QObject *Sender);
    void ButtonAbrirClick(QObject *Sender);
    // A finished load of the preview: a dropped file becomes the new content (`dropped`: the
    // load was of a file dropped onto it; the form's own loads are not new content).
    void FNCWebBrowserNavigateComplete(QObject *Sender, bool dropped);
    void WebBrowserDidFinishLoad(QObject *ASender);

protected:
    bool closeRefused() const override;

private:
    void buildControls();
    // Stores the chosen file as a blob (or takes the one a refused try stored) and names it in
    // the buffer's Documento. Empty, or what went wrong, for the user.
    QString uploadChosenFile();
    // After the save step: a blob the saved row no longer names (sOldBlobId, the content shown)
    // goes; an upload whose save never came through (cancelled) goes too.
    void settleBlobs(int mode, bool ok);
    // Deletes the blob uploaded for a save that never came through.
    void discardPendingUpload();
    static void deleteBlobQuietly(const QString &blob);
    tarvelo::dataset::DataSet *buffer() const;
    QString bufferText(const QString &field) const;

    // What tells a file changed on disk: its size and modification time.
    struct FileStamp {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const FileStamp &) const = default;
    };
    static FileStamp stampOf(const QString &file);

    // Uploaded for the edit on screen and named by no saved row yet, with the file it came from
    // and that file's stamp at the upload.
    QString m_pendingBlob;
    QString m_pendingFile;
    FileStamp m_pendingStamp;
    bool m_uploadRefused = false;
};
