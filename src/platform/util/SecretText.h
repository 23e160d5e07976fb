#pragma once

#include <QByteArray>
#include <QString>

namespace tarvelo::util {

// The UTF-8 bytes of a secret (a typed password), wiped from memory when it goes out of scope.
// The QString it came from belongs to the caller and is not touched.
class SecretText {
public:
    explicit SecretText(const QString &text);
    ~SecretText();
    SecretText(const SecretText &) = delete;
    SecretText &operator=(const SecretText &) = delete;

    const char *data() const { return m_bytes.constData(); }
    unsigned long long size() const { return static_cast<unsigned long long>(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

} // namespace tarvelo::util
