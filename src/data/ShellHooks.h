#pragma once

#include <QList>
#include <QString>

class QObject;
class QWidget;

// The few calls the data module makes into the windows above it (report viewer, SQL inspection
// window). The shell registers its implementation at start-up; until then the calls do nothing.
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
};
