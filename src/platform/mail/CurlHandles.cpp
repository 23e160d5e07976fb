/*
 * Creates libcurl easy handles, grows header lists and turns libcurl failures into readable text.
 * Each allocation failure becomes a MailError with a Spanish reason.
 */
#include "platform/mail/CurlHandles.h"

#include "platform/mail/MailError.h"

#include <mutex>

namespace tarvelo::mail::detail {

CurlEasy newEasyHandle()
{
    // curl_global_init is reference counted and safe to repeat; once is enough for us.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CurlEasy handle(curl_easy_init());
    if (!handle)
        throw MailError(QStringLiteral("No se pudo enviar el correo: no se pudo iniciar la conexión."));
    return handle;
}

void appendTo(CurlSlist &list, const QByteArray &entry)
{
    curl_slist *grown = curl_slist_append(list.get(), entry.constData());
    if (!grown)
        throw MailError(QStringLiteral("No se pudo enviar el correo: memoria insuficiente."));
    (void)list.release();
    list.reset(grown);
}

QString curlFailureText(CURLcode code, const char *errorBuffer)
{
    // The buffer's specific message is preferred over the generic text for the code.
    if (errorBuffer && *errorBuffer)
        return QString::fromUtf8(errorBuffer).trimmed();
    return QString::fromUtf8(curl_easy_strerror(code));
}

} // namespace tarvelo::mail::detail
