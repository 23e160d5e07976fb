#include "EntityJson.h"

#include "CloudError.h"

#include <QLocale>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvelo::cloud {

namespace {

const QString kDateTime = QStringLiteral("Edm.DateTime");
const QString kDouble = QStringLiteral("Edm.Double");
const QString kBoolean = QStringLiteral("Edm.Boolean");
const QString kInt32 = QStringLiteral("Edm.Int32");
const QString kString = QStringLiteral("Edm.String");
constexpr std::string_view kTypeSuffix = "@odata.type";

using OrderedJson = nlohmann::ordered_json;

void putAnnotated(OrderedJson &entity, const std::string &name, const QString &type, OrderedJson value)
{
    entity[name + std::string(kTypeSuffix)] = type.toStdString();
    entity[name] = std::move(value);
}

void putColumn(OrderedJson &entity, const CloudColumn &column)
{
    const std::string name = column.name.toStdString();
    const std::string text = column.value.toStdString();
    if (column.type.isEmpty() || column.type == kString) {
        entity[name] = text;
    } else if (column.type == kDouble) {
        static const QLocale numbers = [] {
            QLocale c = QLocale::c();
            c.setNumberOptions(QLocale::RejectGroupSeparator); // "1,5" is no number, not 15
            return c;
        }();
        bool ok = false;
        const double number = numbers.toDouble(column.value.trimmed(), &ok);
        // NaN and the infinities travel as annotated strings, as the service writes them.
        if (ok && std::isfinite(number))
            putAnnotated(entity, name, column.type, number); // a whole number dumps as "3.0"
        else
            putAnnotated(entity, name, column.type, text);
    } else if (column.type == kBoolean) {
        entity[name] = column.value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    } else if (column.type == kInt32) {
        bool ok = false;
        const int number = column.value.trimmed().toInt(&ok);
        if (ok)
            entity[name] = number;
        else
            putAnnotated(entity, name, column.type, text);
    } else {
        putAnnotated(entity, name, column.type, text);
    }
}

// The reader of a query answer, {"…":…,"value":[{…},{…}],…}. Made for this one shape rather
// than through a general JSON parser: it reads the body in place, builds each property's text
// once, straight from its bytes, and shares the QStrings of names and types that repeat in every
// entity (a page holds up to a thousand entities of the same properties). It is still a strict
// JSON reader: anything that is not valid JSON (bad UTF-8, a control character in a string,
// trailing text) makes the answer unreadable, as does an entity that is no object
// or holds a structured property. Floating-point numbers keep the text they were sent with.
class EntityListReader {
public:
    explicit EntityListReader(const QByteArray &body) : m_at(body.constBegin()), m_end(body.constEnd()) {}

    // False when the body is no such answer.
    bool read()
    {
        skipBlanks();
        if (!take('{') || !readTopMembers())
            return false;
        skipBlanks();
        return m_at == m_end && m_sawValues;
    }

    // False when the body is not one entity object.
    bool readOne()
    {
        skipBlanks();
        if (!take('{') || !readEntity())
            return false;
        skipBlanks();
        return m_at == m_end;
    }

    CloudRowList rows;
    QString etag; // the last entity's "odata.etag"; empty when it had none

private:
    enum class Kind { Null, Boolean, Integer, Float, String };
    struct Member {
        std::string_view name;
        QString text;
        Kind kind;
    };

    // Other members of the answer may be any JSON, but are read no deeper than this.
    static constexpr int kMaxDepth = 256;

    // ---- the answer

    bool readTopMembers()
    {
        return readSequence('}', [this] {
            std::string_view name;
            if (!readString(name, Storage::Kept) || !colon())
                return false;
            skipBlanks();
            if (name == "value" && peek('[')) {
                m_sawValues = true;
                return readEntities();
            }
            return skipValue(1);
        });
    }

    bool readEntities()
    {
        ++m_at; // '['
        // The array holds entities only.
        return readSequence(']', [this] { return take('{') && readEntity(); });
    }

    bool readEntity()
    {
        m_members.clear();
        const bool read = readSequence('}', [this] {
            Member member;
            if (!readString(member.name, Storage::Kept) || !colon())
                return false;
            skipBlanks();
            if (!readScalar(member))
                return false; // properties are never structured
            m_members.push_back(std::move(member));
            return true;
        });
        if (read)
            finishEntity();
        return read;
    }

    bool readScalar(Member &member)
    {
        if (m_at == m_end)
            return false;
        switch (*m_at) {
        case '"': {
            member.kind = Kind::String;
            if (isAnnotation(member.name)) {
                // Type names repeat in every entity: one QString each.
                std::string_view text;
                if (!readString(text, Storage::Kept))
                    return false;
                member.text = shared(m_types, text);
                return true;
            }
            return readStringValue(member.text);
        }
        case 't':
            member.kind = Kind::Boolean;
            member.text = QStringLiteral("true");
            return literal("true");
        case 'f':
            member.kind = Kind::Boolean;
            member.text = QStringLiteral("false");
            return literal("false");
        case 'n':
            member.kind = Kind::Null;
            return literal("null");
        default:
            return readNumber(member);
        }
    }

    // ---- building the rows

    static QString typeWithoutAnnotation(const Member &member)
    {
        switch (member.kind) {
        case Kind::Boolean: return kBoolean;
        case Kind::Float: return kDouble;
        case Kind::Integer: return kInt32;
        default: return {};
        }
    }

    static bool isAnnotation(std::string_view name)
    {
        return name.size() > kTypeSuffix.size() && name.ends_with(kTypeSuffix);
    }

    const QString *annotationOf(std::string_view name) const
    {
        for (const Member &member : m_members) {
            if (member.name.size() == name.size() + kTypeSuffix.size() && member.name.starts_with(name)
                && member.name.ends_with(kTypeSuffix))
                return &member.text;
        }
        return nullptr;
    }

    void finishEntity()
    {
        etag.clear();
        for (const Member &member : m_members)
            if (member.name == "odata.etag" && member.kind == Kind::String)
                etag = member.text;
        static constexpr std::string_view systemNames[] = {"PartitionKey", "RowKey", "Timestamp"};
        QList<CloudColumn> columns;
        columns.reserve(qsizetype(m_members.size()));
        const auto append = [&](const Member &member) {
            const QString *annotation = annotationOf(member.name);
            QString type = annotation ? *annotation : typeWithoutAnnotation(member);
            if (member.name == "Timestamp" && type.isEmpty())
                type = kDateTime;
            columns.append({shared(m_names, member.name), member.text, type});
        };
        for (std::string_view name : systemNames) {
            for (const Member &member : m_members) {
                if (member.name == name) {
                    append(member);
                    break;
                }
            }
        }
        for (const Member &member : m_members) {
            const bool isSystem = member.name == systemNames[0] || member.name == systemNames[1]
                                  || member.name == systemNames[2];
            if (isSystem || member.kind == Kind::Null || member.name.starts_with("odata.")
                || member.name.find('@') != std::string_view::npos)
                continue;
            append(member);
        }
        rows.append(CloudRow(std::move(columns)));
    }

    // The one QString of a text that repeats (a name, a type), made on first sight.
    static QString shared(std::unordered_map<std::string_view, QString> &texts, std::string_view text)
    {
        auto found = texts.find(text);
        if (found == texts.end())
            found = texts.emplace(text, QString::fromUtf8(text.data(), qsizetype(text.size()))).first;
        return found->second;
    }

    // ---- JSON

    void skipBlanks()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }
    // The rest of an array or object whose bracket was taken: items, each read by `readItem`
    // (blanks before it skipped), separated by commas, up to `close`.
    template <typename ReadItem>
    bool readSequence(char close, ReadItem readItem)
    {
        skipBlanks();
        if (take(close))
            return true;
        for (;;) {
            skipBlanks();
            if (!readItem())
                return false;
            skipBlanks();
            if (take(close))
                return true;
            if (!take(','))
                return false;
        }
    }
    bool peek(char c) const { return m_at != m_end && *m_at == c; }
    bool take(char c)
    {
        if (!peek(c))
            return false;
        ++m_at;
        return true;
    }
    bool colon()
    {
        skipBlanks();
        return take(':');
    }
    bool literal(std::string_view word)
    {
        if (size_t(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // A number as JSON writes it. Integers that fit 64 bits are integers, written as a number
    // prints (so "-0" is "0"); any other number keeps its text as sent.
    bool readNumber(Member &member)
    {
        const char *from = m_at;
        const bool negative = take('-');
        if (take('0')) {
        } else if (m_at != m_end && *m_at >= '1' && *m_at <= '9') {
            while (m_at != m_end && isDigit(*m_at))
                ++m_at;
        } else {
            return false;
        }
        bool integer = true;
        if (take('.')) {
            integer = false;
            if (!digits())
                return false;
        }
        if (peek('e') || peek('E')) {
            integer = false;
            ++m_at;
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        if (integer && fitsIn64Bits(from, negative)) {
            member.kind = Kind::Integer;
            member.text = negative && m_at - from == 2 && from[1] == '0'
                ? QStringLiteral("0")
                : QString::fromLatin1(from, m_at - from);
        } else {
            member.kind = Kind::Float;
            member.text = QString::fromLatin1(from, m_at - from);
        }
        return true;
    }
    bool digits()
    {
        const char *from = m_at;
        while (m_at != m_end && isDigit(*m_at))
            ++m_at;
        return m_at != from;
    }
    bool fitsIn64Bits(const char *from, bool negative) const
    {
        if (negative) {
            qint64 value = 0;
            return std::from_chars(from, m_at, value).ec == std::errc();
        }
        quint64 value = 0;
        return std::from_chars(from, m_at, value).ec == std::errc();
    }

    enum class Storage { Kept, Scratch };

    // A string's UTF-8 bytes without its escapes. Kept: the view stays valid until the whole
    // body is read (names are held that long); Scratch: until the next read.
    bool readString(std::string_view &text, Storage storage)
    {
        if (!take('"'))
            return false;
        const char *from = m_at;
        bool ascii = true;
        while (m_at != m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                text = std::string_view(from, size_t(m_at - from));
                ++m_at;
                return ascii || validUtf8(text);
            }
            if (c == '\\')
                return readEscapedString(from, text, storage);
            if (c < 0x20)
                return false;
            ascii = ascii && c < 0x80;
            ++m_at;
        }
        return false;
    }

    bool readStringValue(QString &text)
    {
        std::string_view bytes;
        if (!readString(bytes, Storage::Scratch))
            return false;
        text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        return true;
    }

    // The slow way, from the first backslash on.
    bool readEscapedString(const char *from, std::string_view &text, Storage storage)
    {
        std::string &out = storage == Storage::Kept ? m_kept.emplace_back() : m_scratch;
        out.assign(from, size_t(m_at - from));
        while (m_at != m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                ++m_at;
                text = out;
                return validUtf8(text);
            }
            if (c < 0x20)
                return false;
            ++m_at;
            if (c != '\\') {
                out += char(c);
                continue;
            }
            if (m_at == m_end)
                return false;
            switch (*m_at++) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u':
                if (!readUnicodeEscape(out))
                    return false;
                break;
            default:
                return false;
            }
        }
        return false;
    }

    bool hex4(char32_t &unit)
    {
        if (m_end - m_at < 4)
            return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_at++;
            unit <<= 4;
            if (isDigit(c))
                unit |= char32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                unit |= char32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                unit |= char32_t(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // After "\u": one code unit, or a surrogate pair written as two escapes. A surrogate without
    // its other half (which other clients can store) reads as U+FFFD, so that one such text does
    // not make the whole page unreadable.
    bool readUnicodeEscape(std::string &out)
    {
        constexpr char32_t kReplacement = 0xFFFD;
        char32_t code = 0;
        if (!hex4(code))
            return false;
        if (code >= 0xDC00 && code <= 0xDFFF) {
            code = kReplacement;
        } else if (code >= 0xD800 && code <= 0xDBFF) {
            const char *afterHigh = m_at;
            char32_t low = 0;
            if (literal("\\u") && hex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else {
                m_at = afterHigh; // whatever follows is read on its own
                code = kReplacement;
            }
        }
        appendUtf8(out, code);
        return true;
    }

    static void appendUtf8(std::string &out, char32_t code)
    {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
    static bool validUtf8(std::string_view text)
    {
        const auto *at = reinterpret_cast<const unsigned char *>(text.data());
        const auto *end = at + text.size();
        const auto continuation = [&](unsigned char low = 0x80, unsigned char high = 0xBF) {
            if (at == end || *at < low || *at > high)
                return false;
            ++at;
            return true;
        };
        while (at != end) {
            const unsigned char c = *at++;
            if (c < 0x80)
                continue;
            bool ok = false;
            if (c >= 0xC2 && c <= 0xDF)
                ok = continuation();
            else if (c == 0xE0)
                ok = continuation(0xA0) && continuation();
            else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
                ok = continuation() && continuation();
            else if (c == 0xED)
                ok = continuation(0x80, 0x9F) && continuation();
            else if (c == 0xF0)
                ok = continuation(0x90) && continuation() && continuation();
            else if (c >= 0xF1 && c <= 0xF3)
                ok = continuation() && continuation() && continuation();
            else if (c == 0xF4)
                ok = continuation(0x80, 0x8F) && continuation() && continuation();
            if (!ok)
                return false;
        }
        return true;
    }

    // Any JSON value, checked and passed over.
    bool skipValue(int depth)
    {
        if (m_at == m_end || depth > kMaxDepth)
            return false;
        std::string_view text;
        Member number;
        switch (*m_at) {
        case '"':
            return readString(text, Storage::Scratch);
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        case '[':
            ++m_at;
            return readSequence(']', [&] { return skipValue(depth + 1); });
        case '{':
            ++m_at;
            return readSequence('}', [&] {
                if (!readString(text, Storage::Scratch) || !colon())
                    return false;
                skipBlanks();
                return skipValue(depth + 1);
            });
        default:
            return readNumber(number);
        }
    }

    const char *m_at;
    const char *m_end;
    bool m_sawValues = false;
    std::vector<Member> m_members;
    std::unordered_map<std::string_view, QString> m_names;
    std::unordered_map<std::string_view, QString> m_types;
    std::deque<std::string> m_kept; // names and types that held escapes
    std::string m_scratch;
};

} // namespace

QByteArray entityJson(const CloudRow &row)
{
    OrderedJson entity = OrderedJson::object();
    for (const CloudColumn &column : row.columns()) {
        if (column.name != QLatin1String("Timestamp"))
            putColumn(entity, column);
    }
    return QByteArray::fromStdString(entity.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

CloudRowList parseEntityList(const QByteArray &body)
{
    EntityListReader reader(body);
    if (!reader.read())
        throw CloudError(CloudError::Kind::BadAnswer,
                         QStringLiteral("La respuesta del servicio de tablas no es una lista de entidades."), 200, {},
                         {}, QString::fromUtf8(body.left(2000)));
    return std::move(reader.rows);
}

VersionedEntity parseEntity(const QByteArray &body)
{
    EntityListReader reader(body);
    if (!reader.readOne())
        throw CloudError(CloudError::Kind::BadAnswer,
                         QStringLiteral("La respuesta del servicio de tablas no es una entidad."), 200, {}, {},
                         QString::fromUtf8(body.left(2000)));
    return {std::move(reader.rows.first()), reader.etag};
}

} // namespace tarvelo::cloud
