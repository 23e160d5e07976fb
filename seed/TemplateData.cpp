/*
 * Reads a data folder of JSON files, one per name in tableNames, into TemplateData tables of
 * CloudRows ready for the cloud. read checks the folder and the file names, then readTable parses
 * each file with parseFile, which also refuses repeated properties, and hands every entity to one
 * EntityReader. The reader rewrites the template partition into the target one, expands
 * placeholders through the shared PlaceholderExpander, converts each value to its Edm type and
 * text, and refuses anything past the service limits below. Every refusal is a SeedError of kind
 * Data whose Spanish message names the file, entity and property.
 */
#include "TemplateData.h"

#include "PlaceholderExpander.h"
#include "SeedError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <cmath>
#include <set>
#include <vector>

using tarvelo::cloud::CloudRow;
using Json = nlohmann::ordered_json;

namespace {

const QString kPartitionKey = QStringLiteral("PartitionKey");
const QString kRowKey = QStringLiteral("RowKey");
const QString kDouble = QStringLiteral("Edm.Double");
const QString kBoolean = QStringLiteral("Edm.Boolean");
const QString kDateTime = QStringLiteral("Edm.DateTime");
const QString kBinary = QStringLiteral("Edm.Binary");
// Accepted as a declared type, but string properties are stored with an empty type, as property
// and typedProperty return.
const QString kString = QStringLiteral("Edm.String");

// Limits of the real table service (the emulator enforces only some of them): a template that
// passes here is accepted by both.
constexpr qsizetype kMaxStringLength = 32 * 1024;
// Counted on the raw bytes, before Base64 makes them about a third longer.
constexpr qsizetype kMaxBinaryBytes = 64 * 1024;
// Counted per entity, leaving out PartitionKey, RowKey and properties whose value is null.
constexpr int kMaxProperties = 252;
// Measured in UTF-16 code units, as QString::size counts.
constexpr qsizetype kMaxKeyLength = 512;

SeedError dataError(const QString &message)
{
    return SeedError(SeedError::Kind::Data, message);
}

// nlohmann strings hold UTF-8 bytes; this decodes them into a QString.
QString fromJson(const std::string &text)
{
    return QString::fromStdString(text);
}

// Property names must be identifiers for the service; the system's own names all are.
bool isPropertyName(const QString &name)
{
    // Static so it is compiled once; "Nombre_1" matches, while "1Nombre" and "Año" do not, since
    // only ASCII letters count.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(name).hasMatch();
}

// The text the system itself writes for a floating-point value: a point, never a bare integer.
QString doubleText(double value)
{
    // Whole values below 1e15 are printed as an integer plus ".0" (3 gives "3.0", -2 gives
    // "-2.0"); the bound keeps the cast within qint64.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value)) + QStringLiteral(".0");
    // Other values take the shortest form that reads back the same, such as "0.1"; a form with an
    // exponent is left as it is.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// Where the byte `offset` of `bytes` lies, as "line L, column C" for the parse error message.
QString positionText(const QByteArray &bytes, std::size_t offset)
{
    int line = 1;
    int column = 1;
    for (std::size_t i = 0; i + 1 < offset && i < static_cast<std::size_t>(bytes.size()); ++i) {
        if (bytes.at(static_cast<qsizetype>(i)) == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return QStringLiteral("línea %1, columna %2").arg(line).arg(column);
}

// Parses one file, refusing a property named twice in one object (the parser would keep the
// last and drop the first without a word).
Json parseFile(const QByteArray &bytes, const QString &fileName)
{
    // Holds one set of keys per object still open, so a nested object checks only its own keys:
    // {"A":1,"B":{"A":2}} passes while {"A":1,"A":2} is refused.
    std::vector<std::set<std::string>> open;
    std::string duplicate;
    // Returning true keeps every value, so the callback only observes the parse.
    auto track = [&](int, Json::parse_event_t event, Json &parsed) {
        if (event == Json::parse_event_t::object_start) {
            open.emplace_back();
        } else if (event == Json::parse_event_t::object_end) {
            if (!open.empty())
                open.pop_back();
        } else if (event == Json::parse_event_t::key && !open.empty()) {
            const std::string key = parsed.get<std::string>();
            // Only the first repeated key is kept for the message.
            if (!open.back().insert(key).second && duplicate.empty())
                duplicate = key;
        }
        return true;
    };
    Json document;
    try {
        document = Json::parse(bytes.constBegin(), bytes.constEnd(), track);
    } catch (const Json::parse_error &error) {
        throw dataError(QStringLiteral("%1: no es JSON válido (%2).").arg(fileName, positionText(bytes, error.byte)));
    }
    // Checked after parsing, so a syntax error is reported before any duplicate.
    if (!duplicate.empty())
        throw dataError(QStringLiteral("%1: la propiedad %2 aparece dos veces en la misma entidad.")
                            .arg(fileName, fromJson(duplicate)));
    return document;
}

// Turns one JSON entity into a CloudRow for the target partition. m_expander is a reference, so
// the expander must outlive the reader, and file properties are read relative to m_folder.
class EntityReader {
public:
    EntityReader(QString folder, QString partition, PlaceholderExpander &expander)
        : m_folder(std::move(folder)), m_partition(std::move(partition)), m_expander(expander) {}

    CloudRow read(const Json &entity, const QString &where)
    {
        if (!entity.is_object())
            throw dataError(QStringLiteral("%1: cada entidad debe ser un objeto JSON.").arg(where));
        CloudRow row;
        // The keys are set first so that every later message can name the entity by its mapped
        // RowKey.
        row.setColumn(kPartitionKey, partitionKey(entity, where));
        row.setColumn(kRowKey, rowKey(entity, where));
        const QString named = QStringLiteral("%1 (RowKey %2)").arg(where, row.value(kRowKey));
        int properties = 0;
        // ordered_json keeps the members in file order.
        for (auto it = entity.begin(); it != entity.end(); ++it) {
            const QString name = fromJson(it.key());
            if (name == kPartitionKey || name == kRowKey)
                continue;
            const QString at = QStringLiteral("%1, propiedad %2").arg(named, name);
            if (!isPropertyName(name))
                throw dataError(QStringLiteral("%1: el nombre no es válido para la nube (letras, cifras y _).").arg(at));
            // Timestamp is a valid identifier, so it needs a check of its own.
            if (name == QLatin1String("Timestamp"))
                throw dataError(QStringLiteral("%1: la nube pone Timestamp por sí misma; quítela.").arg(at));
            // A null value leaves the property out and does not count toward the limit.
            if (it.value().is_null())
                continue;
            const auto [value, type] = property(it.value(), at);
            row.setColumn(name, value, type);
            ++properties;
        }
        // Checked after the loop so that the message gives the full count.
        if (properties > kMaxProperties)
            throw dataError(QStringLiteral("%1: tiene %2 propiedades; la nube admite %3.")
                                .arg(named).arg(properties).arg(kMaxProperties));
        return row;
    }

private:
    QString keyText(const Json &entity, const QString &name, const QString &where)
    {
        const auto found = entity.find(name.toStdString());
        // A key that is missing or is not a JSON string is refused before keyProblem checks its
        // text.
        if (found == entity.end() || !found->is_string())
            throw dataError(QStringLiteral("%1: falta %2 o no es un texto.").arg(where, name));
        const QString key = fromJson(found->get<std::string>());
        const QString problem = TemplateData::keyProblem(key);
        if (!problem.isEmpty())
            throw dataError(QStringLiteral("%1: %2 «%3» no vale: %4").arg(where, name, key, problem));
        return key;
    }

    QString partitionKey(const Json &entity, const QString &where)
    {
        const QString key = keyText(entity, kPartitionKey, where);
        // Files must name the template partition; the entity is written to m_partition instead, so
        // a load into partition X turns each PartitionKey into X.
        if (key != TemplateData::templatePartition())
            throw dataError(QStringLiteral("%1: PartitionKey debe ser «%2», no «%3».")
                                .arg(where, TemplateData::templatePartition(), key));
        return m_partition;
    }

    QString rowKey(const Json &entity, const QString &where)
    {
        const QString key = keyText(entity, kRowKey, where);
        // The users table keys the guest by its user name, which is the partition's name.
        return key == TemplateData::templatePartition() ? m_partition : key;
    }

    QPair<QString, QString> property(const Json &value, const QString &at)
    {
        // Strings are expanded and then measured, so the length limit applies to the expanded
        // text; the empty type marks a string.
        if (value.is_string())
            return {checkedString(m_expander.expand(fromJson(value.get<std::string>()), at), at), QString()};
        if (value.is_boolean())
            return {value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false"), kBoolean};
        // JSON integers become Edm.Double, so 5 is stored as "5.0".
        if (value.is_number_integer())
            return {doubleText(static_cast<double>(value.get<qint64>())), kDouble};
        if (value.is_number_unsigned())
            return {doubleText(static_cast<double>(value.get<quint64>())), kDouble};
        if (value.is_number_float())
            return {doubleText(value.get<double>()), kDouble};
        if (value.is_object())
            return typedProperty(value, at);
        // Null values were skipped by the caller, so only a list reaches here.
        throw dataError(QStringLiteral("%1: una lista no es un valor de propiedad.").arg(at));
    }

    QPair<QString, QString> typedProperty(const Json &object, const QString &at)
    {
        // Unknown members are refused before anything else, so a misspelt "valeu" is reported as
        // unknown rather than as a missing value.
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key() != "type" && it.key() != "value" && it.key() != "file")
                throw dataError(QStringLiteral("%1: miembro desconocido «%2» (se esperan type y value, o file).")
                                    .arg(at, fromJson(it.key())));
        }
        const auto type = object.find("type");
        if (type == object.end() || !type->is_string())
            throw dataError(QStringLiteral("%1: falta el tipo (\"type\").").arg(at));
        const QString typeName = fromJson(type->get<std::string>());
        const auto file = object.find("file");
        if (file != object.end()) {
            // A file property must be Edm.Binary or Edm.String and cannot also carry a value.
            if ((typeName != kBinary && typeName != kString) || !file->is_string() || object.contains("value"))
                throw dataError(
                    QStringLiteral("%1: \"file\" solo vale para Edm.Binary o Edm.String y sin \"value\".").arg(at));
            const QByteArray bytes = fileBytes(fromJson(file->get<std::string>()), at);
            if (typeName == kBinary)
                return {checkedBinary(bytes, at), kBinary};
            return {checkedString(textOf(bytes, at), at), QString()};
        }
        const auto value = object.find("value");
        if (value == object.end() || !value->is_string())
            throw dataError(QStringLiteral("%1: falta el valor (\"value\") como texto.").arg(at));
        // The value is expanded before conversion, so a placeholder can supply a typed value:
        // {"type":"Edm.Double","value":"${PORT:-25}"} with PORT unset gives "25", which is stored
        // as "25.0".
        const QString text = m_expander.expand(fromJson(value->get<std::string>()), at);
        // An empty type name counts as Edm.String.
        if (typeName.isEmpty() || typeName == kString)
            return {checkedString(text, at), QString()};
        if (typeName == kDouble)
            return {checkedDouble(text, at), kDouble};
        if (typeName == kBoolean)
            return {checkedBoolean(text, at), kBoolean};
        if (typeName == kDateTime)
            return {checkedDateTime(text, at), kDateTime};
        if (typeName == kBinary)
            return {checkedBase64(text, at), kBinary};
        throw dataError(QStringLiteral("%1: el tipo «%2» no se admite (Edm.String, Edm.Double, Edm.Boolean, "
                                       "Edm.DateTime o Edm.Binary).").arg(at, typeName));
    }

    static QString checkedString(const QString &text, const QString &at)
    {
        // Measured in UTF-16 code units.
        if (text.size() > kMaxStringLength)
            throw dataError(QStringLiteral("%1: el texto supera los %2 caracteres que admite la nube.")
                                .arg(at).arg(kMaxStringLength));
        return text;
    }

    static QString checkedDouble(const QString &text, const QString &at)
    {
        bool ok = false;
        // Surrounding spaces are trimmed, non-finite numbers are refused and the result is
        // rendered again by doubleText, so " 2 " becomes "2.0".
        const double number = QLocale::c().toDouble(text.trimmed(), &ok);
        if (!ok || !std::isfinite(number))
            throw dataError(QStringLiteral("%1: «%2» no es un número.").arg(at, text));
        return doubleText(number);
    }

    static QString checkedBoolean(const QString &text, const QString &at)
    {
        // "TRUE " becomes "true"; anything other than the two words is refused.
        const QString lower = text.trimmed().toLower();
        if (lower != QLatin1String("true") && lower != QLatin1String("false"))
            throw dataError(QStringLiteral("%1: «%2» no es true ni false.").arg(at, text));
        return lower;
    }

    // The form the system writes: yyyy-mm-ddThh:nn:ss, optional fraction, and Z (no zone shift).
    static QString checkedDateTime(const QString &text, const QString &at)
    {
        static const QRegularExpression form(
            QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d{1,7})?Z$"));
        // The pattern demands the Z suffix and at most seven fraction digits; the parse then
        // refuses dates that the pattern lets through, such as month 13. The text is kept as
        // written.
        if (!form.match(text).hasMatch() || !QDateTime::fromString(text, Qt::ISODateWithMs).isValid())
            throw dataError(QStringLiteral("%1: «%2» no es una fecha como 2021-05-03T14:05:09.087Z.").arg(at, text));
        return text;
    }

    static QString checkedBase64(const QString &text, const QString &at)
    {
        // Decoding aborts on any character outside Base64, and checkedBinary encodes the bytes
        // again, so the stored text is the canonical Base64 of what was decoded.
        const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw dataError(QStringLiteral("%1: el valor no es Base64.").arg(at));
        return checkedBinary(*decoded, at);
    }

    static QString checkedBinary(const QByteArray &bytes, const QString &at)
    {
        // The limit applies to the decoded bytes, not to their Base64 text.
        if (bytes.size() > kMaxBinaryBytes)
            throw dataError(QStringLiteral("%1: %2 bytes; la nube admite %3 por propiedad.")
                                .arg(at).arg(bytes.size()).arg(kMaxBinaryBytes));
        return QString::fromLatin1(bytes.toBase64());
    }

    QByteArray fileBytes(const QString &relative, const QString &at)
    {
        // Only paths relative to the data folder are accepted.
        if (relative.isEmpty() || QFileInfo(relative).isAbsolute())
            throw dataError(QStringLiteral("%1: \"file\" debe ser una ruta relativa a la carpeta de datos.").arg(at));
        QFile file(QDir(m_folder).filePath(relative));
        if (!file.open(QIODevice::ReadOnly))
            throw dataError(QStringLiteral("%1: no se puede leer %2: %3").arg(at, file.fileName(), file.errorString()));
        return file.readAll();
    }

    // A text file is taken as it stands, without placeholders (templates and scripts have braces
    // of their own); it must be UTF-8, and a byte-order mark is dropped.
    static QString textOf(const QByteArray &bytes, const QString &at)
    {
        // Decoding the whole array without state lets hasError report any invalid byte sequence.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            throw dataError(QStringLiteral("%1: el archivo no es texto UTF-8.").arg(at));
        // Only a decoded U+FEFF at the very start is removed.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }

    QString m_folder;
    QString m_partition;
    PlaceholderExpander &m_expander;
};

// Reads one table file, which must be a JSON array. Each entity is read in turn, with its 1-based
// index in messages, and RowKeys must be unique after mapping, so a row keyed by the template
// partition and a row keyed by the target partition collide.
TemplateTable readTable(const QString &folder, const QString &fileName, const QString &tableName,
                        EntityReader &reader)
{
    QFile file(QDir(folder).filePath(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw dataError(QStringLiteral("No se puede leer %1: %2").arg(file.fileName(), file.errorString()));
    const Json document = parseFile(file.readAll(), fileName);
    if (!document.is_array())
        throw dataError(QStringLiteral("%1: debe ser una lista JSON de entidades.").arg(fileName));

    TemplateTable table{tableName, {}};
    QSet<QString> rowKeys;
    int index = 0;
    for (const Json &entity : document) {
        ++index;
        CloudRow row = reader.read(entity, QStringLiteral("%1, entidad %2").arg(fileName).arg(index));
        const QString rowKey = row.value(kRowKey);
        if (rowKeys.contains(rowKey))
            throw dataError(QStringLiteral("%1: la RowKey %2 se repite; cada entidad necesita la suya.")
                                .arg(fileName, rowKey));
        rowKeys.insert(rowKey);
        table.rows.append(std::move(row));
    }
    return table;
}

} // namespace

const QString &TemplateData::templatePartition()
{
    static const QString partition = QStringLiteral("vask");
    return partition;
}

const QStringList &TemplateData::tableNames()
{
    // Fixed order: read returns its tables in this order, whatever the order of the files.
    static const QStringList names = {
        QStringLiteral("SYSTEMUSERS"), QStringLiteral("SCHEMA"), QStringLiteral("systemsettings"),
        QStringLiteral("CONFIGURACION"), QStringLiteral("SCRIPTS"), QStringLiteral("CAMPOS"),
        QStringLiteral("ACTIVIDADES"), QStringLiteral("CONTACTOS"), QStringLiteral("EVENTOS"),
        QStringLiteral("INFORMES"), QStringLiteral("PAISES"), QStringLiteral("PROVINCIAS"),
        QStringLiteral("BINARIOS"),
    };
    return names;
}

// Empty text means the key is acceptable; otherwise it returns a Spanish reason written to follow
// the key in a message.
QString TemplateData::keyProblem(const QString &key)
{
    if (key.isEmpty())
        return QStringLiteral("está vacía.");
    if (key.size() > kMaxKeyLength)
        return QStringLiteral("supera los %1 caracteres.").arg(kMaxKeyLength);
    // Checks each UTF-16 unit; tabs and line breaks fall in Other_Control.
    for (const QChar c : key) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('#') || c == QLatin1Char('?')
            || c.category() == QChar::Other_Control)
            return QStringLiteral("no puede llevar /, \\, #, ? ni caracteres de control.");
    }
    return {};
}

TemplateData TemplateData::read(const QString &folder, const QString &partition, PlaceholderExpander &expander)
{
    const QDir dir(folder);
    if (!dir.exists())
        throw dataError(QStringLiteral("No existe la carpeta de datos %1.").arg(QDir::toNativeSeparators(folder)));
    // Lists only files, sorted by name.
    const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        throw dataError(QStringLiteral("La carpeta de datos %1 no tiene archivos .json.")
                            .arg(QDir::toNativeSeparators(folder)));

    // Table names are case-sensitive for the cloud's entity operations: "Paises.json" would fill
    // a table nobody reads, so only the exact names count.
    for (const QString &file : files) {
        // completeBaseName drops only the last suffix, so "PAISES.json" maps to PAISES while
        // "PAISES.old.json" gives "PAISES.old" and is refused.
        if (!tableNames().contains(QFileInfo(file).completeBaseName()))
            throw dataError(QStringLiteral("%1: no corresponde a ninguna tabla (%2).")
                                .arg(file, tableNames().join(QStringLiteral(", "))));
    }

    // One reader and one expander serve all the tables, so warnings gather across every file.
    EntityReader reader(folder, partition, expander);
    TemplateData data;
    for (const QString &name : tableNames()) {
        const QString file = name + QStringLiteral(".json");
        // The system settings belong to the installation, not to an account: the program reads
        // the table's first row whatever its partition, so a load into another partition (a
        // test account) must not add rows to it.
        const bool installationWide = name == QLatin1String("systemsettings");
        // A missing file still yields an empty table, so m_tables always has one entry per name,
        // in tableNames order.
        if (files.contains(file) && !(installationWide && partition != templatePartition()))
            data.m_tables.append(readTable(folder, file, name, reader));
        else
            data.m_tables.append({name, {}});
    }
    return data;
}

qsizetype TemplateData::entityCount() const
{
    qsizetype count = 0;
    // Sums the rows of every table, empty ones included.
    for (const TemplateTable &table : m_tables)
        count += table.rows.size();
    return count;
}
