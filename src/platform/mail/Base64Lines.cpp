#include "platform/mail/Base64Lines.h"

namespace tarvelo::mail {

QByteArray toBase64Lines(const QByteArray &data, int lineLength)
{
    const QByteArray flat = data.toBase64();
    QByteArray out;
    out.reserve(flat.size() + flat.size() / lineLength * 2 + 2);
    for (qsizetype at = 0; at < flat.size(); at += lineLength) {
        if (at > 0)
            out += "\r\n";
        out += flat.mid(at, lineLength);
    }
    return out;
}

} // namespace tarvelo::mail
