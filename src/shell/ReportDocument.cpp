#include "ReportDocument.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Statement.h"
#include "platform/widgets/DisplayFormat.h"
#include "platform/dataset/UserSqlGuard.h"
#include "QueryProgress.h"
#include "platform/util/SizeText.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <QLocale>

#include <kainjow/mustache.hpp>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

using tarvelo::dataset::Database;
using tarvelo::dataset::DataSet;
using tarvelo::dataset::Field;
using tarvelo::dataset::FieldKind;
using tarvelo::dataset::UserSqlGuard;
using tarvelo::dataset::UserSqlLimits;
namespace mstch = kainjow::mustache;

namespace {

// A report lists what it reads; past this many rows its SQL must be narrowed.
constexpr int kMaxReportRows = 100000;
// The HTML a report may make; a browser view holds several times as much.
constexpr qint64 kMaxReportBytes = qint64(64) << 20;
// kainjow parses and renders nested sections by recursion, and a value's text can be taken as a
// template of its own ({{>name}}) that names itself again: both are bounded before they can
// exhaust the stack.
constexpr int kMaxSectionDepth = 100;
constexpr std::ptrdiff_t kMaxRenderStack = std::ptrdiff_t(1) << 20;

mstch::data textData(const QString &text)
{
    return mstch::data(text.toStdString());
}

// Null values and false are false in sections and show nothing.
mstch::data valueData(FieldKind kind, const QVariant &value, const QString &text)
{
    if (!value.isValid())
        return mstch::data(mstch::data::type::bool_false);
    if (kind == FieldKind::Boolean)
        return mstch::data(value.toBool() ? mstch::data::type::bool_true : mstch::data::type::bool_false);
    return textData(text);
}

mstch::data rowsOf(const DataSet &set)
{
    mstch::data rows(mstch::data::type::list);
    for (int row = 0; row < set.rowCount(); ++row) {
        mstch::data item(mstch::data::type::object);
        for (int i = 0; i < set.FieldCount(); ++i) {
            const Field *field = set.Fields(i);
            item.set(field->FieldName().toStdString(),
                     valueData(field->kind(), set.valueAt(row, i), set.textAt(row, i)));
        }
        rows.push_back(item);
    }
    return rows;
}

mstch::data columnData(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return mstch::data(mstch::data::type::bool_false);
    switch (value.metaType().id()) {
    case QMetaType::Double:
        return textData(QString::number(value.toDouble(), 'g', 15));
    case QMetaType::QByteArray:
        return textData(QString::fromLatin1(value.toByteArray().toBase64()));
    default:
        return textData(value.toString());
    }
}

// A section that shows the number its content renders to through `format`.
mstch::data numberFormat(const QString &format)
{
    return mstch::data(mstch::lambda2([format](const std::string &text, const mstch::renderer &render) {
        const std::string inner = render(text);
        bool ok = false;
        const double value = QString::fromStdString(inner).trimmed().toDouble(&ok);
        if (!ok)
            return inner;
        return tarvelo::widgets::displayformat::formatFloat(format, value).toHtmlEscaped().toStdString();
    }));
}

// What the rendering of a template text may take, read from the text as kainjow parses it.
struct TemplateShape {
    // The longest literal text added between two lookups of a name (or section rows): a run of
    // text on one line between two tags; a comment or a change of delimiters does not end it.
    qsizetype longestLiteralRun = 0;
    // How deep sections nest.
    int deepestSection = 0;
};

TemplateShape shapeOf(const std::string &text)
{
    std::string open = "{{";
    std::string close = "}}";
    TemplateShape shape;
    qsizetype run = 0;
    int depth = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, open.size(), open) != 0) {
            run = text[i] == '\n' || text[i] == '\r' ? 0 : run + 1;
            shape.longestLiteralRun = std::max(shape.longestLiteralRun, run);
            ++i;
            continue;
        }
        const std::size_t start = i + open.size();
        const bool triple = open == "{{" && close == "}}" && start < text.size() && text[start] == '{';
        const std::string end = triple ? std::string("}}}") : close;
        const std::size_t stop = text.find(end, triple ? start + 1 : start);
        if (stop == std::string::npos)
            break; // an unclosed tag: kainjow refuses the template
        const std::string inner = mstch::trim(text.substr(triple ? start + 1 : start, stop - (triple ? start + 1 : start)));
        i = stop + end.size();
        const char kind = triple || inner.empty() ? ' ' : inner.front();
        if (kind == '!')
            continue;
        if (kind == '=') {
            // "{{=<% %>=}}": kainjow refuses any other form, so the text stops counting there.
            const std::string delimiters = inner.size() >= 2 ? mstch::trim(inner.substr(1, inner.size() - 2)) : std::string();
            const std::size_t space = delimiters.find(' ');
            if (inner.back() != '=' || space == std::string::npos)
                break;
            open = delimiters.substr(0, space);
            close = mstch::trim(delimiters.substr(space));
            continue;
        }
        run = 0;
        if (kind == '#' || kind == '^')
            shape.deepestSection = std::max(shape.deepestSection, ++depth);
        else if (kind == '/')
            depth = std::max(0, depth - 1);
    }
    return shape;
}

[[noreturn]] void tooDeep()
{
    throw ReportError(QStringLiteral("El informe anida demasiadas secciones o plantillas."));
}

// What the rendering has taken so far, checked at every lookup of a name and every entry into a
// section row, where it stops the rendering with ReportError once past a bound: the time limit,
// the output size (with an upper estimate of the line not yet written: kainjow keeps a line whole
// until it ends), or the stack that nesting takes.
class RenderBudget {
public:
    RenderBudget(std::chrono::milliseconds timeLimit, qint64 maxBytes, qsizetype longestLiteralRun)
        : m_timeLimit(timeLimit), m_deadline(std::chrono::steady_clock::now() + timeLimit), m_maxBytes(maxBytes),
          m_literalRun(longestLiteralRun), m_stackBase(static_cast<const char *>(__builtin_frame_address(0)))
    {
    }

    // A name looked up or a section row entered; `value` is what the name gave (none for a row).
    void step(const mstch::data *value)
    {
        ++m_stepsInLine;
        if (value && value->is_string())
            m_pendingValueBytes += qint64(value->string_value().size());
        checkTime();
        checkSize();
        checkStack();
    }
    // A value's text about to be rendered as a template of its own ({{>name}}).
    void enterTemplate(const std::string &text)
    {
        const TemplateShape shape = shapeOf(text);
        if (shape.deepestSection > kMaxSectionDepth)
            tooDeep();
        m_literalRun = std::max(m_literalRun, shape.longestLiteralRun);
    }
    // A section row left: literal text may follow it as after any other step.
    void left() { ++m_stepsInLine; }
    // What escaping a value added to it.
    void escaped(qint64 extraBytes)
    {
        m_pendingValueBytes += extraBytes;
        checkSize();
    }
    // Text written out: the line that was being built is now counted as it is.
    void written(qint64 bytes)
    {
        m_writtenBytes += bytes;
        m_pendingValueBytes = 0;
        m_stepsInLine = 0;
        checkSize();
    }

private:
    void checkTime() const
    {
        if (std::chrono::steady_clock::now() >= m_deadline)
            throw ReportError(QStringLiteral("El informe se ha detenido al superar el tiempo máximo de %1 segundos.")
                                  .arg(QLocale().toString(double(m_timeLimit.count()) / 1000.0, 'g', 3)));
    }
    void checkSize() const
    {
        const qint64 line = m_pendingValueBytes + (m_stepsInLine + 1) * qint64(m_literalRun);
        if (m_writtenBytes + line > m_maxBytes)
            throw ReportError(QStringLiteral("El informe se ha detenido al superar el tamaño máximo de %1.")
                                  .arg(tarvelo::util::sizeText(m_maxBytes)));
    }
    void checkStack() const
    {
        const char *here = static_cast<const char *>(__builtin_frame_address(0));
        if (std::abs(m_stackBase - here) > kMaxRenderStack)
            tooDeep();
    }

    const std::chrono::milliseconds m_timeLimit;
    const std::chrono::steady_clock::time_point m_deadline;
    const qint64 m_maxBytes;
    qsizetype m_literalRun;
    const char *const m_stackBase;
    qint64 m_writtenBytes = 0;
    qint64 m_pendingValueBytes = 0;
    qint64 m_stepsInLine = 0;
};

// kainjow's own context, with every lookup and section row reported to the budget.
class BudgetedContext : public mstch::context<std::string> {
public:
    BudgetedContext(const mstch::data *data, RenderBudget &budget) : context(data), m_budget(budget) {}

    void push(const mstch::data *data) override
    {
        m_budget.step(nullptr);
        context::push(data);
    }
    void pop() override
    {
        m_budget.left();
        context::pop();
    }
    const mstch::data *get(const std::string &name) const override
    {
        const mstch::data *value = context::get(name);
        m_budget.step(value);
        return value;
    }
    const mstch::data *get_partial(const std::string &name) const override
    {
        const mstch::data *value = context::get_partial(name);
        if (value && value->is_string())
            m_budget.enterTemplate(value->string_value());
        m_budget.step(value);
        return value;
    }

private:
    RenderBudget &m_budget;
};

// Where kainjow writes each finished line.
struct BudgetedOutput {
    RenderBudget &budget;
    std::string text;

    BudgetedOutput &operator<<(const std::string &part)
    {
        budget.written(qint64(part.size()));
        text += part;
        return *this;
    }
};

} // namespace

ReportDocument::ReportDocument(Database *database, UserSqlLimits limits, QWidget *window)
    : m_database(database), m_limits(limits), m_window(window)
{
    m_limits.maxRows = kMaxReportRows;
}

void ReportDocument::registerDataSet(const QString &name, DataSet *dataSet)
{
    for (auto &entry : m_dataSets)
        if (entry.first == name) {
            entry.second = dataSet;
            return;
        }
    m_dataSets.append({name, dataSet});
}

QStringList ReportDocument::dataSetNames() const
{
    QStringList names;
    for (const auto &entry : m_dataSets)
        names << entry.first;
    return names;
}

QString ReportDocument::render(const QString &templateText) const
{
    mstch::data context(mstch::data::type::object);
    QStringList topLevel;
    auto findParameter = [this](const QString &name) -> QVariant {
        for (const auto &entry : m_dataSets)
            if (entry.second && entry.second->Active())
                if (const Field *field = entry.second->FindField(name))
                    return field->Value();
        return {};
    };

    // Registered data sets: their rows, and the current row's fields by bare name.
    for (const auto &entry : m_dataSets) {
        const DataSet *set = entry.second;
        if (!set || !set->Active())
            continue;
        context.set(entry.first.toStdString(), rowsOf(*set));
        for (const Field *field : set->fields()) {
            if (topLevel.contains(field->FieldName(), Qt::CaseInsensitive))
                continue;
            topLevel << field->FieldName();
            context.set(field->FieldName().toStdString(),
                        valueData(field->kind(), field->Value(), field->IsNull() ? QString() : field->AsString()));
        }
    }

    context.set("kelMoney", numberFormat(m_formats.money));
    context.set("kelMoneyTotal", numberFormat(m_formats.moneyTotal));
    context.set("kelPercent2d", numberFormat(m_formats.percent));

    // SQL blocks.
    static const QRegularExpression sqlBlock(
        QStringLiteral(R"re(<sql\s+name\s*=\s*"([A-Za-z_][A-Za-z0-9_]*)"\s*>(.*?)</sql\s*>)re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString body;
    qsizetype last = 0;
    // One copy of the database for all the report's queries, taken when the first one runs.
    std::unique_ptr<UserSqlGuard> guard;
    qint64 queriedBytes = 0;
    auto it = sqlBlock.globalMatch(templateText);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        body += templateText.mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        if (!m_database)
            throw ReportError(QStringLiteral("No hay base de datos para la consulta %1.").arg(match.captured(1)));
        const QString name = match.captured(1);
        if (!guard)
            guard = std::make_unique<UserSqlGuard>(*m_database, m_limits);
        UserSqlGuard::Result result;
        {
            QueryProgress progress(*guard, m_window);
            result = guard->select(match.captured(2), findParameter);
        }
        if (result.truncated)
            throw ReportError(QStringLiteral("La consulta %1 devuelve más de %2 filas; acótela para el informe.")
                                  .arg(name, QLocale().toString(kMaxReportRows)));
        // Each statement is bounded by the guard; together they are bounded as one.
        queriedBytes += guard->returnedBytes();
        if (queriedBytes > m_limits.maxBytes)
            throw ReportError(QStringLiteral("Las consultas del informe superan en total el tamaño máximo de %1 de "
                                             "datos; acótelas.")
                                  .arg(tarvelo::util::sizeText(m_limits.maxBytes)));
        mstch::data rows(mstch::data::type::list);
        for (const QVariantList &row : std::as_const(result.rows)) {
            mstch::data item(mstch::data::type::object);
            for (int c = 0; c < result.columns.size(); ++c)
                item.set(result.columns.at(c).toStdString(), columnData(row.at(c)));
            rows.push_back(item);
        }
        context.set(match.captured(1).toStdString(), rows);
    }
    body += templateText.mid(last);

    const std::string text = body.toStdString();
    // Checked before kainjow parses it: its parser recurses too.
    const TemplateShape shape = shapeOf(text);
    if (shape.deepestSection > kMaxSectionDepth)
        tooDeep();
    mstch::mustache document(text);
    if (!document.is_valid())
        throw ReportError(QStringLiteral("Error en la plantilla: %1").arg(QString::fromStdString(document.error_message())));
    RenderBudget budget(m_limits.timeLimit, kMaxReportBytes, shape.longestLiteralRun);
    document.set_custom_escape([&budget](const std::string &value) {
        std::string escaped = mstch::html_escape(value);
        budget.escaped(qint64(escaped.size()) - qint64(value.size()));
        return escaped;
    });
    BudgetedContext rendering(&context, budget);
    BudgetedOutput html{budget, {}};
    document.render(rendering, html);
    if (!document.is_valid())
        throw ReportError(QStringLiteral("Error en la plantilla: %1").arg(QString::fromStdString(document.error_message())));
    return QString::fromStdString(html.text);
}
