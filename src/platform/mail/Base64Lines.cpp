/*
 * Encodes bytes as Base64 in 76-character lines separated by CR LF, and works out the output size
 * beforehand so `out` can be reserved before anything is appended. Input is encoded one slice of
 * whole lines at a time.
 */
#include "platform/mail/Base64Lines.h"

#include <algorithm>

namespace tarvelo::mail {

namespace {

constexpr int kMailLine = 76;
// 57 bytes encode to exactly 76 characters with no padding, so each full slice ends on a line
// boundary.
constexpr qsizetype kBytesPerLine = kMailLine / 4 * 3;
// Whole lines at a time, so that every slice but the last ends at the end of a line.
constexpr qsizetype kSlice = kBytesPerLine * 1024;

} // namespace

QByteArray toBase64Lines(QByteArrayView data)
{
    QByteArray out;
    out.reserve(base64LinesSize(data.size()));
    appendBase64Lines(out, data);
    return out;
}

void appendBase64Lines(QByteArray &out, QByteArrayView data, bool continued)
{
    for (qsizetype from = 0; from < data.size(); from += kSlice) {
        const QByteArrayView slice = data.sliced(from, std::min(kSlice, data.size() - from));
        const QByteArray flat = QByteArray::fromRawData(slice.data(), slice.size()).toBase64();
        for (qsizetype at = 0; at < flat.size(); at += kMailLine) {
            // A break goes before every line except the first, so none follows the last line.
            if (continued)
                out += "\r\n";
            continued = true;
            out.append(flat.constData() + at, std::min<qsizetype>(kMailLine, flat.size() - at));
        }
    }
}

qint64 base64LinesSize(qint64 size)
{
    // For 100 bytes: 136 characters in 2 lines, plus one CR LF, gives 138.
    const qint64 characters = (size + 2) / 3 * 4;
    const qint64 lines = (characters + kMailLine - 1) / kMailLine;
    return characters + std::max<qint64>(0, lines - 1) * 2;
}

} // namespace tarvelo::mail
