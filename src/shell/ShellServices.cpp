#include "ShellServices.h"

// The report viewer and the SQL inspection window are not built yet: their requests do nothing.

QWidget *ShellServices::previewReport(QWidget *, const QString &, bool, const QString &, const QString &, bool, int,
                                      const QList<QObject *> &, bool)
{
    return nullptr;
}

void ShellServices::debugQuery(QObject *) {}

void ShellServices::openMailComposer(QWidget *, const MailComposerFill &) {}
