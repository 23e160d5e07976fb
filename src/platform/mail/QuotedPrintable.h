#pragma once

#include <QByteArray>

namespace tarvelo::mail {

// Quoted-printable form (RFC 2045) of a text part's bytes. Line breaks of any kind
// (CR LF, LF, CR) become CR LF hard breaks; longer lines get soft breaks so that no
// encoded line exceeds 76 characters; blanks before a line break are encoded.
QByteArray toQuotedPrintable(const QByteArray &text);

} // namespace tarvelo::mail
