#include "platform/dataset/UnicodeLike.h"

#include <QString>

#include <sqlite3.h>

namespace tarvelo::dataset {

namespace {

QList<uint> folded(sqlite3_value *value)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    const int bytes = sqlite3_value_bytes(value);
    return QString::fromUtf8(text, bytes).toCaseFolded().toUcs4();
}

void deletePattern(void *pattern)
{
    delete static_cast<QList<uint> *>(pattern);
}

void likeFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL
        || (argc == 3 && sqlite3_value_type(argv[2]) == SQLITE_NULL)) {
        sqlite3_result_null(context);
        return;
    }
    uint escape = 0;
    if (argc == 3) {
        const QList<uint> escapeText = folded(argv[2]);
        if (escapeText.size() != 1) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = escapeText.first();
    }
    // The pattern is usually a constant: fold it once per statement.
    auto *pattern = static_cast<QList<uint> *>(sqlite3_get_auxdata(context, 0));
    if (!pattern) {
        pattern = new QList<uint>(folded(argv[0]));
        sqlite3_set_auxdata(context, 0, pattern, deletePattern);
        pattern = static_cast<QList<uint> *>(sqlite3_get_auxdata(context, 0));
        if (!pattern) {
            sqlite3_result_int(context, likeMatches(folded(argv[0]), folded(argv[1]), escape));
            return;
        }
    }
    sqlite3_result_int(context, likeMatches(*pattern, folded(argv[1]), escape));
}

} // namespace

bool likeMatches(const QList<uint> &pattern, const QList<uint> &text, uint escape)
{
    qsizetype p = 0;
    qsizetype t = 0;
    qsizetype starPattern = -1; // pattern position after the last %
    qsizetype starText = -1;    // text position that % was last tried to end at
    while (t < text.size()) {
        if (p < pattern.size()) {
            const uint c = pattern[p];
            if (escape != 0 && c == escape) {
                if (p + 1 < pattern.size() && pattern[p + 1] == text[t]) {
                    p += 2;
                    ++t;
                    continue;
                }
            } else if (c == uint(u'%')) {
                while (p < pattern.size() && pattern[p] == uint(u'%'))
                    ++p;
                if (p == pattern.size())
                    return true;
                starPattern = p;
                starText = t;
                continue;
            } else if (c == uint(u'_') || c == text[t]) {
                ++p;
                ++t;
                continue;
            }
        }
        if (starPattern < 0)
            return false;
        p = starPattern;
        t = ++starText;
    }
    while (p < pattern.size() && pattern[p] == uint(u'%'))
        ++p;
    return p == pattern.size();
}

void installUnicodeLike(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr,
                               nullptr);
}

} // namespace tarvelo::dataset
