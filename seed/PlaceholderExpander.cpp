/*
 * Scans text left to right, copying literal runs and replacing each placeholder with what resolve
 * gives. resolve reads the stored environment or, for the file form, the file that a variable
 * names. An unset variable without default, an unreadable file or an unclosed placeholder throws,
 * while an unset file variable only adds a warning to m_warnings.
 */
#include "PlaceholderExpander.h"

#include "SeedError.h"

#include <QFile>

namespace {

const QString kOpen = QStringLiteral("${");
const QString kFilePrefix = QStringLiteral("file:");
const QString kDefaultSeparator = QStringLiteral(":-");

SeedError dataError(const QString &message)
{
    return SeedError(SeedError::Kind::Data, message);
}

} // namespace

PlaceholderExpander::PlaceholderExpander(QProcessEnvironment environment)
    : m_environment(std::move(environment))
{
}

QString PlaceholderExpander::expand(const QString &text, const QString &where)
{
    QString result;
    qsizetype position = 0;
    while (position < text.size()) {
        const qsizetype open = text.indexOf(kOpen, position);
        if (open < 0) {
            result += text.mid(position);
            break;
        }
        // "$${" stands for a literal "${".
        if (open > 0 && text.at(open - 1) == QLatin1Char('$')) {
            // The '$' before the brace is dropped and the scan goes on after the brace, so
            // "a$${b}" yields "a${b}" with nothing resolved.
            result += text.mid(position, open - 1 - position) + kOpen;
            position = open + kOpen.size();
            continue;
        }
        // The first '}' after the opening ends the placeholder, so a default cannot itself contain
        // '}'.
        const qsizetype close = text.indexOf(QLatin1Char('}'), open);
        if (close < 0)
            throw dataError(QStringLiteral("%1: marcador sin cerrar en «%2».").arg(where, text));
        result += text.mid(position, open - position);
        result += resolve(text.mid(open + kOpen.size(), close - open - kOpen.size()), where);
        position = close + 1;
    }
    return result;
}

QString PlaceholderExpander::resolve(const QString &expression, const QString &where)
{
    // The file form is checked first and takes the whole rest as a variable name, so ${file:A:-b}
    // looks up a variable named "A:-b".
    if (expression.startsWith(kFilePrefix))
        return readSecretFile(expression.mid(kFilePrefix.size()), where);

    const qsizetype separator = expression.indexOf(kDefaultSeparator);
    const QString name = separator < 0 ? expression : expression.left(separator);
    if (name.isEmpty())
        throw dataError(QStringLiteral("%1: marcador sin nombre de variable.").arg(where));
    const QString value = m_environment.value(name);
    // With a default, an unset and an empty variable both give the default: ${HOST:-localhost}
    // with HOST set to "" yields "localhost". Without a default, only an unset variable is an
    // error and an empty value passes.
    if (separator >= 0)
        return value.isEmpty() ? expression.mid(separator + kDefaultSeparator.size()) : value;
    if (!m_environment.contains(name))
        throw dataError(QStringLiteral("%1: la variable de entorno %2 no está definida.").arg(where, name));
    return value;
}

QString PlaceholderExpander::readSecretFile(const QString &variable, const QString &where)
{
    const QString path = m_environment.value(variable);
    if (path.isEmpty()) {
        // A cloud without a local mail server has no secret to give; the value stays empty.
        warnOnce(QStringLiteral("Aviso: la variable %1 no está definida; se deja vacío el valor de %2.").arg(variable, where));
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw dataError(QStringLiteral("%1: no se puede leer el archivo indicado en %2 (%3): %4")
                            .arg(where, variable, path, file.errorString()));
    QString content = QString::fromUtf8(file.readAll());
    // Strips every trailing CR and LF, so "clave\r\n\n" becomes "clave"; other whitespace stays.
    while (content.endsWith(QLatin1Char('\n')) || content.endsWith(QLatin1Char('\r')))
        content.chop(1);
    return content;
}

void PlaceholderExpander::warnOnce(const QString &text)
{
    // Only identical texts are merged, in first-seen order; since the text names both variable and
    // place, one variable used at two places gives two warnings.
    if (!m_warnings.contains(text))
        m_warnings.append(text);
}
