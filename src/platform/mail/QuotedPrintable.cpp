/*
 * Turns a text part's bytes into quoted-printable. splitLines cuts the input at every CR LF, LF or
 * lone CR, encodeLine encodes each line on its own and adds soft breaks where needed, and
 * toQuotedPrintable joins the encoded lines with CR LF hard breaks.
 */
#include "platform/mail/QuotedPrintable.h"

#include <QList>

namespace tarvelo::mail {

namespace {

// The length of an encoded line before its CR LF, counting a trailing soft-break "=".
constexpr int MaxLine = 76;

QList<QByteArray> splitLines(const QByteArray &text)
{
    QList<QByteArray> lines;
    QByteArray current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\r' || c == '\n') {
            lines.append(current);
            current.clear();
            // A CR followed directly by LF is one break, not two.
            if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
                ++i;
        } else {
            current += c;
        }
    }
    // The text after the last break is appended even when it is empty, so "a\n" gives the lines
    // "a" and "", and the output keeps its final CR LF.
    lines.append(current);
    return lines;
}

QByteArray escaped(unsigned char c)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out("=");
    out += hex[c >> 4];
    out += hex[c & 0x0F];
    return out;
}

// A line starting with "." is escaped as well: it keeps the text intact even through a relay
// that forgets SMTP's dot-stuffing.
QByteArray encodeLine(const QByteArray &line)
{
    QByteArray out;
    int column = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line.at(i));
        const bool last = i + 1 == line.size();
        const auto tokenAt = [&](int at) {
            // A blank is literal only when more of the line follows it. For the line "a " the
            // result is "a=20".
            const bool literal = (c >= 33 && c <= 126 && c != '=' && !(c == '.' && at == 0))
                                 || ((c == ' ' || c == '\t') && !last);
            return literal ? QByteArray(1, char(c)) : escaped(c);
        };
        QByteArray token = tokenAt(column);
        // Room must remain for the "=" of a soft break, except for the line's last token.
        const int room = last ? MaxLine : MaxLine - 1;
        if (column + token.size() > room) {
            out += "=\r\n";
            column = 0;
            // The token is computed again at column 0, because a "." that starts the new line must
            // now be escaped.
            token = tokenAt(column);
        }
        out += token;
        column += int(token.size());
    }
    return out;
}

} // namespace

QByteArray toQuotedPrintable(const QByteArray &text)
{
    QByteArray out;
    const QList<QByteArray> lines = splitLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += "\r\n";
        out += encodeLine(lines.at(i));
    }
    return out;
}

} // namespace tarvelo::mail
