#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A fault of the loader's input that stops it before or while it writes: a data file that is
// missing or malformed, a placeholder that cannot be expanded, a refused entity. The message is
// Spanish and meant for the user; it never holds a key or a password.
class SeedError : public std::exception {
public:
    enum class Kind { Data, Cloud };

    SeedError(Kind kind, QString message)
        : m_kind(kind), m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};
