#include "PasswordHash.h"

#include "SecretText.h"
#include "Sodium.h"

#include <QRegularExpression>

#include <sodium.h>

#include <stdexcept>

namespace tarvelo::util::password_hash {

namespace {

const QString kPrefix = QStringLiteral(crypto_pwhash_argon2id_STRPREFIX);

// Equal-sized digests, so that the comparison neither stops early nor depends on the lengths.
void digest(const QString &text, unsigned char (&out)[crypto_generichash_BYTES])
{
    const SecretText bytes(text);
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                       nullptr, 0);
}

// The costs a stored hash names. Every installation can write the users table, so a hash is
// outside input: one naming far more memory or passes than the program's own would hold the
// login (and the machine) for as long as the check runs. Anything beyond the bounds is not tried.
constexpr unsigned long long kMaxMemoryKiB = kMaxMemLimitBytes / 1024;
static_assert(kMemLimitBytes <= kMaxMemLimitBytes && kOpsLimit <= kMaxOpsLimit,
              "the program's own hashes stay within the bounds");

bool costsWithinBounds(const QString &stored)
{
    static const QRegularExpression costs(QStringLiteral("^\\$argon2id\\$v=19\\$m=(\\d{1,10}),t=(\\d{1,10}),p=1\\$"));
    const QRegularExpressionMatch match = costs.match(stored);
    return match.hasMatch() && match.captured(1).toULongLong() <= kMaxMemoryKiB
           && match.captured(2).toULongLong() <= kMaxOpsLimit;
}

} // namespace

QString hash(const QString &password)
{
    ensureSodium();
    const SecretText secret(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, secret.data(), secret.size(), kOpsLimit, kMemLimitBytes,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("No hay memoria suficiente para proteger la contraseña.");
    return QString::fromLatin1(out);
}

bool verify(const QString &stored, const QString &password)
{
    if (!isHash(stored) || !costsWithinBounds(stored))
        return false;
    ensureSodium();
    const QByteArray hashed = stored.toLatin1();
    const SecretText secret(password);
    return crypto_pwhash_str_verify(hashed.constData(), secret.data(), secret.size()) == 0;
}

bool isHash(const QString &stored)
{
    return stored.startsWith(kPrefix) && stored.size() < crypto_pwhash_STRBYTES;
}

bool needsRehash(const QString &stored)
{
    if (!isHash(stored))
        return true;
    ensureSodium();
    const QByteArray hashed = stored.toLatin1();
    return crypto_pwhash_str_needs_rehash(hashed.constData(), kOpsLimit, kMemLimitBytes) != 0;
}

bool equalInConstantTime(const QString &a, const QString &b)
{
    ensureSodium();
    unsigned char left[crypto_generichash_BYTES];
    unsigned char right[crypto_generichash_BYTES];
    digest(a, left);
    digest(b, right);
    const bool equal = sodium_memcmp(left, right, sizeof left) == 0;
    sodium_memzero(left, sizeof left);
    sodium_memzero(right, sizeof right);
    return equal;
}

} // namespace tarvelo::util::password_hash
