// Password check benchmark: what one login pays for the stored password's hash (verify) and for
// the mail password's key (derivation), with the costs the program uses, and the longest check
// that a stored hash may ask for (the largest costs that verify still tries).
//
//   build/bench/password_bench [--runs n]
//
// Prints the best and median of each; the target is well under half a second for one check.

#include "platform/util/PasswordHash.h"
#include "platform/util/SecretBox.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

void report(const char *what, int runs, const std::function<void()> &step)
{
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%-24s best %.3f s  median %.3f s  (%d runs)\n", what, seconds.front(), seconds[seconds.size() / 2],
                runs);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of each step."), QStringLiteral("n"),
                                        QStringLiteral("9"));
    parser.addOption(runsOption);
    parser.process(app);
    const int runs = std::max(1, parser.value(runsOption).toInt());

    namespace password_hash = tarvelo::util::password_hash;
    const QString password = QStringLiteral("clave de prueba");
    const QString stored = password_hash::hash(password);
    std::printf("Argon2id: %llu passes, %lu MiB\n", password_hash::kOpsLimit, password_hash::kMemLimitBytes >> 20);
    report("hash (new account)", runs, [&] { password_hash::hash(password); });
    report("verify (login)", runs, [&] {
        if (!password_hash::verify(stored, password))
            std::abort();
    });
    char largest[crypto_pwhash_STRBYTES];
    const QByteArray secret = password.toUtf8();
    if (crypto_pwhash_str_alg(largest, secret.constData(), size_t(secret.size()), password_hash::kMaxOpsLimit,
                              password_hash::kMaxMemLimitBytes, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        std::abort();
    std::printf("Largest stored costs: %llu passes, %lu MiB\n", password_hash::kMaxOpsLimit,
                password_hash::kMaxMemLimitBytes >> 20);
    report("verify (largest costs)", runs, [&] {
        if (!password_hash::verify(QString::fromLatin1(largest), password))
            std::abort();
    });
    report("mail key (login)", runs, [&] { tarvelo::util::SecretBox::forSealedText(password, QString()); });
    return 0;
}
