// The data module's mail entries: the composer it opens, SMTP with the account's settings, and the
// web service that carries the system's own account mails.

#include "TDataModuleMain.h"

#include "MailSenders.h"
#include "ShellHooks.h"

#include "platform/dataset/Field.h"
#include "platform/dataset/TableObject.h"
#include "platform/mail/MailError.h"

#include <QApplication>

// Opens the shell's mail composer filled from the arguments plus the settings row's copy
// addresses, priority and receipt flags; nothing is sent here, and the result is always empty.
QString TDataModuleMain::SendEmail(const QString &sPara, const QString &sAsunto, const QString &sEmail,
                                   const QString &sAdjuntos)
{
    // Without a shell there is no window to open.
    if (!m_shellHooks)
        return {};
    // Each setting is read through FieldByName on Configuracion, so the settings row must be open
    // with every SMTP column present.
    const MailSettings settings = MailSettings::fromFields(
        [this](const QString &name) { return Configuracion->FieldByName(name)->Value(); });
    MailComposerFill fill;
    fill.sPara = sPara;
    fill.sCC = settings.SMTPEmailCC;
    fill.sBCC = settings.SMTPEmailBCC;
    fill.sAsunto = sAsunto;
    fill.sEmail = sEmail;
    fill.sAdjuntos = sAdjuntos;
    fill.sCaption = kelLocalize(QStringLiteral("Enviar"), QString());
    // A body counts as HTML when it holds "</": "<b>hola</b>" does, "a < b" does not.
    fill.bHTML = MailSenders::IsHtmlBody(sEmail);
    fill.bImportanciaAlta = settings.SMTPPrioridadAlta;
    fill.bConfirmar = settings.SMTPConfirmacion;
    m_shellHooks->openMailComposer(QApplication::activeWindow(), fill);
    return {};
}

QString TDataModuleMain::SendEmailIndy(const QString &sTo, const QString &sSubject, const QString &sBody,
                                       const QString &sFiles, const QString &sCC, const QString &sBCC)
{
    // The password read from the row may still be sealed; it is replaced below by the opened one
    // before SMTP sees it.
    MailSettings settings = MailSettings::fromFields(
        [this](const QString &name) { return Configuracion->FieldByName(name)->Value(); });
    // A password that cannot be opened would only be refused by the server, or worse, be
    // sent as it is stored.
    const std::optional<QString> password = MailPassword();
    // MailPassword gives nothing when the stored value is sealed and no box was unlocked at login,
    // so sending stops here.
    if (!password)
        throw tarvelo::mail::MailError(QString::fromUtf8(kMailPasswordLostMessage));
    settings.SMTPPassword = *password;
    return MailSenders::SendEmailIndy(settings, sTo, sSubject, sBody, sFiles, sCC, sBCC, ChosenMailImages());
}

tarvelo::mail::ChosenImages TDataModuleMain::ChosenMailImages() const
{
    // Only copies found under this "imagenes" folder can be embedded into a mail.
    return tarvelo::mail::ChosenImages(sPath + QStringLiteral("imagenes"));
}

QStringList TDataModuleMain::MailImagesLeftOut(const QString &sBody) const
{
    // A plain-text body embeds no images, so none can be left out.
    if (!MailSenders::IsHtmlBody(sBody))
        return {};
    return MailSenders::ImagesLeftOut(sBody, ChosenMailImages());
}

QString TDataModuleMain::SendEmailApp(const QString &sTo, const QString &sSubject, const QString &sBody,
                                      const QString &sFiles, const QString &sCC, const QString &sBCC)
{
    // Forwards unchanged, so both names post to the same web service.
    return SendEmailObrenta(sTo, sSubject, sBody, sFiles, sCC, sBCC);
}

QString TDataModuleMain::SendEmailObrenta(const QString &sTo, const QString &sSubject, const QString &sBody,
                                          const QString &sFiles, const QString &sCC, const QString &sBCC)
{
    // The service takes no attachments, and the address must be https, or http to this machine, or
    // sending throws.
    const QString url = ListFieldByName(ListSystemSettings, QStringLiteral("SendFromURL"));
    return MailSenders::SendEmailObrenta(url, sTo, sSubject, sBody, sFiles, sCC, sBCC);
}
