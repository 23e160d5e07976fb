// The data module's mail entries: SMTP with the account's settings, and the web service that
// carries the system's own account mails.

#include "TDataModuleMain.h"

#include "MailSenders.h"

#include "platform/dataset/Field.h"
#include "platform/dataset/TableObject.h"

QString TDataModuleMain::SendEmailIndy(const QString &sTo, const QString &sSubject, const QString &sBody,
                                       const QString &sFiles, const QString &sCC, const QString &sBCC)
{
    const MailSettings settings = MailSettings::fromFields(
        [this](const QString &name) { return Configuracion->FieldByName(name)->Value(); });
    return MailSenders::SendEmailIndy(settings, sTo, sSubject, sBody, sFiles, sCC, sBCC);
}

QString TDataModuleMain::SendEmailApp(const QString &sTo, const QString &sSubject, const QString &sBody,
                                      const QString &sFiles, const QString &sCC, const QString &sBCC)
{
    return SendEmailObrenta(sTo, sSubject, sBody, sFiles, sCC, sBCC);
}

QString TDataModuleMain::SendEmailObrenta(const QString &sTo, const QString &sSubject, const QString &sBody,
                                          const QString &sFiles, const QString &sCC, const QString &sBCC)
{
    const QString url = ListFieldByName(ListSystemSettings, QStringLiteral("SendFromURL"));
    return MailSenders::SendEmailObrenta(url, sTo, sSubject, sBody, sFiles, sCC, sBCC);
}
