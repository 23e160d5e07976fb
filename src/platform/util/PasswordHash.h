#pragma once

#include <QString>

namespace tarvelo::util {

// Salted, slow password hashes in the self-describing Argon2id form of libsodium
// ("$argon2id$v=19$m=...,t=...,p=1$salt$hash"), so that a stored value carries its own
// parameters and older hashes keep verifying after the costs change.
//
// Costs: 19 MiB of memory and two passes, the recommended minimum for Argon2id; one check takes
// a fraction of a second, which a login pays once and a guesser pays for every guess.
namespace password_hash {

constexpr unsigned long long kOpsLimit = 2;
constexpr unsigned long kMemLimitBytes = 19ul * 1024 * 1024;

// The most a stored hash may name: a few times the costs above, so that no row of the users
// table can make one check cost much more than the program's own hashes do.
constexpr unsigned long long kMaxOpsLimit = 4;
constexpr unsigned long kMaxMemLimitBytes = 64ul * 1024 * 1024;

// A new hash of `password` with a random salt: two calls never give the same text.
// Throws std::runtime_error when the library cannot get the memory it needs.
QString hash(const QString &password);

// True when `stored` is a hash of this form and `password` matches it. A hash that names more
// memory or passes than kMaxMemLimitBytes and kMaxOpsLimit is not tried, and does not match.
bool verify(const QString &stored, const QString &password);

// True when `stored` has the form of a hash (rather than, say, a password kept as it was typed).
bool isHash(const QString &stored);

// True when `stored` was made with other costs than today's and should be made again.
bool needsRehash(const QString &stored);

// Compares two secrets in a time that depends on neither's content or length.
bool equalInConstantTime(const QString &a, const QString &b);

} // namespace password_hash

} // namespace tarvelo::util
