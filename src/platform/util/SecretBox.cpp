/*
 * Derives a secretbox key from a password and a salt, then seals and opens texts of the form
 * prefix plus Base64 of salt, nonce and ciphertext. forSealedText() takes the salt from an
 * existing sealed text or draws a new one, so the box both opens that text and seals new ones
 * under the same salt. seal() reuses the salt with a fresh nonce. open() refuses a text whose salt
 * differs before it tries the key. sealedBytes() parses the format for both paths.
 */
#include "SecretBox.h"

#include "PasswordHash.h"
#include "SecretText.h"
#include "Sodium.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace tarvelo::util {

namespace {

const QString kPrefix = QStringLiteral("sbx1:");
constexpr qsizetype kSaltBytes = crypto_pwhash_SALTBYTES;
constexpr qsizetype kNonceBytes = crypto_secretbox_NONCEBYTES;
constexpr qsizetype kTagBytes = crypto_secretbox_MACBYTES;

static_assert(crypto_secretbox_KEYBYTES == 32, "the key array holds a secretbox key");

// The bytes after the prefix; empty when `text` is not a sealed text.
QByteArray sealedBytes(const QString &text)
{
    if (!text.startsWith(kPrefix))
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(text.mid(kPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Bad Base64, or too few bytes for salt, nonce and tag, counts as not sealed. That minimum is
    // 16 + 24 + 16 = 56 bytes, the ciphertext of an empty text being its tag alone.
    if (!decoded || decoded.decoded.size() < kSaltBytes + kNonceBytes + kTagBytes)
        return {};
    return *decoded;
}

const unsigned char *bytesOf(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}

} // namespace

SecretBox SecretBox::forSealedText(const QString &password, const QString &sealed)
{
    ensureSodium();
    SecretBox box;
    const QByteArray bytes = sealedBytes(sealed);
    // A missing or unreadable sealed text gets a fresh random salt, so this box can seal new texts
    // but cannot open that one.
    if (bytes.isEmpty()) {
        box.m_salt.resize(kSaltBytes);
        randombytes_buf(box.m_salt.data(), size_t(kSaltBytes));
    } else {
        box.m_salt = bytes.left(kSaltBytes);
    }
    const SecretText secret(password);
    // The Argon2id costs are not stored in the sealed text, so changing them derives a different
    // key and earlier sealed texts no longer open.
    if (crypto_pwhash(box.m_key.data(), box.m_key.size(), secret.data(), secret.size(), bytesOf(box.m_salt),
                      password_hash::kOpsLimit, password_hash::kMemLimitBytes, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("No hay memoria suficiente para proteger la contraseña del correo.");
    return box;
}

SecretBox::~SecretBox()
{
    // Only the key is wiped; the salt travels in the clear inside every sealed text.
    sodium_memzero(m_key.data(), m_key.size());
}

bool SecretBox::isSealed(const QString &text)
{
    return text.startsWith(kPrefix);
}

QString SecretBox::seal(const QString &plain) const
{
    const SecretText message(plain);
    // The layout is salt, then nonce, then ciphertext, which is the tag plus one byte per message
    // byte.
    QByteArray out(kSaltBytes + kNonceBytes + kTagBytes + qsizetype(message.size()), Qt::Uninitialized);
    auto *salt = reinterpret_cast<unsigned char *>(out.data());
    unsigned char *nonce = salt + kSaltBytes;
    std::copy(m_salt.cbegin(), m_salt.cend(), salt);
    randombytes_buf(nonce, size_t(kNonceBytes));
    // The ciphertext is written straight after the nonce and fills the rest of out.
    crypto_secretbox_easy(nonce + kNonceBytes, reinterpret_cast<const unsigned char *>(message.data()),
                          message.size(), nonce, m_key.data());
    return kPrefix + QString::fromLatin1(out.toBase64());
}

std::optional<QString> SecretBox::open(const QString &sealed) const
{
    const QByteArray bytes = sealedBytes(sealed);
    // A different salt means a different key, so the text is refused without trying to decrypt it.
    if (bytes.isEmpty() || bytes.left(kSaltBytes) != m_salt)
        return std::nullopt;
    const unsigned char *nonce = bytesOf(bytes) + kSaltBytes;
    const unsigned char *cipher = nonce + kNonceBytes;
    const qsizetype cipherSize = bytes.size() - kSaltBytes - kNonceBytes;
    // sealedBytes' length check keeps cipherSize at least kTagBytes, so this size is never
    // negative; an empty message gives an empty plain.
    QByteArray plain(cipherSize - kTagBytes, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), cipher,
                                   static_cast<unsigned long long>(cipherSize), nonce, m_key.data())
        != 0)
        return std::nullopt;
    QString text = QString::fromUtf8(plain);
    // The decrypted bytes are wiped once they are copied into the QString; the returned text
    // itself is not wiped.
    if (!plain.isEmpty())
        sodium_memzero(plain.data(), size_t(plain.size()));
    return text;
}

} // namespace tarvelo::util
