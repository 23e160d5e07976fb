#include "platform/mail/MailSize.h"

#include "platform/util/SizeText.h"

#include <algorithm>

namespace tarvelo::mail {

MailError mailTooLarge(qint64 total)
{
    // To the nearest megabyte, and never as the bound itself, which a larger mail passed.
    constexpr qint64 megabyte = qint64(1) << 20;
    const qint64 shown = std::max((total + megabyte / 2) / megabyte * megabyte, kMaxMailBytes + megabyte);
    return MailError(QStringLiteral("No se pudo enviar el correo: sus adjuntos, imágenes y texto suman %1, y un "
                                    "correo puede llevar como mucho %2. Quite algún adjunto o imagen y vuelva a "
                                    "enviarlo. No se envió nada.")
                         .arg(tarvelo::util::sizeText(shown), tarvelo::util::sizeText(kMaxMailBytes)));
}

} // namespace tarvelo::mail
