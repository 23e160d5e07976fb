#include "platform/mail/StyleAddresses.h"

namespace tarvelo::mail {

namespace {

// A reading position in a style sheet, following the tokens of CSS as far as addresses need.
class StyleReader {
public:
    explicit StyleReader(const QString &css) : m_css(css) {}

    QString rewrite(const std::function<bool(const QString &)> &drop);

private:
    QChar at(qsizetype i) const { return i < m_css.size() ? m_css.at(i) : QChar(); }
    static bool isNewline(QChar c) { return c == u'\n' || c == u'\r' || c == u'\f'; }
    static bool isBlank(QChar c) { return c == u' ' || c == u'\t' || isNewline(c); }
    static bool isHex(QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
    static bool isNameStart(QChar c)
    {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c.unicode() >= 0x80;
    }
    static bool isNameChar(QChar c) { return isNameStart(c) || c.isDigit() || c == u'-'; }

    bool validEscape(qsizetype i) const { return at(i) == u'\\' && i + 1 < m_css.size() && !isNewline(at(i + 1)); }
    bool startsName(qsizetype i) const
    {
        if (isNameStart(at(i)) || validEscape(i))
            return true;
        return at(i) == u'-' && (isNameStart(at(i + 1)) || at(i + 1) == u'-' || validEscape(i + 1));
    }

    QString escape();
    QString name();
    QString string();
    QString url();
    void skipBlanks()
    {
        while (m_i < m_css.size() && isBlank(at(m_i)))
            ++m_i;
    }

    const QString &m_css;
    qsizetype m_i = 0;
};

// After a backslash that starts a valid escape: up to six hexadecimal digits and one blank, or
// the character itself.
QString StyleReader::escape()
{
    ++m_i;
    if (m_i >= m_css.size())
        return QString(QChar(0xFFFD));
    if (!isHex(at(m_i)))
        return QString(m_css.at(m_i++));
    uint code = 0;
    for (int digits = 0; digits < 6 && isHex(at(m_i)); ++digits, ++m_i)
        code = code * 16 + uint(at(m_i).isDigit() ? at(m_i).digitValue() : at(m_i).toLower().unicode() - u'a' + 10);
    if (at(m_i) == u'\r' && at(m_i + 1) == u'\n')
        m_i += 2;
    else if (isBlank(at(m_i)))
        ++m_i;
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        code = 0xFFFD;
    const char32_t character = code;
    return QString::fromUcs4(&character, 1);
}

QString StyleReader::name()
{
    QString value;
    while (m_i < m_css.size()) {
        if (isNameChar(at(m_i)))
            value += m_css.at(m_i++);
        else if (validEscape(m_i))
            value += escape();
        else
            break;
    }
    return value;
}

// From its opening quote to its closing one; a string that a line break ends is read as far as
// the break.
QString StyleReader::string()
{
    const QChar quote = m_css.at(m_i++);
    QString value;
    while (m_i < m_css.size()) {
        const QChar c = at(m_i);
        if (c == quote) {
            ++m_i;
            break;
        }
        if (isNewline(c))
            break;
        if (c == u'\\') {
            if (m_i + 1 >= m_css.size())
                ++m_i;
            else if (isNewline(at(m_i + 1)))
                m_i += at(m_i + 1) == u'\r' && at(m_i + 2) == u'\n' ? 3 : 2;
            else
                value += escape();
            continue;
        }
        value += c;
        ++m_i;
    }
    return value;
}

// An unquoted address after "url(", up to its ")". One that CSS would not take (a blank, quote
// or parenthesis inside) is still an address here, read as written, since its text stays in the
// sheet all the same.
QString StyleReader::url()
{
    skipBlanks();
    QString value;
    while (m_i < m_css.size()) {
        const QChar c = at(m_i);
        if (c == u')') {
            ++m_i;
            break;
        }
        if (validEscape(m_i)) {
            value += escape();
            continue;
        }
        value += c;
        ++m_i;
    }
    return value.trimmed();
}

QString StyleReader::rewrite(const std::function<bool(const QString &)> &drop)
{
    QString out;
    qsizetype copied = 0;
    const auto empty = [&](qsizetype from, const QString &with) {
        out += QStringView(m_css).mid(copied, from - copied);
        out += with;
        copied = m_i;
    };
    while (m_i < m_css.size()) {
        const QChar c = at(m_i);
        if (c == u'/' && at(m_i + 1) == u'*') {
            const qsizetype end = m_css.indexOf(QStringLiteral("*/"), m_i + 2);
            m_i = end < 0 ? m_css.size() : end + 2;
        } else if (c == u'"' || c == u'\'') {
            const qsizetype from = m_i;
            if (drop(string()))
                empty(from, QStringLiteral("''"));
        } else if (startsName(m_i)) {
            const qsizetype from = m_i;
            if (name().compare(QLatin1String("url"), Qt::CaseInsensitive) != 0 || at(m_i) != u'(')
                continue;
            ++m_i;
            skipBlanks();
            // url("...") is a function around a string, which the branch above reads.
            if (at(m_i) == u'"' || at(m_i) == u'\'')
                continue;
            if (drop(url()))
                empty(from, QStringLiteral("url()"));
        } else {
            ++m_i;
        }
    }
    if (copied == 0)
        return m_css;
    out += QStringView(m_css).mid(copied);
    return out;
}

} // namespace

QString withoutStyleAddresses(const QString &css, const std::function<bool(const QString &address)> &drop)
{
    return StyleReader(css).rewrite(drop);
}

} // namespace tarvelo::mail
