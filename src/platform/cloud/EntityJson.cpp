#include "EntityJson.h"

#include "CloudError.h"

#include <QLocale>
#include <nlohmann/json.hpp>

#include <cmath>
#include <vector>

namespace tarvelo::cloud {

namespace {

const QString kDateTime = QStringLiteral("Edm.DateTime");
const QString kDouble = QStringLiteral("Edm.Double");
const QString kBoolean = QStringLiteral("Edm.Boolean");
const QString kInt32 = QStringLiteral("Edm.Int32");
const QString kString = QStringLiteral("Edm.String");
const std::string kTypeSuffix = "@odata.type";

using OrderedJson = nlohmann::ordered_json;

void putAnnotated(OrderedJson &entity, const std::string &name, const QString &type, OrderedJson value)
{
    entity[name + kTypeSuffix] = type.toStdString();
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

// SAX reader of {"value":[{…},{…}]}: keeps the members of each entity in order and the raw text
// of floating-point numbers, which a document parser would turn into a double.
class EntityListReader : public nlohmann::json_sax<nlohmann::json> {
public:
    CloudRowList rows;

    bool null() override { return scalar({}, Kind::Null); }
    bool boolean(bool value) override
    {
        return scalar(value ? QStringLiteral("true") : QStringLiteral("false"), Kind::Boolean);
    }
    bool number_integer(number_integer_t value) override { return scalar(QString::number(value), Kind::Integer); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(QString::number(value), Kind::Integer); }
    bool number_float(number_float_t, const string_t &raw) override
    {
        return scalar(QString::fromStdString(raw), Kind::Float);
    }
    bool string(string_t &value) override { return scalar(QString::fromStdString(value), Kind::String); }
    bool binary(binary_t &) override { return false; }

    bool start_object(std::size_t) override
    {
        if (inEntity())
            return false; // properties are never structured
        if (m_depth == 2 && m_inValues)
            m_members.clear();
        ++m_depth;
        return true;
    }
    bool end_object() override
    {
        if (inEntity())
            finishEntity();
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (inEntity())
            return false;
        if (m_depth == 1 && m_key == "value") {
            m_inValues = true;
            m_sawValues = true;
        }
        ++m_depth;
        return true;
    }
    bool end_array() override
    {
        --m_depth;
        if (m_depth == 1)
            m_inValues = false;
        return true;
    }
    bool key(string_t &name) override
    {
        m_key = name;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return false;
    }

    bool sawValues() const { return m_sawValues; }

private:
    enum class Kind { Null, Boolean, Integer, Float, String };
    struct Member {
        std::string name;
        QString text;
        Kind kind;
    };

    bool inEntity() const { return m_inValues && m_depth == 3; }

    bool scalar(QString text, Kind kind)
    {
        if (inEntity())
            m_members.push_back({m_key, std::move(text), kind});
        else if (m_inValues && m_depth == 2)
            return false; // the array holds entities only
        return true;
    }

    static QString typeWithoutAnnotation(const Member &member)
    {
        switch (member.kind) {
        case Kind::Boolean: return kBoolean;
        case Kind::Float: return kDouble;
        case Kind::Integer: return kInt32;
        default: return {};
        }
    }

    const QString *annotationOf(const std::string &name) const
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
        static const std::string systemNames[] = {"PartitionKey", "RowKey", "Timestamp"};
        QList<CloudColumn> columns;
        columns.reserve(qsizetype(m_members.size()));
        const auto append = [&](const Member &member) {
            const QString *annotation = annotationOf(member.name);
            QString type = annotation ? *annotation : typeWithoutAnnotation(member);
            if (member.name == "Timestamp" && type.isEmpty())
                type = kDateTime;
            columns.append({QString::fromStdString(member.name), member.text, type});
        };
        for (const std::string &name : systemNames) {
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
                || member.name.find('@') != std::string::npos)
                continue;
            append(member);
        }
        rows.append(CloudRow(std::move(columns)));
        m_members.clear();
    }

    int m_depth = 0;
    bool m_inValues = false;
    bool m_sawValues = false;
    std::string m_key;
    std::vector<Member> m_members;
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
    EntityListReader reader;
    const bool parsed = nlohmann::json::sax_parse(body.constBegin(), body.constEnd(), &reader);
    if (!parsed || !reader.sawValues())
        throw CloudError(CloudError::Kind::BadAnswer,
                         QStringLiteral("La respuesta del servicio de tablas no es una lista de entidades."), 200, {},
                         {}, QString::fromUtf8(body.left(2000)));
    return std::move(reader.rows);
}

} // namespace tarvelo::cloud
