#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace tarvelo::util {

// A secret kept under a key that only a password can give: the key is derived from the password
// with Argon2id over a random salt, and texts are sealed with libsodium's secretbox
// (XSalsa20-Poly1305, a fresh random nonce each time). A sealed text describes itself:
//
//   "sbx1:" + Base64(salt | nonce | ciphertext with its tag)
//
// so that whoever knows the password can derive the same key from the salt kept beside it.
// The key is wiped from memory when the object goes.
class SecretBox {
public:
    // Derives the key from `password` and the salt of `sealed`, or from a new random salt when
    // `sealed` is not a sealed text. Costs one slow derivation (see PasswordHash.h).
    // Throws std::runtime_error when the library cannot get the memory it needs.
    static SecretBox forSealedText(const QString &password, const QString &sealed);

    ~SecretBox();
    SecretBox(const SecretBox &other) = default;
    SecretBox &operator=(const SecretBox &other) = default;

    // True when `text` starts with the sealed form's prefix, whole or damaged (whatever key
    // sealed it): such a text is never a password as typed, and one that open() cannot read is
    // lost rather than taken as it stands.
    static bool isSealed(const QString &text);

    // `plain` sealed under this key and salt; two seals of one text differ.
    QString seal(const QString &plain) const;

    // The text `sealed` held; empty when it was sealed under another key or salt, or is damaged.
    std::optional<QString> open(const QString &sealed) const;

private:
    SecretBox() = default;

    std::array<unsigned char, 32> m_key{};
    QByteArray m_salt;
};

} // namespace tarvelo::util
