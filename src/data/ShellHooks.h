#pragma once

#include <QList>
#include <QString>

class QObject;
class QWidget;

// What SendEmail puts into a new mail composer: the caller's recipient, subject, body and one
// attachment (or none), the account's copy addresses, and the pressed state of the composer's
// hidden priority and read-receipt buttons (which nothing reads back; the SMTP sender reads
// CONFIGURACION itself).
struct MailComposerFill {
    QString sPara;
    QString sCC;
    QString sBCC;
    QString sAsunto;
    QString sEmail;
    QString sAdjuntos;
    QString sCaption;
    bool bHTML = true; // false: plain-text mode, the body goes into the memo
    bool bImportanciaAlta = false;
    bool bConfirmar = false;
};

// The few calls the data module makes into the windows above it (report viewer, mail composer,
// SQL inspection window). The shell registers its implementation at start-up; until then the
// calls do nothing.
class ShellHooks {
public:
    virtual ~ShellHooks() = default;

    // Creates a report viewer parented to `activeWindow` and runs its preview with the arguments
    // unchanged. Returns the viewer when it showed itself (it then frees itself when closed), or
    // nullptr when it did not and was freed.
    virtual QWidget *previewReport(QWidget *activeWindow, const QString &sReportFile, bool bExport,
                                   const QString &sExportFile, const QString &sFilter, bool bPreview,
                                   int nQueries, const QList<QObject *> &pQueries, bool bPrintDialog) = 0;

    // Opens the SQL inspection window on `dataSet` (may be null) without waiting.
    virtual void debugQuery(QObject *dataSet) = 0;

    // Creates a new mail composer with no owner, parented to `activeWindow`, fills it from
    // `fill` and shows it without waiting; the composer frees itself when closed.
    virtual void openMailComposer(QWidget *activeWindow, const MailComposerFill &fill)
    {
        Q_UNUSED(activeWindow);
        Q_UNUSED(fill);
    }
};
