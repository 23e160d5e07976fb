#pragma once

#include "data/ShellHooks.h"

// The windows the data module opens on request (report viewer, SQL inspection, mail composer).
// main() registers one instance with the data module at start-up.
class ShellServices : public ShellHooks {
public:
    QWidget *previewReport(QWidget *activeWindow, const QString &sReportFile, bool bExport,
                           const QString &sExportFile, const QString &sFilter, bool bPreview, int nQueries,
                           const QList<QObject *> &pQueries, bool bPrintDialog) override;
    void debugQuery(QObject *dataSet) override;
    void openMailComposer(QWidget *activeWindow, const MailComposerFill &fill) override;
};
