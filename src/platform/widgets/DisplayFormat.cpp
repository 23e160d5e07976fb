/*
 * Renders field values for display through number and date format strings. A number format is
 * split into up to three sections, and the section for the value's sign is parsed into tokens and
 * placeholder counts. The absolute value is rounded to strings of decimal digits taken from its
 * 15-digit scientific text, and the tokens are then walked to place those digits, separators and
 * literal text. Date formats are walked one letter run at a time, each run taking one part of the
 * date or time. formatValue chooses between the two by field kind and handles nulls, empty formats
 * and Booleans.
 */
#include "DisplayFormat.h"

#include "platform/dataset/ValueConversion.h"
#include "platform/util/WallClock.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tarvelo::widgets::displayformat {

namespace {

// ---------------------------------------------------------------------------------------------
// Numbers

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

// The sections of a number format, split at ";" outside quotes (at most three count).
QStringList numberSections(const QString &format)
{
    QStringList sections{QString()};
    QChar quote;
    // Quote characters stay in the section text so that parseSection can read them as literals;
    // only a ";" outside quotes starts a new section. An unclosed quote runs to the end, so any
    // ";" after it stays in the current section.
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (isQuote(c)) {
            quote = c;
        } else if (c == u';') {
            sections.append(QString());
            continue;
        }
        sections.last().append(c);
    }
    // An empty format still yields one empty section, which formatFloat treats as the plain-number
    // case.
    while (sections.size() > 3)
        sections.removeLast();
    return sections;
}

// One piece of a parsed section, kept in format order so renderFixed can emit digits and literals
// where the format puts them.
struct Token {
    enum Kind { Literal, IntDigit, DecimalPoint, DecDigit, Exponent } kind;
    QString text;       // Literal: the text; digits: "0" or "#"; Exponent: "E+", "e-", ...
    // Minimum digits of the exponent: the number of "0"s after "E+" or "E-".
    int exponentDigits = 0;
};

struct Section {
    QList<Token> tokens;
    bool thousands = false;
    // Count of "0" and "#" placeholders before the decimal point.
    int intPlaceholders = 0;
    int minIntDigits = 0;   // placeholders from the first "0" to the decimal point
    // Count of placeholders after the decimal point, which is the number of decimals the value is
    // rounded to.
    int maxDecimals = 0;
    int minDecimals = 0;    // up to the last "0" after the decimal point
    bool scientific = false;
};

// For "#,##0.00" there are four integer placeholders with the first "0" at position 3, so
// minIntDigits is 1. The two "0" decimals make maxDecimals and minDecimals 2. A "," anywhere sets
// thousands and adds no token.
Section parseSection(const QString &text)
{
    Section s;
    bool afterPoint = false;
    int firstZero = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isQuote(c)) {
            // The quoted text becomes one literal; i is left on the closing quote so the loop's
            // increment steps past it.
            const qsizetype end = text.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? text.size() : end;
            s.tokens.append(Token{Token::Literal, text.mid(i + 1, stop - i - 1)});
            i = stop;
        } else if ((c == u'E' || c == u'e') && i + 1 < text.size()
                   && (text[i + 1] == u'+' || text[i + 1] == u'-') && !s.scientific) {
            // Only the first "E+" or "E-" is an exponent. The zeros after it are counted, and i is
            // stepped back one so the loop's increment lands on the next character.
            Token t{Token::Exponent, text.mid(i, 2)};
            i += 2;
            while (i < text.size() && text[i] == u'0') {
                ++t.exponentDigits;
                ++i;
            }
            --i;
            s.scientific = true;
            s.tokens.append(t);
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                ++s.maxDecimals;
                if (c == u'0')
                    s.minDecimals = s.maxDecimals;
                s.tokens.append(Token{Token::DecDigit, QString(c)});
            } else {
                if (c == u'0' && firstZero < 0)
                    firstZero = s.intPlaceholders;
                ++s.intPlaceholders;
                s.tokens.append(Token{Token::IntDigit, QString(c)});
            }
        } else if (c == u'.' && !afterPoint && !s.scientific) {
            afterPoint = true;
            s.tokens.append(Token{Token::DecimalPoint, {}});
        } else if (c == u',') {
            s.thousands = true;
        } else {
            s.tokens.append(Token{Token::Literal, QString(c)});
        }
    }
    s.minIntDigits = firstZero < 0 ? 0 : s.intPlaceholders - firstZero;
    return s;
}

// A non-negative value as decimal digits: integer digits and `decimals` fraction digits,
// rounded half away from zero from its 15 significant digits.
struct Digits {
    QString integer;  // no leading zeros; empty for zero
    QString fraction; // exactly `decimals` digits
    bool isZero() const
    {
        return std::all_of(integer.begin(), integer.end(), [](QChar c) { return c == u'0'; })
            && std::all_of(fraction.begin(), fraction.end(), [](QChar c) { return c == u'0'; });
    }
};

// The mantissa is cut at `keep` digits, and the first dropped digit decides the rounding. For
// 999.96 at one decimal: pointAt is 3 and keep 4, so digits are "9999". The dropped "6" carries
// through every 9 to "10000" with pointAt 4, giving integer "1000" and fraction "0".
Digits roundedDigits(double absValue, int decimals)
{
    Digits d;
    if (absValue == 0.0) {
        d.fraction.fill(u'0', decimals);
        return d;
    }
    // d.dddddddddddddde±x: 15 significant digits.
    const QString text = QString::number(absValue, 'e', 14);
    const qsizetype ePos = text.indexOf(u'e');
    QString mantissa = text.left(ePos);
    mantissa.remove(u'.');
    int pointAt = text.mid(ePos + 1).toInt() + 1; // digits before the decimal point

    const int keep = pointAt + decimals;
    // The value lies wholly below the last kept decimal, as 0.001 at one decimal (pointAt -2, keep
    // -1), so it shows as zero.
    if (keep < 0) {
        d.fraction.fill(u'0', decimals);
        return d;
    }
    QString digits = mantissa.left(keep);
    if (keep < mantissa.size() && mantissa[keep] >= u'5') {
        int i = int(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[i] == u'9') {
                digits[i] = u'0';
            } else {
                digits[i] = QChar(digits[i].unicode() + 1);
                break;
            }
        }
        // With no digits kept (0.05 at one decimal gives keep 0) the carry loop never runs. The
        // "1" is prepended and pointAt becomes 0, so the fraction is "1".
        if (i < 0) {
            digits.prepend(u'1');
            ++pointAt;
        }
    }
    while (digits.size() < pointAt + decimals)
        digits.append(u'0');
    // A value below one has no integer digits; -pointAt leading zeros go in front of its fraction.
    if (pointAt <= 0) {
        d.fraction = QString(-pointAt, u'0') + digits;
        d.fraction = d.fraction.left(decimals);
    } else {
        d.integer = digits.left(pointAt);
        d.fraction = digits.mid(pointAt, decimals);
    }
    while (d.integer.startsWith(u'0'))
        d.integer.remove(0, 1);
    return d;
}

// The text used for an empty format or a magnitude of 1e18 or more: up to 15 significant digits,
// the locale's decimal point, no group separators.
QString plainNumber(double value, const QLocale &locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'g', 15);
}

// With "#,##0.00", 1234567.891 and "." grouping, the integer "1234567" outnumbers the four
// placeholders. The first placeholder emits the surplus "1234", the other three emit one digit
// each, and a separator goes wherever three digits remain, giving "1.234.567" before the decimals.
QString renderFixed(const Section &s, const Digits &digits, const QLocale &locale)
{
    QString integer = digits.integer;
    while (integer.size() < s.minIntDigits)
        integer.prepend(u'0');
    QString fraction = digits.fraction;
    // Trailing zeros are dropped down to the count up to the last "0". Under "#0.##", 5.50 keeps
    // one decimal and 5.00 keeps none.
    while (fraction.size() > s.minDecimals && fraction.endsWith(u'0'))
        fraction.chop(1);

    const QString group = locale.groupSeparator();
    const qsizetype len = integer.size();
    QString out;
    auto emitIntDigit = [&](qsizetype index) {
        out.append(integer[index]);
        // remaining counts the integer digits still to come, so a separator follows each digit
        // that leaves a multiple of three.
        const qsizetype remaining = len - 1 - index;
        if (s.thousands && remaining > 0 && remaining % 3 == 0)
            out.append(group);
    };

    int intPlaceholder = 0;
    int decPlaceholder = 0;
    bool integerDone = s.intPlaceholders > 0; // else the integer goes before the point or at the end
    auto emitWholeInteger = [&] {
        for (qsizetype i = 0; i < len; ++i)
            emitIntDigit(i);
    };
    for (const Token &t : s.tokens) {
        switch (t.kind) {
        case Token::Literal:
            out.append(t.text);
            break;
        case Token::IntDigit: {
            // The integer digit this placeholder lines up with when the digits are right-aligned
            // under the placeholders. It is negative while the integer is shorter, and those
            // placeholders emit nothing.
            const qsizetype index = len - s.intPlaceholders + intPlaceholder;
            if (intPlaceholder == 0) {
                for (qsizetype i = 0; i <= index && i < len; ++i)
                    emitIntDigit(i);
            } else if (index >= 0) {
                emitIntDigit(index);
            }
            ++intPlaceholder;
            break;
        }
        case Token::DecimalPoint:
            if (!integerDone) {
                emitWholeInteger();
                integerDone = true;
            }
            // No decimal separator when trimming left no decimal digit.
            if (!fraction.isEmpty())
                out.append(locale.decimalPoint());
            break;
        case Token::DecDigit:
            if (decPlaceholder < fraction.size())
                out.append(fraction[decPlaceholder]);
            ++decPlaceholder;
            break;
        case Token::Exponent:
            break;
        }
    }
    if (!integerDone)
        emitWholeInteger();
    return out;
}

// The mantissa gets as many integer digits as the section has integer placeholders, at least one.
// With "0.00E+00" and 12345, exponent 4 and mantissa 1.2345 render as 1.23 followed by "E+04". For
// 99999 the mantissa first rounds to "10.00", so the exponent becomes 5 and 0.99999 rounds to
// "1.00".
QString renderScientific(const Section &s, double absValue, const QLocale &locale)
{
    const int intDigits = std::max(1, s.intPlaceholders);
    int exponent = 0;
    double mantissa = absValue;
    if (absValue != 0.0) {
        exponent = int(std::floor(std::log10(absValue))) - (intDigits - 1);
        mantissa = absValue / std::pow(10.0, exponent);
        if (roundedDigits(mantissa, s.maxDecimals).integer.size() > intDigits) { // 9.99 rounded up to 10.0
            ++exponent;
            mantissa = absValue / std::pow(10.0, exponent);
        }
    }
    Section fixed = s;
    // A zero mantissa shows "0" rather than nothing.
    fixed.minIntDigits = std::max(s.minIntDigits, 1);
    QString out = renderFixed(fixed, roundedDigits(mantissa, s.maxDecimals), locale);
    for (const Token &t : s.tokens) {
        if (t.kind != Token::Exponent)
            continue;
        QString number = QString::number(std::abs(exponent));
        while (number.size() < t.exponentDigits)
            number.prepend(u'0');
        // A positive exponent gets a "+" only from "E+"; either form shows "-" for a negative one.
        // The letter keeps the format's case.
        const QString sign = exponent < 0 ? QStringLiteral("-")
                             : t.text.endsWith(u'+') ? QStringLiteral("+")
                                                      : QString();
        // The exponent goes where the format has it: after the mantissa's digits.
        out.append(t.text.left(1) + sign + number);
    }
    return out;
}

QString renderSection(const Section &s, double absValue, const QLocale &locale)
{
    if (s.scientific)
        return renderScientific(s, absValue, locale);
    return renderFixed(s, roundedDigits(absValue, s.maxDecimals), locale);
}

// ---------------------------------------------------------------------------------------------
// Dates

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The first non-letter character of the locale's short date format, or "/" when it has none.
QString dateSeparator(const QLocale &locale)
{
    for (const QChar c : locale.dateFormat(QLocale::ShortFormat))
        if (!c.isLetter())
            return QString(c);
    return QStringLiteral("/");
}

int runLength(const QString &format, qsizetype at)
{
    const QChar c = format[at].toUpper();
    qsizetype end = at;
    while (end < format.size() && format[end].toUpper() == c)
        ++end;
    return int(end - at);
}

// This is searched over the whole format, so the hours are shown on a 12-hour clock (0 as 12, 13
// as 1) even in runs that come before the marker.
bool usesTwelveHours(const QString &format)
{
    return format.contains(QLatin1String("am/pm"), Qt::CaseInsensitive)
        || format.contains(QLatin1String("a/p"), Qt::CaseInsensitive);
}

QString shortDateText(const QDate &date, const QLocale &locale)
{
    return date.toString(dataset::values::shortDateFormat(locale));
}

} // namespace

QString formatFloat(const QString &format, double value, const QLocale &locale)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    const QStringList sections = numberSections(format);
    if (sections.first().isEmpty() || std::abs(value) >= 1e18)
        return plainNumber(value, locale);

    // A missing or empty section falls back to the first. Returning a reference lets the caller
    // tell by address whether that happened.
    auto sectionText = [&](int index) -> const QString & {
        return index < sections.size() && !sections[index].isEmpty() ? sections[index] : sections[0];
    };
    const bool negative = value < 0;
    const double absValue = std::abs(value);
    const int chosen = negative ? 1 : 0;
    Section section = parseSection(sectionText(chosen));
    // Only the first section gets an added "-"; an explicit negative section must write its own
    // sign.
    bool minus = negative && &sectionText(chosen) == &sections[0];

    // Judged at the section's own decimals. With "0.00", -0.004 rounds to zero and loses its
    // minus. It then takes the zero section if there is one, or else the first section instead of
    // the negative one. A scientific section counts only an exact zero.
    const bool roundsToZero = section.scientific ? absValue == 0.0
                                                 : roundedDigits(absValue, section.maxDecimals).isZero();
    if (roundsToZero) {
        minus = false;
        if (sections.size() > 2 && !sections[2].isEmpty())
            section = parseSection(sections[2]);
        else if (negative)
            section = parseSection(sections[0]);
    }
    const QString text = renderSection(section, roundsToZero ? 0.0 : absValue, locale);
    return minus ? QStringLiteral("-") + text : text;
}

QString formatDateTime(const QString &format, const QDateTime &value, const QLocale &locale)
{
    const QDate date = value.date();
    const QTime time = value.time();
    const bool twelve = usesTwelveHours(format);
    QString out;
    QChar lastToken;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (isQuote(c)) {
            const qsizetype end = format.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            out.append(format.mid(i + 1, stop - i - 1));
            // An unclosed quote copies the rest of the format and ends the walk.
            i = stop + 1;
            continue;
        }
        QChar token = c.toUpper();
        if (token.isLetter() && token.unicode() < 128) {
            // Only ASCII letters update lastToken, so the ":" in "hh:mm" does not stop "mm" being
            // read as minutes.
            if (token == u'M' && lastToken == u'H')
                token = u'N';
            lastToken = token;
        }
        const int run = runLength(format, i);
        switch (token.unicode()) {
        case 'Y':
            // One or two y's give the last two digits of the year; three or more give the full
            // year.
            out.append(run <= 2 ? twoDigits(date.year() % 100) : QString::number(date.year()));
            i += run;
            break;
        case 'M':
            out.append(run == 1   ? QString::number(date.month())
                       : run == 2 ? twoDigits(date.month())
                       : run == 3 ? locale.monthName(date.month(), QLocale::ShortFormat)
                                  : locale.monthName(date.month(), QLocale::LongFormat));
            i += run;
            break;
        case 'D':
            out.append(run == 1   ? QString::number(date.day())
                       : run == 2 ? twoDigits(date.day())
                       : run == 3 ? locale.dayName(date.dayOfWeek(), QLocale::ShortFormat)
                       : run == 4 ? locale.dayName(date.dayOfWeek(), QLocale::LongFormat)
                       : run == 5 ? shortDateText(date, locale)
                                  : locale.toString(date, QLocale::LongFormat));
            i += run;
            break;
        case 'H': {
            int hour = time.hour();
            if (twelve) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out.append(run == 1 ? QString::number(hour) : twoDigits(hour));
            i += run;
            break;
        }
        case 'N':
            out.append(run == 1 ? QString::number(time.minute()) : twoDigits(time.minute()));
            i += run;
            break;
        case 'S':
            out.append(run == 1 ? QString::number(time.second()) : twoDigits(time.second()));
            i += run;
            break;
        case 'Z':
            out.append(run >= 3 ? QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0'))
                                : QString::number(time.msec()));
            i += run;
            break;
        case 'T':
            // Fixed hour-minute patterns, not the locale's time formats.
            out.append(time.toString(run == 1 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss")));
            i += run;
            break;
        case 'C':
            out.append(shortDateText(date, locale));
            // A lone "c" consumes one character, so "cc" shows the text twice.
            if (time != QTime(0, 0))
                out.append(u' ' + time.toString(QStringLiteral("HH:mm:ss")));
            i += 1;
            break;
        case 'A': {
            const QString rest = format.mid(i);
            if (rest.startsWith(QLatin1String("am/pm"), Qt::CaseInsensitive)) {
                // The case of the first letter sets the marker's case: "AM/PM" gives "PM", "am/pm"
                // gives "pm".
                const bool upper = format[i].isUpper();
                const QString text = time.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
                out.append(upper ? text.toUpper() : text);
                i += 5;
            } else if (rest.startsWith(QLatin1String("a/p"), Qt::CaseInsensitive)) {
                const bool upper = format[i].isUpper();
                const QString text = time.hour() < 12 ? QStringLiteral("a") : QStringLiteral("p");
                out.append(upper ? text.toUpper() : text);
                i += 3;
            } else {
                out.append(c);
                i += 1;
            }
            break;
        }
        case '/':
            out.append(dateSeparator(locale));
            i += 1;
            break;
        default:
            out.append(c);
            i += 1;
            break;
        }
    }
    return out;
}

QString formatValue(const QString &format, const QVariant &value, dataset::FieldKind kind,
                    const QLocale &locale)
{
    using dataset::FieldKind;
    // Null or invalid values show as empty text whatever the format.
    if (!value.isValid() || value.isNull())
        return {};
    if (format.isEmpty()) {
        try {
            // Without a format the kind's own text conversion is used. If it throws, the variant's
            // plain text is shown instead.
            return dataset::values::toText(kind, dataset::values::normalise(kind, value));
        } catch (...) {
            return value.toString();
        }
    }
    switch (kind) {
    case FieldKind::Float:
    case FieldKind::Integer:
    case FieldKind::LargeInt:
    case FieldKind::AutoInc:
        return formatFloat(format, value.toDouble(), locale);
    case FieldKind::Date:
        return formatDateTime(format, util::wallClock(value.toDate()), locale);
    case FieldKind::Time:
        // A time is placed on a fixed base day so that date letters in the format still have a
        // date to read.
        return formatDateTime(format, util::wallClock(QDate(1899, 12, 30), value.toTime()), locale);
    case FieldKind::DateTime:
        return formatDateTime(format, value.toDateTime(), locale);
    case FieldKind::Boolean: {
        // The first ";" splits the true text from the false text, and any later ";" stays in the
        // false text.
        const qsizetype semicolon = format.indexOf(u';');
        if (semicolon < 0)
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        return value.toBool() ? format.left(semicolon) : format.mid(semicolon + 1);
    }
    case FieldKind::String:
    case FieldKind::Memo:
    case FieldKind::Blob:
        break;
    }
    // Strings, memos and blobs ignore the format.
    return value.toString();
}

} // namespace tarvelo::widgets::displayformat
