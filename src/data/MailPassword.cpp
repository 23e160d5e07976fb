// The account's mail password, kept sealed under a key that only the login password derives:
// every installation can read the cloud tables, and the local DB.db lies on disk.

#include "TDataModuleMain.h"

#include "platform/dataset/Field.h"
#include "platform/dataset/TableObject.h"

using tarvelo::util::SecretBox;

namespace {

const QString kMailPasswordField = QStringLiteral("SMTPPassword");

// The stored value of the current settings row; empty when there is no row or no such column.
QString storedMailPassword(const tarvelo::dataset::TableObject *settings)
{
    if (!settings->Active() || settings->IsEmpty())
        return {};
    const tarvelo::dataset::Field *field = settings->FindField(kMailPasswordField);
    return field ? field->AsString() : QString();
}

} // namespace

void TDataModuleMain::unlockMailPassword(const QString &loginPassword)
{
    m_mailBox.reset();
    const QString stored = storedMailPassword(Configuracion);
    m_mailBox = SecretBox::forSealedText(loginPassword, stored);
    // One kept as typed before it was sealed: sealed now, wherever the account may be written.
    if (!stored.isEmpty() && !SecretBox::isSealed(stored) && !m_readOnlyAccount)
        sealStoredMailPassword(stored);
}

void TDataModuleMain::sealStoredMailPassword(const QString &plain)
{
    Configuracion->Edit();
    Configuracion->FieldByName(kMailPasswordField)->setAsString(SealMailPassword(plain));
    // A refused save keeps the local row as it was; the next login tries again.
    if (SaveEntities(Configuracion, QStringLiteral("CONFIGURACION"), QStringLiteral("UPDATE")))
        Configuracion->Post();
    else
        Configuracion->Cancel();
}

std::optional<QString> TDataModuleMain::MailPassword() const
{
    const QString stored = storedMailPassword(Configuracion);
    if (!SecretBox::isSealed(stored))
        return stored; // empty, or the read-only guest's row as it was
    if (!m_mailBox)
        return std::nullopt;
    return m_mailBox->open(stored);
}

QString TDataModuleMain::SealMailPassword(const QString &plain) const
{
    if (plain.isEmpty())
        return {};
    if (!m_mailBox)
        throw std::logic_error("La contraseña del correo sólo se guarda después de iniciar la sesión.");
    return m_mailBox->seal(plain);
}
