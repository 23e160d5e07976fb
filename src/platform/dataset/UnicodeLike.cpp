#include "platform/dataset/UnicodeLike.h"

#include <QChar>
#include <QString>

#include <sqlite3.h>

#include <vector>

namespace tarvelo::dataset {

namespace {

// The letter `c` stands on once its accents are taken off: the first character of its
// canonical decomposition, as long as the rest is accents ("ñ" is "n" + tilde). Anything else
// (a Hangul syllable decomposes into letters) stays as it is.
char32_t withoutAccents(char32_t c)
{
    while (QChar::decompositionTag(c) == QChar::Canonical) {
        const QList<uint> parts = QChar::decomposition(c).toUcs4();
        for (qsizetype i = 1; i < parts.size(); ++i)
            if (QChar::category(parts[i]) != QChar::Mark_NonSpacing)
                return c;
        if (parts.isEmpty() || parts.first() == c)
            return c;
        c = parts.first();
    }
    return c;
}

// What a character compares as: its base letter case-folded; 0 for an accent on its own (a
// combining mark, as text typed decomposed carries), which is left out.
uint foldCharacter(char32_t c)
{
    if (QChar::category(c) == QChar::Mark_NonSpacing)
        return 0;
    return withoutAccents(QChar::toCaseFolded(withoutAccents(c)));
}

// foldCharacter for the whole Basic Multilingual Plane, worked out once.
const std::vector<uint> &basicPlaneFolds()
{
    static const std::vector<uint> table = [] {
        std::vector<uint> folds(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c)
            folds[c] = QChar::isSurrogate(c) ? c : foldCharacter(c);
        return folds;
    }();
    return table;
}

// `value` as the operator compares it, into `out`. Pure ASCII (most names, every pattern typed
// without accents) only lowers A to Z.
void fold(sqlite3_value *value, QList<uint> &out)
{
    const auto *text = reinterpret_cast<const unsigned char *>(sqlite3_value_text(value));
    const int bytes = sqlite3_value_bytes(value);
    out.clear();
    bool ascii = true;
    for (int i = 0; i < bytes && ascii; ++i)
        ascii = text[i] < 0x80;
    if (ascii) {
        out.resize(bytes);
        for (int i = 0; i < bytes; ++i) {
            const unsigned char c = text[i];
            out[i] = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
        }
        return;
    }
    const std::vector<uint> &folds = basicPlaneFolds();
    const QList<uint> characters = QString::fromUtf8(reinterpret_cast<const char *>(text), bytes).toUcs4();
    out.reserve(characters.size());
    for (const uint c : characters) {
        const uint folded = c < folds.size() ? folds[c] : foldCharacter(c);
        if (folded != 0)
            out.append(folded);
    }
}

QList<uint> folded(sqlite3_value *value)
{
    QList<uint> out;
    fold(value, out);
    return out;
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
    // One buffer per thread for the row's value: no allocation per row once it has grown.
    thread_local QList<uint> text;
    fold(argv[1], text);
    // The pattern is usually a constant: fold it once per statement.
    auto *pattern = static_cast<QList<uint> *>(sqlite3_get_auxdata(context, 0));
    if (!pattern) {
        pattern = new QList<uint>(folded(argv[0]));
        sqlite3_set_auxdata(context, 0, pattern, deletePattern);
        pattern = static_cast<QList<uint> *>(sqlite3_get_auxdata(context, 0));
        if (!pattern) {
            sqlite3_result_int(context, likeMatches(folded(argv[0]), text, escape));
            return;
        }
    }
    sqlite3_result_int(context, likeMatches(*pattern, text, escape));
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
