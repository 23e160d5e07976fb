// Lookup combos (type-ahead into a local table), script search buttons and the free-text search
// of the list forms.

#include "TDataModuleMain.h"

#include "NameValueList.h"
#include "TComboBoxObjectStrings.h"

#include "platform/component/ClassKind.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/component/Timer.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/SqlText.h"
#include "platform/dataset/ValueConversion.h"
#include "platform/widgets/ComboEdit.h"
#include "platform/widgets/DataChangeHandler.h"
#include "platform/script/StringList.h"

#include <QApplication>

using tarvelo::dataset::Database;
using tarvelo::dataset::Field;
using tarvelo::dataset::FieldKind;
using tarvelo::widgets::ComboEdit;

namespace {

// Where the ordering tail of a query text starts: the first "ORDER BY " (letter case as written)
// outside string literals, quoted names and comments, -1 when there is none. Searches put typed
// text inside literals only, so text a user typed never passes for the ordering of a later search.
qsizetype orderByStart(const QString &sql)
{
    namespace sqltext = tarvelo::dataset::sqltext;
    static const QString orderBy = QStringLiteral("ORDER BY ");
    qsizetype i = 0;
    while (i < sql.size()) {
        if (sqltext::opensQuote(sql[i]))
            i = sqltext::quotedEnd(sql, i);
        else if (const qsizetype afterComment = sqltext::commentEnd(sql, i); afterComment != i)
            i = afterComment;
        else if (QStringView(sql).mid(i).startsWith(orderBy))
            return i;
        else
            ++i;
    }
    return -1;
}

// t with the letters a to z upper-cased and nothing else changed ("sí" stays "Sí").
QString asciiUpper(const QString &text)
{
    QString upper = text;
    for (QChar &c : upper) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    }
    return upper;
}

// The condition one field adds to a free-text search for the quoted text t; empty for none.
// Column names come from the table's schema, which the cloud or a restored file gives: they
// enter the SQL quoted, whatever they hold.
QString searchCondition(const Field *field, const QString &t)
{
    const QString n = Database::quoteIdentifier(field->FieldName());
    switch (field->kind()) {
    case FieldKind::String:
        return QLatin1Char(' ') + n + QStringLiteral(" LIKE '%") + t + QStringLiteral("%' ");
    case FieldKind::Date:
    case FieldKind::DateTime: {
        // Only a date: a text that also holds a time of day is no date.
        QDateTime typed;
        try {
            typed = tarvelo::dataset::values::fromText(FieldKind::DateTime, t).toDateTime();
        } catch (const tarvelo::dataset::DataSetError &) {
            return QString();
        }
        if (!typed.isValid() || typed.time() != QTime(0, 0))
            return QString();
        const QDate date = typed.date();
        const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
        // Date-time columns hold the time of day too: compare their day, or no row would match.
        const QString column = field->kind() == FieldKind::DateTime ? QStringLiteral("date(%1)").arg(n) : n;
        return QLatin1Char(' ') + column + QStringLiteral(" = '") + day + QStringLiteral("' ");
    }
    case FieldKind::Integer:
    case FieldKind::LargeInt:
    case FieldKind::AutoInc:
    case FieldKind::Float:
    case FieldKind::Boolean: {
        const QString u = asciiUpper(t);
        if (!u.isEmpty() && QStringLiteral("SÍSINO").contains(u))
            return n + (u == QLatin1String("NO") ? QStringLiteral("=0 ") : QStringLiteral("=1 "));
        // Numbers read as text with a decimal point; the user types the Spanish decimal comma.
        QString number = t;
        number.replace(QLatin1Char(','), QLatin1Char('.'));
        return QStringLiteral(" CAST(") + n + QStringLiteral(" AS TEXT) LIKE '%") + number + QStringLiteral("%'");
    }
    case FieldKind::Memo:
    case FieldKind::Time:
    case FieldKind::Blob:
        break;
    }
    return QString();
}

// The items become the rows QueryCombo returned, in its order, each showing KeyFrom and carrying
// the row's business key; the old items' objects go with them.
void fillLookupItems(ComboEdit *combo, tarvelo::dataset::Query *query, const QString &table,
                            const QString &keyFrom)
{
    const Field *key = query->FieldByName(QStringLiteral("ID_") + table);
    const Field *shown = query->FieldByName(keyFrom);
    combo->beginItemsUpdate();
    combo->clearItems();
    for (int row = 0; row < query->rowCount(); ++row) {
        const QString value = query->textAt(row, shown->Index());
        combo->addItem(value, new TComboBoxObjectStrings(query->textAt(row, key->Index()), value));
    }
    combo->endItemsUpdate();
}

// Items are listed as people look them up: by the text shown, in Spanish order, case ignored.
void openInReadingOrder(tarvelo::dataset::Query *query, const QString &keyFrom)
{
    query->setIndexFieldNames(keyFrom + QStringLiteral(":N"));
    query->Open();
}

} // namespace

QString TDataModuleMain::ParseQuery(const QString &sQuery)
{
    QString quoted = sQuery;
    return quoted.replace(QLatin1Char('\''), QLatin1String("''"));
}

void TDataModuleMain::wwComboEditTyping(QObject *Sender)
{
    auto *combo = qobject_cast<ComboEdit *>(Sender);
    if (!combo)
        return;
    if (combo->isDroppedDown()) {
        combo->setOnClosePopup({});
        combo->closeUp();
        combo->setOnClosePopup([this](QObject *sender) { wwComboEditClosePopup(sender); });
    }
    ComboEditTyping(Sender);
}

void TDataModuleMain::ComboEditTyping(QObject *Sender)
{
    tarvelo::component::setTagObject(TimerComboEdit, Sender);
    TimerComboEdit->setEnabled(false);
    TimerComboEdit->setEnabled(true);
}

void TDataModuleMain::TimerComboEditTimer(QObject *)
{
    kelLoadMask(QString(), true);
    TimerComboEdit->setEnabled(false);
    auto *combo = qobject_cast<ComboEdit *>(tarvelo::component::tagObject(TimerComboEdit));
    if (!combo || !combo->hasFocus() || combo->text().isEmpty())
        return;

    const NameValueList lookup(tarvelo::component::tagString(combo));
    const QString table = lookup.value(QStringLiteral("Table"));
    const QString keyFrom = lookup.value(QStringLiteral("KeyFrom"));
    QueryCombo->Close();
    QueryCombo->setSQL(QStringLiteral("SELECT * FROM ") + Database::quoteIdentifier(table) + QStringLiteral(" WHERE ")
                       + Database::quoteIdentifier(keyFrom) + QStringLiteral(" LIKE '%") + ParseQuery(combo->text())
                       + QStringLiteral("%'"));
    openInReadingOrder(QueryCombo, keyFrom);

    combo->closeUp();
    fillLookupItems(combo, QueryCombo, table, keyFrom);
    if (combo->itemCount() > 0) {
        tarvelo::component::setTag(combo, 1);
        combo->dropDown();
        tarvelo::component::setTag(combo, 0);
    }
}

void TDataModuleMain::wwComboEditDropDown(QObject *Sender, bool &)
{
    kelLoadMask(QString(), true);
    auto *combo = qobject_cast<ComboEdit *>(Sender);
    if (!combo || !combo->hasFocus() || tarvelo::component::tag(combo) == 1)
        return;
    const NameValueList lookup(tarvelo::component::tagString(combo));
    const QString table = lookup.value(QStringLiteral("Table"));
    QueryCombo->Close();
    const QString keyFrom = lookup.value(QStringLiteral("KeyFrom"));
    QueryCombo->setSQL(QStringLiteral("SELECT * FROM ") + Database::quoteIdentifier(table));
    openInReadingOrder(QueryCombo, keyFrom);
    fillLookupItems(combo, QueryCombo, table, keyFrom);
}

void TDataModuleMain::wwComboEditClosePopup(QObject *Sender)
{
    auto *combo = qobject_cast<QWidget *>(Sender);
    if (!combo)
        return;
    combo->setEnabled(false);
    combo->setEnabled(true);
    combo->setFocus();
}

void TDataModuleMain::wwButtonClick(QObject *Sender)
{
    if (!Sender)
        return;
    QObject *target = nullptr;
    if (QWidget *active = QApplication::activeWindow())
        target = tarvelo::component::ownerOf(active);
    if (!target)
        target = tarvelo::component::ownerOf(Sender);

    const NameValueList settings(Sender->property("Text").toString());
    tarvelo::script::StringList request(
        {settings.value(QStringLiteral("Function")), settings.value(QStringLiteral("Field"))});

    // Only a list form receives script requests; anything else has no one to run them.
    if (!target || !tarvelo::component::inheritsClass(target, u"TKelDBFormList"))
        return;
    auto *master = tarvelo::component::findComponent<tarvelo::dataset::DataSource>(target, u"DataSourceMaster");
    if (master)
        tarvelo::widgets::callDataChangeHandler(master, &request, nullptr);
}

void TDataModuleMain::kelSearchSQL(tarvelo::dataset::Query *QueryMaster, const QString &sSQL,
                                   const QString &sText, const QString &)
{
    const QString current = QueryMaster->SQL();
    const qsizetype orderAt = orderByStart(current);
    const QString tail = orderAt >= 0 ? QLatin1Char(' ') + current.mid(orderAt) : QString();

    const QString t = ParseQuery(sText);
    QString built = sSQL;
    for (const Field *field : QueryMaster->fields()) {
        const QString condition = searchCondition(field, t);
        if (condition.isEmpty())
            continue;
        built += built.contains(QLatin1String(" WHERE ")) ? QStringLiteral(" OR ") : QStringLiteral(" WHERE ");
        built += condition;
    }
    QueryMaster->Close();
    QueryMaster->setSQL(built + tail);
    QueryMaster->Open();
}
