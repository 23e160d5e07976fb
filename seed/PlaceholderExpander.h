#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Expands the placeholders of the template's texts, which hold what differs between machines:
//
//   ${NAME}              the environment variable NAME; an error when it is not set
//   ${NAME:-default}     NAME, or `default` when NAME is unset or empty
//   ${file:NAME}         the content of the file named by NAME, without its final line break;
//                        empty text (and a warning) when NAME is unset or empty
//   $${                  a literal "${"
//
// Throws SeedError (Kind::Data) for an unset variable without default, an unreadable file or an
// unclosed placeholder. File contents are secrets: they never appear in messages.
class PlaceholderExpander {
public:
    explicit PlaceholderExpander(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());

    // `where` names the value in messages, e.g. "CONFIGURACION.json, SMTPPassword".
    QString expand(const QString &text, const QString &where);

    // Notes for the user gathered while expanding (each once).
    const QStringList &warnings() const { return m_warnings; }

private:
    QString resolve(const QString &expression, const QString &where);
    QString readSecretFile(const QString &variable, const QString &where);
    void warnOnce(const QString &text);

    QProcessEnvironment m_environment;
    QStringList m_warnings;
};
